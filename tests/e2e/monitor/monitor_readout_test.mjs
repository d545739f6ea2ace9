// The pixel readout names the board pixel the browser shows under the
// pointer, in real headless Chromium, with the picture fitted at scales 1.40
// and 2.23 (and at 2.23 on a screen of two device pixels per CSS pixel).
// The board shows a picture in which every pixel differs from its
// neighbours; the pointer is put right at the borders between board pixels
// on the screen, just before and just after each, and the pixel the
// readout names must have, in the board's snapshot, the colour that the
// browser's screenshot has under the pointer. The same holds for a pointer
// at rest when the picture moves under it (the header grows, the page is
// scrolled).
//
//   node monitor_readout_test.mjs TARGPLUS PICLOAD FRAMEGEN DEPS_DIR ARTEFACTS
//
// Screenshots: ARTEFACTS-SCALE.png, ARTEFACTS-resting-fitted.png and
// ARTEFACTS-resting-scrolled.png. Exit code 0 passed, 1 failed, 77 skipped.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromiumOrSkip, fail, launchBrowser,
  pngColours, runAndCleanUp, runWithWatchdog, startBoard } from './chromium_support.mjs';

const [targplusPath, picloadPath, , depsDir, artefacts] = process.argv.slice(2);
const WIDTH = 512;
const HEIGHT = 384;
const BORDERS = 16;  // borders tried across and down, each from both sides
const LONG_NAME = 'harbour_at_dusk_wide_shot_final_render_to_review_v1_0001.tga';
// Window sizes that fit the picture at the scale named: the view's width
// less its padding of 14 px on each side, over the board's width (the
// windows are tall enough for the width to decide, whatever the header).
const SCALES = [
  { name: '1.40', viewport: { width: 745, height: 760 }, deviceScaleFactor: 1 },
  { name: '2.23', viewport: { width: 1170, height: 1080 }, deviceScaleFactor: 1 },
  { name: '2.23-hidpi', viewport: { width: 599, height: 640 }, deviceScaleFactor: 2 },
];

// A 24-bit Targa picture, rows from the bottom, in which each pixel's
// colour differs from each neighbour's even at 5 bits a channel: red counts
// the columns, green the rows, blue the 32 x 32 blocks.
function writePattern(file) {
  const picture = Buffer.alloc(18 + WIDTH * HEIGHT * 3);
  picture[2] = 2;
  picture.writeUInt16LE(WIDTH, 12);
  picture.writeUInt16LE(HEIGHT, 14);
  picture[16] = 24;
  let at = 18;
  for (let row = 0; row < HEIGHT; ++row) {
    for (let column = 0; column < WIDTH; ++column) {
      picture[at++] = (((column >> 5) + (row >> 5)) % 32) * 8;
      picture[at++] = (row % 32) * 8;
      picture[at++] = (column % 32) * 8;
    }
  }
  fs.writeFileSync(file, picture);
}

// Device pixels (along a line of the screenshot) where the colour changes
// from the one before: the first device pixel of each shown board pixel.
function changes(colours, first) {
  const found = [];
  for (let i = 1; i < colours.length; ++i) if (colours[i].join() !== colours[i - 1].join()) found.push(first + i);
  return found;
}

function spread(list, count) {
  const inner = list.slice(1, -1);
  return Array.from({ length: count }, (_, i) => inner[Math.floor((i + 0.5) * inner.length / count)]);
}

async function tryScale(browser, url, snapshot, { name, viewport, deviceScaleFactor }) {
  const context = await browser.newContext({ viewport, deviceScaleFactor });
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => Number(document.body.dataset.screens) >= 1);
  const box = await page.evaluate(() => {
    const b = document.getElementById('screen').getBoundingClientRect();
    return { left: b.left, top: b.top, right: b.right, bottom: b.bottom, scale: b.width / 512 };
  });
  if (Math.abs(box.scale * deviceScaleFactor - Number(name.slice(0, 4))) > 0.01)
    fail(`${name}: the picture is shown at ${box.scale} x ${deviceScaleFactor}`);
  const shot = await page.screenshot({ path: `${artefacts}-${name}.png` });
  const ratio = deviceScaleFactor;
  const [left, top, right, bottom] = [box.left, box.top, box.right, box.bottom].map((v) => Math.round(v * ratio));
  const line = (points) => pngColours(page, shot, points);
  const across = async (y) => line(Array.from({ length: right - left }, (_, i) => ({ x: left + i, y })));
  const down = async (x) => line(Array.from({ length: bottom - top }, (_, i) => ({ x, y: top + i })));

  // A device row and column through the middle of shown board pixels.
  const columnsAt = changes(await across(Math.floor((top + bottom) / 2)), left);
  const middleX = Math.floor((columnsAt[20] + columnsAt[21]) / 2);
  const rowsAt = changes(await down(middleX), top);
  const middleY = Math.floor((rowsAt[20] + rowsAt[21]) / 2);
  const xBorders = spread(changes(await across(middleY), left), BORDERS);
  const yBorders = spread(rowsAt, BORDERS);

  // Each border from both sides: its own first device pixel, reached at
  // its very edge, and the last device pixel before it, a hair before.
  const points = [];
  for (const d of xBorders) points.push({ x: d, y: middleY + 0.5 }, { x: d - 0.01, y: middleY + 0.5 });
  for (const d of yBorders) points.push({ x: middleX + 0.5, y: d }, { x: middleX + 0.5, y: d - 0.01 });
  const underPointer = await line(points.map((p) => ({ x: Math.floor(p.x), y: Math.floor(p.y) })));
  const named = [];
  for (const p of points) {
    await page.mouse.move(p.x / ratio, p.y / ratio);
    const readout = await page.textContent('#pointer');
    const match = /^row (\d+), column (\d+):/.exec(readout);
    if (!match) {
      fail(`${name}: at (${p.x}, ${p.y}) the readout says "${readout}"`);
      await context.close();
      return;
    }
    named.push({ row: Number(match[1]), column: Number(match[2]) });
  }
  const snapshotColours = await pngColours(page, snapshot, named.map(({ row, column }) => ({ x: column, y: HEIGHT - 1 - row })));
  let rightOnes = 0;
  points.forEach((p, i) => {
    if (snapshotColours[i].join() === underPointer[i].join()) ++rightOnes;
    else fail(`${name}: at device pixel (${p.x}, ${p.y}) the readout names row ${named[i].row}, column ` +
      `${named[i].column} (${snapshotColours[i]}), the screen shows ${underPointer[i]}`);
  });
  console.log(`${name}: ${rightOnes} of ${points.length} points right`);
  await context.close();
}

// A pointer at rest while the picture moves under it: fitted, when a long
// file name wraps the header and the picture shrinks; 1:1, when the page
// is scrolled under it. The readout names the pixel now under the pointer,
// not the one that was.
const RESTING = [
  { name: 'resting-fitted', viewport: { width: 900, height: 600 }, oneToOne: false,
    move: async (page, env, folder) => {
      fs.copyFileSync(path.join(folder, 'PATTERN.TGA'), path.join(folder, LONG_NAME));
      execFileSync(picloadPath, [LONG_NAME], { env, cwd: folder, timeout: 10000 });
      await page.waitForFunction((n) => document.getElementById('name').textContent === n, LONG_NAME);
    } },
  { name: 'resting-scrolled', viewport: { width: 480, height: 320 }, oneToOne: true,
    move: async (page) => page.mouse.wheel(0, 90) },
];

async function tryRestingPointer(browser, url, snapshot, env, folder, { name, viewport, oneToOne, move }) {
  const context = await browser.newContext({ viewport });
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => Number(document.body.dataset.screens) >= 1);
  if (oneToOne) {
    await page.click('#screen');
    await page.waitForFunction(() => document.body.dataset.view === 'actual');
  }
  const box = async () => page.evaluate(() => {
    const b = document.getElementById('screen').getBoundingClientRect();
    return { left: b.left, top: b.top, width: b.width, height: b.height };
  });
  const before = await box();
  const at = { x: Math.floor(before.left + Math.min(before.width, viewport.width - before.left) * 0.7) + 0.5,
    y: Math.floor(before.top + Math.min(before.height, viewport.height - before.top) * 0.6) + 0.5 };
  await page.mouse.move(at.x, at.y);
  const settled = () => page.waitForFunction(() => /^row \d+, column \d+: 0x/.test(document.getElementById('pointer').textContent));
  await settled();
  const first = await page.textContent('#pointer');
  await move(page, env, folder);
  const moved = (b) => ['left', 'top', 'width', 'height'].some((k) => Math.abs(b[k] - before[k]) > 4);
  await page.waitForFunction((b) => {
    const now = document.getElementById('screen').getBoundingClientRect();
    return ['left', 'top', 'width', 'height'].some((k) => Math.abs(now[k] - b[k]) > 4);
  }, before, { timeout: 5000 }).catch(() => {});
  const after = await box();
  if (!moved(after)) {
    fail(`${name}: the picture did not move (${JSON.stringify(before)}, then ${JSON.stringify(after)}): nothing was tried`);
    await context.close();
    return;
  }
  await settled();
  const readout = await page.textContent('#pointer');
  const match = /^row (\d+), column (\d+):/.exec(readout);
  const shot = await page.screenshot({ path: `${artefacts}-${name}.png` });
  const [underPointer] = await pngColours(page, shot, [{ x: Math.floor(at.x), y: Math.floor(at.y) }]);
  const [named] = await pngColours(page, snapshot, [{ x: Number(match[2]), y: HEIGHT - 1 - Number(match[1]) }]);
  if (readout === first || named.join() !== underPointer.join())
    fail(`${name}: the picture moved under a resting pointer, and the readout went from "${first}" to ` +
      `"${readout}" (${named}), while the screen shows ${underPointer} there`);
  await context.close();
}

async function main() {
  const chromium = chromiumOrSkip(depsDir);
  const temp = fs.mkdtempSync(path.join(os.tmpdir(), 'monitor-readout-'));
  const env = { ...process.env, TARGPLUS: path.join(temp, 'socket') };
  const snapshotPath = path.join(temp, 'board.png');
  const board = startBoard(targplusPath, ['--width', String(WIDTH), '--height', String(HEIGHT), '--bits', '16',
    '--http', '127.0.0.1:0', '--snapshot', snapshotPath], env);
  let browser;
  await runAndCleanUp(async () => {
    const url = await board.address;
    writePattern(path.join(temp, 'PATTERN.TGA'));
    execFileSync(picloadPath, ['PATTERN.TGA'], { env, cwd: temp, timeout: 10000 });
    const snapshot = fs.readFileSync(snapshotPath);
    browser = await launchBrowser(chromium);
    for (const scale of SCALES) await tryScale(browser, url, snapshot, scale);
    for (const resting of RESTING) await tryRestingPointer(browser, url, snapshot, env, temp, resting);
  }, { browser: () => browser, board: () => board, temp });
}

await runWithWatchdog(main);
