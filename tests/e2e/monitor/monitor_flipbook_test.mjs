// The flipbook in real headless Chromium: after a sequence was played, the
// page plays back the pictures the board showed: it opens at the first,
// names each one's file (as found on disk) and the board's count for it,
// steps one picture forward and back, plays at the chosen speed and pauses;
// each picture shown is the frame as drawn. Nothing of it is served without
// the token, and the page sends the token nowhere else.
//
//   node monitor_flipbook_test.mjs TARGPLUS PICLOAD FRAMEGEN DEPS_DIR ARTEFACTS
//
// Screenshots: ARTEFACTS-paused.png (the README's picture of the flipbook)
// and ARTEFACTS-playing.png. Exit code 0 passed, 1 failed, 77 skipped.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromiumOrSkip, fail, get,
  launchChromium, runAndCleanUp, runWithWatchdog, startBoard } from './chromium_support.mjs';

const [targplusPath, picloadPath, framegenPath, depsDir, artefacts] = process.argv.slice(2);
const WIDTH = 512;
const HEIGHT = 384;
const COUNT = 30;
const POINTS = [[10, 10], [256, 192], [400, 300], [100, 350], [500, 20]];

// Frame n's colours at POINTS ({ x, y } down from the top): framegen's
// 24-bit frames are stored bottom-up, blue, green, red, after the header
// and its image id; a 32-bit board shows them unchanged.
function expectedColours(folder, n) {
  const bytes = fs.readFileSync(path.join(folder, 'ABCD' + String(n).padStart(4, '0') + '.TGA'));
  const start = 18 + bytes[0];
  return POINTS.map(([x, y]) => {
    const at = start + ((HEIGHT - 1 - y) * WIDTH + x) * 3;
    return [bytes[at + 2], bytes[at + 1], bytes[at]];
  });
}

// The flipbook picture's colours at POINTS, read from the <img> itself.
async function shownColours(page) {
  return page.evaluate((points) => {
    const image = document.getElementById('flipbook-picture');
    if (!image.complete || image.naturalWidth === 0) return null;
    const canvas = document.createElement('canvas');
    canvas.width = image.naturalWidth;
    canvas.height = image.naturalHeight;
    const context = canvas.getContext('2d', { willReadFrequently: true });
    context.drawImage(image, 0, 0);
    return points.map(([x, y]) => Array.from(context.getImageData(x, y, 1, 1).data.slice(0, 3)));
  }, POINTS);
}

const at = async (page) => Number(await page.getAttribute('#flipbook', 'data-at'));

// Waits until the dialog shows picture `index` and checks what it shows.
async function expectPicture(page, temp, what, index) {
  try {
    await page.waitForFunction((i) => document.getElementById('flipbook').dataset.at === String(i), index,
      { timeout: 5000 });
  } catch {
    fail(what + ': the flipbook shows picture ' + await at(page) + ', not ' + index);
    return;
  }
  const n = index + 1;
  const name = 'ABCD' + String(n).padStart(4, '0') + '.TGA';
  const caption = await page.textContent('#flipbook-caption');
  const expected = `${name}, frame ${n} (picture ${n} of ${COUNT})`;
  if (caption !== expected) fail(what + ': the caption reads "' + caption + '", not "' + expected + '"');
  const shown = JSON.stringify(await shownColours(page));
  if (shown !== JSON.stringify(expectedColours(temp, n))) fail(what + ': picture ' + n + ' shows ' + shown);
}

async function main() {
  const browser = chromiumOrSkip(depsDir);
  const temp = fs.mkdtempSync(path.join(os.tmpdir(), 'monitor-flipbook-'));
  const env = { ...process.env, TARGPLUS: path.join(temp, 'socket') };
  const board = startBoard(targplusPath, ['--width', String(WIDTH), '--height', String(HEIGHT), '--bits', '32',
    '--http', '127.0.0.1:0'], env);
  let context;
  await runAndCleanUp(async () => {
    const url = await board.address;
    const token = new URL(url).searchParams.get('token');
    const origin = new URL(url).origin;
    execFileSync(framegenPath, ['--dir', temp, '--prefix', 'ABCD', '--first', '1', '--count', String(COUNT),
      '--width', String(WIDTH), '--height', String(HEIGHT), '--bits', '24'], { timeout: 20000 });
    // Named in lower case, as a user might: the board is told the file as found.
    for (let n = 1; n <= COUNT; ++n)
      execFileSync(picloadPath, ['abcd' + String(n).padStart(4, '0')], { env, cwd: temp, timeout: 10000 });

    for (const target of ['/flipbook', '/flipbook/picture?serial=1']) {
      for (const query of ['', target.includes('?') ? '&token=' : '?token=']) {
        const answer = await get(origin + target + query);
        if (answer.status !== 403 || answer.body !== 'Forbidden\n') fail(target + query + ' without the token: ' + answer.status);
      }
    }

    context = await launchChromium(browser, path.join(temp, 'profile'), { viewport: { width: 1024, height: 768 } });
    const page = context.pages()[0] || await context.newPage();
    const requests = [];
    const problems = [];
    page.on('request', (request) => requests.push(new URL(request.url())));
    page.on('pageerror', (error) => problems.push(error.message));
    page.on('console', (message) => { if (message.type() === 'error') problems.push(message.text()); });
    await page.goto(url);
    await page.click('#flipbook-open');
    await expectPicture(page, temp, 'opened', 0);
    await page.click('#flipbook-forward');
    await expectPicture(page, temp, 'one forward', 1);
    await page.click('#flipbook-forward');
    await expectPicture(page, temp, 'two forward', 2);
    await page.click('#flipbook-back');
    await expectPicture(page, temp, 'one back', 1);
    await page.keyboard.press('ArrowRight');
    await expectPicture(page, temp, 'Right', 2);

    // Played, then paused: each picture stays up for 1/speed seconds on
    // average, never less (and, with every picture in the page, not much more),
    // and it stays where it was paused. The times are the page's own.
    await page.waitForFunction((n) => document.getElementById('flipbook').dataset.loaded === String(n), COUNT,
      { timeout: 20000 });
    await page.evaluate(() => {
      window.flipTimes = [];
      new MutationObserver(() => window.flipTimes.push(performance.now()))
        .observe(document.getElementById('flipbook'), { attributes: true, attributeFilter: ['data-at'] });
    });
    for (const [speed, lasting] of [['25', 1200], ['5', 1500]]) {
      await page.selectOption('#flipbook-speed', speed);
      await page.evaluate(() => { window.flipTimes = []; });
      await page.click('#flipbook-play');
      await page.waitForTimeout(lasting);
      if (speed === '25') await page.screenshot({ path: artefacts + '-playing.png' });
      await page.click('#flipbook-play');
      const times = await page.evaluate(() => window.flipTimes);
      const gaps = times.slice(1).map((t, i) => t - times[i]).sort((a, b) => a - b);
      const period = 1000 / Number(speed);
      const mean = (times[times.length - 1] - times[0]) / Math.max(1, times.length - 1);
      if (gaps.length < 3) fail(`at ${speed} a second only ${times.length} pictures were shown in ${lasting} ms`);
      else if (mean < period * 0.95 || mean > period * 1.6 || gaps[0] < period * 0.5)
        fail(`at ${speed} a second pictures stayed up ${Math.round(gaps[0])} to ${Math.round(gaps[gaps.length - 1])} ms` +
          ` (${Math.round(mean)} on average)`);
      const paused = await at(page);
      if (await page.getAttribute('#flipbook', 'data-playing') !== 'no') fail('the pause did not stop it');
      await page.waitForTimeout(400);
      if (await at(page) !== paused) fail('it went on after the pause: ' + paused + ' then ' + await at(page));
    }
    await page.fill('#flipbook-position', '11');
    await expectPicture(page, temp, 'the slider at 11', 11);
    await page.screenshot({ path: artefacts + '-paused.png' });

    for (const u of requests) {
      if (u.protocol === 'data:' || u.protocol === 'blob:') continue;
      if (!['/', '/events', '/status', '/screen.png', '/flipbook', '/flipbook/picture'].includes(u.pathname))
        fail('the page asked for ' + u.pathname);
      if (u.searchParams.get('token') !== token) fail('the page asked without its token: ' + u.pathname);
    }
    if (!requests.some((u) => u.pathname === '/flipbook/picture')) fail('no flipbook picture was asked for');
    if (problems.length > 0) fail('the page reported errors: ' + problems.join('; '));
  }, { browser: () => context, board: () => board, temp });
}

await runWithWatchdog(main);
