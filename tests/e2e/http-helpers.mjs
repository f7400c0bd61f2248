// Helpers of the HTTP end-to-end tests: the built server on a loopback port
// and raw HTTP exchanges.
import { spawn } from 'node:child_process';
import { createServer, connect as tcpConnect } from 'node:net';
import { request as httpRequest } from 'node:http';
import { SERVER } from './helpers.mjs';

// A port that was free a moment ago.
export function freePort() {
  return new Promise((res, rej) => {
    const s = createServer();
    s.once('error', rej);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => res(port));
    });
  });
}

function canConnect(port) {
  return new Promise((res) => {
    const sock = tcpConnect(port, '127.0.0.1');
    sock.once('connect', () => { sock.destroy(); res(true); });
    sock.once('error', () => res(false));
  });
}

// Starts the server on a loopback port and waits until it accepts connections.
export async function startHTTPServer() {
  const port = await freePort();
  const child = spawn(SERVER, ['-addr', `127.0.0.1:${port}`], { stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  const exited = new Promise((res) => child.on('exit', (code) => res(code)));
  for (let i = 0; i < 100; i++) {
    if (await canConnect(port)) break;
    await new Promise((r) => setTimeout(r, 50));
  }
  return {
    port,
    base: `http://127.0.0.1:${port}`,
    get stderr() { return stderr; },
    stop() { child.kill('SIGTERM'); return exited; },
  };
}

// One HTTP exchange with full control over the headers (Host included).
export function raw(port, method, path, { headers = {}, body } = {}) {
  return new Promise((res, rej) => {
    const req = httpRequest({ host: '127.0.0.1', port, method, path, headers }, (resp) => {
      let data = '';
      resp.setEncoding('utf8');
      resp.on('data', (d) => { data += d; });
      resp.on('end', () => res({ status: resp.statusCode, headers: resp.headers, body: data }));
    });
    req.on('error', rej);
    if (body !== undefined) req.write(body);
    req.end();
  });
}

