// generate_barcode end to end: schema, every symbology as SVG read back by an
// independent reader, and the error results an assistant corrects itself from.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { connect, svgToPng, zxingRead, firstText } from './helpers.mjs';

let client;
before(async () => {
  client = await connect();
  await client.listTools(); // the client then checks structuredContent against each output schema
});
after(async () => { await client?.close(); });

// type, data given, encoded_data expected, default size.
const CASES = [
  ['qr', 'https://example.com/gr\u00fc\u00dfe?x=1&y=\u20ac', 'https://example.com/gr\u00fc\u00dfe?x=1&y=\u20ac', [256, 256]],
  ['datamatrix', 'Hello DataMatrix 12345', 'Hello DataMatrix 12345', [256, 256]],
  ['aztec', 'Aztec ticket 42 / seat 7A', 'Aztec ticket 42 / seat 7A', [256, 256]],
  ['pdf417', 'M1DOE/JOHN EABC123 FRAJFKAF 0123 100Y012A0001 100', 'M1DOE/JOHN EABC123 FRAJFKAF 0123 100Y012A0001 100', [600, 200]],
  ['code128', 'Code-128 abc!', 'Code-128 abc!', [600, 150]],
  ['code39', 'CODE39 TEST-1', 'CODE39 TEST-1', [600, 150]],
  ['ean13', '400638133393', '4006381333931', [450, 150]],
  ['ean8', '9638507', '96385074', [320, 150]],
  ['upca', '03600029145', '036000291452', [450, 150]],
  ['itf', '  12345678  ', '12345678', [600, 150]],
];

function viewBox(svg) {
  const m = /viewBox="0 0 (\d+) (\d+)"/.exec(svg);
  return [+m[1], +m[2]];
}

test('generate_barcode is announced with its exact schema', async () => {
  const { tools } = await client.listTools();
  const tool = tools.find((t) => t.name === 'generate_barcode');
  assert.equal(tool.title, 'Barcode or QR code');
  assert.equal(tool.description, 'Generates a barcode image (SVG or PNG) from data');
  assert.deepEqual(tool.inputSchema.required, ['type', 'data']);
  assert.deepEqual(tool.inputSchema.properties.type.enum,
    ['qr', 'datamatrix', 'aztec', 'pdf417', 'code128', 'code39', 'ean13', 'ean8', 'upca', 'itf']);
  assert.deepEqual(Object.keys(tool.inputSchema.properties).sort(),
    ['bg_color', 'caption', 'data', 'fg_color', 'font_size', 'format', 'height', 'quiet_zone', 'text', 'type',
      'width']);
  assert.deepEqual(tool.inputSchema.properties.format, {
    type: 'string', description: 'Output format (svg or png)', default: 'svg', enum: ['svg', 'png'] });
  assert.deepEqual(tool.outputSchema.required, ['barcode_type', 'format', 'mime_type', 'encoded_data']);
  assert.deepEqual(tool.outputSchema.properties.format, { type: 'string', enum: ['svg', 'png'] });
});

for (const [type, data, encoded, size] of CASES) {
  test(`${type}: SVG read back exactly, with and without quiet zone and caption`, async () => {
    for (const variant of [{}, { quiet_zone: false }, { text: true }, { caption: 'Label <&> "x"' }]) {
      const result = await client.callTool({ name: 'generate_barcode', arguments: { type, data, ...variant } });
      assert.ok(!result.isError, `${type} ${JSON.stringify(variant)}: ${firstText(result)}`);
      assert.equal(result.content.length, 1);
      assert.deepEqual(result.structuredContent,
        { barcode_type: type, format: 'svg', mime_type: 'image/svg+xml', encoded_data: encoded });
      const svg = result.content[0].text;
      assert.match(svg, /^<svg width="100%" height="100%" viewBox="0 0 \d+ \d+" xmlns="http:\/\/www.w3.org\/2000\/svg" shape-rendering="crispEdges">\n/);
      assert.equal(svg.split('\n').length, 5);
      const [w, h] = viewBox(svg);
      assert.equal(w, size[0]);
      if (!variant.text && !variant.caption) assert.equal(h, size[1]);
      else assert.ok(h > size[1]);
      if (variant.caption) assert.match(svg, /&gt;Label &lt;&amp;&gt; &quot;x&quot;<\/text>|>Label &lt;&amp;&gt; &quot;x&quot;<\/text>/);

      const { png, cleanup } = svgToPng(svg, { margin: variant.quiet_zone === false ? 40 : 0 });
      try {
        const read = zxingRead(png, type);
        assert.equal(read.length, 1, `${type} ${JSON.stringify(variant)}: read ${JSON.stringify(read)}`);
        assert.equal(read[0].bytes.toString('utf8'), encoded);
      } finally {
        cleanup();
      }
    }
  });
}

test('caption text: automatic caption shows the encoded content, custom caption is trimmed', async () => {
  const upca = await client.callTool({ name: 'generate_barcode', arguments: { type: 'upca', data: '03600029145', text: true } });
  assert.match(upca.content[0].text, />0036000291452<\/text>/);
  const blank = await client.callTool({ name: 'generate_barcode', arguments: { type: 'qr', data: 'x', caption: '   ' } });
  assert.doesNotMatch(blank.content[0].text, /<text/);
  const trimmed = await client.callTool({ name: 'generate_barcode',
    arguments: { type: 'qr', data: 'x', caption: '  Hi  ', text: false } });
  assert.match(trimmed.content[0].text, />Hi<\/text>/);
});

test('colours are written into the document, transparent becomes none', async () => {
  const r = await client.callTool({ name: 'generate_barcode',
    arguments: { type: 'qr', data: 'colour', fg_color: '#ff0000', bg_color: 'Transparent' } });
  assert.match(r.content[0].text, /<rect width="256" height="256" fill="none"\/>/);
  assert.match(r.content[0].text, /fill="#ff0000"\/>/);
});

test('sizes: explicit width and height, natural size for 0', async () => {
  const r = await client.callTool({ name: 'generate_barcode', arguments: { type: 'qr', data: 'hello', width: 300, height: 300 } });
  assert.deepEqual(viewBox(r.content[0].text), [300, 300]);
  const natural = await client.callTool({ name: 'generate_barcode', arguments: { type: 'qr', data: 'hello', width: 0 } });
  assert.deepEqual(viewBox(natural.content[0].text), [29, 29]); // 21 modules + 2 x 4 quiet zone
});

test('error results name the problem', async (t) => {
  const cases = [
    [{ type: 'QR', data: 'x' }, /^validating "arguments": /],
    [{ type: 'qr', data: 'x', width: 300.9 }, /^validating "arguments": /],
    [{ type: 'qr' }, /^validating "arguments": /],
    [{ type: 'itf', data: '123' }, /^Error generating barcode: /],
    [{ type: 'ean13', data: '4006381333932' }, /^Error generating barcode: invalid ean13: wrong check digit 2, expected 1 \(4006381333931\)$/],
    [{ type: 'ean13', data: '12345' }, /^Error generating barcode: invalid ean13: needs 13 digits \(or 12 without check digit\)$/],
    [{ type: 'qr', data: ' \n\t ' }, /^Error generating barcode: data must not be empty$/],
    [{ type: 'pdf417', data: 'x'.repeat(2000) }, /^Error generating barcode: too much data for pdf417: 2000 characters \(2000 bytes\), at most \d+ characters of this content fit \u2014 shorten it, or use qr$/],
  ];
  for (const [args, expected] of cases) {
    await t.test(JSON.stringify(args), async () => {
      const r = await client.callTool({ name: 'generate_barcode', arguments: args });
      assert.equal(r.isError, true);
      assert.equal(r.structuredContent, undefined);
      assert.equal(r.content.length, 1);
      assert.match(firstText(r), expected);
    });
  }
});
