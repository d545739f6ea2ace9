// Only whole pictures, in real headless Chromium: while PLAYSEQ plays a
// sequence of frames that each differ from the next (framegen's moving bar
// and ball, the frame's number drawn in) onto a board held to 25 frames a
// second and then onto one without a limit, every picture the page shows is
// one frame of the sequence entirely: none mixes two and none is black once
// the first frame has been shown. What the page shows is read two ways, each
// compared with the frames row by row: every picture the page's <img> loads,
// read back from the element itself, and the screen as the browser paints
// it, in screenshots taken as fast as they come. At the end the page shows
// the last frame.
//
//   node monitor_whole_test.mjs TARGPLUS PICLOAD FRAMEGEN DEPS_DIR ARTEFACTS PLAYSEQ
//
// Screenshots: ARTEFACTS-25fps.png and ARTEFACTS-unlimited.png (the page as
// the run ends). Exit code 0 passed, 1 failed, 77 skipped.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromiumOrSkip, fail, launchChromium,
  runAndCleanUp, runWithWatchdog, startBoard } from './chromium_support.mjs';

const [targplusPath, , framegenPath, depsDir, artefacts, playseqPath] = process.argv.slice(2);
const WIDTH = 512;
const HEIGHT = 384;
const COUNT = 120;

// FNV-1a over each row's red, green and blue bytes, top row first; the page
// (rowHashes) has its own copy.
function hashRow(rgb, start, length) {
  let hash = 0x811c9dc5;
  for (let i = start; i < start + length; ++i) hash = Math.imul(hash ^ rgb[i], 0x01000193) >>> 0;
  return hash;
}

// Each frame's row hashes: framegen's 24-bit frames are stored bottom-up,
// blue, green, red, after the header and its image id; a 32-bit board shows
// them unchanged.
function frameRows(folder, n) {
  const bytes = fs.readFileSync(path.join(folder, 'ABCD' + String(n).padStart(4, '0') + '.TGA'));
  const start = 18 + bytes[0];
  const rgb = new Uint8Array(WIDTH * 3);
  const rows = [];
  for (let top = 0; top < HEIGHT; ++top) {
    const from = start + (HEIGHT - 1 - top) * WIDTH * 3;
    for (let x = 0; x < WIDTH; ++x) {
      rgb[x * 3] = bytes[from + x * 3 + 2];
      rgb[x * 3 + 1] = bytes[from + x * 3 + 1];
      rgb[x * 3 + 2] = bytes[from + x * 3];
    }
    rows.push(hashRow(rgb, 0, rgb.length));
  }
  return rows;
}

// In the page: a picture's row hashes, as the browser decodes it.
async function installSampler(page) {
  await page.evaluate(([width, height]) => {
    const hashRowHere = (rgb, start, length) => {
      let hash = 0x811c9dc5;
      for (let i = start; i < start + length; ++i) hash = Math.imul(hash ^ rgb[i], 0x01000193) >>> 0;
      return hash;
    };
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext('2d', { willReadFrequently: true });
    window.rowHashes = (source) => {
      context.clearRect(0, 0, width, height);
      context.drawImage(source, 0, 0, width, height);
      const rgba = context.getImageData(0, 0, width, height).data;
      const rgb = new Uint8Array(width * height * 3);
      for (let i = 0, j = 0; i < rgba.length; i += 4) {
        rgb[j++] = rgba[i];
        rgb[j++] = rgba[i + 1];
        rgb[j++] = rgba[i + 2];
      }
      return Array.from({ length: height }, (_, row) => hashRowHere(rgb, row * width * 3, width * 3));
    };
    // Every picture the element loads is what it shows from then on.
    window.loaded = [];
    const screen = document.getElementById('screen');
    screen.addEventListener('load', () => {
      if (screen.naturalWidth === width) window.loaded.push(window.rowHashes(screen));
    });
    window.hashScreenshot = async (base64) => {
      const image = new Image();
      image.src = 'data:image/png;base64,' + base64;
      await image.decode();
      return window.rowHashes(image);
    };
  }, [WIDTH, HEIGHT]);
}

// A picture as the frames it is made of: "frame 12", "black", or, for one
// that is no frame, which frame each band of rows comes from.
function makeNamer(frames) {
  const whole = new Map(frames.map((rows, i) => [rows.join(), i + 1]));
  const blackRow = hashRow(new Uint8Array(WIDTH * 3), 0, WIDTH * 3);
  const black = Array(HEIGHT).fill(blackRow).join();
  return (rows) => {
    const key = rows.join();
    if (whole.has(key)) return { frame: whole.get(key) };
    if (key === black) return { black: true };
    const bands = [];
    rows.forEach((hash, row) => {
      const from = frames.findIndex((f) => f[row] === hash);
      const label = from >= 0 ? 'frame ' + (from + 1) : hash === blackRow ? 'black' : 'no frame';
      const last = bands[bands.length - 1];
      if (last && last.label === label) last.to = row;
      else bands.push({ label, from: row, to: row });
    });
    const told = bands.slice(0, 6).map((b) => `rows ${b.from}-${b.to} from ${b.label}`);
    return { torn: told.join(', ') + (bands.length > told.length ? ', ...' : '') };
  };
}

// Plays frames 1 to COUNT; resolves with its exit code and output.
function play(folder, env) {
  return new Promise((resolve) => {
    const child = spawn(playseqPath, [], { cwd: folder, env, stdio: ['pipe', 'pipe', 'pipe'] });
    let output = '';
    child.stdout.on('data', (chunk) => { output += chunk; });
    child.stderr.on('data', (chunk) => { output += chunk; });
    child.on('exit', (code) => resolve({ code, output }));
    child.stdin.end(`ABCD\n1\n${COUNT}\n1\n`);
  });
}

// One run: the pictures the page loaded and painted meanwhile, each whole,
// none black once a frame has shown; the page ends at the last frame.
async function checkRun(page, name, what, folder, env, state) {
  await page.evaluate(() => { window.loaded = []; });
  // The picture's place on the screen in whole pixels, where the browser
  // paints it 1:1; a shot during which it moved (the header wrapped) is
  // not kept.
  const place = () => page.evaluate(() => {
    const box = document.getElementById('screen').getBoundingClientRect();
    return { x: Math.round(box.left), y: Math.round(box.top), width: box.width, height: box.height };
  });
  const shoot = async () => {
    const clip = await place();
    const shot = await page.screenshot({ clip });
    return JSON.stringify(await place()) === JSON.stringify(clip) ? shot : null;
  };
  const shots = [];
  let playing = true;
  const run = play(folder, env).finally(() => { playing = false; });
  while (playing) {
    const shot = await shoot();
    if (shot) shots.push(shot);
  }
  const played = await run;
  if (played.code !== 0) fail(`${what}: playseq ended with ${played.code}: ${played.output}`);
  try {
    await page.waitForFunction((n) => document.getElementById('frames').textContent === String(n) &&
      window.loaded.length > 0, state.framesBefore + COUNT, { timeout: 10000 });
  } catch {
    fail(`${what}: the page counts ${await page.textContent('#frames')} frames, not ${state.framesBefore + COUNT}`);
  }
  state.framesBefore += COUNT;
  // The last frame's push may still be under way once the counter has it.
  const lastShown = async () => {
    const rows = await page.evaluate(() => window.loaded[window.loaded.length - 1]);
    return rows ? name(rows).frame : undefined;
  };
  const until = Date.now() + 10000;
  while (await lastShown() !== COUNT && Date.now() < until) await page.waitForTimeout(50);
  await page.screenshot({ path: `${artefacts}-${what}.png` });
  let lastShot = null;
  for (const quietUntil = Date.now() + 5000; !lastShot && Date.now() < quietUntil;) lastShot = await shoot();
  if (!lastShot) throw new Error(what + ': the picture never stayed in its place for a screenshot');
  shots.push(lastShot);

  const loaded = await page.evaluate(() => window.loaded);
  const painted = [];
  for (const shot of shots) painted.push(await page.evaluate((b) => window.hashScreenshot(b), shot.toString('base64')));
  const report = { loaded: new Set(), painted: new Set() };
  for (const [how, pictures] of [['loaded', loaded], ['painted', painted]]) {
    let seenFrame = state.seenFrame;
    let faults = 0;
    const fault = (message) => { if (++faults <= 5) fail(message); };
    pictures.forEach((rows, i) => {
      const picture = name(rows);
      if (picture.torn) fault(`${what}: ${how} picture ${i + 1} of ${pictures.length} mixes frames: ${picture.torn}`);
      else if (picture.black && seenFrame) fault(`${what}: ${how} picture ${i + 1} of ${pictures.length} is black mid-run`);
      else if (picture.frame) {
        seenFrame = true;
        report[how].add(picture.frame);
      }
    });
    if (faults > 5) fail(`${what}: ${faults} of ${pictures.length} ${how} pictures in all are no whole frame`);
  }
  state.seenFrame = true;
  if (await lastShown() !== COUNT) fail(`${what}: the page does not end at frame ${COUNT}`);
  if (name(painted[painted.length - 1]).frame !== COUNT) fail(`${what}: the screen does not end at frame ${COUNT}`);
  console.log(`${what}: the page loaded ${loaded.length} pictures (${report.loaded.size} frames), ` +
    `${painted.length} screenshots showed ${report.painted.size} frames`);
  return report;
}

async function main() {
  const browser = chromiumOrSkip(depsDir);
  const temp = fs.mkdtempSync(path.join(os.tmpdir(), 'monitor-whole-'));
  const env = { ...process.env, TARGPLUS: path.join(temp, 'socket') };
  delete env.COMSPEC;  // playseq runs the interpreter built beside it
  const board = startBoard(targplusPath, ['--width', String(WIDTH), '--height', String(HEIGHT), '--bits', '32',
    '--fps', '25', '--http', '127.0.0.1:0'], env);
  let context;
  await runAndCleanUp(async () => {
    const url = await board.address;
    execFileSync(framegenPath, ['--dir', temp, '--prefix', 'ABCD', '--first', '1', '--count', String(COUNT),
      '--width', String(WIDTH), '--height', String(HEIGHT), '--bits', '24'], { timeout: 30000 });
    const frames = Array.from({ length: COUNT }, (_, i) => frameRows(temp, i + 1));
    if (new Set(frames.map((rows) => rows.join())).size !== COUNT) throw new Error('two frames of the sequence are alike');
    const name = makeNamer(frames);

    context = await launchChromium(browser, path.join(temp, 'profile'), { viewport: { width: 1024, height: 768 } });
    const page = context.pages()[0] || await context.newPage();
    const problems = [];
    page.on('pageerror', (error) => problems.push(error.message));
    await page.goto(url);
    await page.waitForFunction(() => document.getElementById('client').textContent === 'no client');
    // 1:1, so that each screenshot holds the board's pixels as they are.
    await page.click('#screen');
    await page.waitForFunction(() => document.body.dataset.view === 'actual');
    await installSampler(page);

    const state = { framesBefore: 0, seenFrame: false };
    const held = await checkRun(page, name, '25fps', temp, env, state);
    // At 25 a second the page has time for each picture; a loaded machine
    // may still make it skip some.
    if (held.loaded.size < COUNT / 4) fail(`25fps: the page showed only ${held.loaded.size} of ${COUNT} frames`);
    if (held.painted.size < 5) fail(`25fps: only ${held.painted.size} frames were seen on the screen`);

    execFileSync(targplusPath, ['--set-fps', '0'], { env, timeout: 10000 });
    const unlimited = await checkRun(page, name, 'unlimited', temp, env, state);
    if (unlimited.loaded.size < 2) fail(`unlimited: the page showed only ${unlimited.loaded.size} frames`);
    if (problems.length > 0) fail('the page reported errors: ' + problems.join('; '));
  }, { browser: () => context, board: () => board, temp });
}

await runWithWatchdog(main);
