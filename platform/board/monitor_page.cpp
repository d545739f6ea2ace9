#include "platform/board/monitor_page.h"

namespace seq {

const std::string_view monitor_page_html = R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>targplus monitor</title>
<style>
  body { font: 14px system-ui, sans-serif; background: #222; color: #ddd; margin: 1.5em; }
  h1 { font-size: 1.2em; margin: 0 0 0.5em; }
  p { margin: 0.3em 0; }
  .value { color: #fff; font-variant-numeric: tabular-nums; }
  canvas { margin-top: 0.8em; background: #000; image-rendering: pixelated; outline: 1px solid #555; }
</style>
</head>
<body data-screens="0">
<h1>targplus monitor</h1>
<p>Board: <span id="mode" class="value">connecting</span></p>
<p>Frames: <span id="frames" class="value">0</span>,
   <span id="fps" class="value">0.0</span> frames per second,
   <span id="client" class="value">no client</span></p>
<canvas id="screen" width="512" height="482"></canvas>
<script src="/monitor.js"></script>
</body>
</html>
)";

const std::string_view monitor_page_script = R"(
'use strict';
const canvas = document.getElementById('screen');
const context = canvas.getContext('2d');
let pictures = 0;
let drawn = 0;

function text(id, value) { document.getElementById(id).textContent = value; }

const events = new EventSource('/events');
events.addEventListener('status', (event) => {
  const s = JSON.parse(event.data);
  text('mode', s.width + ' x ' + s.height + ', ' + s.bits + ' bits per pixel');
  text('frames', String(s.frames));
  text('fps', s.fps.toFixed(1));
  text('client', s.connected ? 'a client is drawing' : 'no client');
  if (canvas.width !== s.width || canvas.height !== s.height) {
    canvas.width = s.width;
    canvas.height = s.height;
  }
});
events.addEventListener('screen', (event) => {
  // Pictures decode in parallel; only a newer one may replace what is shown.
  const number = ++pictures;
  const image = new Image();
  image.src = 'data:image/png;base64,' + event.data;
  image.decode().then(() => {
    if (number < drawn) return;
    drawn = number;
    context.drawImage(image, 0, 0);
    document.body.dataset.screens = String(number);
  }, () => {});
});
events.onerror = () => { text('client', 'monitor connection lost, retrying'); };
)";

}  // namespace seq
