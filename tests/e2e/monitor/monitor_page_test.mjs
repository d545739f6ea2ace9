// The monitor page in real headless Chromium:
//  - its first paint shows the screen, even with no pushed picture at all;
//  - later pictures arrive pushed (binary where the browser can, Server-Sent
//    Events where it cannot) with the frame counter, with no reload;
//  - the picture fits a small window, 1:1 on a click and back;
//  - the pointer reads board row and column (row 0 at the bottom) and value;
//  - without its token the monitor answers 403 and nothing else, and the
//    page puts the token into no address but its own requests.
// It ends with a screenshot of the page (SCREENSHOT), for the README.
//
//   node monitor_page_test.mjs TARGPLUS MONITOR_DRAW PICLOAD FRAMEGEN DEPS_DIR SCREENSHOT
//
// playwright-core is installed into DEPS_DIR (inside the build folder) on
// first use. Exit code 0 passed, 1 failed, 77 skipped (no Chromium, or the
// driver library cannot be had).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromiumOrSkip, fail, get,
  launchChromium, runAndCleanUp, runWithWatchdog, startBoard } from './chromium_support.mjs';

const [targplusPath, drawPath, picloadPath, framegenPath, depsDir, screenshotPath] = process.argv.slice(2);
const WIDTH = 512;
const HEIGHT = 384;
const RED = [255, 0, 0];
const GREEN = [0, 255, 0];
const BLUE = [0, 0, 255];
const BLACK = [0, 0, 0];

function draw(env, x, y, width, height, pixel) {
  execFileSync(drawPath, [x, y, width, height, pixel].map(String), { env, timeout: 10000 });
}

// The colour the shown picture has at board column x, row y (row 0 at the
// bottom), read from the <img> itself.
async function shownPixel(page, x, y) {
  return page.evaluate(([cx, cy]) => {
    const image = document.getElementById('screen');
    if (!image.complete || image.naturalWidth === 0) return null;
    const canvas = document.createElement('canvas');
    canvas.width = image.naturalWidth;
    canvas.height = image.naturalHeight;
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    return Array.from(context.getImageData(cx, canvas.height - 1 - cy, 1, 1).data.slice(0, 3));
  }, [x, y]);
}

// Where board column x, row y is on the page, in CSS pixels.
async function pagePoint(page, x, y) {
  const box = await page.locator('#screen').boundingBox();
  return { x: box.x + (x + 0.5) * box.width / WIDTH, y: box.y + (HEIGHT - 1 - y + 0.5) * box.height / HEIGHT };
}

// True once the page's frame counter reads `frames` and the shown picture
// has `colour` at board column x, row y.
async function waitForPicture(page, what, frames, x, y, colour, timeout = 10000) {
  const until = Date.now() + timeout;
  let shown = null;
  let counted = null;
  while (Date.now() < until) {
    counted = await page.textContent('#frames');
    shown = await shownPixel(page, x, y);
    if (counted === String(frames) && shown && shown.join() === colour.join()) return true;
    await page.waitForTimeout(50);
  }
  fail(what + ': frames ' + counted + ', pixel (' + x + ', ' + y + ') ' + shown);
  return false;
}

function watch(page) {
  const seen = { problems: [], requests: [] };
  page.on('console', (message) => { if (message.type() === 'error') seen.problems.push(message.text()); });
  page.on('pageerror', (error) => seen.problems.push(error.message));
  page.on('request', (request) => seen.requests.push({ url: new URL(request.url()), accept: request.headers().accept }));
  return seen;
}

// The token goes to the page itself, /events, /status and /screen.png only,
// and the page asks for nothing else.
function checkAddresses(what, seen, token) {
  for (const { url } of seen.requests) {
    if (url.protocol === 'data:' || url.protocol === 'blob:') continue;
    if (!['/', '/events', '/status', '/screen.png'].includes(url.pathname))
      fail(what + ' asked for ' + url.pathname);
    if (url.searchParams.get('token') !== token) fail(what + ' asked without its token: ' + url.pathname);
  }
  if (seen.problems.length > 0) fail(what + ' reported errors: ' + seen.problems.join('; '));
}

async function main() {
  const browser = chromiumOrSkip(depsDir);
  const temp = fs.mkdtempSync(path.join(os.tmpdir(), 'monitor-test-'));
  const env = { ...process.env, TARGPLUS: path.join(temp, 'socket') };
  const board = startBoard(targplusPath, ['--width', String(WIDTH), '--height', String(HEIGHT), '--bits', '16',
    '--fps', '25', '--http', '127.0.0.1:0'], env);
  let context;
  await runAndCleanUp(async () => {
    const url = await board.address;
    const token = new URL(url).searchParams.get('token');
    if (!/^[0-9a-f]{32}$/.test(token || '')) throw new Error('no token in the monitor address ' + url);
    const origin = new URL(url).origin;

    for (const pathname of ['/', '/status', '/screen.png', '/events', '/nothing']) {
      for (const query of ['', '?token=', '?token=' + token.slice(0, 31), '?token=' + token.replace(/./, (c) => c === '0' ? '1' : '0')]) {
        const answer = await get(origin + pathname + query);
        if (answer.status !== 403 || answer.body !== 'Forbidden\n')
          fail(`${pathname}${query ? ' with a wrong token' : ' without a token'}: ${answer.status} ${answer.body.slice(0, 60)}`);
      }
    }

    context = await launchChromium(browser, path.join(temp, 'profile'), { viewport: { width: 1024, height: 700 } });

    // Red (0x7C00) over columns 8 to 23, rows 4 to 13, before any page is open.
    draw(env, 8, 4, 16, 10, '7C00');

    // First paint: with no stream at all, the page shows the screen as it
    // is, in the screenshot taken as soon as the page has loaded.
    {
      const page = context.pages()[0] || await context.newPage();
      const seen = watch(page);
      await page.route('**/events*', (route) => route.abort());
      await page.goto(url, { waitUntil: 'load' });
      const shot = await page.screenshot({ type: 'png' });
      const inside = await pagePoint(page, 10, 8);
      const outside = await pagePoint(page, 30, 8);
      const painted = await page.evaluate(async ([png, points]) => {
        const image = new Image();
        image.src = 'data:image/png;base64,' + png;
        await image.decode();
        const canvas = document.createElement('canvas');
        canvas.width = image.naturalWidth;
        canvas.height = image.naturalHeight;
        const c = canvas.getContext('2d');
        c.drawImage(image, 0, 0);
        return points.map((p) => Array.from(c.getImageData(Math.floor(p.x), Math.floor(p.y), 1, 1).data.slice(0, 3)));
      }, [shot.toString('base64'), [inside, outside]]);
      if (painted[0].join() !== RED.join() || painted[1].join() !== BLACK.join())
        fail('the first paint shows ' + painted[0] + ' and ' + painted[1] + ', not the red rectangle on black');
      if (await page.getAttribute('body', 'data-screens') !== '0') fail('a picture was pushed past the blocked stream');
      checkAddresses('the first page', { ...seen, problems: seen.problems.filter((p) => !/events|ERR_FAILED/.test(p)) }, token);
      await page.close();
    }

    // A small window: the picture fits it, keeps its shape, and goes 1:1 on
    // a click and back on another; pushed pictures come as binary records.
    const page = await context.newPage();
    const seen = watch(page);
    await page.setViewportSize({ width: 400, height: 320 });
    await page.goto(url);
    const fits = async () => page.evaluate(() => {
      const box = document.getElementById('screen').getBoundingClientRect();
      return { right: box.right, bottom: box.bottom, width: box.width, height: box.height,
        scrollWidth: document.documentElement.scrollWidth, scrollHeight: document.documentElement.scrollHeight };
    });
    let box = await fits();
    if (box.right > 400 || box.bottom > 320 || box.scrollWidth > 400 || box.scrollHeight > 320)
      fail('the picture does not fit a 400 x 320 window: ' + JSON.stringify(box));
    if (Math.abs(box.width / box.height - WIDTH / HEIGHT) > 0.02) fail('the fitted picture lost its shape: ' + JSON.stringify(box));
    await page.click('#screen');
    box = await fits();
    if (await page.getAttribute('body', 'data-view') !== 'actual' || box.width !== WIDTH || box.height !== HEIGHT)
      fail('a click did not show the picture 1:1: ' + JSON.stringify(box));
    await page.click('#screen', { position: { x: 5, y: 5 } });
    box = await fits();
    if (await page.getAttribute('body', 'data-view') !== 'fit' || box.right > 400) fail('a second click did not fit it again');

    // 0x03E0 is green at full strength.
    draw(env, 40, 30, 4, 4, '03E0');
    if (!await waitForPicture(page, 'the green square or frame 2 never showed', 2, 41, 31, GREEN)) return;
    if ((await shownPixel(page, 10, 10)).join() !== RED.join()) fail('the first picture was lost');
    if (Number(await page.getAttribute('body', 'data-screens')) < 1) fail('no pushed picture was counted');
    const streams = seen.requests.filter(({ url: u }) => u.pathname === '/events');
    if (streams.length !== 1 || !/application\/octet-stream/.test(streams[0].accept || ''))
      fail('the page did not listen to one binary stream: ' + streams.map((s) => s.accept).join(', '));
    if (!(Number(await page.textContent('#fps')) > 0)) fail('the frame rate shows ' + await page.textContent('#fps'));
    if (await page.textContent('#fps-limit') !== 'limit 25') fail('fps limit shows ' + await page.textContent('#fps-limit'));

    // Bigger board pixels than the mouse's steps.
    await page.setViewportSize({ width: 1100, height: 860 });
    await page.waitForFunction(() => document.getElementById('screen').getBoundingClientRect().width > 700);
    // The pointer over column 10, row 8 (in the red) and column 41, row 31
    // (in the green): board row and column, the board's word, the colour.
    for (const [x, y, value, colour] of [[10, 8, '0x7C00', RED], [41, 31, '0x03E0', GREEN], [0, 0, '0x0000', BLACK]]) {
      const at = await pagePoint(page, x, y);
      await page.mouse.move(at.x, at.y);
      const expected = `row ${y}, column ${x}: ${value} (red ${colour[0]}, green ${colour[1]}, blue ${colour[2]})`;
      try {
        await page.waitForFunction((e) => document.getElementById('pointer').textContent === e, expected, { timeout: 5000 });
      } catch {
        fail('the pointer reads "' + await page.textContent('#pointer') + '", not "' + expected + '"');
      }
    }
    checkAddresses('the fitted page', seen, token);

    // A browser that cannot read a response as a stream listens to
    // Server-Sent Events and is pushed the same pictures.
    const old = await context.newPage();
    const oldSeen = watch(old);
    await old.addInitScript(() => { delete window.ReadableStream; });
    await old.goto(url);
    draw(env, 60, 20, 5, 5, '001F');
    if (!await waitForPicture(old, 'the blue square never showed without binary streams', 3, 62, 22, BLUE)) return;
    if (!await waitForPicture(page, 'the blue square never showed on the binary page', 3, 62, 22, BLUE)) return;
    if (!oldSeen.requests.some(({ url: u, accept }) => u.pathname === '/events' && /text\/event-stream/.test(accept || '')))
      fail('the page without binary streams did not use Server-Sent Events');
    checkAddresses('the page without binary streams', oldSeen, token);
    await old.close();

    // The screenshot for the README: a rendered frame, its name, the pointer on it.
    execFileSync(framegenPath, ['--dir', temp, '--prefix', 'SHOT', '--first', '1', '--count', '1', '--width', String(WIDTH),
      '--height', String(HEIGHT), '--bits', '24'], { timeout: 10000 });
    execFileSync(picloadPath, ['SHOT0001.TGA'], { env, cwd: temp, timeout: 10000 });
    await page.setViewportSize({ width: 860, height: 560 });
    await page.waitForFunction(() => document.getElementById('screen').getBoundingClientRect().bottom <= 560);
    const until = Date.now() + 10000;
    let sunColour = null;
    while (Date.now() < until) {
      sunColour = await shownPixel(page, 80, 185);
      if (await page.textContent('#frames') === '4' && sunColour && sunColour[0] > 200 && sunColour[2] < 60) break;
      await page.waitForTimeout(50);
    }
    if (!(sunColour && sunColour[0] > 200 && sunColour[2] < 60)) fail('the rendered frame never showed: ' + sunColour);
    if (await page.textContent('#name') !== 'SHOT0001.TGA') fail('the page names ' + await page.textContent('#name'));
    const sun = await pagePoint(page, 80, 185);
    await page.mouse.move(sun.x, sun.y);
    await page.waitForFunction(() => !document.getElementById('pointer').textContent.includes('…'), null, { timeout: 5000 });
    await page.screenshot({ path: screenshotPath });
  }, { browser: () => context, board: () => board, temp });
}

await runWithWatchdog(main);
