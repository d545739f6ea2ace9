'use strict';
const token = '{{TOKEN}}';
const screen = document.getElementById('screen');
const view = document.getElementById('view');
const board = { width: {{WIDTH}}, height: {{HEIGHT}} };
let fit = true;
let pictures = 0;     // pushed pictures received
let shown = 0;        // the newest of them on the page
let shownUrl = null;  // its blob: address, released when replaced
let shownImage = screen;
let copy = null;      // the shown picture in a canvas, for reading pixels
let point = null;     // { column, row } under the pointer
let pointerAt = null; // { x, y }: where the pointer is over the picture, in the window
let asking = false;   // a pixel value is being asked for

function text(id, value) {
  const element = document.getElementById(id);
  if (element.textContent !== value) element.textContent = value;
}

// Fitted, the view is the room left below the header (see the style): the
// picture takes the most of it that keeps its shape.
function layout() {
  if (!fit) {
    screen.style.width = board.width + 'px';
    screen.style.height = board.height + 'px';
    followPointer();
    return;
  }
  const style = getComputedStyle(view);
  const across = view.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
  const down = view.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom);
  const scale = Math.max(0.01, Math.min(across / board.width, down / board.height));
  screen.style.width = Math.max(1, Math.floor(board.width * scale)) + 'px';
  screen.style.height = Math.max(1, Math.floor(board.height * scale)) + 'px';
  followPointer();
}

// The picture moved or changed size under a pointer at rest (the header
// grew, the window changed): the readout names the pixel now under it.
function followPointer() {
  if (!pointerAt) return;
  const box = screen.getBoundingClientRect();
  const { x, y } = pointerAt;
  const now = x >= box.left && x < box.right && y >= box.top && y < box.bottom ? boardPixelAt(x, y) : null;
  if (now === null && point === null) return;
  if (now && point && now.column === point.column && now.row === point.row) return;
  point = now;
  showPointer();
}

screen.addEventListener('click', () => {
  fit = !fit;
  view.className = fit ? 'fit' : 'actual';
  document.body.dataset.view = fit ? 'fit' : 'actual';
  layout();
});
// The view changes size with the window and whenever the header's height
// changes (a status that wraps it, a long file name, a message).
if (typeof ResizeObserver === 'function') new ResizeObserver(layout).observe(view);
window.addEventListener('resize', layout);
layout();

function colourAt(column, row) {
  if (!copy) {
    copy = document.createElement('canvas');
    copy.width = board.width;
    copy.height = board.height;
    copy.getContext('2d', { willReadFrequently: true }).drawImage(shownImage, 0, 0);
  }
  return copy.getContext('2d', { willReadFrequently: true })
    .getImageData(column, board.height - 1 - row, 1, 1).data;
}

function describePoint(value) {
  const c = colourAt(point.column, point.row);
  return 'row ' + point.row + ', column ' + point.column + ': ' + value +
    ' (red ' + c[0] + ', green ' + c[1] + ', blue ' + c[2] + ')';
}

function showPointer() {
  const pointer = document.getElementById('pointer');
  if (!point) {
    pointer.className = '';
    text('pointer', 'Point at the picture to read a pixel; click it for 1:1.');
    return;
  }
  pointer.className = 'on';
  text('pointer', describePoint('…'));
  if (asking) return;
  asking = true;
  const asked = point;
  fetch('/status?token=' + token + '&x=' + asked.column + '&y=' + asked.row, { cache: 'no-store' })
    .then((response) => response.json())
    .then((status) => {
      asking = false;
      if (!point) return;
      if (point.column !== asked.column || point.row !== asked.row) return showPointer();
      if (status.pixel) text('pointer', describePoint(status.pixel.value));
    }, () => {
      asking = false;
      if (!point) return;
      if (point.column !== asked.column || point.row !== asked.row) return showPointer();
      text('pointer', describePoint('no value, the board does not answer'));
    });
}

// The board pixel the browser shows under a point of the page, found the way
// the browser draws the picture: it snaps the picture's box to whole CSS
// pixels and fills each device pixel with the board pixel under that device
// pixel's centre (`image-rendering: pixelated`), the lower one where the
// centre falls exactly on a border between two.
function boardPixelAt(clientX, clientY) {
  const box = screen.getBoundingClientRect();
  const ratio = window.devicePixelRatio || 1;
  const along = (at, start, end, count) => {
    const from = Math.round(start) * ratio;
    const size = (Math.round(end) - Math.round(start)) * ratio;
    const centre = Math.floor(at * ratio) + 0.5;
    const index = Math.ceil((centre - from) * count / size) - 1;
    return Math.min(count - 1, Math.max(0, index));
  };
  return {
    column: along(clientX, box.left, box.right, board.width),
    row: board.height - 1 - along(clientY, box.top, box.bottom, board.height),
  };
}

// Pointer events carry the pointer's position to a fraction of a CSS pixel,
// which a device pixel is on a high-density screen.
screen.addEventListener('pointermove', (event) => {
  pointerAt = { x: event.clientX, y: event.clientY };
  point = boardPixelAt(event.clientX, event.clientY);
  showPointer();
});
screen.addEventListener('pointerleave', () => { pointerAt = null; point = null; showPointer(); });
// Scrolled 1:1, the picture moves under a pointer at rest, and the browser
// tells the page of no pointer move.
window.addEventListener('scroll', followPointer, { passive: true });
screen.addEventListener('load', () => { copy = null; if (point) showPointer(); }, { once: true });

function showStatus(s) {
  text('mode', s.width + ' x ' + s.height + ', ' + s.bits + ' bits per pixel');
  text('frames', String(s.frames));
  text('fps', s.fps.toFixed(1));
  text('fps-limit', s.fps_limit > 0 ? 'limit ' + s.fps_limit : 'no limit');
  if (document.body.dataset.board !== 'live') showBoardState('live');
  text('client', s.connected ? 'a client is drawing' : 'no client');
  text('name', s.name !== '' ? s.name : s.frames > 0 ? '(name unknown)' : 'nothing yet');
  if (board.width !== s.width || board.height !== s.height) {
    board.width = s.width;
    board.height = s.height;
    layout();
  }
}

// Pictures decode side by side; only a newer one may replace what is shown.
function showPicture(url, ownUrl) {
  const number = ++pictures;
  const image = new Image();
  image.src = url;
  image.decode().then(() => {
    if (number < shown) {
      if (ownUrl) URL.revokeObjectURL(url);
      return;
    }
    shown = number;
    screen.src = url;
    if (shownUrl) URL.revokeObjectURL(shownUrl);
    shownUrl = ownUrl ? url : null;
    shownImage = image;
    copy = null;
    document.body.dataset.screens = String(number);
    if (point) showPointer();
  }, () => { if (ownUrl) URL.revokeObjectURL(url); });
}

// What the page knows of its board: `live` (its stream runs), `lost` (it
// answers, but its stream has ended or is refused), `stopped` (nothing
// answers at this address) or `replaced` (a board answers on this port but
// refuses this page's token: one started anew, with a token of its own).
const boardStates = {
  live: '',
  lost: 'monitor connection lost, retrying',
  stopped: 'the board has stopped: this is the last picture it showed',
  replaced: 'the board has stopped; a new board answers on this port: ' +
    'open the new address it printed (with its own token) to watch it',
};

function showBoardState(state) {
  document.body.dataset.board = state;
  const client = document.getElementById('client');
  client.className = state === 'live' ? 'fact' : 'fact alert';
  if (state === 'live') return;
  text('client', boardStates[state]);
  if (state !== 'lost') text('fps', '0.0');
}

// Asks the board whether it is still there: a page whose board has stopped
// keeps its last picture and says so, and listens again if it answers.
function lost() {
  fetch('/status?token=' + token, { cache: 'no-store' }).then((response) => {
    if (response.ok) {
      showBoardState('lost');
      setTimeout(listen, 1000);
      return;
    }
    showBoardState(response.status === 403 ? 'replaced' : 'lost');
    setTimeout(lost, 2000);
  }, () => {
    showBoardState('stopped');
    setTimeout(lost, 1000);
  });
}

// Records of one byte kind, four bytes length (big-endian), payload.
async function listenBinary() {
  const response = await fetch('/events?token=' + token,
    { headers: { Accept: 'application/octet-stream' }, cache: 'no-store' });
  if (!response.ok || !response.body) throw new Error('no stream: ' + response.status);
  const reader = response.body.getReader();
  const utf8 = new TextDecoder();
  let buffer = new Uint8Array(0);
  for (;;) {
    const { value, done } = await reader.read();
    if (done) throw new Error('the stream ended');
    const joined = new Uint8Array(buffer.length + value.length);
    joined.set(buffer);
    joined.set(value, buffer.length);
    let at = 0;
    while (joined.length - at >= 5) {
      const length = joined[at + 1] * 16777216 + (joined[at + 2] << 16) + (joined[at + 3] << 8) + joined[at + 4];
      if (joined.length - at - 5 < length) break;
      const kind = String.fromCharCode(joined[at]);
      const payload = joined.subarray(at + 5, at + 5 + length);
      if (kind === 's') showStatus(JSON.parse(utf8.decode(payload)));
      else if (kind === 'p') showPicture(URL.createObjectURL(new Blob([payload], { type: 'image/png' })), true);
      at += 5 + length;
    }
    buffer = joined.slice(at);
  }
}

function listenText() {
  const events = new EventSource('/events?token=' + token);
  events.addEventListener('status', (event) => showStatus(JSON.parse(event.data)));
  events.addEventListener('screen', (event) => showPicture('data:image/png;base64,' + event.data, false));
  events.onerror = () => { events.close(); lost(); };
}

function listen() {
  if (typeof ReadableStream === 'function' && 'body' in Response.prototype) listenBinary().catch(lost);
  else listenText();
}
listen();

// The flipbook: the pictures the board keeps (the last 250, fewer when they
// are large), played back here at a chosen speed. Each picture is fetched
// once and kept while the flipbook is open.
const flipbook = {
  dialog: document.getElementById('flipbook'),
  picture: document.getElementById('flipbook-picture'),
  list: [],          // { serial, frames, name }, oldest first
  at: -1,            // the index shown
  playing: false,
  timer: null,
  urls: new Map(),   // serial -> blob: address
  asked: new Map(),  // serial -> its fetch, while under way
  unanswered: false, // the board's last answer did not come (it has stopped)
};

function flipbookUrl(entry) {
  if (flipbook.urls.has(entry.serial)) return Promise.resolve(flipbook.urls.get(entry.serial));
  if (flipbook.asked.has(entry.serial)) return flipbook.asked.get(entry.serial);
  const asking = fetch('/flipbook/picture?token=' + token + '&serial=' + entry.serial, { cache: 'no-store' })
    .then((response) => {
      flipbook.unanswered = false;
      return response.ok ? response.blob() : null;
    })
    .then((blob) => {
      flipbook.asked.delete(entry.serial);
      if (!blob || !flipbook.dialog.open) return null;
      const url = URL.createObjectURL(blob);
      flipbook.urls.set(entry.serial, url);
      flipbook.dialog.dataset.loaded = String(flipbook.urls.size);
      return url;
    }, () => {
      flipbook.asked.delete(entry.serial);
      flipbook.unanswered = true;
      return null;
    });
  flipbook.asked.set(entry.serial, asking);
  return asking;
}

// `missing`: the picture named could not be fetched.
function flipbookCaption(missing = false) {
  const caption = document.getElementById('flipbook-caption');
  const entry = flipbook.list[flipbook.at];
  caption.textContent = '';
  if (!entry) {
    caption.textContent = flipbook.unanswered ? 'No pictures: the board does not answer (it has stopped).'
      : 'No pictures yet: the board keeps what it shows from now on.';
    return;
  }
  if (missing) caption.append(flipbook.unanswered ? 'The board does not answer: ' : 'No longer kept by the board: ');
  const file = document.createElement('span');
  file.className = 'file';
  file.textContent = entry.name !== '' ? entry.name : '(name unknown)';
  caption.append(file, ', frame ' + entry.frames + ' (picture ' + (flipbook.at + 1) + ' of ' +
    flipbook.list.length + ')');
}

// Shows picture `index`; resolves once it is on the page (or has gone).
async function flipbookShow(index) {
  if (flipbook.list.length === 0) {
    flipbook.at = -1;
    flipbookCaption();
    return;
  }
  index = Math.max(0, Math.min(flipbook.list.length - 1, index));
  flipbook.at = index;
  const entry = flipbook.list[index];
  document.getElementById('flipbook-position').value = String(index);
  flipbookCaption();
  const url = await flipbookUrl(entry);
  if (flipbook.at !== index || !flipbook.dialog.open) return;
  if (!url) {
    // Not to be had: no other picture stands under this one's caption.
    flipbook.picture.removeAttribute('src');
    flipbook.dialog.dataset.at = '-1';
    flipbookCaption(true);
    return;
  }
  flipbook.picture.src = url;
  await flipbook.picture.decode().catch(() => {});
  if (flipbook.at !== index) return;
  flipbook.dialog.dataset.at = String(index);
  flipbook.dialog.dataset.serial = String(entry.serial);
}

// Fetches every picture of the book, a few at a time, so that playing
// back waits for none of them.
async function flipbookFetchAll() {
  const list = flipbook.list;
  let next = 0;
  const worker = async () => {
    while (flipbook.dialog.open && list === flipbook.list && next < list.length) await flipbookUrl(list[next++]);
  };
  await Promise.all([worker(), worker(), worker()]);
}

// Takes in the list the board keeps now; pictures it no longer keeps are let go.
async function flipbookLoad(showIndex) {
  let book = null;
  try {
    const response = await fetch('/flipbook?token=' + token, { cache: 'no-store' });
    if (response.ok) book = await response.json();
  } catch {
    // the board has stopped
  }
  flipbook.unanswered = book === null;
  if (!book) {
    // The pictures already fetched stay to be watched; with none, there
    // is nothing to show, and no caption of an earlier list stays up.
    if (flipbook.urls.size === 0) {
      flipbook.list = [];
      flipbook.picture.removeAttribute('src');
      flipbook.dialog.dataset.at = '-1';
      document.getElementById('flipbook-position').max = '0';
    }
    await flipbookShow(flipbook.at);
    return;
  }
  flipbook.list = book.pictures;
  const kept = new Set(flipbook.list.map((entry) => entry.serial));
  for (const [serial, url] of flipbook.urls) {
    if (!kept.has(serial)) {
      URL.revokeObjectURL(url);
      flipbook.urls.delete(serial);
    }
  }
  flipbook.dialog.dataset.loaded = String(flipbook.urls.size);
  const position = document.getElementById('flipbook-position');
  position.max = String(Math.max(0, flipbook.list.length - 1));
  await flipbookShow(showIndex(flipbook.list.length));
  flipbookFetchAll();
}

function flipbookPause() {
  flipbook.playing = false;
  clearTimeout(flipbook.timer);
  document.getElementById('flipbook-play').textContent = 'Play';
  flipbook.dialog.dataset.playing = 'no';
}

// Each picture is shown for 1/speed seconds, counted from when the one
// before was due, so that the speed holds while the pictures come on time.
function flipbookPlay() {
  if (flipbook.list.length === 0) return;
  flipbook.playing = true;
  document.getElementById('flipbook-play').textContent = 'Pause';
  flipbook.dialog.dataset.playing = 'yes';
  let due = performance.now();
  const next = async () => {
    if (!flipbook.playing) return;
    await flipbookShow((flipbook.at + 1) % flipbook.list.length);
    if (!flipbook.playing) return;
    due += 1000 / Number(document.getElementById('flipbook-speed').value);
    const now = performance.now();
    if (due < now) due = now;
    flipbook.timer = setTimeout(next, due - now);
  };
  flipbook.timer = setTimeout(next, 0);
}

function flipbookStep(delta) {
  flipbookPause();
  flipbookShow(flipbook.at + delta);
}

// The opener stays on the pointer's line, below the header however tall it grows.
function flipbookPlaceOpener() {
  const header = document.querySelector('header');
  const opener = document.getElementById('flipbook-open');
  opener.style.top = (header.getBoundingClientRect().bottom + window.scrollY + 4) + 'px';
}
new ResizeObserver(flipbookPlaceOpener).observe(document.querySelector('header'));
flipbookPlaceOpener();

document.getElementById('flipbook-open').addEventListener('click', () => {
  flipbook.dialog.showModal();
  flipbookLoad(() => 0);
});
document.getElementById('flipbook-close').addEventListener('click', () => flipbook.dialog.close());
document.getElementById('flipbook-play').addEventListener('click', () => {
  if (flipbook.playing) flipbookPause();
  else flipbookPlay();
});
document.getElementById('flipbook-back').addEventListener('click', () => flipbookStep(-1));
document.getElementById('flipbook-forward').addEventListener('click', () => flipbookStep(1));
document.getElementById('flipbook-position').addEventListener('input', (event) => {
  flipbookPause();
  flipbookShow(Number(event.target.value));
});
document.getElementById('flipbook-update').addEventListener('click', () => {
  const serial = flipbook.list[flipbook.at] ? flipbook.list[flipbook.at].serial : 0;
  flipbookLoad((count) => {
    const same = flipbook.list.findIndex((entry) => entry.serial === serial);
    return same >= 0 ? same : count - 1;
  });
});
flipbook.dialog.addEventListener('keydown', (event) => {
  if (event.target instanceof HTMLSelectElement || event.target instanceof HTMLInputElement) return;
  if (event.key === ' ' && event.target instanceof HTMLButtonElement) return;  // the button's own
  if (event.key === 'ArrowLeft') flipbookStep(-1);
  else if (event.key === 'ArrowRight') flipbookStep(1);
  else if (event.key === ' ') { if (flipbook.playing) flipbookPause(); else flipbookPlay(); }
  else return;
  event.preventDefault();
});
flipbook.dialog.addEventListener('close', () => {
  flipbookPause();
  for (const url of flipbook.urls.values()) URL.revokeObjectURL(url);
  flipbook.urls.clear();
  flipbook.picture.removeAttribute('src');
  flipbook.dialog.dataset.at = '-1';
  flipbook.dialog.dataset.loaded = '0';
});
