// Sequential generate_barcode qr calls through the stdio transport from one
// client: each call waits for its answer before the next is sent.
// Usage: node bench/stdio_calls.mjs SERVER [CALLS]
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';

const server = process.argv[2] || 'build/mcp-server';
const calls = Number(process.argv[3] || 10000);
const child = spawn(server, [], { stdio: ['pipe', 'pipe', 'ignore'] });
const rl = createInterface({ input: child.stdout });
const waiting = [];
rl.on('line', (line) => waiting.shift()(line));
const request = (obj) => new Promise((res) => {
  waiting.push(res);
  child.stdin.write(JSON.stringify(obj) + '\n');
});

await request({ jsonrpc: '2.0', id: 0, method: 'initialize',
  params: { protocolVersion: '2025-11-25', capabilities: {}, clientInfo: { name: 'bench', version: '0' } } });
child.stdin.write('{"jsonrpc":"2.0","method":"notifications/initialized"}\n');

const start = process.hrtime.bigint();
for (let i = 1; i <= calls; i++) {
  const line = await request({ jsonrpc: '2.0', id: i, method: 'tools/call',
    params: { name: 'generate_barcode', arguments: { type: 'qr', data: `https://example.com/item/${i}` } } });
  if (i === 1 && !line.includes('"structuredContent"')) throw new Error('unexpected answer: ' + line.slice(0, 200));
}
const seconds = Number(process.hrtime.bigint() - start) / 1e9;
console.log(`stdio generate_barcode qr: ${calls} sequential calls in ${seconds.toFixed(2)} s = ${(calls / seconds).toFixed(0)} calls/s`);
child.stdin.end();
