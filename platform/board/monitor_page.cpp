/*
 * Builds the HTML page that shows a board's screen in a browser, by filling placeholders in a
 * template with inline style and script. In the browser, listen() opens /events, as a binary
 * stream where a response body can be read piecemeal and as an EventSource otherwise; both routes
 * end in showStatus and showPicture. These work on shared variables: the board's size, the picture
 * counters and the canvas copy that pixel colours are read from. When a stream ends or fails,
 * lost() asks /status and either listens again or asks again later. Clicks and size changes go
 * through layout(), pointer moves through showPointer().
 */
#include "platform/board/monitor_page.h"

#include <string_view>

namespace seq {

namespace {

// {{TOKEN}}, {{NONCE}}, {{WIDTH}}, {{HEIGHT}} and {{MODE}} are filled in;
// the token and the nonce are hex digits, safe in HTML and in a script.
constexpr std::string_view page_template = R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>targplus monitor</title>
<link rel="icon" href="data:,">
<style>
  :root { color-scheme: dark; }
  html, body { margin: 0; }
  body { font: 14px/1.4 system-ui, sans-serif; background: #1d1f21; color: #c5c8c6; }
  header { display: flex; flex-wrap: wrap; align-items: baseline; gap: 0.4em 1.6em;
           padding: 0.6em 1em; background: #282a2e; border-bottom: 1px solid #373b41; }
  h1 { font-size: 1em; font-weight: 600; margin: 0; color: #fff; }
  .fact { white-space: nowrap; }
  #showing { white-space: normal; overflow-wrap: anywhere; }
  #client.alert { white-space: normal; color: #1d1f21; background: #f0c674; padding: 0 0.4em; border-radius: 0.2em; }
  .value { color: #fff; font-variant-numeric: tabular-nums; }
  #name { font-family: ui-monospace, monospace; }
  #pointer { margin: 0; padding: 0.35em 1em; min-height: 1.4em; font-variant-numeric: tabular-nums;
             color: #969896; }
  #pointer.on { color: #fff; }
  #view { padding: 0 1em 1em; }
  /* Fitted, the page is exactly the window: the picture gets what the header
     and everything else leave of it, and is laid out again whenever that changes. */
  body[data-view="fit"] { display: flex; flex-direction: column; height: 100vh; height: 100dvh; }
  body[data-view="fit"] > * { flex: none; }
  body[data-view="fit"] > #view { flex: 1 1 0; min-height: 0; overflow: hidden; }
  #screen { display: block; background: #000; outline: 1px solid #373b41; image-rendering: pixelated;
            cursor: zoom-in; max-width: 100%; height: auto; }
  #view.actual #screen { max-width: none; cursor: zoom-out; }
</style>
</head>
<body data-screens="0" data-view="fit" data-board="live">
<header>
  <h1>targplus monitor</h1>
  <span class="fact">Board <span id="mode" class="value">{{MODE}}</span></span>
  <span class="fact" id="showing">Showing <span id="name" class="value">nothing yet</span></span>
  <span class="fact">Frames <span id="frames" class="value">0</span></span>
  <span class="fact"><span id="fps" class="value">0.0</span> frames per second
    (<span id="fps-limit" class="value">no limit</span>)</span>
  <span class="fact" id="client">no client</span>
</header>
<p id="pointer">Point at the picture to read a pixel; click it for 1:1.</p>
<div id="view" class="fit">
<img id="screen" src="/screen.png?token={{TOKEN}}" width="{{WIDTH}}" height="{{HEIGHT}}"
     alt="The board's screen">
</div>
<script nonce="{{NONCE}}">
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
    return;
  }
  const style = getComputedStyle(view);
  const across = view.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
  const down = view.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom);
  const scale = Math.max(0.01, Math.min(across / board.width, down / board.height));
  screen.style.width = Math.max(1, Math.floor(board.width * scale)) + 'px';
  screen.style.height = Math.max(1, Math.floor(board.height * scale)) + 'px';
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
  point = boardPixelAt(event.clientX, event.clientY);
  showPointer();
});
screen.addEventListener('pointerleave', () => { point = null; showPointer(); });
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
</script>
</body>
</html>
)";

// Replaces `field` by `value` wherever it stands in `page`, in place; a page without the field
// stays as it is. The value goes in raw, with no escaping for HTML, script or addresses, so the
// caller must pass text that fits each of those places. `field` must not be a view into `page`,
// because a replacement moves the page's characters and may reallocate them; the calls below pass
// literals.
void fill(std::string& page, std::string_view field, const std::string& value) {
    // The search resumes behind the inserted value, so text just put in is not looked at again: a
    // value containing its own field would otherwise be expanded without end. With {{WIDTH}} (9
    // characters) found at 100 and the value 512, the number takes 100 to 102, the rest of the
    // page moves 6 to the left and the next search starts at 103. Starting at 109, by the field's
    // length, would skip 6 characters not yet searched.
    for (std::size_t at = page.find(field); at != std::string::npos; at = page.find(field, at + value.size()))
        page.replace(at, field.size(), value);
}

}  // namespace

// Returns the whole page as a string of its own. The order of the fills does not matter as long as
// no value contains a placeholder, which holds for hex digits, numbers and the mode's words.
// Neither `token` nor `nonce` is checked here. A new placeholder needs a mark in the template and
// a fill here: one left unfilled reaches the browser as literal braces, and in the script's
// `board` object that is a syntax error, which keeps the whole script from running.
std::string monitor_page(const std::string& token, const std::string& nonce, const BoardMode& mode) {
    // The copy is needed because the template is a view of a constant literal, while the fills
    // change both the content and the length of the text.
    std::string page(page_template);
    // The token stands in two places: the image's address, so that a first picture can load
    // without the script, and the script's constant, which goes into its requests to /events and
    // /status. It sits between single quotes in the one and is not percent-encoded in the others,
    // so a quote, & or % in it would break the page or its requests.
    fill(page, "{{TOKEN}}", token);
    // Under a Content-Security-Policy that admits scripts by nonce, the browser runs the inline
    // script only if this attribute matches the header, so the caller must use the same value for
    // both. The style element carries no nonce and has to be admitted in another way, as do the
    // blob: and data: addresses that showPicture loads images from.
    fill(page, "{{NONCE}}", nonce);
    // The width goes into the image's attribute and, unquoted, into `board.width`, so it must read
    // as a JavaScript number. layout() needs it at once, before any status has come; showStatus
    // replaces it if the board reports another. For example, a 512 by 482 board in a view with
    // 1000 by 964 pixels of room gets the scale min(1.953125, 2), hence a picture of 1000 by 941.
    fill(page, "{{WIDTH}}", std::to_string(mode.width));
    fill(page, "{{HEIGHT}}", std::to_string(mode.height));
    // The wording must match what showStatus builds from a status message. The page shows this
    // text until the first one arrives, and a difference would change the header then although the
    // mode is the same. With 512, 482 and 16 it reads "512 x 482, 16 bits per pixel". The number
    // is the mode's `bits`, so a 24-bit board shows 24 although its pixels are written as 4 bytes.
    fill(page, "{{MODE}}", std::to_string(mode.width) + " x " + std::to_string(mode.height) + ", " +
                               std::to_string(mode.bits) + " bits per pixel");
    return page;
}

}  // namespace seq
