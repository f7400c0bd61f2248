// Input checks and PNG output end to end: the refusals an assistant reads,
// PNG results with their two content items, every symbology as PNG read back
// by an independent reader, and huge inputs that end in a clear error.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { connect, zxingRead, firstText } from './helpers.mjs';

let client;
before(async () => {
  client = await connect();
  await client.listTools(); // the client then checks structuredContent against each output schema
});
after(async () => { await client?.close(); });

const call = (args) => client.callTool({ name: 'generate_barcode', arguments: args });

// Width and height from a PNG's header.
function pngSize(buf) {
  assert.equal(buf.subarray(0, 8).toString('hex'), '89504e470d0a1a0a');
  return [buf.readUInt32BE(16), buf.readUInt32BE(20), buf[25]]; // width, height, colour type
}

function readPng(buf, type) {
  const dir = mkdtempSync(join(tmpdir(), 'e2e-png-'));
  try {
    const file = join(dir, 'code.png');
    writeFileSync(file, buf);
    return zxingRead(file, type);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

const IBAN_BAD = 'DE89370400440532013001';

test('refusals reach the assistant as one error text', async (t) => {
  const cases = [
    [{ type: 'itf', data: '12a4' },
      'itf encodes digits only; \'a\' at position 3 is not a digit \u2014 use code128 for letters'],
    [{ type: 'itf', data: '123', format: 'png' },
      'itf needs an even number of digits, got 3 \u2014 add a leading 0 (0123)'],
    [{ type: 'code128', data: 'Gr\u00fc\u00dfe' },
      'code128 encodes ASCII only; \'\u00fc\' at position 3 is not ASCII \u2014 use qr, datamatrix or aztec for umlauts and other Unicode text'],
    [{ type: 'code39', data: 'abc', format: 'png' },
      'code39 cannot encode \'a\' at position 1; allowed are A-Z, 0-9, space and - . $ / + % \u2014 convert the text to upper case, or use code128 to keep lower case'],
    [{ type: 'aztec', data: 'Caf\u00e9 \u20ac' },
      'aztec encodes ISO-8859-1 (Latin-1) text only; \'\u20ac\' at position 6 is outside it \u2014 use qr or datamatrix for such characters'],
    [{ type: 'qr', data: `BCD\n002\n1\nSCT\n\nMax\n${IBAN_BAD}\nEUR12.50\n\n\nInvoice 42` },
      `the IBAN "${IBAN_BAD}" is not valid (checksum or length) \u2014 a banking app would reject this GiroCode; check it against the invoice, do not change digits`],
    [{ type: 'code128', data: 'x'.repeat(100), format: 'png' },
      'too much data for code128: 100 characters (100 bytes), at most 80 characters of this content fit \u2014 shorten it or split it into several codes'],
    [{ type: 'qr', data: 'HELLO WORLD HELLO WORLD', width: 40, height: 40, format: 'png' },
      '40\u00d740 px is too small for this code (33 modules with quiet zone): a module would get 1.2 px; use at least 66\u00d766 px'],
    [{ type: 'qr', data: 'hello', width: 100000, height: 100000, format: 'png' },
      '100000\u00d7100000 px is too large (at most 10000 px a side and 40 megapixels) \u2014 request a smaller width and height'],
  ];
  for (const [args, message] of cases) {
    await t.test(`${args.type} ${args.format || 'svg'} ${args.data.slice(0, 20)}`, async () => {
      const r = await call(args);
      assert.equal(r.isError, true);
      assert.equal(r.structuredContent, undefined);
      assert.equal(r.content.length, 1);
      assert.equal(firstText(r), `Error generating barcode: ${message}`);
    });
  }
});

test('png: a text item, then the image; caption band below the code', async () => {
  const r = await call({ type: 'qr', data: 'https://example.com', format: 'png' });
  assert.ok(!r.isError, firstText(r));
  assert.equal(r.content.length, 2);
  assert.deepEqual(r.content[0], { type: 'text', text: 'Generated qr barcode in png format.' });
  assert.equal(r.content[1].type, 'image');
  assert.equal(r.content[1].mimeType, 'image/png');
  assert.deepEqual(r.structuredContent,
    { barcode_type: 'qr', format: 'png', mime_type: 'image/png', encoded_data: 'https://example.com' });
  assert.deepEqual(pngSize(Buffer.from(r.content[1].data, 'base64')), [256, 256, 2]);

  const captioned = await call({ type: 'qr', data: 'https://example.com', format: 'png', text: true });
  assert.deepEqual(pngSize(Buffer.from(captioned.content[1].data, 'base64')), [256, 307, 2]);

  const transparent = await call({ type: 'qr', data: 'x', format: 'png', bg_color: 'transparent' });
  assert.equal(pngSize(Buffer.from(transparent.content[1].data, 'base64'))[2], 6); // RGBA
});

const CASES = [
  ['qr', 'https://example.com/gr\u00fc\u00dfe?x=1', 'https://example.com/gr\u00fc\u00dfe?x=1'],
  ['datamatrix', 'Hello DataMatrix 12345', 'Hello DataMatrix 12345'],
  ['aztec', 'Aztec ticket 42 / seat 7A', 'Aztec ticket 42 / seat 7A'],
  ['pdf417', 'PDF417 boarding pass 0123456789', 'PDF417 boarding pass 0123456789'],
  ['code128', 'Code-128 abc!', 'Code-128 abc!'],
  ['code39', 'CODE39 TEST-1', 'CODE39 TEST-1'],
  ['ean13', '400638133393', '4006381333931'],
  ['ean8', '9638507', '96385074'],
  ['upca', '03600029145', '036000291452'],
  ['itf', '  12345678  ', '12345678'],
];

for (const [type, data, encoded] of CASES) {
  test(`${type}: PNG read back exactly, in colour and with a caption`, async () => {
    for (const variant of [{}, { fg_color: '#003', bg_color: ' #FFE ', caption: 'Label' }]) {
      const r = await call({ type, data, format: 'png', ...variant });
      assert.ok(!r.isError, `${type}: ${firstText(r)}`);
      assert.equal(r.structuredContent.encoded_data, encoded);
      const read = readPng(Buffer.from(r.content[1].data, 'base64'), type);
      assert.equal(read.length, 1, `${type} ${JSON.stringify(variant)}: read ${JSON.stringify(read)}`);
      assert.equal(read[0].bytes.toString('utf8'), encoded);
    }
  });
}

test('a megabyte of data ends in a clear error for every symbology', async () => {
  const letters = 'A'.repeat(1 << 20);
  const digits = '4'.repeat(1 << 20);
  for (const type of ['qr', 'datamatrix', 'aztec', 'pdf417', 'code128', 'code39', 'ean13', 'ean8', 'upca', 'itf']) {
    const numeric = ['itf', 'ean13', 'ean8', 'upca'].includes(type);
    const started = Date.now();
    const r = await call({ type, data: numeric ? digits : letters, format: 'png' });
    assert.equal(r.isError, true, type);
    assert.match(firstText(r), /^Error generating barcode: (too much data for|this \w+ code would be|invalid)/, type);
    assert.ok(Date.now() - started < 5000, `${type} took ${Date.now() - started} ms`);
  }
});
