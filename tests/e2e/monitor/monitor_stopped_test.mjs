// A page whose board stops says so plainly and keeps the last picture (its
// pixels still read, without the board's value), in
// real headless Chromium, both on the binary stream and on Server-Sent
// Events; when a new board (with a token of its own) answers on the same
// port, the page says that the new board's address must be opened; when that
// one stops too, the page says again that the board has stopped. Its
// flipbook, opened after the stop, says that the board does not answer.
//
//   node monitor_stopped_test.mjs TARGPLUS PICLOAD FRAMEGEN DEPS_DIR ARTEFACTS
//
// Screenshots: ARTEFACTS-stopped.png, ARTEFACTS-flipbook.png,
// ARTEFACTS-replaced.png. Exit code 0 passed, 1 failed, 77 skipped.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromiumOrSkip, fail, launchChromium,
  runAndCleanUp, runWithWatchdog, startBoard, stopBoard } from './chromium_support.mjs';

const [targplusPath, picloadPath, framegenPath, depsDir, artefacts] = process.argv.slice(2);
const WIDTH = 320;
const HEIGHT = 240;
const STATES = {
  live: 'no client',
  stopped: 'the board has stopped: this is the last picture it showed',
  replaced: 'a new board answers on this port: open the new address it printed',
};

function boardAt(env, port) {
  return startBoard(targplusPath, ['--width', String(WIDTH), '--height', String(HEIGHT), '--bits', '16',
    '--http', '127.0.0.1:' + port], env);
}

// Every page comes to STATE, with its words in the header and the picture
// it had still shown.
async function expectState(pages, state) {
  for (const { what, page, errors, screens } of pages) {
    try {
      await page.waitForFunction((s) => document.body.dataset.board === s, state, { timeout: 10000 });
    } catch {
      fail(`${what}: the page never said "${state}": it says "${await page.textContent('#client')}"`);
      continue;
    }
    const said = await page.textContent('#client');
    if (!said.includes(STATES[state])) fail(`${what}: for "${state}" the page says "${said}"`);
    const fps = await page.textContent('#fps');
    if (state !== 'live' && fps !== '0.0') fail(`${what}: a stopped board shows ${fps} frames per second`);
    const picture = await page.evaluate(() => {
      const image = document.getElementById('screen');
      return { src: image.src, width: image.naturalWidth, screens: document.body.dataset.screens };
    });
    if (picture.width !== WIDTH || picture.screens !== screens || /screen\.png/.test(picture.src))
      fail(`${what}: the last picture is not kept: ${JSON.stringify(picture)}`);
    if (errors.length > 0) fail(`${what}: ${errors.join('; ')}`);
  }
}

async function main() {
  const browser = chromiumOrSkip(depsDir);
  const temp = fs.mkdtempSync(path.join(os.tmpdir(), 'monitor-stopped-'));
  const env = { ...process.env, TARGPLUS: path.join(temp, 'socket') };
  let board = boardAt(env, 0);
  let context;
  await runAndCleanUp(async () => {
    const url = await board.address;
    const port = new URL(url).port;
    context = await launchChromium(browser, path.join(temp, 'profile'), { viewport: { width: 900, height: 420 } });
    const pages = [];
    for (const what of ['binary stream', 'Server-Sent Events']) {
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (error) => errors.push(error.message));
      if (what === 'Server-Sent Events') await page.addInitScript(() => { delete window.ReadableStream; });
      await page.goto(url);
      await page.waitForFunction(() => document.getElementById('client').textContent === 'no client');
      pages.push({ what, page, errors });
    }
    execFileSync(framegenPath, ['--dir', temp, '--prefix', 'SHOT', '--first', '1', '--count', '1',
      '--width', String(WIDTH), '--height', String(HEIGHT), '--bits', '24'], { timeout: 10000 });
    execFileSync(picloadPath, ['SHOT0001.TGA'], { env, cwd: temp, timeout: 10000 });
    for (const shown of pages) {
      await shown.page.waitForFunction(() => document.getElementById('frames').textContent === '1' &&
        Number(document.body.dataset.screens) >= 1);
      shown.screens = await shown.page.getAttribute('body', 'data-screens');
    }
    await expectState(pages, 'live');
    // The flipbook, opened once while the board runs, names its picture.
    const flip = pages[0].page;
    await flip.click('#flipbook-open');
    await flip.waitForFunction(() => document.getElementById('flipbook').dataset.at === '0');
    await flip.click('#flipbook-close');

    await stopBoard(board);
    await expectState(pages, 'stopped');
    // The picture still reads, but no longer with the board's own value.
    const box = await pages[0].page.locator('#screen').boundingBox();
    await pages[0].page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    try {
      await pages[0].page.waitForFunction(() =>
        /^row \d+, column \d+: no value, the board does not answer \(red \d+/.test(document.getElementById('pointer').textContent));
    } catch {
      fail('over the picture of a stopped board the readout says ' + await pages[0].page.textContent('#pointer'));
    }
    await pages[0].page.screenshot({ path: artefacts + '-stopped.png' });
    // Opened again, the flipbook of a stopped board says that it has no
    // pictures to show and why, rather than name the one it showed before.
    await flip.click('#flipbook-open');
    const noBook = 'No pictures: the board does not answer (it has stopped).';
    try {
      await flip.waitForFunction((t) => document.getElementById('flipbook-caption').textContent === t, noBook);
    } catch {
      fail('the flipbook of a stopped board says "' + await flip.textContent('#flipbook-caption') + '"');
    }
    if (await flip.getAttribute('#flipbook', 'data-at') !== '-1' || await flip.getAttribute('#flipbook-picture', 'src') !== null)
      fail('the flipbook of a stopped board still shows a picture');
    await flip.screenshot({ path: artefacts + '-flipbook.png' });
    await flip.click('#flipbook-close');

    board = boardAt(env, port);
    const newUrl = await board.address;
    if (new URL(newUrl).searchParams.get('token') === new URL(url).searchParams.get('token'))
      fail('the new board took the old token');
    await expectState(pages, 'replaced');
    await pages[0].page.screenshot({ path: artefacts + '-replaced.png' });

    await stopBoard(board);
    await expectState(pages, 'stopped');
  }, { browser: () => context, board: () => board, temp });
}

await runWithWatchdog(main);
