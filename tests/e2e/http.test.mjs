// End-to-end tests of the HTTP front: the official MCP client over /mcp
// (Streamable HTTP) and /sse (server-sent events), and raw HTTP exchanges for
// the status codes, the cross-origin and Host checks and the Mcp- header decoding.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { connect as tcpConnect } from 'node:net';
import { deflateSync } from 'node:zlib';
import { randomBytes } from 'node:crypto';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import { SSEClientTransport } from '@modelcontextprotocol/sdk/client/sse.js';
import { runServer } from './helpers.mjs';
import { startHTTPServer, raw } from './http-helpers.mjs';

const MCP_HEADERS = { 'Content-Type': 'application/json', Accept: 'application/json, text/event-stream' };

function rpc(method, params, id = 1) {
  return JSON.stringify({ jsonrpc: '2.0', id, method, ...(params ? { params } : {}) });
}

// The JSON-RPC message of an event-stream body with one message event.
function eventMessage(body) {
  const m = /^event: message\ndata: (.*)\n\n$/.exec(body);
  assert.ok(m, `not one message event: ${body.slice(0, 200)}`);
  return JSON.parse(m[1]);
}

function b64(text) { return Buffer.from(text, 'utf8').toString('base64'); }

async function mcpClient(url) {
  const client = new Client({ name: 'e2e-http', version: '1.0.0' });
  await client.connect(new StreamableHTTPClientTransport(new URL(url)));
  return client;
}

async function sseClient(url) {
  const client = new Client({ name: 'e2e-sse', version: '1.0.0' });
  await client.connect(new SSEClientTransport(new URL(url)));
  return client;
}

// An 8-bit grey PNG of random noise: a slow image to search for codes.
function noisePng(width, height) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const len = Buffer.alloc(4); len.writeUInt32BE(data.length);
    const td = Buffer.concat([Buffer.from(type), data]);
    const c = Buffer.alloc(4); c.writeUInt32BE(crc(td));
    return Buffer.concat([len, td, c]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0); ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8; ihdr[9] = 0; ihdr[10] = 0; ihdr[11] = 0; ihdr[12] = 0;
  const rows = [];
  for (let y = 0; y < height; y++) rows.push(Buffer.from([0]), randomBytes(width));
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(Buffer.concat(rows))), chunk('IEND', Buffer.alloc(0))]);
}

let srv;
before(async () => { srv = await startHTTPServer(); });
after(async () => { await srv.stop(); });

test('start-up line names the address and both endpoints', () => {
  assert.equal(srv.stderr,
    `Starting Barcode MCP Server on 127.0.0.1:${srv.port}: Streamable HTTP at /mcp, legacy SSE at /sse\n`);
});

test('official client over /mcp: skills extension, tools without path, generate_barcode, prompts', async () => {
  const client = await mcpClient(`${srv.base}/mcp`);
  try {
    const caps = client.getServerCapabilities();
    assert.deepEqual(caps.extensions, { 'io.modelcontextprotocol/skills': { directoryRead: true } });
    assert.deepEqual(caps.resources, {});
    assert.equal(client.getServerVersion().name, 'zorvan-barcode-server');
    const { tools } = await client.listTools();
    assert.equal(tools[0].name, 'generate_barcode');
    const decode = tools.find((t) => t.name === 'decode_barcode');
    if (decode) assert.equal(decode.inputSchema.properties.path, undefined);
    const r = await client.callTool({ name: 'generate_barcode', arguments: { data: 'hello http', type: 'qr' } });
    assert.equal(r.isError, undefined);
    assert.equal(r.structuredContent.encoded_data, 'hello http');
    const { prompts } = await client.listPrompts();
    assert.deepEqual(prompts.map((p) => p.name).sort(), ['payment_qr_from_invoice', 'product_labels']);
  } finally {
    await client.close();
  }
});

test('official client over /sse: only tools and prompts, generate_barcode', async () => {
  const client = await sseClient(`${srv.base}/sse`);
  try {
    const caps = client.getServerCapabilities();
    assert.deepEqual(Object.keys(caps).sort(), ['prompts', 'tools']);
    const { tools } = await client.listTools();
    const decode = tools.find((t) => t.name === 'decode_barcode');
    if (decode) assert.equal(decode.inputSchema.properties.path, undefined);
    const r = await client.callTool({ name: 'generate_barcode', arguments: { data: '12345670', type: 'ean8' } });
    assert.equal(r.structuredContent.encoded_data, '12345670');
    const { prompts } = await client.listPrompts();
    assert.equal(prompts.length, 2);
  } finally {
    await client.close();
  }
});

test('many clients at once on both endpoints', async () => {
  const one = async (i) => {
    const client = i % 4 === 0 ? await sseClient(`${srv.base}/sse`) : await mcpClient(`${srv.base}/mcp`);
    try {
      const data = `client ${i}`;
      const r = await client.callTool({ name: 'generate_barcode', arguments: { data, type: 'datamatrix' } });
      assert.equal(r.structuredContent.encoded_data, data);
    } finally {
      await client.close();
    }
  };
  await Promise.all(Array.from({ length: 24 }, (_, i) => one(i)));
});

test('/mcp status codes', async () => {
  const cases = [
    { name: 'GET', method: 'GET', status: 405, allow: 'POST' },
    { name: 'DELETE', method: 'DELETE', status: 405, allow: 'POST' },
    { name: 'wrong content type', headers: { ...MCP_HEADERS, 'Content-Type': 'text/plain' }, body: rpc('ping'),
      status: 415 },
    { name: 'Accept without event streams', headers: { ...MCP_HEADERS, Accept: 'application/json' },
      body: rpc('ping'), status: 400 },
    { name: 'no Accept', headers: { 'Content-Type': 'application/json' }, body: rpc('ping'), status: 400 },
    { name: 'empty body', headers: MCP_HEADERS, body: '', status: 400 },
    { name: 'notification', headers: MCP_HEADERS,
      body: JSON.stringify({ jsonrpc: '2.0', method: 'notifications/initialized' }), status: 202, text: '' },
    { name: 'unsupported protocol version header', headers: { ...MCP_HEADERS, 'MCP-Protocol-Version': '1999-01-01' },
      body: rpc('ping'), status: 400 },
    { name: 'unknown path', path: '/mcp/extra', headers: MCP_HEADERS, body: rpc('ping'), status: 404,
      text: '404 page not found\n' },
    { name: 'other path', path: '/', method: 'GET', status: 404, text: '404 page not found\n' },
  ];
  for (const c of cases) {
    const r = await raw(srv.port, c.method || 'POST', c.path || '/mcp', { headers: c.headers, body: c.body });
    assert.equal(r.status, c.status, c.name);
    if (c.allow) assert.equal(r.headers.allow, c.allow, c.name);
    if (c.text !== undefined) assert.equal(r.body, c.text, c.name);
  }
});

test('/mcp answers a request as one event, with no session, tools/call without initialize', async () => {
  const r = await raw(srv.port, 'POST', '/mcp?x=1', {
    headers: MCP_HEADERS,
    body: rpc('tools/call', { name: 'generate_barcode', arguments: { data: 'no handshake', type: 'qr' } }, 7),
  });
  assert.equal(r.status, 200);
  assert.equal(r.headers['content-type'], 'text/event-stream');
  assert.equal(r.headers['cache-control'], 'no-cache');
  assert.equal(r.headers['mcp-session-id'], undefined);
  const msg = eventMessage(r.body);
  assert.equal(msg.id, 7);
  assert.equal(msg.result.structuredContent.encoded_data, 'no handshake');
});

test('a body of 4 MiB + 1 byte is refused with 413', async () => {
  const body = ' '.repeat(4194304 + 1);
  for (const path of ['/mcp', '/sse?sessionid=x']) {
    const r = await raw(srv.port, 'POST', path, { headers: MCP_HEADERS, body });
    assert.equal(r.status, 413, path);
    assert.equal(r.body, 'request body exceeds 4194304 bytes\n', path);
  }
  // Exactly the limit is read (and then found not to be JSON).
  const r = await raw(srv.port, 'POST', '/mcp', { headers: MCP_HEADERS, body: ' '.repeat(4194304) });
  assert.equal(r.status, 400);
  assert.equal(JSON.parse(r.body).error.code, -32700);
});

test('cross-origin check and loopback Host names', async () => {
  const origin = 'cross-origin request detected, and/or browser is out of date: Sec-Fetch-Site is missing, and ' +
    'Origin does not match Host\n';
  const site = 'cross-origin request detected from Sec-Fetch-Site header\n';
  const host = `127.0.0.1:${srv.port}`;
  const cases = [
    { name: 'foreign Origin', headers: { Origin: 'http://evil.example' }, status: 403, text: origin },
    { name: 'unparsable Origin', headers: { Origin: 'http://[::1' }, status: 403, text: origin },
    { name: 'matching Origin', headers: { Origin: `http://${host}` }, status: 200 },
    { name: 'no Origin', headers: {}, status: 200 },
    { name: 'Sec-Fetch-Site cross-site', headers: { 'Sec-Fetch-Site': 'cross-site', Origin: `http://${host}` },
      status: 403, text: site },
    { name: 'Sec-Fetch-Site same-origin', headers: { 'Sec-Fetch-Site': 'same-origin', Origin: 'http://evil' },
      status: 200 },
    { name: 'GET with foreign Origin passes the check', method: 'GET', headers: { Origin: 'http://evil.example' },
      status: 405 },
    { name: 'non-loopback Host', headers: { Host: 'evil.example.com', Origin: 'http://evil.example.com' },
      status: 403 },
    { name: 'localhost Host', headers: { Host: `localhost:${srv.port}` }, status: 200 },
  ];
  for (const c of cases) {
    const method = c.method || 'POST';
    const r = await raw(srv.port, method, '/mcp', {
      headers: { ...MCP_HEADERS, ...c.headers }, body: method === 'POST' ? rpc('ping') : undefined,
    });
    assert.equal(r.status, c.status, c.name);
    if (c.text) {
      assert.equal(r.body, c.text, c.name);
      assert.equal(r.headers['content-type'], 'text/plain; charset=utf-8', c.name);
      assert.equal(r.headers['x-content-type-options'], 'nosniff', c.name);
    }
  }
});

test('Mcp- header values: base64 decoding and the check against the body', async () => {
  const post = (headers, body = rpc('tools/list')) =>
    raw(srv.port, 'POST', '/mcp', { headers: { ...MCP_HEADERS, ...headers }, body });
  const mismatch = (value) => `Mcp-Method header "${value}" does not match the request method "tools/list"`;
  const cases = [
    { name: 'plain', value: 'tools/list', ok: true },
    { name: 'base64 with padding', value: `=?base64?${b64('tools/list')}?=`, ok: true },
    { name: 'base64 without padding', value: `=?base64?${b64('tools/list').replace(/=+$/, '')}?=`, ok: true },
    { name: 'lower-case header name', header: 'mcp-method', value: `=?base64?${b64('tools/list')}?=`, ok: true },
    { name: 'empty inside the markers', value: '=?base64??=', message: mismatch('') },
    { name: 'not base64', value: '=?base64?!!!?=', message: mismatch('=?base64?!!!?=') },
    { name: 'not UTF-8', value: '=?base64?/w==?=', message: mismatch('=?base64?/w==?=') },
    { name: 'other method', value: `=?base64?${b64('prompts/list')}?=`, message: mismatch('prompts/list') },
    { name: 'case differs', value: 'TOOLS/LIST', message: mismatch('TOOLS/LIST') },
  ];
  for (const c of cases) {
    const r = await post({ [c.header || 'Mcp-Method']: c.value });
    if (c.ok) {
      assert.equal(r.status, 200, c.name);
      assert.ok(eventMessage(r.body).result.tools.length > 0, c.name);
    } else {
      assert.equal(r.status, 400, c.name);
      const msg = JSON.parse(r.body);
      assert.equal(msg.id, 1, c.name);
      assert.equal(msg.error.code, -32020, c.name);
      assert.equal(msg.error.message, c.message, c.name);
    }
  }
  // Mcp-Name against params.name; a decoded name with blanks inside keeps them.
  const call = rpc('tools/call', { name: 'generate_barcode', arguments: { data: 'x' } });
  let r = await post({ 'Mcp-Method': 'tools/call', 'Mcp-Name': `=?base64?${b64('generate_barcode')}?=` }, call);
  assert.equal(r.status, 200);
  r = await post({ 'Mcp-Method': 'tools/call', 'Mcp-Name': `=?base64?${b64(' generate_barcode ')}?=` }, call);
  assert.equal(JSON.parse(r.body).error.message,
    'Mcp-Name header " generate_barcode " does not match params.name "generate_barcode"');
  // In the 2026-07-28 era the headers are required.
  r = await post({ 'MCP-Protocol-Version': '2026-07-28' }, rpc('tools/list', {
    _meta: { 'io.modelcontextprotocol/protocolVersion': '2026-07-28',
      'io.modelcontextprotocol/clientCapabilities': {} },
  }));
  assert.equal(r.status, 400);
  assert.equal(JSON.parse(r.body).error.code, -32020);
});

test('/sse: stream, endpoint event, 202 and responses on the stream, 400 and 404', async () => {
  const ac = new AbortController();
  const resp = await fetch(`${srv.base}/sse`, { signal: ac.signal });
  assert.equal(resp.status, 200);
  assert.equal(resp.headers.get('content-type'), 'text/event-stream');
  const reader = resp.body.getReader();
  let buf = '';
  const nextEvent = async () => {
    for (;;) {
      const end = buf.indexOf('\n\n');
      if (end >= 0) {
        const ev = buf.slice(0, end);
        buf = buf.slice(end + 2);
        return ev;
      }
      const { value, done } = await reader.read();
      if (done) throw new Error('stream ended');
      buf += Buffer.from(value).toString('utf8');
    }
  };
  const endpoint = await nextEvent();
  const m = /^event: endpoint\ndata: (\/sse\?sessionid=([0-9a-f]{32}))$/.exec(endpoint);
  assert.ok(m, endpoint);
  const post = await raw(srv.port, 'POST', m[1], { headers: { 'Content-Type': 'application/json' },
    body: rpc('tools/list', undefined, 'a') });
  assert.equal(post.status, 202);
  const ev = await nextEvent();
  assert.ok(ev.startsWith('event: message\ndata: '), ev);
  const msg = JSON.parse(ev.slice('event: message\ndata: '.length));
  assert.equal(msg.id, 'a');
  assert.ok(msg.result.tools.length > 0);

  assert.equal((await raw(srv.port, 'POST', '/sse', { body: rpc('ping') })).status, 400);
  assert.equal((await raw(srv.port, 'POST', '/sse?sessionid=00ff', { body: rpc('ping') })).status, 404);
  ac.abort();
  await reader.cancel().catch(() => {});
  // The session ends with its stream.
  let status;
  for (let i = 0; i < 50; i++) {
    status = (await raw(srv.port, 'POST', m[1], { body: rpc('ping') })).status;
    if (status === 404) break;
    await new Promise((r) => setTimeout(r, 20));
  }
  assert.equal(status, 404);
});

test('a slow call does not hold up a ping on another connection', async () => {
  const image = noisePng(1600, 1600).toString('base64');
  const slow = raw(srv.port, 'POST', '/mcp', {
    headers: MCP_HEADERS, body: rpc('tools/call', { name: 'decode_barcode', arguments: { image_base64: image } }),
  });
  await new Promise((r) => setTimeout(r, 200));
  const started = Date.now();
  const ping = await raw(srv.port, 'POST', '/mcp', { headers: MCP_HEADERS, body: rpc('ping', undefined, 2) });
  const pingMs = Date.now() - started;
  assert.deepEqual(eventMessage(ping.body), { jsonrpc: '2.0', id: 2, result: {} });
  const slowStart = Date.now();
  const result = eventMessage((await slow).body).result;
  const slowMs = Date.now() - slowStart;
  assert.equal(result.isError, true);
  assert.match(result.content[0].text, /^no barcode found/i);
  assert.ok(pingMs < 500, `ping took ${pingMs} ms while the slow call ran another ${slowMs} ms`);
  assert.ok(slowMs > pingMs, `the slow call took ${slowMs} ms, the ping ${pingMs} ms`);
});

test('a client that sends its headers slower than 10 s is cut off', { timeout: 20000 }, async () => {
  const sock = tcpConnect(srv.port, '127.0.0.1');
  await new Promise((r) => sock.once('connect', r));
  const started = Date.now();
  sock.write('POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\n');
  const timer = setInterval(() => sock.write('X-Slow: 1\r\n'), 2000);
  await new Promise((r) => sock.once('close', r));
  clearInterval(timer);
  const secs = (Date.now() - started) / 1000;
  assert.ok(secs >= 9.5 && secs < 13, `closed after ${secs} s`);
});

test('a listen address in use ends the program with a dated log line and status 1', async () => {
  const r = await runServer(['-addr', `127.0.0.1:${srv.port}`]);
  assert.equal(r.code, 1);
  assert.match(r.stderr, new RegExp(`^Starting Barcode MCP Server on 127\\.0\\.0\\.1:${srv.port}: .*\\n` +
    `\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d HTTP server failed: listen tcp 127\\.0\\.0\\.1:${srv.port}: ` +
    'bind: Address already in use\\n$'));
  const bad = await runServer(['-addr', 'no-port']);
  assert.equal(bad.code, 1);
  assert.match(bad.stderr, /HTTP server failed: listen tcp no-port: missing port in address\n$/);
});
