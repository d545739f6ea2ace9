// The fitted picture fits the window in real headless Chromium, also when the
// header grows after the page has been laid out at its start: by the first
// status and by a picture with a 60-character file name, which wrap it. At
// 400 x 320, 800 x 600, 1024 x 768 and 1280 x 800 the picture's bottom and
// right edges stay inside the window, the page does not scroll, and the
// picture still fills the room it has. The pixel readout under the pointer
// keeps to its line, clear of the flipbook's opener, and moves nothing.
//
//   node monitor_fit_test.mjs TARGPLUS PICLOAD FRAMEGEN DEPS_DIR ARTEFACTS
//
// Screenshots: ARTEFACTS-WxH.png. Exit code 0 passed, 1 failed, 77 skipped.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromiumOrSkip, fail, launchChromium,
  runAndCleanUp, runWithWatchdog, startBoard } from './chromium_support.mjs';

const [targplusPath, picloadPath, framegenPath, depsDir, artefacts] = process.argv.slice(2);
const WIDTH = 512;
const HEIGHT = 482;
const LONG_NAME = 'harbour_at_dusk_wide_shot_final_render_to_review_v1_0001.tga';
const WINDOWS = [[400, 320], [800, 600], [1024, 768], [1280, 800]];

// The picture's box, the room the page gives it and the page's own size,
// once the layout has settled (two frames after the last change).
async function measure(page) {
  return page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => {
    const box = document.getElementById('screen').getBoundingClientRect();
    const view = document.getElementById('view');
    const style = getComputedStyle(view);
    resolve({
      right: box.right, bottom: box.bottom, width: box.width, height: box.height,
      roomRight: view.getBoundingClientRect().right - parseFloat(style.paddingRight),
      roomBottom: view.getBoundingClientRect().bottom - parseFloat(style.paddingBottom),
      header: document.querySelector('header').getBoundingClientRect().height,
      scrollWidth: document.documentElement.scrollWidth, scrollHeight: document.documentElement.scrollHeight,
      innerWidth, innerHeight,
    });
  }))));
}

async function main() {
  if (LONG_NAME.length !== 60) throw new Error('the long name has ' + LONG_NAME.length + ' characters');
  const browser = chromiumOrSkip(depsDir);
  const temp = fs.mkdtempSync(path.join(os.tmpdir(), 'monitor-fit-'));
  const env = { ...process.env, TARGPLUS: path.join(temp, 'socket') };
  const board = startBoard(targplusPath, ['--width', String(WIDTH), '--height', String(HEIGHT), '--bits', '16',
    '--http', '127.0.0.1:0'], env);
  let context;
  await runAndCleanUp(async () => {
    const url = await board.address;
    execFileSync(framegenPath, ['--dir', temp, '--name', LONG_NAME, '--width', String(WIDTH), '--height', String(HEIGHT),
      '--bits', '24'], { timeout: 10000 });
    context = await launchChromium(browser, path.join(temp, 'profile'));
    for (const [width, height] of WINDOWS) {
      const what = width + ' x ' + height;
      const page = await context.newPage();
      // The header as laid out at the start, before any status has come.
      await page.addInitScript(() => document.addEventListener('DOMContentLoaded', () => {
        window.headerAtStart = document.querySelector('header').getBoundingClientRect().height;
      }));
      await page.setViewportSize({ width, height });
      await page.goto(url);
      execFileSync(picloadPath, [LONG_NAME], { env, cwd: temp, timeout: 10000 });
      await page.waitForFunction((n) => document.getElementById('name').textContent === n, LONG_NAME);
      const after = await measure(page);
      await page.screenshot({ path: `${artefacts}-${width}x${height}.png` });
      const shown = JSON.stringify(after);
      const headerAtStart = await page.evaluate(() => window.headerAtStart);
      if (!(after.header > headerAtStart)) fail(what + ': the header never grew (' + headerAtStart + '), nothing was tried');
      if (after.bottom > after.innerHeight || after.right > after.innerWidth)
        fail(what + ': the picture runs past the window: ' + shown);
      if (after.scrollHeight > after.innerHeight || after.scrollWidth > after.innerWidth)
        fail(what + ': the page scrolls: ' + shown);
      if (after.bottom < after.roomBottom - 1 && after.right < after.roomRight - 1)
        fail(what + ': the picture does not fill its room: ' + shown);
      if (Math.abs(after.width / after.height - WIDTH / HEIGHT) > 0.01) fail(what + ': the picture lost its shape: ' + shown);

      // The pointer over the picture: its readout, however long, keeps to
      // its line, clear of the flipbook's opener, and moves nothing.
      // The text's right end as shown: where it ends, or where it is cut.
      const line = async () => page.evaluate(() => {
        const pointer = document.getElementById('pointer');
        const style = getComputedStyle(pointer);
        const text = document.createRange();
        text.selectNodeContents(pointer);
        const cut = pointer.getBoundingClientRect().left + pointer.clientWidth - parseFloat(style.paddingRight);
        return { height: pointer.getBoundingClientRect().height,
          textRight: Math.min(text.getBoundingClientRect().right, style.overflowX === 'hidden' ? cut : Infinity),
          opener: document.getElementById('flipbook-open').getBoundingClientRect().left };
      });
      const quiet = await line();
      await page.mouse.move(after.right - 3, after.bottom - 3);
      await page.waitForFunction(() => /^row \d+, column \d+: 0x/.test(document.getElementById('pointer').textContent));
      const pointing = await line();
      const moved = await measure(page);
      if (pointing.height !== quiet.height || moved.bottom !== after.bottom || moved.right !== after.right)
        fail(`${what}: the readout moved the picture: ${JSON.stringify({ quiet, pointing, after, moved })}`);
      if (pointing.textRight > pointing.opener) fail(`${what}: the readout runs under the flipbook's opener: ` +
        JSON.stringify(pointing));
      await page.close();
    }
  }, { browser: () => context, board: () => board, temp });
}

await runWithWatchdog(main);
