// The payload QR tools and the prompts end to end: each tool's payload text
// comes back as encoded_data and is exactly what the QR code holds.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { connect, svgToPng, zxingRead, firstText } from './helpers.mjs';

let client;
before(async () => {
  client = await connect();
  await client.listTools();
});
after(async () => { await client?.close(); });

const TOOLS = [
  ['generate_wifi_qr', { ssid: 'Guest Net' }, 'WIFI:T:WPA;S:Guest Net;P:;;'],
  ['generate_vcard_qr', { first_name: 'Ada', last_name: 'Lovelace', org: 'Analytical Engines', caption: 'Ada' }, /^BEGIN:VCARD\nVERSION:3\.0\n[\s\S]*Lovelace[\s\S]*END:VCARD$/],
  ['generate_event_qr', { summary: 'Kick-off', start_time: '20270115T090000Z' }, /BEGIN:VEVENT[\s\S]*SUMMARY:Kick-off/],
  ['generate_epc_qr', { name: 'ACME GmbH', iban: 'DE89 3704 0044 0532 0130 00', amount: 12.5, reference: 'INV-1' },
    'BCD\n002\n1\nSCT\n\nACME GmbH\nDE89370400440532013000\nEUR12.50\n\n\nINV-1'],
  ['generate_crypto_qr', { address: 'bc1qxy2kgdygjrsqtzq2n0yrf2493p83kkfjhx0wlh', amount: 0.001 }, /^bitcoin:bc1qxy2kgdygjrsqtzq2n0yrf2493p83kkfjhx0wlh\?amount=0\.001/],
  ['generate_geo_qr', { latitude: 52.52, longitude: 13.405 }, 'geo:52.520000,13.405000'],
  ['generate_tel_qr', { phone_number: '+49123456789' }, /^tel:\+49123456789$/],
  ['generate_sms_qr', { phone_number: '+49123456789', message: 'Hi there' }, /^(?:smsto|SMSTO):\+49123456789:Hi there$/],
  ['generate_email_qr', { to: 'info@example.com', subject: 'Hello' }, /^mailto:info@example\.com\?subject=Hello$/],
];

test('payload tools are registered in order after generate_barcode', async () => {
  const { tools } = await client.listTools();
  assert.deepEqual(tools.slice(0, 10).map((t) => t.name), ['generate_barcode', ...TOOLS.map((t) => t[0])]);
  const wifi = tools.find((t) => t.name === 'generate_wifi_qr');
  assert.equal(wifi.title, 'Wi-Fi access QR code');
  assert.deepEqual(wifi.inputSchema.properties.encryption,
    { type: 'string', description: 'Encryption type', default: 'WPA', enum: ['WPA', 'WEP', 'nopass'] });
  const vcard = tools.find((t) => t.name === 'generate_vcard_qr');
  assert.equal(vcard.inputSchema.properties.url.description, 'Website, e.g. https://example.com');
});

for (const [name, args, expected] of TOOLS) {
  test(`${name}: the QR code holds exactly encoded_data`, async () => {
    const r = await client.callTool({ name, arguments: args });
    assert.ok(!r.isError, firstText(r));
    const encoded = r.structuredContent.encoded_data;
    assert.equal(r.structuredContent.barcode_type, 'qr');
    if (expected instanceof RegExp) assert.match(encoded, expected);
    else assert.equal(encoded, expected);
    const { png, cleanup } = svgToPng(r.content[0].text);
    try {
      const read = zxingRead(png, 'qr');
      assert.equal(read.length, 1);
      assert.equal(read[0].bytes.toString('utf8'), encoded);
    } finally {
      cleanup();
    }
  });
}

test('payload tools refuse wrong argument types by validation', async () => {
  const r = await client.callTool({ name: 'generate_epc_qr', arguments: { name: 'A', iban: 'DE89370400440532013000', amount: '12.50' } });
  assert.equal(r.isError, true);
  assert.match(firstText(r), /^validating "arguments": /);
  const w = await client.callTool({ name: 'generate_wifi_qr', arguments: { ssid: 'x', encryption: 'WPA3' } });
  assert.match(firstText(w), /^validating "arguments": /);
});

test('prompts: list, get and missing arguments', async () => {
  const { prompts } = await client.listPrompts();
  assert.deepEqual(prompts.map((p) => p.name), ['payment_qr_from_invoice', 'product_labels']);
  assert.deepEqual(prompts[1].arguments, [
    { name: 'items', description: "One product per line: code, optionally followed by ';' and a label text", required: true },
    { name: 'type', description: 'Symbology: ean13 (default), ean8, upca, code128, qr, datamatrix', required: false },
  ]);
  const invoice = await client.getPrompt({ name: 'payment_qr_from_invoice', arguments: { invoice: '\n\n  ACME invoice 42\n\n' } });
  assert.equal(invoice.description, 'Payment QR code from invoice');
  assert.equal(invoice.messages.length, 1);
  assert.equal(invoice.messages[0].role, 'user');
  const text = invoice.messages[0].content.text;
  assert.ok(text.endsWith('Invoice:\nACME invoice 42'));
  assert.equal(Buffer.byteLength(text) - Buffer.byteLength('ACME invoice 42'), 504);

  const labels = await client.getPrompt({ name: 'product_labels', arguments: { items: '400638133393;Tea', type: '  ' } });
  assert.match(labels.messages[0].content.text, /^For every line below call generate_barcode with type:ean13 and data/);
  assert.ok(labels.messages[0].content.text.endsWith('Lines:\n400638133393;Tea'));
  const qr = await client.getPrompt({ name: 'product_labels', arguments: { items: 'x', type: 'qr' } });
  assert.match(qr.messages[0].content.text, /type:qr and/);

  for (const [name, args, argName] of [['payment_qr_from_invoice', { invoice: '   ' }, 'invoice'], ['product_labels', {}, 'items']]) {
    await assert.rejects(client.getPrompt({ name, arguments: args }), (e) => {
      assert.equal(e.code, -32602);
      assert.match(e.message, new RegExp(`missing required argument: ${argName}`));
      return true;
    });
  }
});
