// The guards of `orucnv serve`, from a raw HTTP client: every header is the test's own, as a
// page of another site or a rebound name would send it.
import assert from 'node:assert/strict';
import { chmodSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { runTool, startServer } from './tool.mjs';

const tempDir = process.env.ORUCNV_SERVE_TMP;
let server;
let token;
const table = [];

// Sends `head` (and `body`, if any) and resolves with the status and headers of the answer. A
// server that answers before the body is read is seen as such: the body is only sent after a
// pause in which no answer came.
function request(head, body = null) {
  return new Promise((resolve, reject) => {
    const socket = connect(server.port, '127.0.0.1');
    let answer = '';
    let sentBody = false;
    socket.setTimeout(120000, () => socket.destroy(new Error('no answer')));
    socket.on('connect', () => {
      socket.write(head);
      if (body !== null) {
        setTimeout(() => {
          if (answer === '' && !socket.destroyed) {
            sentBody = true;
            socket.write(body);
          }
        }, 300);
      }
    });
    socket.on('data', (chunk) => {
      answer += chunk.toString('latin1');
      const end = answer.indexOf('\r\n\r\n');
      if (end < 0) {
        return;
      }
      const [statusLine, ...lines] = answer.slice(0, end).split('\r\n');
      const headers = Object.fromEntries(lines.map((l) => {
        const colon = l.indexOf(':');
        return [l.slice(0, colon).toLowerCase(), l.slice(colon + 1).trim()];
      }));
      const length = Number(headers['content-length'] || 0);
      if (answer.length - end - 4 < length) {
        return;
      }
      socket.destroy();
      resolve({ status: Number(statusLine.split(' ')[1]), headers, sentBody, body: answer.slice(end + 4) });
    });
    socket.on('error', reject);
  });
}

function get(path, host = `127.0.0.1:${server.port}`) {
  return request(`GET ${path} HTTP/1.1\r\nHost: ${host}\r\nConnection: close\r\n\r\n`);
}

// A multipart conversion request of a small sound, with the headers given.
function post(headers, sound = Buffer.alloc(0)) {
  const boundary = 'orucnvguardtest';
  const body = Buffer.concat([
    Buffer.from(`--${boundary}\r\nContent-Disposition: form-data; name="sound"; filename="s.wav"\r\n` +
      'Content-Type: audio/wav\r\n\r\n'),
    sound,
    Buffer.from(`\r\n--${boundary}--\r\n`),
  ]);
  const lines = [`POST /api/convert HTTP/1.1`, `Host: 127.0.0.1:${server.port}`,
    `Content-Type: multipart/form-data; boundary=${boundary}`, `Content-Length: ${body.length}`,
    'Connection: close', ...headers];
  return request(`${lines.join('\r\n')}\r\n\r\n`, body);
}

// Two silent frames, 16-bit mono at 8000 Hz.
const silence = Buffer.from('524946462800000057415645666d74201000000001000100401f0000803e0000' +
  '0200100064617461040000000000000000', 'hex');

function record(name, answer, expected) {
  table.push(`${name.padEnd(46)} ${answer.status} (expected ${expected})`);
  assert.equal(answer.status, expected, name);
}

before(async () => {
  server = await startServer(tempDir ? { TMPDIR: tempDir } : {});
  const page = await get('/');
  token = /name="orucnv-token" content="([0-9a-f]{32})"/.exec(page.body)[1];
});

after(async () => {
  const ended = await server.stop();
  console.log(`guards:\n  ${table.join('\n  ')}`);
  if (!process.env.ORUCNV_TOOL_RUNNER) {
    assert.deepEqual(ended, { code: 0, signal: null }, 'SIGTERM ends the server cleanly');
  }
  if (tempDir) {
    assert.deepEqual(readdirSync(tempDir), [], 'no temporary folder is left');
  }
});

test('Host must name this server: a rebound name is refused', async () => {
  record('GET / with Host 127.0.0.1:PORT', await get('/'), 200);
  record('GET / with Host localhost:PORT', await get('/', `localhost:${server.port}`), 200);
  record('GET / with Host evil.example:PORT', await get('/', `evil.example:${server.port}`), 403);
  record('GET / with Host 127.0.0.1 on another port', await get('/', '127.0.0.1:1'), 403);
  record('GET / with Host localhost.evil.example:PORT',
    await get('/', `localhost.evil.example:${server.port}`), 403);
  record('GET / without Host', await request('GET / HTTP/1.0\r\n\r\n'), 403);
});

test('a conversion needs the token and this server as its origin', async () => {
  const own = `Origin: http://127.0.0.1:${server.port}`;
  record('POST with token and own Origin', await post([`X-Orucnv-Token: ${token}`, own], silence), 200);
  record('POST with token, no Origin', await post([`X-Orucnv-Token: ${token}`], silence), 200);
  record('POST without token', await post([own], silence), 403);
  record('POST with a wrong token', await post([`X-Orucnv-Token: ${'0'.repeat(32)}`, own], silence), 403);
  record('POST with token, foreign Origin',
    await post([`X-Orucnv-Token: ${token}`, 'Origin: http://evil.example'], silence), 403);
  record('POST with token, Origin null', await post([`X-Orucnv-Token: ${token}`, 'Origin: null'], silence), 403);
});

test('an upload over 256 MiB is refused before its body is read', async () => {
  const head = [`POST /api/convert HTTP/1.1`, `Host: 127.0.0.1:${server.port}`,
    `X-Orucnv-Token: ${token}`, 'Content-Type: multipart/form-data; boundary=x',
    `Content-Length: ${256 * 1024 * 1024 + 1}`].join('\r\n');
  const answer = await request(`${head}\r\n\r\n`, Buffer.alloc(1024));
  record('POST of 256 MiB + 1 byte', answer, 413);
  assert.equal(answer.sentBody, false, 'the answer came before any byte of the body');
  // A client that asks first is refused at once, not invited to send.
  record('POST of 256 MiB + 1 byte, Expect: 100-continue',
    await request(`${head}\r\nExpect: 100-continue\r\n\r\n`), 413);
  record('POST without token, Expect: 100-continue',
    await request(`POST /api/convert HTTP/1.1\r\nHost: 127.0.0.1:${server.port}\r\n` +
      'Content-Length: 10\r\nExpect: 100-continue\r\n\r\n'), 403);
});

test('fixed routes only: no path reaches a file', async () => {
  for (const path of ['/../../../../etc/passwd', '/%2e%2e/%2e%2e/etc/passwd', '/page.js/../../../etc/passwd',
    '/..%2f..%2fetc%2fpasswd', '/C:/Windows/win.ini', '/api/../../etc/hosts']) {
    const answer = await get(path);
    record(`GET ${path}`, answer, 404);
    assert.ok(!/root:|\[fonts\]|localhost/.test(answer.body), `${path} shows no file`);
  }
});

test('every answer carries the security headers', async () => {
  const page = await get('/');
  assert.match(page.headers['content-security-policy'], /script-src 'self'/);
  assert.match(page.headers['content-security-policy'], /connect-src 'self'/);
  assert.doesNotMatch(page.headers['content-security-policy'], /unsafe-inline/);
  const result = await post([`X-Orucnv-Token: ${token}`], silence);
  for (const answer of [page, result, await get('/page.js'), await get('/nothing-here')]) {
    assert.equal(answer.headers['x-content-type-options'], 'nosniff');
    assert.equal(answer.headers['cache-control'], 'no-store');
  }
  assert.match(result.body, /"ok": true/);
});

test('a port in use is not shared: a second server on it fails', () => {
  const second = runTool(['serve', '--port', String(server.port)], { timeout: 60000 });
  assert.equal(second.status, 1, `the second server ran: ${second.stdout}`);
  assert.match(second.stderr, new RegExp(`orucnv: serve: cannot listen on 127\\.0\\.0\\.1:${server.port}`));
});

test('--open hands the address to the browser', { skip: Boolean(process.env.ORUCNV_TOOL_RUNNER) }, async () => {
  // A stand-in for xdg-open that notes what it was asked to open.
  const bin = mkdtempSync(join(tmpdir(), 'orucnv-open-'));
  try {
    const noted = join(bin, 'opened');
    writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s' "$1" > '${noted}.part' && mv '${noted}.part' '${noted}'\n`);
    chmodSync(join(bin, 'xdg-open'), 0o755);
    const opened = await startServer({ PATH: `${bin}:${process.env.PATH}` }, ['--open']);
    let url = null;
    for (let i = 0; i < 200 && url === null; ++i) {
      try {
        url = readFileSync(noted, 'utf8');
      } catch {
        await new Promise((resolve) => setTimeout(resolve, 25));
      }
    }
    assert.equal(url, opened.url);
    assert.deepEqual(await opened.stop(), { code: 0, signal: null });
  } finally {
    rmSync(bin, { recursive: true, force: true });
  }
});

test('a few conversions run at once, the rest wait their turn', { skip: !tempDir }, async () => {
  // Each conversion has its temporary folder while it runs: their number is how many run.
  const song = readFileSync(join(process.env.ORUCNV_BROWSER_DIR, 'fixtures', 'song.mp3'));
  let most = 0;
  let polling = true;
  const poll = (async () => {
    while (polling) {
      most = Math.max(most, readdirSync(tempDir).length);
      await new Promise((resolve) => setTimeout(resolve, 2));
    }
  })();
  const one = () => {
    const body = new FormData();
    body.append('sound', new Blob([song]), 'song.mp3');
    return fetch(`${server.url}api/convert`, { method: 'POST', body, headers: { 'X-Orucnv-Token': token } })
      .then(async (r) => ({ status: r.status, ok: (await r.json()).ok }));
  };
  const answers = await Promise.all(Array.from({ length: 7 }, one));
  polling = false;
  await poll;
  assert.deepEqual(answers, Array(7).fill({ status: 200, ok: true }));
  assert.ok(most >= 2 && most <= 3, `${most} conversions ran at once`);
});
