// The server over stdio, driven by the official MCP TypeScript client and by
// raw JSON-RPC lines: identity, instructions, capabilities, listings, errors.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { connect, rawSession, runServer } from './helpers.mjs';

const INSTRUCTIONS_BYTES = 1255;

test('initialize: server info, instructions and capabilities', async () => {
  const client = await connect();
  try {
    assert.deepEqual(client.getServerVersion(), { name: 'zorvan-barcode-server', version: '1.8.3' });
    const instructions = client.getInstructions();
    assert.equal(Buffer.byteLength(instructions, 'utf8'), INSTRUCTIONS_BYTES);
    assert.ok(instructions.startsWith('Generates barcodes and QR codes as SVG (default) or PNG.\n\n- Plain codes:'));
    assert.ok(instructions.endsWith('to verify a generated code or to read one the user provides.'));
    assert.ok(instructions.includes('caption:"\u2026"'));
    const caps = client.getServerCapabilities();
    assert.deepEqual(caps.tools, { listChanged: true });
    assert.deepEqual(caps.prompts, { listChanged: true });
    assert.deepEqual(caps.resources, {});
    assert.deepEqual(caps.extensions, { 'io.modelcontextprotocol/skills': { directoryRead: true } });
    assert.equal(caps.logging, undefined);
    assert.equal(caps.completions, undefined);
  } finally {
    await client.close();
  }
});

test('raw protocol: handshake, cache hints, listings and errors', async (t) => {
  const s = rawSession();
  try {
    s.send({ jsonrpc: '2.0', id: 1, method: 'initialize',
      params: { protocolVersion: '2025-06-18', capabilities: {}, clientInfo: { name: 'raw', version: '0' } } });
    const init = await s.nextJson();
    assert.equal(init.result.protocolVersion, '2025-06-18');
    assert.equal(init.result.serverInfo.name, 'zorvan-barcode-server');
    s.send({ jsonrpc: '2.0', method: 'notifications/initialized' });

    // A malformed line gets -32700 and the session goes on.
    s.send('{"jsonrpc": "2.0", "id": 2, "method": ');
    const parseError = await s.nextJson();
    assert.equal(parseError.error.code, -32700);
    assert.equal(parseError.id, null);

    const list = await s.request({ jsonrpc: '2.0', id: 3, method: 'tools/list' });
    assert.equal(list.id, 3);
    assert.equal(list.result.ttlMs, 3600000);
    assert.equal(list.result.cacheScope, 'public');
    const names = list.result.tools.map((t) => t.name);
    assert.equal(names[0], 'generate_barcode');

    for (const method of ['prompts/list', 'resources/list', 'resources/templates/list']) {
      const r = await s.request({ jsonrpc: '2.0', id: method, method });
      assert.equal(r.result.ttlMs, 3600000, method);
      assert.equal(r.result.cacheScope, 'public', method);
    }

    assert.equal((await s.request({ jsonrpc: '2.0', id: 4, method: 'no/such/method' })).error.code, -32601);
    assert.deepEqual((await s.request({ jsonrpc: '2.0', id: 5, method: 'ping' })).result, {});

    // Unknown tool: a protocol error naming the tool.
    const unknown = await s.request({ jsonrpc: '2.0', id: 6, method: 'tools/call', params: { name: 'make_coffee', arguments: {} } });
    // Lines that answered no request of this test are reported, not failed on.
    if (s.extra.length) t.diagnostic(`unexpected lines: ${JSON.stringify(s.extra).slice(0, 500)}`);
    assert.equal(unknown.error.code, -32602);
    assert.match(unknown.error.message, /make_coffee/);
  } finally {
    assert.equal(await s.close(), 0);
  }
});

test('modern era: server/discover and unsupported versions', async () => {
  const s = rawSession();
  try {
    const meta = { 'io.modelcontextprotocol/protocolVersion': '2026-07-28',
      'io.modelcontextprotocol/clientCapabilities': {} };
    s.send({ jsonrpc: '2.0', id: 1, method: 'server/discover', params: { _meta: meta } });
    const d = await s.nextJson();
    assert.ok(d.result.supportedVersions.includes('2026-07-28'));
    assert.ok(d.result.supportedVersions.includes('2025-11-25'));
    assert.equal(d.result._meta['io.modelcontextprotocol/serverInfo'].name, 'zorvan-barcode-server');
    assert.equal(d.result.ttlMs, 3600000);
    assert.equal(Buffer.byteLength(d.result.instructions), INSTRUCTIONS_BYTES);

    s.send({ jsonrpc: '2.0', id: 2, method: 'tools/list',
      params: { _meta: { ...meta, 'io.modelcontextprotocol/protocolVersion': '1999-01-01' } } });
    const bad = await s.nextJson();
    assert.equal(bad.error.code, -32022);
    assert.equal(bad.error.data.requested, '1999-01-01');

    // tools/call works without a handshake.
    s.send({ jsonrpc: '2.0', id: 3, method: 'tools/call',
      params: { name: 'generate_barcode', arguments: { type: 'qr', data: 'hi' }, _meta: meta } });
    const call = await s.nextJson();
    assert.equal(call.result.structuredContent.encoded_data, 'hi');
  } finally {
    await s.close();
  }
});

test('closing standard input ends the program with status 0', async () => {
  const r = await runServer([], { input: '' });
  assert.equal(r.code, 0);
  assert.equal(r.stdout, '');
  assert.match(r.stderr, /Starting Barcode MCP Server on stdio\.\.\./);
});

test('command line', async (t) => {
  await t.test('-version prints the banner and exits 0 whatever else is given', async () => {
    for (const args of [['-version'], ['--version'], ['-addr', ':8080', '-version'], ['-version=true']]) {
      const r = await runServer(args);
      assert.equal(r.code, 0, args.join(' '));
      assert.equal(r.stdout, 'Zorvan Barcode MCP Server v1.8.3\nAuthor: Tobias Harwick\n');
    }
  });
  await t.test('-h and -help print the usage and exit 0', async () => {
    for (const flag of ['-h', '-help', '--help']) {
      const r = await runServer([flag]);
      assert.equal(r.code, 0);
      assert.match(r.stderr, /-addr/);
      assert.match(r.stderr, /Address of the Depotix gRPC server/);
      assert.match(r.stderr, /Show version and exit/);
      assert.equal(r.stdout, '');
    }
  });
  await t.test('unknown flag or missing value exits 2', async () => {
    for (const args of [['-nope'], ['-addr'], ['--artifact-addr']]) {
      const r = await runServer(args);
      assert.equal(r.code, 2, args.join(' '));
      assert.equal(r.stdout, '');
    }
  });
  await t.test('a listen address that cannot be used ends with the log line and status 1', async () => {
    for (const addr of ['nonsense', '127.0.0.1:99999', '203.0.113.7:8080']) {
      const r = await runServer(['-addr', addr]);
      assert.equal(r.code, 1, addr);
      assert.match(r.stderr, new RegExp(`Starting Barcode MCP Server on ${addr.replace(/\./g, '\\.')}: Streamable HTTP at /mcp, legacy SSE at /sse`));
      assert.match(r.stderr, /\n\d{4}\/\d{2}\/\d{2} \d{2}:\d{2}:\d{2} HTTP server failed: /);
      assert.equal(r.stdout, '');
    }
  });
});
