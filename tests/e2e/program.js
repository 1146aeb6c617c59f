// Starts the real program in browser mode on a fresh database and finds the
// page URL it prints. Every launch gets its own temp folder and ports.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const BINARY = process.env.BRIVEX_BIN || path.resolve(here, '../../build/brivex');

// Set explicitly so the tests never depend on the built-in defaults.
export const PINS = { admin: '4826', waiter: '7315', kitchen: '6042' };

export function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.unref();
    srv.on('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

/** Resolves with {url, token, uiOrigin, waiterOrigin, stop(), log()}. */
export async function startProgram({ timeoutMs = 30000 } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'brivex-e2e-'));
  const waiterPort = await freePort();
  const env = {
    ...process.env,
    BRIVEX_DB_PATH: path.join(dir, 'brivex.db'),
    BRIVEX_WAITER_PORT: String(waiterPort),
    BRIVEX_ADMIN_PIN: PINS.admin,
    BRIVEX_WAITER_PIN: PINS.waiter,
    BRIVEX_KITCHEN_PIN: PINS.kitchen,
    BRIVEX_JWT_SECRET: 'e2e-secret-not-for-production',
  };
  delete env.DISPLAY;
  const child = spawn(BINARY, ['--shell=browser', '--ui-port=0'], { cwd: dir, env, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  const collect = (chunk) => { output += chunk.toString(); };
  child.stdout.on('data', collect);
  child.stderr.on('data', collect);

  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no UI line within ${timeoutMs} ms:\n${output}`)), timeoutMs);
    const look = () => {
      const m = output.match(/UI: (http:\/\/127\.0\.0\.1:\d+\/\?token=\S+)/);
      if (m) { clearTimeout(timer); resolve(m[1]); }
    };
    child.stdout.on('data', look);
    child.on('exit', (code) => { clearTimeout(timer); reject(new Error(`program ended (${code}) before its UI line:\n${output}`)); });
  });
  const u = new URL(url);
  return {
    url,
    token: u.searchParams.get('token'),
    uiOrigin: u.origin,
    waiterOrigin: `http://127.0.0.1:${waiterPort}`,
    log: () => output,
    async stop() {
      if (child.exitCode === null) {
        child.kill('SIGTERM');
        await new Promise((r) => { const t = setTimeout(() => { child.kill('SIGKILL'); r(); }, 5000); child.on('exit', () => { clearTimeout(t); r(); }); });
      }
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}
