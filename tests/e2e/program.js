// Starts the real program in browser mode on a fresh database and finds the
// page URL it prints. Every launch gets its own temp folder and ports.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { expect } from '@playwright/test';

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

/**
 * Resolves with {url, token, uiOrigin, waiterOrigin, call(), stop(), log()}.
 * `env` adds or overrides program variables; `dir` runs the program in a
 * folder the caller owns (kept on stop, so a restart finds the same
 * database) instead of a fresh temp folder.
 */
export async function startProgram({ timeoutMs = 30000, env: extraEnv = {}, dir: keptDir } = {}) {
  const dir = keptDir ?? fs.mkdtempSync(path.join(os.tmpdir(), 'brivex-e2e-'));
  const waiterPort = await freePort();
  const env = {
    ...process.env,
    BRIVEX_DB_PATH: path.join(dir, 'brivex.db'),
    BRIVEX_WAITER_PORT: String(waiterPort),
    BRIVEX_ADMIN_PIN: PINS.admin,
    BRIVEX_WAITER_PIN: PINS.waiter,
    BRIVEX_KITCHEN_PIN: PINS.kitchen,
    BRIVEX_JWT_SECRET: 'e2e-secret-not-for-production',
    ...extraEnv,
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
  const token = u.searchParams.get('token');
  return {
    url,
    token,
    uiOrigin: u.origin,
    waiterOrigin: `http://127.0.0.1:${waiterPort}`,
    log: () => output,
    // Calls a bridge operation the way the page does; used to prepare and
    // check data as another desk or a handheld would.
    // The bridge acts for the user logged in at the desk; when nobody is (or
    // the page's user may not do this), the call logs the desk in as the
    // admin and tries once more. Role tests use rawCall instead.
    async call(op, ...args) {
      const send = () => rawCall(u.origin, token, op, args);
      let r = await send();
      if (!r.ok && op !== 'Login' && ['unauthenticated', 'permission_denied'].includes(r.body?.kind)) {
        const login = await rawCall(u.origin, token, 'Login', [PINS.admin]);
        if (login.ok) r = await send();
      }
      if (!r.ok) throw new Error(`${op}: ${r.body?.error ?? r.status}`);
      return r.body;
    },
    /** One bridge call as it is, resolving with {ok, status, body}. */
    rawCall: (op, ...args) => rawCall(u.origin, token, op, args),
    async stop() {
      if (child.exitCode === null) {
        // A clean shutdown gets time to close the database: a restart on the
        // same folder must find what was written.
        await new Promise((r) => {
          const t = setTimeout(() => { child.kill('SIGKILL'); r(); }, 8000);
          child.on('exit', () => { clearTimeout(t); r(); });
          child.kill('SIGTERM');
        });
      }
      if (!keptDir) fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

async function rawCall(origin, token, op, args) {
  const res = await fetch(`${origin}/bridge/${op}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Brivex-Token': token },
    body: JSON.stringify(args),
  });
  const text = await res.text();
  return { ok: res.ok, status: res.status, body: text ? JSON.parse(text) : null };
}

/**
 * Takes the portions and option groups off the named demo items, for tests
 * of what a plain item does (one tap adds it, a second raises the line);
 * choosers have tests of their own.
 */
export async function plainItems(program, names) {
  const items = await program.call('GetAllMenuItems');
  for (const name of names) {
    const item = items.find((i) => i.name === name);
    if (!item) continue;
    if (item.portions?.length) await program.call('SaveMenuItemPortions', item.id, []);
    if (item.option_groups?.length) await program.call('SetMenuItemOptionGroups', item.id, []);
  }
}

/**
 * One program shared by the tests of a file: started before the first test,
 * stopped after the last, its log attached to every failed test. The
 * returned object is filled in when the program has started.
 */
export function useProgram(test, options = {}) {
  const program = {};
  test.beforeAll(async () => {
    Object.assign(program, await startProgram(options));
    if (options.plainItems) await plainItems(program, options.plainItems);
  });
  test.afterAll(async () => {
    await program.stop?.();
  });
  test.afterEach(async ({}, testInfo) => {
    if (testInfo.status !== testInfo.expectedStatus) await testInfo.attach('program log', { body: program.log?.() ?? '' });
  });
  return program;
}

/**
 * Types a PIN on the login screen's keyboard handler and presses Enter. Waits
 * for the login screen first: a logout shows it only once the bridge has
 * forgotten the user, and keys pressed before that belong to the old screen.
 */
export async function enterPin(page, pin) {
  await expect(page.getByTestId('login-card')).toBeVisible();
  for (const d of pin) await page.keyboard.press(d);
  await page.keyboard.press('Enter');
}

/** Logs in with the keyboard and waits until the user is shown as logged in. */
export async function loginWithPin(page, pin) {
  await enterPin(page, pin);
  await expect(page.getByTestId('user-badge')).toBeVisible();
}
