// The monitor page in real headless Chromium: after a client draws, the page
// shows the drawn pixels and the frame counter has advanced, pushed to it
// without the page asking again.
//
//   node monitor_page_test.mjs TARGPLUS MONITOR_DRAW DEPS_DIR
//
// playwright-core is installed into DEPS_DIR (inside the build folder) on
// first use. Exit code 0 passed, 1 failed, 77 skipped (no Chromium, or the
// driver library cannot be had).
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

const [targplusPath, drawPath, depsDir] = process.argv.slice(2);
const SKIP = 77;
const WIDTH = 64;
const HEIGHT = 48;

function fail(message) {
  console.error('FAILED: ' + message);
  process.exitCode = 1;
}

function loadPlaywright() {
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

function findChromium() {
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

// Starts targplus and resolves with the monitor's address from its log.
function startBoard(env) {
  const child = spawn(targplusPath, ['--width', String(WIDTH), '--height', String(HEIGHT), '--bits', '16',
    '--http', '127.0.0.1:0'], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  const address = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('targplus did not come up: ' + log)), 10000);
    child.stderr.on('data', (chunk) => {
      log += chunk;
      const match = /monitor at (http:\/\/\S+)/.exec(log);
      if (match) {
        clearTimeout(timer);
        resolve(match[1]);
      }
    });
    child.on('exit', (code) => reject(new Error('targplus ended with ' + code + ': ' + log)));
  });
  return { child, address };
}

function draw(env, x, y, width, height, pixel) {
  execFileSync(drawPath, [x, y, width, height, pixel].map(String), { env, timeout: 10000 });
}

// The canvas colour at board column x, row y (row 0 at the bottom).
async function boardPixel(page, x, y) {
  return page.evaluate(([cx, cy]) => {
    const data = document.getElementById('screen').getContext('2d').getImageData(cx, cy, 1, 1).data;
    return [data[0], data[1], data[2]];
  }, [x, HEIGHT - 1 - y]);
}

async function waitForPage(page, what, test, timeout = 10000) {
  try {
    await page.waitForFunction(test.fn, test.arg, { timeout, polling: 50 });
  } catch {
    fail(what + '; the page shows frames ' + await page.textContent('#frames') + ', mode ' +
      await page.textContent('#mode'));
    return false;
  }
  return true;
}

// True once the page shows `frames` and the pixel at (x, y) has `colour`.
function framesAndPixel(frames, x, y, colour) {
  return {
    fn: ([f, cx, cy, c]) => {
      if (document.getElementById('frames').textContent !== f) return false;
      const d = document.getElementById('screen').getContext('2d').getImageData(cx, cy, 1, 1).data;
      return d[0] === c[0] && d[1] === c[1] && d[2] === c[2];
    },
    arg: [String(frames), x, HEIGHT - 1 - y, colour],
  };
}

async function main() {
  const chromiumPath = findChromium();
  if (!chromiumPath) {
    console.error('SKIPPED: no chromium on PATH');
    process.exit(SKIP);
  }
  const { chromium } = loadPlaywright();
  const temp = fs.mkdtempSync(path.join(os.tmpdir(), 'monitor-test-'));
  const env = { ...process.env, TARGPLUS: path.join(temp, 'socket') };
  const board = startBoard(env);
  let context;
  try {
    const url = await board.address;
    const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'];
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    context = await chromium.launchPersistentContext(path.join(temp, 'profile'),
      { executablePath: chromiumPath, headless: true, args });
    const page = context.pages()[0] || await context.newPage();
    const problems = [];
    const requests = [];
    page.on('console', (message) => { if (message.type() === 'error') problems.push(message.text()); });
    page.on('pageerror', (error) => problems.push(error.message));
    page.on('request', (request) => requests.push(new URL(request.url()).pathname));

    await page.goto(url);
    if (!await waitForPage(page, 'the page never showed the board mode', {
      fn: (mode) => document.getElementById('mode').textContent === mode,
      arg: WIDTH + ' x ' + HEIGHT + ', 16 bits per pixel',
    })) return;
    if ((await page.textContent('#frames')) !== '0') fail('frames before any client: ' + await page.textContent('#frames'));

    // Red (0x7C00) over columns 8 to 23, rows 4 to 13.
    draw(env, 8, 4, 16, 10, '7C00');
    if (!await waitForPage(page, 'the red rectangle or frame 1 never showed', framesAndPixel(1, 8, 4, [255, 0, 0]))) return;
    for (const [x, y, colour] of [[23, 13, [255, 0, 0]], [7, 4, [0, 0, 0]], [8, 14, [0, 0, 0]], [24, 13, [0, 0, 0]],
      [8, 3, [0, 0, 0]]]) {
      const shown = await boardPixel(page, x, y);
      if (shown.join() !== colour.join()) fail(`pixel (${x}, ${y}) is ${shown}, not ${colour}`);
    }

    // A second client: the same page, with no reload, shows its picture too.
    // 0x03E0 is green at full strength.
    draw(env, 40, 30, 4, 4, '03E0');
    if (!await waitForPage(page, 'the green square or frame 2 never showed', framesAndPixel(2, 41, 31, [0, 255, 0]))) return;
    if ((await boardPixel(page, 10, 10)).join() !== '255,0,0') fail('the first picture was lost');

    const fps = Number(await page.textContent('#fps'));
    if (!(fps > 0)) fail('the frame rate shows ' + fps + ' right after two frames');
    if (requests.filter((p) => p === '/events').length !== 1 || requests.includes('/status'))
      fail('the page did not wait for pushed events: ' + requests.join(' '));
    if (problems.length > 0) fail('the page reported errors: ' + problems.join('; '));
  } catch (error) {
    fail(error.stack || String(error));
  } finally {
    if (context) await context.close().catch(() => {});
    board.child.kill('SIGTERM');
    await new Promise((resolve) => {
      if (board.child.exitCode !== null) resolve();
      else board.child.on('exit', resolve);
    });
    fs.rmSync(temp, { recursive: true, force: true });
  }
}

const watchdog = setTimeout(() => { fail('the test took longer than 150 s'); process.exit(1); }, 150000);
await main();
clearTimeout(watchdog);
