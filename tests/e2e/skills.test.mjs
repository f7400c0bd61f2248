// The built-in skills over stdio: resources and the skills extension's methods,
// with digests and sizes a client can verify.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { z } from 'zod';
import { connect } from './helpers.mjs';

const NAMES = ['contact-card', 'event-invite', 'girocode-from-invoice', 'label-sheet', 'medicine-pack-check',
  'wifi-guest-access'];
const Any = z.any();

let client;
before(async () => { client = await connect(); });
after(async () => { await client?.close(); });

test('skills/list: six skills whose digests and sizes match resources/read', async () => {
  const list = await client.request({ method: 'skills/list', params: {} }, Any);
  assert.deepEqual(list.skills.map((s) => s.uri), NAMES.map((n) => `skill://${n}/SKILL.md`));
  assert.equal(list.ttlMs, 300000);
  assert.equal(list.cacheScope, 'public');
  assert.equal(list.nextCursor, undefined);
  for (const skill of list.skills) {
    assert.equal(skill.resources.length, 1);
    const [res] = skill.resources;
    const read = await client.readResource({ uri: res.uri });
    const text = read.contents[0].text;
    assert.equal(read.contents[0].mimeType, 'text/markdown');
    assert.equal(Buffer.byteLength(text), res.size);
    assert.equal(res.digest, 'sha256:' + createHash('sha256').update(text).digest('hex'));
    assert.ok(text.startsWith('---\n'));
    assert.equal(skill.frontmatter.name, skill.uri.split('/')[2]);
  }
});

test('resources/list names each SKILL.md after its skill; errors are -32602', async () => {
  const { resources } = await client.listResources();
  const contact = resources.find((r) => r.uri === 'skill://contact-card/SKILL.md');
  assert.equal(contact.name, 'contact-card');
  assert.ok(contact.description.length > 20);

  const dir = await client.request({ method: 'resources/directory/read', params: { uri: 'skill://contact-card' } }, Any);
  assert.deepEqual(dir.resources, [{ uri: 'skill://contact-card/SKILL.md', name: 'SKILL.md', mimeType: 'text/markdown' }]);

  const got = await client.request({ method: 'skills/get', params: { uri: 'skill://wifi-guest-access/SKILL.md' } }, Any);
  assert.equal(got.skill.frontmatter.name, 'wifi-guest-access');

  const failures = [
    ['skills/get', { uri: 'skill://contact-card' }, /not a skill served here: "skill:\/\/contact-card"$/],
    ['resources/directory/read', { uri: 'skill://contact-card//' }, /not a directory resource: /],
    ['resources/read', { uri: 'skill://nope/SKILL.md' }, /Resource not found/],
  ];
  for (const [method, params, message] of failures) {
    await assert.rejects(client.request({ method, params }, Any), (e) => {
      assert.equal(e.code, -32602, method);
      assert.match(e.message, message);
      return true;
    });
  }
});
