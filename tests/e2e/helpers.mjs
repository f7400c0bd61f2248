// Shared helpers of the end-to-end tests: the built server, the official MCP
// client over stdio, a raw line-based session, and independent readers.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createInterface } from 'node:readline';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

const here = dirname(fileURLToPath(import.meta.url));
export const SERVER = process.env.MCP_SERVER || resolve(here, '../../build/mcp-server');

// An official SDK client connected to a fresh server process over stdio.
export async function connect(args = [], env = {}) {
  const transport = new StdioClientTransport({
    command: SERVER,
    args,
    env: { ...process.env, ...env },
    stderr: 'pipe',
  });
  const client = new Client({ name: 'e2e-tests', version: '1.0.0' });
  await client.connect(transport);
  return client;
}

// A raw session: write JSON-RPC lines, read response lines in order.
export function rawSession(args = []) {
  const child = spawn(SERVER, args, { stdio: ['pipe', 'pipe', 'pipe'] });
  const lines = [];
  const waiters = [];
  createInterface({ input: child.stdout }).on('line', (line) => {
    if (waiters.length) waiters.shift()(line);
    else lines.push(line);
  });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  const exited = new Promise((res) => child.on('exit', (code) => res(code)));
  return {
    send(obj) { child.stdin.write((typeof obj === 'string' ? obj : JSON.stringify(obj)) + '\n'); },
    next(timeoutMs = 30000) {
      if (lines.length) return Promise.resolve(lines.shift());
      return new Promise((res, rej) => {
        const t = setTimeout(() => rej(new Error('no response line within ' + timeoutMs + ' ms')), timeoutMs);
        waiters.push((l) => { clearTimeout(t); res(l); });
      });
    },
    async nextJson(timeoutMs) { return JSON.parse(await this.next(timeoutMs)); },
    // Sends a request and waits for the response with its id; other lines are
    // kept in `extra` so a test can look at them.
    async request(obj, timeoutMs) {
      this.send(obj);
      for (;;) {
        const msg = await this.nextJson(timeoutMs);
        if (JSON.stringify(msg.id) === JSON.stringify(obj.id)) return msg;
        this.extra.push(msg);
      }
    },
    extra: [],
    close() { child.stdin.end(); return exited; },
    kill() { child.kill('SIGKILL'); return exited; },
    get stderr() { return stderr; },
    exited,
  };
}

// Runs the server with arguments and collects its exit status and output.
export function runServer(args, { input = '', env = {} } = {}) {
  return new Promise((res) => {
    const child = spawn(SERVER, args, { env: { ...process.env, ...env } });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d) => { stdout += d; });
    child.stderr.on('data', (d) => { stderr += d; });
    child.on('exit', (code) => res({ code, stdout, stderr }));
    child.stdin.end(input);
  });
}

// Rasterises an SVG document with rsvg-convert on a white background; margin
// (in SVG units) widens the view box so a code without quiet zone can be read.
export function svgToPng(svg, { margin = 0, scale = 1 } = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'e2e-'));
  let doc = svg;
  if (margin) {
    doc = svg.replace(/viewBox="0 0 (\d+) (\d+)"/, (_, w, h) =>
      `viewBox="${-margin} ${-margin} ${+w + 2 * margin} ${+h + 2 * margin}"`);
  }
  const m = /viewBox="(-?\d+) (-?\d+) (\d+) (\d+)"/.exec(doc);
  const w = Math.round(+m[3] * scale);
  const h = Math.round(+m[4] * scale);
  writeFileSync(join(dir, 'in.svg'), doc);
  execFileSync('rsvg-convert', ['-b', 'white', '-w', String(w), '-h', String(h), '-o', join(dir, 'out.png'),
    join(dir, 'in.svg')]);
  return { png: join(dir, 'out.png'), cleanup: () => rmSync(dir, { recursive: true, force: true }) };
}

const ZX_FORMATS = {
  qr: 'QRCode', datamatrix: 'DataMatrix', aztec: 'Aztec', pdf417: 'PDF417', code128: 'Code128',
  code39: 'Code39', ean13: 'EAN-13', ean8: 'EAN-8', upca: 'UPC-A', itf: 'ITF',
};

// Reads an image with zxing-cpp's ZXingReader; returns [{format, bytes (Buffer)}].
export function zxingRead(pngPath, btype) {
  let out;
  try {
    out = execFileSync('ZXingReader', ['-noscale', '-format', ZX_FORMATS[btype], pngPath], { encoding: 'utf8' });
  } catch (e) {
    return []; // nothing read, or the reader aborted
  }
  const results = [];
  let cur = null;
  for (const line of out.split('\n')) {
    const mm = /^(\w[\w ]*?):\s+(.*)$/.exec(line.trim());
    if (!mm) continue;
    const [, key, value] = mm;
    if (key === 'Text') { cur = { text: value }; results.push(cur); }
    if (!cur) continue;
    if (key === 'Format') cur.format = value;
    if (key === 'Bytes') cur.bytes = Buffer.from(value.replace(/\s+/g, ''), 'hex');
  }
  return results;
}

// The text of a tool result's first text item.
export function firstText(result) {
  const item = (result.content || []).find((c) => c.type === 'text');
  return item ? item.text : undefined;
}
