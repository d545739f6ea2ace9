// The file shown is named as the viewer opened it on disk, in real headless
// Chromium: `picload abcd0001` in a folder that holds ABCD0001.TGA makes the
// page and /status say exactly "ABCD0001.TGA", case included, whatever the
// spelling typed and whatever name the viewer was started under; a client
// that tells no name leaves none shown, not the name of the picture before.
//
//   node monitor_name_test.mjs TARGPLUS PICLOAD FRAMEGEN DEPS_DIR ARTEFACTS MONITOR_DRAW
//
// Screenshots: ARTEFACTS-N.png, one for each picture shown. Exit code 0
// passed, 1 failed, 77 skipped.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromiumOrSkip, fail, get,
  launchChromium, runAndCleanUp, runWithWatchdog, startBoard } from './chromium_support.mjs';

const [targplusPath, picloadPath, framegenPath, depsDir, artefacts, drawPath] = process.argv.slice(2);
const WIDTH = 320;
const HEIGHT = 240;

// The viewer as started (its path), the name typed, the file on disk, and
// what the page names. "show" is the viewer under another name.
const CASES = [
  { viewer: 'picload', typed: 'abcd0001', file: 'ABCD0001.TGA', named: 'ABCD0001.TGA' },
  { viewer: 'picload', typed: 'ABCD0002.tga', file: 'ABCD0002.TGA', named: 'ABCD0002.TGA' },
  { viewer: 'picload', typed: 'FRAME003', file: 'frame003.Tga', named: 'frame003.Tga' },
  { viewer: 'show', typed: 'abcd0001', file: 'ABCD0001.TGA', named: 'ABCD0001.TGA' },
  { viewer: 'monitor_draw', file: null, named: '' },
];

async function main() {
  const browser = chromiumOrSkip(depsDir);
  const temp = fs.mkdtempSync(path.join(os.tmpdir(), 'monitor-name-'));
  const env = { ...process.env, TARGPLUS: path.join(temp, 'socket') };
  const board = startBoard(targplusPath, ['--width', String(WIDTH), '--height', String(HEIGHT), '--bits', '16',
    '--http', '127.0.0.1:0'], env);
  let context;
  await runAndCleanUp(async () => {
    const url = await board.address;
    const token = new URL(url).searchParams.get('token');
    const frames = path.join(temp, 'frames');
    fs.mkdirSync(frames);
    for (const file of new Set(CASES.map((c) => c.file).filter(Boolean))) {
      execFileSync(framegenPath, ['--dir', frames, '--name', file, '--width', String(WIDTH), '--height', String(HEIGHT),
        '--bits', '24'], { timeout: 10000 });
    }
    const viewers = { picload: picloadPath, show: path.join(temp, 'show') };
    fs.symlinkSync(picloadPath, viewers.show);

    context = await launchChromium(browser, path.join(temp, 'profile'), { viewport: { width: 900, height: 560 } });
    const page = context.pages()[0] || await context.newPage();
    await page.goto(url);
    for (const [i, { viewer, typed, file, named }] of CASES.entries()) {
      const what = viewer === 'monitor_draw' ? 'a client that tells no name' : `${viewer} ${typed} (${file} on disk)`;
      if (viewer === 'monitor_draw') execFileSync(drawPath, ['10', '10', '40', '30', '7C00'], { env, timeout: 10000 });
      else execFileSync(viewers[viewer], [typed], { env, cwd: frames, timeout: 10000 });
      const frame = String(i + 1);
      const shown = named !== '' ? named : '(name unknown)';
      try {
        await page.waitForFunction(([f, n]) => document.getElementById('frames').textContent === f &&
          document.getElementById('name').textContent === n, [frame, shown], { timeout: 10000 });
      } catch {
        fail(`${what}: at frame ${await page.textContent('#frames')} the page names ` +
          `"${await page.textContent('#name')}", not "${shown}"`);
      }
      await page.screenshot({ path: `${artefacts}-${i + 1}.png` });
      const status = JSON.parse((await get(new URL('/status?token=' + token, url).href)).body);
      if (status.frames !== i + 1 || status.name !== named)
        fail(`${what}: /status names "${status.name}" at frame ${status.frames}, not "${named}"`);
    }
  }, { browser: () => context, board: () => board, temp });
}

await runWithWatchdog(main);
