// Saving generated images in the artifact store, end to end: the server over
// stdio talks Connect over HTTP/2 to the in-memory test store.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { mkdtempSync, readFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { connect, rawSession, firstText } from './helpers.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const STORE = resolve(here, '../artifact-store/store.mjs');

// Starts the test store; resolves with its address, its records and a stop function.
async function startStore(mode = 'normal') {
  const records = join(mkdtempSync(join(tmpdir(), 'store-')), 'records.jsonl');
  const child = spawn('node', [STORE, '--port', '0', '--records', records, '--mode', mode, '--exit-with-stdin'],
    { stdio: ['pipe', 'pipe', 'inherit'] });
  const port = await new Promise((res, rej) => {
    createInterface({ input: child.stdout }).once('line', res);
    child.once('exit', () => rej(new Error('store exited')));
  });
  return {
    addr: `127.0.0.1:${port.trim()}`,
    records: () => (existsSync(records)
      ? readFileSync(records, 'utf8').trim().split('\n').filter(Boolean).map((l) => JSON.parse(l)) : []),
    stop: () => { child.stdin.end(); child.kill(); },
  };
}

const CLEAN_ENV = { ARTIFACT_GRPC_ADDR: '', ARTIFACT_GRPC_TOKEN: '', ARTIFACT_TOKEN: '', ARTIFACT_SOURCE: '', ARTIFACT_USER_ID: '' };

test('a save stores the exact bytes and the result names the stored artifact', async () => {
  const store = await startStore();
  const client = await connect(['-artifact-addr', store.addr + '/'],
    { ...CLEAN_ENV, ARTIFACT_GRPC_TOKEN: 'grpc-secret', ARTIFACT_TOKEN: 'other', ARTIFACT_SOURCE: 'e2e', ARTIFACT_USER_ID: 'u-7' });
  try {
    const { tools } = await client.listTools();
    for (const t of tools.filter((t) => t.name.startsWith('generate_'))) {
      assert.ok(t.inputSchema.properties.save_artifact, t.name);
      assert.ok(t.inputSchema.properties.filename, t.name);
    }
    const svg = await client.callTool({ name: 'generate_barcode', arguments: { type: 'qr', data: 'saved', save_artifact: true } });
    assert.ok(!svg.isError);
    assert.equal(svg.content.length, 2);
    const id = svg.structuredContent.artifact_id;
    assert.ok(id);
    assert.equal(svg.content[0].text, `Artifact saved as 'barcode_qr.svg' (ID: ${id})`);

    const png = await client.callTool({ name: 'generate_wifi_qr',
      arguments: { ssid: 'Net', format: 'png', save_artifact: true, filename: 'wifi.png' } });
    assert.equal(png.content.length, 3);
    assert.match(png.content[0].text, /^Artifact saved as 'wifi\.png' \(ID: .+\)$/);
    assert.equal(png.content[1].text, 'Generated qr barcode in png format.');

    const [first, second] = store.records();
    const w = first.request;
    assert.equal(w.filename, 'barcode_qr.svg');
    assert.equal(Buffer.from(w.content, 'base64').toString('utf8'), svg.content[1].text);
    assert.equal(w.mime_type, 'image/svg+xml');
    assert.equal(w.description, 'Generated qr barcode');
    assert.equal(w.source, 'e2e');
    assert.equal(w.user_id, 'u-7');
    assert.equal(w.expires_hours, 0);
    assert.equal(w.virtual_path, '');
    assert.deepEqual(w.metadata, {});
    assert.equal(first.headers.authorization, 'Bearer grpc-secret');
    assert.equal(first.headers['content-type'], 'application/proto');
    assert.equal(first.headers['connect-protocol-version'], '1');
    assert.equal(Buffer.from(second.request.content, 'base64').toString('base64'), png.content[2].data);
    assert.equal(second.request.mime_type, 'image/png');
  } finally {
    await client.close();
    store.stop();
  }
});

test('store failures cost only a message line; the image still comes back', async (t) => {
  await t.test('store answering an error', async () => {
    const store = await startStore('error');
    const client = await connect(['-artifact-addr', store.addr], { ...CLEAN_ENV, ARTIFACT_TOKEN: 'fallback-secret' });
    try {
      await client.listTools();
      const r = await client.callTool({ name: 'generate_barcode', arguments: { type: 'ean8', data: '9638507', save_artifact: true } });
      assert.ok(!r.isError);
      assert.match(r.content[0].text, /^Error saving artifact: permission_denied/);
      assert.doesNotMatch(r.content[0].text, /fallback-secret/);
      assert.match(r.content[1].text, /^<svg /);
      assert.equal(r.structuredContent.artifact_id, undefined);
      assert.equal(store.records()[0].headers.authorization, 'Bearer fallback-secret');
    } finally {
      await client.close();
      store.stop();
    }
  });
  await t.test('store down', async () => {
    const client = await connect(['-artifact-addr', '127.0.0.1:9'], CLEAN_ENV);
    try {
      const r = await client.callTool({ name: 'generate_barcode', arguments: { type: 'qr', data: 'x', save_artifact: true } });
      assert.ok(!r.isError);
      assert.match(r.content[0].text, /^Error saving artifact: unavailable/);
      assert.equal(r.content.length, 2);
    } finally {
      await client.close();
    }
  });
  await t.test('a store that never answers, with the request cancelled', async () => {
    const store = await startStore('hang');
    const s = rawSession(['-artifact-addr', store.addr]);
    try {
      s.send({ jsonrpc: '2.0', id: 7, method: 'tools/call',
        params: { name: 'generate_barcode', arguments: { type: 'qr', data: 'x', save_artifact: true } } });
      await new Promise((r) => setTimeout(r, 500));
      s.send({ jsonrpc: '2.0', method: 'notifications/cancelled', params: { requestId: 7 } });
      const answer = await s.nextJson(5000);
      assert.equal(answer.result.content[0].text, 'Error saving artifact: canceled: context canceled');
      assert.match(answer.result.content[1].text, /^<svg /);
      assert.equal(answer.result.structuredContent.artifact_id, undefined);
    } finally {
      assert.equal(await s.close(), 0);
      store.stop();
    }
  });
});

test('without a store: no save properties, save_artifact accepted and ignored, no token header', async () => {
  const client = await connect([], CLEAN_ENV);
  try {
    const { tools } = await client.listTools();
    for (const t of tools) {
      assert.equal(t.inputSchema.properties.save_artifact, undefined);
      assert.equal(t.inputSchema.properties.filename, undefined);
    }
    const r = await client.callTool({ name: 'generate_barcode', arguments: { type: 'qr', data: 'x', save_artifact: true, filename: 'a.svg' } });
    assert.ok(!r.isError);
    assert.equal(r.content.length, 1);
  } finally {
    await client.close();
  }
  const store = await startStore();
  const c2 = await connect(['-artifact-addr', store.addr], CLEAN_ENV);
  try {
    await c2.callTool({ name: 'generate_barcode', arguments: { type: 'qr', data: 'x', save_artifact: true } });
    assert.equal(store.records()[0].headers.authorization, null);
  } finally {
    await c2.close();
    store.stop();
  }
});

test('-artifact-addr= disables the store even when ARTIFACT_GRPC_ADDR is set', async () => {
  const client = await connect(['-artifact-addr='], { ...CLEAN_ENV, ARTIFACT_GRPC_ADDR: '127.0.0.1:9' });
  try {
    const { tools } = await client.listTools();
    assert.equal(tools[0].inputSchema.properties.save_artifact, undefined);
  } finally {
    await client.close();
  }
  const viaEnv = await connect([], { ...CLEAN_ENV, ARTIFACT_GRPC_ADDR: '127.0.0.1:9' });
  try {
    const { tools } = await viaEnv.listTools();
    assert.ok(tools[0].inputSchema.properties.save_artifact);
  } finally {
    await viaEnv.close();
  }
});
