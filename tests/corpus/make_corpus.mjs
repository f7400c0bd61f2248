// Builds the synthetic reading corpus: codes made by our own generator
// (PNG output through MCP), then distorted deterministically (rotation,
// blur, noise, perspective, inversion, several codes per image, a code on a
// cylinder). Writes the images and a manifest.json in the format of the
// benchmark scorer into the output folder (default: ./images beside this file).
//
//   MCP_SERVER=build/mcp-server node tests/corpus/make_corpus.mjs [OUT]
import { mkdirSync, writeFileSync } from 'node:fs';
import { join, dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { inflateSync, deflateSync, crc32 } from 'node:zlib';
import { connect } from '../e2e/helpers.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const out = resolve(process.argv[2] || join(here, 'images'));

// ---- gray images: {w, h, p: Float64Array of 0..255}

function gray(w, h, fill = 255) {
  return { w, h, p: new Float64Array(w * h).fill(fill) };
}

function decodePng(buf) {
  let pos = 8;
  let w = 0, h = 0, depth = 0, ctype = 0;
  const idat = [];
  let palette = null;
  while (pos < buf.length) {
    const len = buf.readUInt32BE(pos);
    const type = buf.toString('latin1', pos + 4, pos + 8);
    const data = buf.subarray(pos + 8, pos + 8 + len);
    if (type === 'IHDR') {
      w = data.readUInt32BE(0); h = data.readUInt32BE(4); depth = data[8]; ctype = data[9];
      if (data[12] !== 0) throw new Error('interlaced PNG');
    } else if (type === 'PLTE') palette = data;
    else if (type === 'IDAT') idat.push(data);
    pos += 12 + len;
  }
  if (depth !== 8) throw new Error('bit depth ' + depth);
  const chans = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 }[ctype];
  const raw = inflateSync(Buffer.concat(idat));
  const stride = w * chans;
  const cur = Buffer.alloc(stride);
  let prev = Buffer.alloc(stride);
  const img = gray(w, h);
  for (let y = 0; y < h; y++) {
    const f = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; i++) {
      const a = i >= chans ? cur[i - chans] : 0, b = prev[i], c = i >= chans ? prev[i - chans] : 0;
      let v = line[i];
      if (f === 1) v += a;
      else if (f === 2) v += b;
      else if (f === 3) v += (a + b) >> 1;
      else if (f === 4) {
        const pp = a + b - c, pa = Math.abs(pp - a), pb = Math.abs(pp - b), pc = Math.abs(pp - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      cur[i] = v & 255;
    }
    for (let x = 0; x < w; x++) {
      let r, g, bb, al = 255;
      const o = x * chans;
      if (ctype === 0) r = g = bb = cur[o];
      else if (ctype === 4) { r = g = bb = cur[o]; al = cur[o + 1]; }
      else if (ctype === 3) { r = palette[3 * cur[o]]; g = palette[3 * cur[o] + 1]; bb = palette[3 * cur[o] + 2]; }
      else { r = cur[o]; g = cur[o + 1]; bb = cur[o + 2]; if (ctype === 6) al = cur[o + 3]; }
      const l = 0.299 * r + 0.587 * g + 0.114 * bb;
      img.p[y * w + x] = (l * al + 255 * (255 - al)) / 255;
    }
    prev = Buffer.from(cur);
  }
  return img;
}

function chunk(type, data) {
  const len = Buffer.alloc(4); len.writeUInt32BE(data.length);
  const td = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const crc = Buffer.alloc(4); crc.writeUInt32BE(crc32(td) >>> 0);
  return Buffer.concat([len, td, crc]);
}

function encodePng(img) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(img.w, 0); ihdr.writeUInt32BE(img.h, 4); ihdr[8] = 8; ihdr[9] = 0;
  const raw = Buffer.alloc((img.w + 1) * img.h);
  for (let y = 0; y < img.h; y++)
    for (let x = 0; x < img.w; x++)
      raw[y * (img.w + 1) + 1 + x] = Math.max(0, Math.min(255, Math.round(img.p[y * img.w + x])));
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

// Bilinear sample, white outside.
function sample(img, x, y) {
  const x0 = Math.floor(x), y0 = Math.floor(y), fx = x - x0, fy = y - y0;
  const at = (i, j) => (i < 0 || j < 0 || i >= img.w || j >= img.h ? 255 : img.p[j * img.w + i]);
  return (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) + (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
}

// An output image of w x h whose pixel (x, y) shows src at inv(x, y).
function warp(src, w, h, inv) {
  const o = gray(w, h);
  for (let y = 0; y < h; y++)
    for (let x = 0; x < w; x++) {
      const s = inv(x + 0.5, y + 0.5);
      o.p[y * w + x] = s ? sample(src, s[0] - 0.5, s[1] - 0.5) : 255;
    }
  return o;
}

function pad(img, m) {
  return warp(img, img.w + 2 * m, img.h + 2 * m, (x, y) => [x - m, y - m]);
}

function rotate(img, deg) {
  const t = (deg * Math.PI) / 180, c = Math.cos(t), s = Math.sin(t);
  const w = Math.ceil(Math.abs(img.w * c) + Math.abs(img.h * s)) + 40;
  const h = Math.ceil(Math.abs(img.w * s) + Math.abs(img.h * c)) + 40;
  return warp(img, w, h, (x, y) => {
    const dx = x - w / 2, dy = y - h / 2;
    return [c * dx + s * dy + img.w / 2, -s * dx + c * dy + img.h / 2];
  });
}

function scale(img, f) {
  return warp(img, Math.round(img.w * f), Math.round(img.h * f), (x, y) => [x / f, y / f]);
}

function blur(img, r) {
  const pass = (src, dx, dy) => {
    const o = gray(src.w, src.h);
    for (let y = 0; y < src.h; y++)
      for (let x = 0; x < src.w; x++) {
        let s = 0;
        for (let k = -r; k <= r; k++) {
          const xx = Math.min(src.w - 1, Math.max(0, x + k * dx)), yy = Math.min(src.h - 1, Math.max(0, y + k * dy));
          s += src.p[yy * src.w + xx];
        }
        o.p[y * src.w + x] = s / (2 * r + 1);
      }
    return o;
  };
  return pass(pass(img, 1, 0), 0, 1);
}

// A small deterministic generator (mulberry32).
function rng(seed) {
  return () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function noise(img, amp, seed) {
  const r = rng(seed);
  const o = gray(img.w, img.h);
  for (let i = 0; i < img.p.length; i++) o.p[i] = img.p[i] + (r() + r() + r() - 1.5) * amp;
  return o;
}

function invert(img) {
  const o = gray(img.w, img.h);
  for (let i = 0; i < img.p.length; i++) o.p[i] = 255 - img.p[i];
  return o;
}

// Maps the unit square to a quadrilateral (x0,y0 .. x3,y3: tl, tr, br, bl) and back.
function homography(q) {
  const [x0, y0, x1, y1, x2, y2, x3, y3] = q;
  const dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
  const sx = x0 - x1 + x2 - x3, sy = y0 - y1 + y2 - y3;
  const den = dx1 * dy2 - dx2 * dy1;
  const g = (sx * dy2 - dx2 * sy) / den, h = (dx1 * sy - sx * dy1) / den;
  const a = x1 - x0 + g * x1, b = x3 - x0 + h * x3, c = x0, d = y1 - y0 + g * y1, e = y3 - y0 + h * y3, f = y0;
  // inverse of [[a b c][d e f][g h 1]]
  const A = e - f * h, B = c * h - b, C = b * f - c * e, D = f * g - d, E = a - c * g, F = c * d - a * f;
  const G = d * h - e * g, H = b * g - a * h, I = a * e - b * d;
  return (x, y) => {
    const wz = G * x + H * y + I;
    return [(A * x + B * y + C) / wz, (D * x + E * y + F) / wz];
  };
}

function perspective(img, k) {
  const w = img.w + 60, h = img.h + 60;
  const toUnit = homography([30 + k * img.w, 30, 30 + img.w - k * img.w, 30 + k * img.h * 0.5,
    30 + img.w, 30 + img.h - k * img.h * 0.5, 30, 30 + img.h]);
  return warp(img, w, h, (x, y) => {
    const [u, v] = toUnit(x, y);
    return u < -0.01 || v < -0.01 || u > 1.01 || v > 1.01 ? null : [u * img.w, v * img.h];
  });
}

// The flat code wrapped around a vertical cylinder seen from the front: it
// covers `spanDeg` degrees of the circumference, centred on the line of sight.
function cylinder(img, spanDeg) {
  const half = ((spanDeg / 2) * Math.PI) / 180;
  const r = img.w / (2 * half); // arc length = code width
  const chord = 2 * r * Math.sin(half);
  const w = Math.ceil(chord) + 80, h = img.h + 80;
  return warp(img, w, h, (x, y) => {
    const s = (x - w / 2) / r;
    if (Math.abs(s) > Math.sin(half)) return null;
    const theta = Math.asin(s);
    return [(theta + half) * r, y - 40];
  });
}

function paste(dst, src, ox, oy) {
  for (let y = 0; y < src.h; y++)
    for (let x = 0; x < src.w; x++) {
      const X = ox + x, Y = oy + y;
      if (X >= 0 && Y >= 0 && X < dst.w && Y < dst.h) dst.p[Y * dst.w + X] = Math.min(dst.p[Y * dst.w + X], src.p[y * src.w + x]);
    }
}

// ---- the corpus

const client = await connect();
async function code(type, data, size) {
  const args = { type, data, format: 'png' };
  if (size) { args.width = size; args.height = size; }
  const r = await client.callTool({ name: 'generate_barcode', arguments: args });
  if (r.isError) throw new Error(`${type} ${data}: ${r.content[0].text}`);
  const png = r.content.find((c) => c.type === 'image');
  return { img: decodePng(Buffer.from(png.data, 'base64')), text: r.structuredContent.encoded_data };
}

const SYMBOLS = [
  ['qr', 'https://example.com/corpus/1'], ['qr', 'WIFI:T:WPA;S:Lab;P:pa55word;;'],
  ['datamatrix', 'PZN-04711007'], ['datamatrix', 'LOT 42 EXP 2031'],
  ['aztec', 'TICKET-0815-A'], ['ean13', '4006381333931'], ['ean8', '96385074'], ['upca', '036000291452'],
  ['code128', 'SHIP-2026-0042'], ['code39', 'PART-77X'], ['itf', '12345678901231'],
];

const manifest = [];
function add(folder, name, img, codes) {
  mkdirSync(join(out, folder), { recursive: true });
  writeFileSync(join(out, folder, name), encodePng(img));
  const entry = { file: `${folder}/${name}` };
  if (codes.length === 1) Object.assign(entry, codes[0]);
  else Object.assign(entry, { type: 'multi', codes });
  manifest.push(entry);
}

let n = 0;
for (const [type, data] of SYMBOLS) {
  const { img, text } = await code(type, data);
  const base = pad(img, 20);
  const want = [{ type, text }];
  const id = String(++n).padStart(2, '0');
  for (const deg of [7, 33, 90]) add('rotated', `${id}-${type}-${deg}.png`, rotate(base, deg), want);
  add('blurred', `${id}-${type}.png`, blur(scale(base, 2), 2), want);
  add('noisy', `${id}-${type}.png`, noise(base, 60, n), want);
  add('perspective', `${id}-${type}.png`, perspective(scale(base, 1.5), 0.12), want);
  add('inverted', `${id}-${type}.png`, invert(base), want);
  if (['qr', 'datamatrix', 'aztec'].includes(type)) add('cylinder', `${id}-${type}.png`, cylinder(scale(base, 2), 100), want);
}

// Several codes per image: a shelf of mixed codes, three EAN-13 side by side,
// and two Data Matrix codes far apart.
{
  const parts = [await code('qr', 'geo:52.52,13.405'), await code('ean13', '4006381333931'),
    await code('datamatrix', 'BATCH 7'), await code('code128', 'BOX-19')];
  const canvas = gray(1400, 900);
  paste(canvas, parts[0].img, 60, 60);
  paste(canvas, parts[1].img, 700, 80);
  paste(canvas, parts[2].img, 120, 560);
  paste(canvas, parts[3].img, 700, 560);
  add('multi', 'shelf.png', noise(canvas, 20, 99), parts.map((p, i) => ({ type: ['qr', 'ean13', 'datamatrix', 'code128'][i], text: p.text })));

  const eans = [await code('ean13', '4006381333931'), await code('ean13', '5901234123457'), await code('ean13', '4012345000009')];
  const row = gray(1500, 400);
  eans.forEach((e, i) => paste(row, e.img, 30 + i * 490, 100));
  add('multi', 'three-ean13.png', row, eans.map((e) => ({ type: 'ean13', text: e.text })));

  const dms = [await code('datamatrix', 'LEFT-01'), await code('datamatrix', 'RIGHT-02')];
  const wide = gray(1600, 600);
  paste(wide, dms[0].img, 80, 150);
  paste(wide, dms[1].img, 1250, 300);
  add('multi', 'two-datamatrix.png', wide, dms.map((d) => ({ type: 'datamatrix', text: d.text })));
}

// Images without any code.
{
  const r = rng(7);
  const clutter = gray(800, 600);
  for (let i = 0; i < 40; i++) {
    const x = Math.floor(r() * 760), y = Math.floor(r() * 560), s = 5 + Math.floor(r() * 30);
    for (let yy = y; yy < Math.min(600, y + s); yy++) for (let xx = x; xx < Math.min(800, x + s); xx++) clutter.p[yy * 800 + xx] = r() * 255;
  }
  add('none', 'clutter.png', clutter, []);
  add('none', 'noise.png', noise(gray(640, 480, 128), 120, 3), []);
  manifest[manifest.length - 1].expect_none = true;
  manifest[manifest.length - 2].expect_none = true;
  for (const e of manifest.slice(-2)) { e.type = null; e.text = null; delete e.codes; }
}

await client.close();
writeFileSync(join(out, 'manifest.json'), JSON.stringify(manifest, null, 1) + '\n');
console.log(`${manifest.length} images in ${out}`);
// Then: python3 tests/corpus/check_corpus.py --server build/mcp-server
// (per-folder recall thresholds in thresholds.json; 1-D codes turned by 33
// degrees are beyond the platform's 1-D readers, hence the lower bar there).
