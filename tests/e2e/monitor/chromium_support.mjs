// What the monitor's tests in headless Chromium share: the driver library,
// the browser, a board of their own, and reading pixels out of PNG pictures.
//
// Run as a program (node chromium_support.mjs DEPS_DIR) it only makes sure
// that playwright-core is installed into DEPS_DIR, so that the tests, run side
// by side, never install it at the same time. Exit code 0 done, 77 skipped.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

export const SKIP = 77;

export function fail(message) {
  console.error('FAILED: ' + message);
  process.exitCode = 1;
}

// playwright-core from DEPS_DIR (inside the build folder), installed there on
// first use; without it the test is skipped.
export function loadPlaywright(depsDir) {
  const require = createRequire(path.join(depsDir, 'package.json'));
  try {
    return require('playwright-core');
  } catch {
    // not installed yet
  }
  fs.mkdirSync(depsDir, { recursive: true });
  const manifest = path.join(depsDir, 'package.json');
  if (!fs.existsSync(manifest)) fs.writeFileSync(manifest, '{ "private": true }\n');
  try {
    execFileSync('npm', ['install', '--no-audit', '--no-fund', '--loglevel=error', 'playwright-core@1.66.1'],
      { cwd: depsDir, stdio: 'inherit', timeout: 120000 });
    return require('playwright-core');
  } catch (error) {
    console.error('SKIPPED: cannot install playwright-core: ' + error.message);
    process.exit(SKIP);
  }
}

export function findChromium() {
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {
        // try the next one
      }
    }
  }
  return null;
}

// The driver library and the browser, or the test is skipped: called before
// anything is started that would outlive the skip.
export function chromiumOrSkip(depsDir) {
  const executablePath = findChromium();
  if (!executablePath) {
    console.error('SKIPPED: no chromium on PATH');
    process.exit(SKIP);
  }
  return { chromium: loadPlaywright(depsDir).chromium, executablePath };
}

function chromiumArguments() {
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');  // root needs it
  return args;
}

// Headless Chromium with a profile of its own.
export async function launchChromium({ chromium, executablePath }, profileDir, options = {}) {
  return chromium.launchPersistentContext(profileDir,
    { executablePath, headless: true, args: chromiumArguments(), ...options });
}

// Headless Chromium in which each context has its own window and screen.
export async function launchBrowser({ chromium, executablePath }) {
  return chromium.launch({ executablePath, headless: true, args: chromiumArguments() });
}

// Starts targplus with ARGS and resolves `address` with the monitor's
// address, token included.
export function startBoard(targplusPath, args, env) {
  const child = spawn(targplusPath, args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  let found = false;
  const address = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('targplus did not come up: ' + log)), 10000);
    child.stderr.on('data', (chunk) => {
      log += chunk;
      // Its standard error is no terminal: the log names the file that
      // holds the address with its token.
      const match = /the address with its token is in (.+)\n/.exec(log);
      if (match && !found) {
        found = true;
        clearTimeout(timer);
        resolve(fs.readFileSync(match[1], 'utf8').trim());
      }
    });
    child.on('exit', (code) => reject(new Error('targplus ended with ' + code + ': ' + log)));
  });
  address.catch(() => {});
  return { child, address };
}

export async function stopBoard(board) {
  if (board.child.exitCode === null && board.child.signalCode === null) {
    const ended = new Promise((resolve) => board.child.on('exit', resolve));
    board.child.kill('SIGTERM');
    await ended;
  }
}

// The ending every monitor test shares. Whatever BODY throws fails the test;
// then, failed or not, the browser (or context) that `browser()` returns, if
// one was opened, is closed, the board that `board()` returns is stopped and
// the folder TEMP goes. The getters read the variables as they stand at the
// end, since a test may open its browser late or start a second board.
export async function runAndCleanUp(body, { browser, board, temp }) {
  try {
    await body();
  } catch (error) {
    fail(error.stack || String(error));
  } finally {
    const opened = browser();
    if (opened) await opened.close().catch(() => {});
    await stopBoard(board());
    fs.rmSync(temp, { recursive: true, force: true });
  }
}

// Runs a test's MAIN, failing it and ending the process when it takes longer
// than 150 s (a hung browser or board must not hold the test run).
export async function runWithWatchdog(main) {
  const watchdog = setTimeout(() => { fail('the test took longer than 150 s'); process.exit(1); }, 150000);
  await main();
  clearTimeout(watchdog);
}

export function get(url) {
  return new Promise((resolve, reject) => {
    http.get(url, (response) => {
      let body = '';
      response.on('data', (chunk) => { body += chunk; });
      response.on('end', () => resolve({ status: response.statusCode, body }));
    }).on('error', reject);
  });
}

// The colours ([red, green, blue]) of a PNG picture at the given picture
// points ({ x, y }, y down from the top), decoded by the browser of PAGE.
export async function pngColours(page, png, points) {
  return page.evaluate(async ([base64, at]) => {
    const image = new Image();
    image.src = 'data:image/png;base64,' + base64;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.naturalWidth;
    canvas.height = image.naturalHeight;
    const context = canvas.getContext('2d', { willReadFrequently: true });
    context.drawImage(image, 0, 0);
    const all = context.getImageData(0, 0, canvas.width, canvas.height).data;
    return at.map(({ x, y }) => {
      const offset = (y * canvas.width + x) * 4;
      return [all[offset], all[offset + 1], all[offset + 2]];
    });
  }, [png.toString('base64'), points]);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) loadPlaywright(process.argv[2]);
