// End-to-end tests of the page in the system's Chromium, driven by Playwright: the first frame
// against the desktop programs' own drawing code, the controls and keys, the trace, the save
// dialog and its download, the audio the worklet plays, the × and the move, the page served
// with and without the isolation headers. Each scenario gets a browser of its own with a new,
// empty profile, and fails on any console error.
//
//   node web_e2e.mjs --site DIR --modules DIR --host-tools DIR [SCENARIO...]
//
// --modules holds node_modules with playwright-core (npm ci from this folder's lock file);
// --host-tools is the linux-release build, whose render_frame and render_playback draw and
// play with the real core. Prints one line per check and "N passed, N failed".
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

const WINDOW_W = 400, WINDOW_H = 300, SKIN_H = 273;
const NEXT = [350, 60], PLAY = [350, 180], SAVE = [350, 240], CLOSE = [380, 20];
const PANEL = [150, 250];  // the set's front panel: a press there moves the set
const ZERO_Y = 135;
const TRACE_BOX = [39, 75, 275, 196];  // x0, y0, x1, y1 (exclusive): all a trace can touch
const SAMPLES = 44100, PLAY_SCALE = 32766;
const TOOLTIPS = {
  close: 'Close (Esc)', next: 'Next! (N)', play: 'Play (Space)', save: 'save... (Ctrl+S)'};
const CHROMIUM_FLAGS = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

// ---- Arguments -----------------------------------------------------------------------------

function parseArguments(argv) {
  const options = {scenarios: []};
  for (let i = 0; i < argv.length; ++i) {
    const arg = argv[i];
    if (arg === '--site' || arg === '--modules' || arg === '--host-tools') {
      options[arg.slice(2).replace('-t', 'T')] = path.resolve(argv[++i]);
    } else {
      options.scenarios.push(arg);
    }
  }
  for (const needed of ['site', 'modules', 'hostTools']) {
    if (options[needed] === undefined) {
      console.error('usage: node web_e2e.mjs --site DIR --modules DIR --host-tools DIR ' +
                    '[SCENARIO...]');
      process.exit(2);
    }
  }
  return options;
}

const options = parseArguments(process.argv.slice(2));
const {chromium} = await import(path.join(options.modules, 'playwright-core', 'index.mjs'));

// ---- Results -------------------------------------------------------------------------------

let passed = 0, failed = 0;
function check(ok, what) {
  if (ok) {
    ++passed;
    console.log(`ok: ${what}`);
  } else {
    ++failed;
    console.log(`FAIL: ${what}`);
  }
  return ok;
}

// Where the host build keeps its programs (the packaging stages hold other copies elsewhere).
const kToolPaths = {render_frame: 'tools/render/render_frame',
                    render_playback: 'tools/render/render_playback',
                    plinkbox: 'ports/linux/plinkbox'};

function findTool(name) {
  const tool = path.join(options.hostTools, kToolPaths[name]);
  if (!fs.existsSync(tool)) throw new Error(`no ${tool}: build the host build first`);
  return tool;
}

function findOnPath(name) {
  for (const dir of (process.env.PATH || '').split(':')) {
    const candidate = path.join(dir, name);
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch {
      // not here
    }
  }
  throw new Error(`${name} is not on PATH`);
}

// ---- The reference: the desktop's frame and sound, from the real core ----------------------

// A PAM image (render_frame's output): {width, height, rgba}.
function readPam(bytes) {
  const end = bytes.indexOf('ENDHDR\n');
  const header = bytes.subarray(0, end).toString();
  const width = Number(/WIDTH (\d+)/.exec(header)[1]);
  const height = Number(/HEIGHT (\d+)/.exec(header)[1]);
  return {width, height, rgba: bytes.subarray(end + 7)};
}

function desktopFirstFrame() {
  const skin = path.join(path.dirname(new URL(import.meta.url).pathname), '..', '..', '..',
                         'data', 'skin', 'skin.bmp');
  return readPam(execFileSync(findTool('render_frame'), [skin, 'first'],
                              {maxBuffer: 1 << 24}));
}

// The 16-bit frames one Play of the sound of `code` hands the device.
function desktopPlayback(code) {
  const raw = execFileSync(findTool('render_playback'), [code], {maxBuffer: 1 << 24});
  return new Int16Array(raw.buffer, raw.byteOffset, raw.length / 2);
}

// ---- The server ----------------------------------------------------------------------------

const kTypes = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                '.css': 'text/css', '.png': 'image/png',
                '.webmanifest': 'application/manifest+json'};

// Serves the site folder (or `site`), as any static server would, on `port` if given;
// `isolating` adds the two headers that give the page shared memory without its service
// worker. Closed, it ends every connection too, as a server gone does.
async function serve(isolating, {site = options.site, port = 0} = {}) {
  const server = http.createServer((request, response) => {
    let name = decodeURIComponent(new URL(request.url, 'http://host').pathname);
    if (name.endsWith('/')) name += 'index.html';
    const file = path.join(site, path.normalize(name));
    fs.readFile(file, (error, data) => {
      if (error) {
        response.writeHead(404);
        response.end();
        return;
      }
      const headers = {'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream',
                       'Cache-Control': 'no-cache'};
      if (isolating) {
        headers['Cross-Origin-Opener-Policy'] = 'same-origin';
        headers['Cross-Origin-Embedder-Policy'] = 'require-corp';
      }
      response.writeHead(200, headers);
      response.end(data);
    });
  });
  await new Promise((resolve) => server.listen(port, '127.0.0.1', resolve));
  return {url: `http://127.0.0.1:${server.address().port}/`, port: server.address().port,
          close: () => {
            server.close();
            server.closeAllConnections();
          }};
}

// ---- The browser ---------------------------------------------------------------------------

// Watches the page from inside: every frame the page is handed, as it puts it on a canvas (the
// first kept whole), and the audio worklet nodes the page makes.
function watchPage() {
  const watch = {first: null, frames: 0, nodes: [], canvas: null};
  window.__plinkboxWatch = watch;
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function(...args) {
    put.apply(this, args);
    ++watch.frames;
    watch.canvas = this.canvas;
    if (watch.first === null) {
      watch.first = Array.from(this.getImageData(0, 0, this.canvas.width, this.canvas.height).data);
    }
  };
  const Node = window.AudioWorkletNode;
  if (Node !== undefined) {
    window.AudioWorkletNode = class extends Node {
      constructor(...args) {
        super(...args);
        watch.nodes.push(this);
      }
    };
  }
}

async function openBrowser({deviceScaleFactor = 1} = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'plinkbox-web-'));
  const args = [...CHROMIUM_FLAGS];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: findOnPath('chromium'), headless: true, args, deviceScaleFactor,
    viewport: {width: 900, height: 700}, acceptDownloads: true});
  const errors = [];
  const page = context.pages()[0] || await context.newPage();
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('worker', (worker) => {
    if (typeof worker.on === 'function') {
      worker.on('console', (message) => {
        if (message.type() === 'error') errors.push(`worker: ${message.text()}`);
      });
    }
  });
  await context.addInitScript(watchPage);
  return {
    page, errors,
    async close() {
      await context.close();
      fs.rmSync(profile, {recursive: true, force: true});
    },
  };
}

async function waitForFirstFrame(page) {
  await page.waitForFunction(() => window.__plinkboxWatch.first !== null, null,
                             {timeout: 20000});
}

// Where window pixel (x, y) of the set is on the page, in CSS pixels.
async function pagePoint(page, [x, y]) {
  const box = await page.locator('#screen').boundingBox();
  return [box.x + (x + 0.5) * box.width / WINDOW_W, box.y + (y + 0.5) * box.height / WINDOW_H];
}

async function clickSet(page, at) {
  const [x, y] = await pagePoint(page, at);
  await page.mouse.click(x, y);
}

// The pixels of the trace box that differ from the first frame anywhere off the zero line: the
// trace's shape, whatever its colours this frame. Runs in the page.
function traceShape([x0, y0, x1, y1, zero]) {
  const watch = window.__plinkboxWatch;
  const canvas = watch.canvas;
  const now = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  const shape = [];
  for (let y = y0; y < y1; ++y) {
    if (y === zero) continue;
    for (let x = x0; x < x1; ++x) {
      const i = (y * canvas.width + x) * 4;
      if (now[i] !== watch.first[i] || now[i + 1] !== watch.first[i + 1] ||
          now[i + 2] !== watch.first[i + 2]) {
        shape.push(y * canvas.width + x);
      }
    }
  }
  return shape.join(',');
}

async function currentTraceShape(page) {
  return page.evaluate(traceShape, [...TRACE_BOX, ZERO_Y]);
}

// Waits until the trace's shape is no longer `before` and returns the new one.
async function waitForTraceChange(page, before) {
  const handle = await page.waitForFunction(
      ([fn, box, was]) => {
        const shape = new Function(`return (${fn})`)()(box);
        return shape !== was ? shape : false;
      },
      [traceShape.toString(), [...TRACE_BOX, ZERO_Y], before], {timeout: 10000});
  return handle.jsonValue();
}

async function waitForTraceShape(page, wanted) {
  await page.waitForFunction(
      ([fn, box, want]) => new Function(`return (${fn})`)()(box) === want,
      [traceShape.toString(), [...TRACE_BOX, ZERO_Y], wanted], {timeout: 10000});
}

// ---- Scenarios -----------------------------------------------------------------------------

const scenarios = {};

// The first frame is the desktop's first frame, pixel for pixel: the skin, the flat trace in
// the colours the unseeded random source gives, transparent outside the shape.
scenarios['first-frame'] = async ({page, url}) => {
  await page.goto(url);
  await waitForFirstFrame(page);
  const shown = await page.evaluate(() => ({
    first: window.__plinkboxWatch.first,
    at: performance.getEntriesByName('plinkbox-first-frame')[0].startTime,
    title: document.title,
  }));
  const desktop = desktopFirstFrame();
  let wrong = 0, firstWrong = null;
  for (let y = 0; y < WINDOW_H; ++y) {
    for (let x = 0; x < WINDOW_W; ++x) {
      const i = (y * WINDOW_W + x) * 4;
      const got = shown.first.slice(i, i + 4);
      let want = [0, 0, 0, 0];
      if (y < SKIN_H) want = Array.from(desktop.rgba.subarray(i, i + 4));
      // Outside the shape only the transparency counts.
      const same = want[3] === 0 ? got[3] === 0 :
          got[0] === want[0] && got[1] === want[1] && got[2] === want[2] && got[3] === 255;
      if (!same) {
        ++wrong;
        if (firstWrong === null) firstWrong = `(${x}, ${y}) ${got} for ${want}`;
      }
    }
  }
  check(desktop.width === WINDOW_W && desktop.height === SKIN_H, 'the desktop frame renders');
  check(wrong === 0, `the first frame equals the desktop's, pixel for pixel` +
                     (wrong ? ` (${wrong} differ, first at ${firstWrong})` : ''));
  check(shown.title === 'Plinkbox', `the page's title is "${shown.title}"`);
  console.log(`figure: first frame on the canvas ${shown.at.toFixed(1)} ms after navigation start`);
};

// ---- Scales ---------------------------------------------------------------------------------

const REPO = path.join(path.dirname(new URL(import.meta.url).pathname), '..', '..', '..');
const scaled = (length, scale) => Math.floor(length * scale / 96);

// The skin as rsvg draws it at `scale`'s size, into `folder`: what every program shows there.
function renderedSkin(folder, scale) {
  const file = path.join(folder, `skin-${scale}.bmp`);
  if (!fs.existsSync(file)) {
    execFileSync(path.join(REPO, 'tools', 'render-skin.sh'),
                 [path.join(REPO, 'data', 'skin', 'skin.svg'), String(scaled(400, scale)),
                  String(scaled(SKIN_H, scale)), file]);
  }
  return file;
}

// The desktop's frame at `scale` (in device pixels): the first, or the sound of a code's.
function desktopFrame(folder, scale, what) {
  return readPam(execFileSync(findTool('render_frame'),
                              [renderedSkin(folder, scale), what, String(scale)],
                              {maxBuffer: 1 << 26}));
}

// The device pixels of the trace box at `scale` that differ from `first`, leaving out the
// baseline's rows (their colour changes each frame where the trace crosses them): the shape
// of the trace, whatever its colours. `frame` and `first` are RGBA rows `width` wide.
function traceShapeAt(frame, first, width, scale) {
  const scaled = (length, at) => Math.floor(length * at / 96);
  const [ZERO_Y, TRACE_BOX] = [135, [39, 75, 275, 196]];
  const pen = Math.max(1, Math.floor((scale + 48) / 96));
  const zero = scaled(ZERO_Y, scale);
  const shape = [];
  for (let y = scaled(TRACE_BOX[1], scale); y < scaled(TRACE_BOX[3], scale) + pen; ++y) {
    if (y >= zero && y < zero + pen) continue;
    for (let x = scaled(TRACE_BOX[0], scale); x < scaled(TRACE_BOX[2], scale) + pen; ++x) {
      const i = (y * width + x) * 4;
      if (frame[i] !== first[i] || frame[i + 1] !== first[i + 1] || frame[i + 2] !== first[i + 2]) {
        shape.push(y * width + x);
      }
    }
  }
  return shape.join(',');
}

// The canvas as it is now, and its size, in the page (its pixels travel as base64: a frame at
// scale 2 is two million numbers).
async function canvasNow(page) {
  const now = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    }
    return {width: canvas.width, height: canvas.height, rgba: btoa(text)};
  });
  return {...now, rgba: Buffer.from(now.rgba, 'base64')};
}

// Waits until the canvas is the frame for `scale` and its trace, against `first` (the frame
// the desktop shows first at that scale), is `wanted`, or else `unlike` if that is given; the
// canvas then, or null on a timeout.
async function waitForScaledTrace(page, scale, first, {wanted, unlike}) {
  await page.evaluate((rgba) => {
    window.__plinkboxFirstAtScale = Uint8Array.from(atob(rgba), (c) => c.charCodeAt(0));
  }, Buffer.from(first.buffer, first.byteOffset, first.length).toString('base64'));
  const ok = await page.waitForFunction(([fn, at, width, want, not]) => {
    const canvas = document.getElementById('screen');
    if (canvas.width !== width) return false;
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const shape = new Function(`return (${fn})`)()(data, window.__plinkboxFirstAtScale,
                                                   canvas.width, at);
    return want !== undefined ? shape === want : shape !== not;
  }, [traceShapeAt.toString(), scale, scaled(WINDOW_W, scale), wanted, unlike],
  {timeout: 15000, polling: 'raf'}).then(() => true, () => false);
  return ok ? canvasNow(page) : null;
}

// The trace's points that `frame` (RGBA rows `width` wide, at `scale`) does not draw where the
// saved file `wav` puts them: each sample point the trace joins must be a pen-wide square of
// the trace's colours at its place at that scale. The file keeps trunc(x * 32765) of a sample
// x, so its row is one of the rows the values either side give.
function traceOffSamplePoints(frame, width, scale, wav) {
  const pen = Math.max(1, Math.floor((scale + 48) / 96));
  const traceColour = (i) => frame[i] <= 10 && frame[i + 1] >= 50 && frame[i + 1] <= 106 &&
      frame[i + 2] <= 30;
  const off = [];
  // The last point ends the last segment, which stops a pixel short of it, as GDI draws.
  for (let i = 0; i < 440; ++i) {
    const x = i === 0 ? 45 : Math.trunc(i * 0.5 + 43);
    const value = wav.readInt16LE(44 + 2 * 100 * i);
    const rows = new Set([-1, 0, 1].map((d) => Math.trunc((value + d) / 32765 * 60 + ZERO_Y)));
    const drawn = [...rows].some((y) => {
      for (let dy = 0; dy < pen; ++dy) {
        for (let dx = 0; dx < pen; ++dx) {
          if (!traceColour(((scaled(y, scale) + dy) * width + scaled(x, scale) + dx) * 4)) {
            return false;
          }
        }
      }
      return true;
    });
    if (!drawn) off.push(`${i} at (${x}, ${[...rows]})`);
  }
  return off;
}

// How `got` (the page's canvas) differs from the desktop frame `want` at the same scale: rows
// below the skin and pixels outside the shape must be transparent, the rest equal; pixels in
// `skip` (a test of x, y) are left out.
function frameDifferences(got, want, skip = () => false) {
  let wrong = 0, firstWrong = null;
  for (let y = 0; y < got.height; ++y) {
    for (let x = 0; x < got.width; ++x) {
      if (skip(x, y)) continue;
      const i = (y * got.width + x) * 4;
      const w = y < want.height && x < want.width ?
          Array.from(want.rgba.subarray((y * want.width + x) * 4, (y * want.width + x) * 4 + 4)) :
          [0, 0, 0, 0];
      const g = Array.from(got.rgba.subarray(i, i + 4));
      const same = w[3] === 0 ? g[3] === 0 :
          g[0] === w[0] && g[1] === w[1] && g[2] === w[2] && g[3] === 255;
      if (!same) {
        ++wrong;
        if (firstWrong === null) firstWrong = `(${x}, ${y}) ${g} for ${w}`;
      }
    }
  }
  return wrong === 0 ? '' : ` (${wrong} differ, first at ${firstWrong})`;
}

// At device pixel ratios 2 and 1.5 the page draws as the desktop does at 192 and 144: the first
// frame is the desktop's, pixel for pixel, on a canvas of as many pixels, which the screen shows
// one for one; a link's sound is traced as the desktop traces it at that scale; the controls
// answer at their scaled places. A page at ratio 1 whose ratio changes (zoom, another screen)
// follows it with the frame for the new scale.
scenarios['scale'] = async ({url, open}) => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'plinkbox-web-scale-'));
  const [sound] = linuxExport(1);
  try {
    for (const ratio of [2, 1.5]) {
      const scale = Math.round(96 * ratio);
      const first = desktopFrame(folder, scale, 'first');
      const traced = traceShapeAt(desktopFrame(folder, scale, sound.code).rgba, first.rgba,
                                  first.width, scale);
      const browser = await open({deviceScaleFactor: ratio});
      try {
        const {page} = browser;
        await page.goto(`${url}#${sound.code}`);
        await waitForFirstFrame(page);
        const shown = await page.evaluate(() => {
          const {canvas, first} = window.__plinkboxWatch;
          let text = '';
          for (let i = 0; i < first.length; i += 0x8000) {
            text += String.fromCharCode.apply(null, first.slice(i, i + 0x8000));
          }
          return {width: canvas.width, height: canvas.height, rgba: btoa(text)};
        });
        shown.rgba = Buffer.from(shown.rgba, 'base64');
        check(shown.width === scaled(WINDOW_W, scale) && shown.height === scaled(WINDOW_H, scale),
              `at ${ratio}, the canvas is ${shown.width} x ${shown.height} device pixels`);
        check(first.width === scaled(WINDOW_W, scale), `the desktop frame at ${scale} renders`);
        const differs = frameDifferences(shown, first);
        check(differs === '', `at ${ratio}, the first frame equals the desktop's at ${scale}` +
                              differs);

        const now = await waitForScaledTrace(page, scale, first.rgba, {wanted: traced});
        check(now !== null, `at ${ratio}, the link's sound is traced as the desktop traces it`);
        if (now !== null) {
          const off = traceOffSamplePoints(now.rgba, now.width, scale, sound.file);
          check(off.length === 0, `at ${ratio}, the trace runs through the saved file's sample ` +
                                  `points at ${scale}` + (off.length ? ` (${off.length} off, first ` +
                                  `${off.slice(0, 3).join('; ')})` : ''));
        }

        // The screen shows the canvas one device pixel for one: the screenshot's set is the
        // canvas, everywhere but the shimmering trace.
        const box = await page.locator('#screen').boundingBox();
        const left = Math.round(box.x * ratio), top = Math.round(box.y * ratio);
        check(Math.abs(box.x * ratio - left) < 0.01 && Math.abs(box.y * ratio - top) < 0.01 &&
              Math.abs(box.width * ratio - shown.width) < 0.01,
              `at ${ratio}, the canvas lies on whole device pixels, at its own size`);
        const shot = await page.screenshot({scale: 'device', type: 'png'});
        const wrong = await page.evaluate(countScreenDifferences,
                                          [shot.toString('base64'), left, top, shown.width,
                                           scaled(SKIN_H, scale), scale, TRACE_BOX]);
        check(wrong === 0, `at ${ratio}, the screen shows the canvas unscaled` +
                           (wrong ? ` (${wrong} device pixels differ)` : ''));

        // The controls at their scaled places: a tooltip, then Next!.
        const [px, py] = await pagePoint(page, PLAY);
        await page.mouse.move(px, py);
        const title = await page.locator('#screen').getAttribute('title');
        check(title === TOOLTIPS.play, `at ${ratio}, over Play the tooltip says "${title}"`);
        await clickSet(page, NEXT);
        check(await waitForScaledTrace(page, scale, first.rgba, {unlike: traced}) !== null,
              `at ${ratio}, Next! at its scaled place makes a new sound`);
        checkNoErrors(browser.errors, `at ${ratio}`);
      } finally {
        await browser.close();
      }
    }

    // A ratio that changes under the page: 1, then 1.5 as a zoom to 150 % makes it (the same
    // device pixels, two thirds as many CSS pixels).
    const browser = await open();
    try {
      const {page} = browser;
      await page.goto(`${url}#${sound.code}`);
      await waitForFirstFrame(page);
      const unit = desktopFrame(folder, 96, 'first');
      const unitTrace = traceShapeAt(desktopFrame(folder, 96, sound.code).rgba, unit.rgba,
                                     WINDOW_W, 96);
      check(await waitForScaledTrace(page, 96, unit.rgba, {wanted: unitTrace}) !== null,
            'at 1, the link\'s sound is traced as the desktop traces it');
      const session = await page.context().newCDPSession(page);
      await session.send('Emulation.setDeviceMetricsOverride',
                         {width: 600, height: 466, deviceScaleFactor: 1.5, mobile: false});
      const first = desktopFrame(folder, 144, 'first');
      const now = await waitForScaledTrace(page, 144, first.rgba, {wanted: traceShapeAt(
          desktopFrame(folder, 144, sound.code).rgba, first.rgba, first.width, 144)});
      check(now !== null, 'after the ratio becomes 1.5 the frame is the desktop\'s at 144');
      if (now !== null) {
        const pen = 2;
        const differs = frameDifferences(now, first, (x, y) =>
            x >= scaled(TRACE_BOX[0], 144) && x < scaled(TRACE_BOX[2], 144) + pen &&
            y >= scaled(TRACE_BOX[1], 144) && y < scaled(TRACE_BOX[3], 144) + pen);
        check(differs === '', `the skin and shape at 144 are the desktop's${differs}`);
      }
      const [px, py] = await pagePoint(page, SAVE);
      await page.mouse.move(px, py);
      const title = await page.locator('#screen').getAttribute('title');
      check(title === TOOLTIPS.save, `after the change, over save... the tooltip says "${title}"`);
      // And back to 100 %: the program's own skin again.
      await session.send('Emulation.setDeviceMetricsOverride',
                         {width: 900, height: 700, deviceScaleFactor: 1, mobile: false});
      const back = await waitForScaledTrace(page, 96, unit.rgba, {wanted: unitTrace});
      check(back !== null && frameDifferences(back, unit, (x, y) => x >= TRACE_BOX[0] &&
                x < TRACE_BOX[2] + 1 && y >= TRACE_BOX[1] && y < TRACE_BOX[3] + 1) === '',
            'back at 1 the frame is the desktop\'s at 96 again');
    } finally {
      checkNoErrors(browser.errors, 'while the ratio changes');
      await browser.close();
    }
  } finally {
    fs.rmSync(folder, {recursive: true, force: true});
  }
};

// Runs in the page: how many device pixels of the screenshot `png` (base64), the set's canvas
// being at (x0, y0), differ from the canvas's first frame, outside the trace box (it shimmers)
// and where the set is opaque. The PNG is decoded by the browser's own decoder, without colour
// management (it carries no colour profile).
async function countScreenDifferences([png, x0, y0, width, rows, scale, box]) {
  const first = window.__plinkboxWatch.first;
  const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
  const bitmap = await createImageBitmap(new Blob([bytes], {type: 'image/png'}),
                                         {colorSpaceConversion: 'none', premultiplyAlpha: 'none'});
  const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
  const context = canvas.getContext('2d');
  context.drawImage(bitmap, 0, 0);
  const image = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
  const at = (v) => Math.floor(v * scale / 96);
  const pen = Math.max(1, Math.floor((scale + 48) / 96));
  let wrong = 0;
  for (let y = 0; y < rows; ++y) {
    for (let x = 0; x < width; ++x) {
      const i = (y * width + x) * 4;
      if (first[i + 3] !== 255) continue;
      if (x >= at(box[0]) && x < at(box[2]) + pen && y >= at(box[1]) && y < at(box[3]) + pen) {
        continue;
      }
      const j = ((y0 + y) * bitmap.width + x0 + x) * 4;
      if (image[j] !== first[i] || image[j + 1] !== first[i + 1] ||
          image[j + 2] !== first[i + 2]) {
        ++wrong;
      }
    }
  }
  return wrong;
}

// Next! changes the trace; the keys do what the controls do; the history steps back and forth.
scenarios['controls'] = async ({page, url}) => {
  await page.goto(url);
  await waitForFirstFrame(page);
  const pageHistory = await page.evaluate(() => history.length);
  const flat = await currentTraceShape(page);
  check(flat === '', 'before any sound the trace lies on the zero line');
  await clickSet(page, NEXT);
  const first = await waitForTraceChange(page, flat);
  check(first !== '', 'Next! changes the trace');
  await page.keyboard.press('n');
  const second = await waitForTraceChange(page, first);
  check(second !== first && second !== '', 'N makes another sound');
  // Each step's effect shows only once the keys before it are handled: a key that must leave the
  // sound as it is (at the oldest, at the newest) is proved by the one after it.
  const steps = [
    ['Control+z', first, 'Ctrl+Z brings the sound before back'],
    ['Backspace', null, ''],
    ['Control+y', second, 'Backspace at the oldest sound stays there; Ctrl+Y steps forward'],
    ['Backspace', first, 'Backspace steps back'],
    ['Control+Shift+z', second, 'Ctrl+Shift+Z steps forward'],
    ['Shift+Backspace', null, ''],
    ['Control+z', first, 'Shift+Backspace at the newest sound stays there'],
    ['Shift+Backspace', second, 'Shift+Backspace steps forward'],
  ];
  for (const [key, wanted, what] of steps) {
    await page.keyboard.press(key);
    if (wanted === null) continue;
    await waitForTraceShape(page, wanted);
    check(true, what);
  }
  // The page itself did not scroll, go back or open its own save dialog for these keys.
  check(await page.evaluate((was) => window.scrollY === 0 && history.length === was, pageHistory),
        'the keys did nothing to the page');

  // Each control's tooltip.
  for (const [name, at] of [['close', CLOSE], ['next', NEXT], ['play', PLAY], ['save', SAVE]]) {
    const [x, y] = await pagePoint(page, at);
    await page.mouse.move(x, y);
    const title = await page.locator('#screen').getAttribute('title');
    check(title === TOOLTIPS[name], `over ${name} the tooltip says "${title}"`);
  }
  const [px, py] = await pagePoint(page, PANEL);
  await page.mouse.move(px, py);
  check(!(await page.locator('#screen').getAttribute('title')), 'the panel has no tooltip');
};

// save... asks for a name in the page's own dialog, offers the last one, adds ".wav", and the
// download holds the bytes the Linux program writes for the same sound.
scenarios['save'] = async ({page, url}) => {
  await page.goto(url);
  await waitForFirstFrame(page);
  const dialog = page.locator('#save-dialog');
  await clickSet(page, SAVE);
  await dialog.waitFor({state: 'visible'});
  check(await page.locator('#save-title').textContent() === 'Save sample as...',
        'the dialog is titled "Save sample as..."');
  check(await page.locator('#save-filter').textContent() === 'Windows PCM Mono 16-bit (*.wav)',
        'the dialog names the file type');
  check(await page.locator('#save-name').inputValue() === '', 'the first dialog offers no name');
  let download = page.waitForEvent('download');
  await page.locator('#save-name').fill('quiet');
  await page.keyboard.press('Enter');
  download = await download;
  check(download.suggestedFilename() === 'quiet.wav',
        `a name without an extension gets ".wav": ${download.suggestedFilename()}`);
  const silent = fs.readFileSync(await download.path());
  const header = wavHeader();
  check(silent.length === header.length + 2 * SAMPLES &&
        silent.subarray(0, header.length).equals(header) &&
        silent.subarray(header.length).every((b) => b === 0),
        'before any sound the file is the header and one second of silence');

  // The second dialog offers the first's name; Esc cancels it and nothing is downloaded.
  await page.keyboard.press('Control+s');
  await dialog.waitFor({state: 'visible'});
  check(await page.locator('#save-name').inputValue() === 'quiet.wav',
        'the next dialog offers the last name');
  await page.keyboard.press('Escape');
  await dialog.waitFor({state: 'hidden'});
  await clickSet(page, NEXT);
  await waitForTraceChange(page, '');
  await clickSet(page, SAVE);
  await dialog.waitFor({state: 'visible'});
  download = page.waitForEvent('download');
  await page.locator('#save-name').fill('loud.raw');
  await page.locator('#save-dialog button[value=save]').click();
  download = await download;
  check(download.suggestedFilename() === 'loud.raw',
        `after a cancel the next download is the next save, named as typed: ` +
        `${download.suggestedFilename()}`);
  const loud = fs.readFileSync(await download.path());
  check(loud.length === header.length + 2 * SAMPLES && loud.subarray(0, 44).equals(header) &&
        !loud.subarray(44).every((b) => b === 0), 'the new sound is saved whole, not silent');
};

function wavHeader() {
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + 2 * SAMPLES, 4);
  header.write('WAVEfmt ', 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(1, 22);
  header.writeUInt32LE(SAMPLES, 24);
  header.writeUInt32LE(2 * SAMPLES, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write('data', 36);
  header.writeUInt32LE(2 * SAMPLES, 40);
  return header;
}

// The × takes the set off the page, which then offers to open it again; so does Esc. A press
// on the panel drags the set within the page, and its controls go with it.
scenarios['close-move'] = async ({page, url}) => {
  await page.goto(url);
  await waitForFirstFrame(page);
  const before = await page.locator('#screen').boundingBox();
  const [px, py] = await pagePoint(page, PANEL);
  await page.mouse.move(px, py);
  await page.mouse.down();
  // The move begins when the program has seen the press: each step waits for the set to follow.
  for (let step = 1; step <= 4; ++step) {
    await page.mouse.move(px + 10 * step, py + 5 * step);
  }
  await page.waitForFunction(([x, y]) => {
    const box = document.getElementById('screen').getBoundingClientRect();
    return Math.abs(box.x - x) < 0.5 && Math.abs(box.y - y) < 0.5;
  }, [before.x + 40, before.y + 20], {timeout: 10000});
  await page.mouse.up();
  check(true, 'a press on the panel drags the set with the pointer');
  await page.mouse.move(px + 80, py + 80);
  const after = await page.locator('#screen').boundingBox();
  check(after.x === before.x + 40 && after.y === before.y + 20,
        'after the release the set stays where it was dropped');
  await clickSet(page, NEXT);
  await waitForTraceChange(page, '');
  check(true, 'Next! works at the set\'s new place');

  await clickSet(page, CLOSE);
  await page.locator('#closed').waitFor({state: 'visible'});
  check(await page.locator('#set').isHidden(), 'the × takes the set off the page');
  check((await page.locator('#closed').textContent()).startsWith('Plinkbox is closed.'),
        'the page says Plinkbox is closed');
  await page.locator('#reopen').click();
  await waitForFirstFrame(page);
  check(await page.locator('#set').isVisible(), '"Open it again" brings the set back');
  await page.keyboard.press('Escape');
  await page.locator('#closed').waitFor({state: 'visible'});
  check(true, 'Esc closes the set as the × does');
};

// The trace's shape in a rendered frame: the pixels of the trace box, off the zero line, that
// differ from the first frame's. As traceShape, from the desktop's drawing.
function renderedTraceShape(frame, first) {
  const shape = [];
  for (let y = TRACE_BOX[1]; y < TRACE_BOX[3]; ++y) {
    if (y === ZERO_Y) continue;
    for (let x = TRACE_BOX[0]; x < TRACE_BOX[2]; ++x) {
      const i = (y * WINDOW_W + x) * 4;
      if (frame.rgba[i] !== first.rgba[i] || frame.rgba[i + 1] !== first.rgba[i + 1] ||
          frame.rgba[i + 2] !== first.rgba[i + 2]) {
        shape.push(y * WINDOW_W + x);
      }
    }
  }
  return shape.join(',');
}

// Sounds exported by the Linux program (two unless told): their codes and its files of them.
function linuxExport(count = 2) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'plinkbox-web-export-'));
  execFileSync(findTool('plinkbox'), ['--export', folder, '--count', String(count)],
               {env: {...process.env, DISPLAY: ''}});
  const files = fs.readdirSync(folder).filter((f) => /^plinkbox-.+\.wav$/.test(f)).sort();
  return files.map((f) => ({code: f.slice('plinkbox-'.length, -'.wav'.length),
                            file: fs.readFileSync(path.join(folder, f))}));
}

// A link with a code brings that sound: the trace the desktop draws for it, the Linux
// program's file byte for byte, and its playback frame for frame at the 32766 scale. The
// address follows the sound shown; Ctrl+C copies its code, Ctrl+V and an edited address make
// the sound of a code.
scenarios['codes'] = async ({page, url}) => {
  const sounds = linuxExport();
  check(sounds.length === 2, `the Linux program exported ${sounds.length} sounds`);
  const [one, two] = sounds;
  const first = desktopFirstFrame();
  const skin = path.join(path.dirname(new URL(import.meta.url).pathname), '..', '..', '..',
                         'data', 'skin', 'skin.bmp');
  const shapeOf = (code) => renderedTraceShape(
      readPam(execFileSync(findTool('render_frame'), [skin, code], {maxBuffer: 1 << 24})), first);

  await page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
  await page.goto(`${url}#${one.code}`);
  await waitForFirstFrame(page);
  await waitForTraceShape(page, shapeOf(one.code));
  check(true, `the link #${one.code} brings the trace the desktop draws for that sound`);
  check(await page.evaluate(() => location.hash) === `#${one.code}`, 'the address keeps the code');

  // The file.
  await clickSet(page, SAVE);
  await page.locator('#save-dialog').waitFor({state: 'visible'});
  let download = page.waitForEvent('download');
  await page.locator('#save-name').fill('linked');
  await page.keyboard.press('Enter');
  download = await download;
  check(fs.readFileSync(await download.path()).equals(one.file),
        'the download is the Linux program\'s file of the same sound, byte for byte');

  // The sound.
  await clickSet(page, PANEL);
  await startRecorder(page);
  await clickSet(page, PLAY);
  const heard = await recordedSound(page, SAMPLES);
  const expected = desktopPlayback(one.code);
  // The recording begins at the first sounding frame; the sound may begin with silent ones.
  let lead = 0;
  while (lead < SAMPLES && expected[2 * lead] === 0) ++lead;
  let wrong = 0, firstWrong = -1;
  for (let i = 0; i + lead < SAMPLES; ++i) {
    if (heard.left[i] !== expected[2 * (lead + i)] ||
        heard.right[i] !== expected[2 * (lead + i) + 1]) {
      if (firstWrong < 0) firstWrong = i + lead;
      ++wrong;
    }
  }
  check(wrong === 0, `the worklet played the sound's ${SAMPLES} frames as the desktop hands them ` +
                     'to its device' + (wrong ? ` (${wrong} differ, the first at ${firstWrong})` : ''));
  check(heard.jumps.length === 0, `in one run of frames (${heard.jumps})`);

  // The address follows; the keys copy and paste codes; an edited address makes its sound.
  await page.keyboard.press('n');
  await page.waitForFunction((code) => location.hash !== `#${code}` && location.hash.length > 1,
                             one.code, {timeout: 10000});
  check(true, 'after Next! the address names the new sound');
  await page.keyboard.press('Control+z');
  await page.waitForFunction((code) => location.hash === `#${code}`, one.code, {timeout: 10000});
  check(true, 'stepping back brings the address back with the sound');
  await page.evaluate(() => navigator.clipboard.writeText(''));
  await page.keyboard.press('Control+c');
  await page.waitForFunction(async (code) => await navigator.clipboard.readText() === code,
                             one.code, {timeout: 10000});
  check(true, 'Ctrl+C copies the code');
  await page.evaluate((code) => { location.hash = code; }, two.code);
  await waitForTraceShape(page, shapeOf(two.code));
  check(true, 'an address edited to another code makes its sound');
  await page.keyboard.press('Control+v');
  await waitForTraceShape(page, shapeOf(one.code));
  check(await page.evaluate(() => location.hash) === `#${one.code}`,
        'Ctrl+V makes the sound of the copied code');
};

// Served by a plain server without the isolation headers, the page isolates itself with its
// service worker: one more load, then the set as always.
scenarios['plain-server'] = async ({page, plainUrl}) => {
  await page.goto(plainUrl);
  await waitForFirstFrame(page);
  check(await page.evaluate(() => self.crossOriginIsolated), 'the page isolated itself');
  await clickSet(page, NEXT);
  await waitForTraceChange(page, '');
  check(true, 'and runs: Next! changes the trace');
};

// Taps the page's worklet from inside: a recorder worklet of the test's own on the same
// context takes every frame the page's node puts out, with the context frame it came at.
async function startRecorder(page) {
  await page.waitForFunction(() => window.__plinkboxWatch.nodes.length > 0, null,
                             {timeout: 10000});
  await page.evaluate(async () => {
    const watch = window.__plinkboxWatch;
    const node = watch.nodes[0];
    const source = `class Recorder extends AudioWorkletProcessor {
      constructor() {
        super();
        this.calls = 0;
      }
      process(inputs) {
        ++this.calls;
        const input = inputs[0];
        if (input.length > 0) {
          this.port.postMessage({frame: currentFrame, call: this.calls, left: input[0].slice(),
                                 right: (input[1] || input[0]).slice()});
        }
        return true;
      }
    }
    registerProcessor('plinkbox-test-recorder', Recorder);`;
    await node.context.audioWorklet.addModule(
        URL.createObjectURL(new Blob([source], {type: 'text/javascript'})));
    const recorder = new AudioWorkletNode(node.context, 'plinkbox-test-recorder',
                                          {numberOfInputs: 1, numberOfOutputs: 1,
                                           outputChannelCount: [2]});
    watch.recording = [];
    // Each chunk reaches the page once rendered whole: its arrival dates its frames.
    recorder.port.onmessage = (event) => {
      event.data.arrived = performance.now();
      watch.recording.push(event.data);
    };
    node.connect(recorder);
    recorder.connect(node.context.destination);
    document.addEventListener('pointerdown', (event) => { watch.pressAt = event.timeStamp; },
                              true);
  });
}

// Waits until the recording holds `frames` frames from its first sounding one on, and returns
// the 16-bit values of the sound (left and right) and when, by the page's clock, its first
// frame was rendered. The chunks are taken in order as the recorder got them; where the
// context's frame count jumps between two, neither node was run for the frames between (no frame
// of the ring was lost, but the sound was not heard in one piece): the jumps are reported.
async function recordedSound(page, frames) {
  await page.waitForFunction((wanted) => {
    let sounding = -1;
    let total = 0;
    for (const chunk of window.__plinkboxWatch.recording) {
      if (sounding < 0) {
        const at = chunk.left.findIndex((v) => v !== 0);
        if (at >= 0) sounding = total + at;
      }
      total += chunk.left.length;
    }
    return sounding >= 0 && total - sounding >= wanted;
  }, frames, {timeout: 20000});
  return page.evaluate((frames) => {
    const watch = window.__plinkboxWatch;
    const left = [], right = [], jumps = [];
    let renderedAt = null, last = null, lastCall = null;
    for (const [index, chunk] of watch.recording.entries()) {
      let from = 0;
      if (renderedAt === null) {
        from = chunk.left.findIndex((v) => v !== 0);
        if (from < 0) continue;
        renderedAt = chunk.arrived - (chunk.left.length - from) / 44100 * 1000;
      } else if (last !== null && chunk.frame !== last) {
        jumps.push(`${chunk.frame - last} frames after ${left.length}, recorder call ` +
                   `${chunk.call} after ${lastCall}, frames ` +
                   watch.recording.slice(Math.max(0, index - 12), index + 2)
                       .map((c) => c.frame).join(' '));
      }
      // The context's frame as the recorder's first process() sees it can lag: under load it
      // was thousands of frames behind the second call's, with the 128 frames of the ring
      // between the two unbroken. The run is dated from the recorder's second call on.
      last = chunk.call === 1 ? null : chunk.frame + chunk.left.length;
      lastCall = chunk.call;
      for (let i = from; i < chunk.left.length && left.length < frames; ++i) {
        left.push(Math.round(chunk.left[i] * 32768));
        right.push(Math.round(chunk.right[i] * 32768));
      }
      if (left.length >= frames) break;
    }
    const context = watch.nodes[0].context;
    const output = (context.baseLatency + (context.outputLatency || 0)) * 1000;
    return {left, right, jumps, rate: context.sampleRate,
            latency: renderedAt + output - watch.pressAt};
  }, frames);
}

// Space plays the sound through the page's worklet, every frame of it once, both channels
// alike, at 44.1 kHz.
scenarios['audio'] = async ({page, url}) => {
  await page.goto(url);
  await waitForFirstFrame(page);
  await clickSet(page, PANEL);  // the first touch: the page may now make its audio context
  await startRecorder(page);
  await clickSet(page, NEXT);
  await waitForTraceChange(page, '');
  // Space plays, as the Play button does (the codes scenario clicks it).
  await page.evaluate(() => {
    document.addEventListener('keydown', (e) => { window.__plinkboxWatch.pressAt = e.timeStamp; },
                              true);
  });
  await page.keyboard.press(' ');
  // The sound and a block of the silence after it.
  const heard = await recordedSound(page, SAMPLES + 2000);
  check(heard.rate === 44100, `the audio context runs at ${heard.rate} Hz`);
  // A context that jumps its frame count inside the sound left the device without frames there:
  // what it played of the sound had a hole in time.
  check(heard.jumps.length === 0, `the sound is rendered in one run of frames (${heard.jumps})`);
  let sameChannels = true;
  for (let i = 0; i < heard.left.length; ++i) sameChannels &&= heard.left[i] === heard.right[i];
  check(sameChannels, 'both channels carry the same samples');
  const tail = heard.left.slice(SAMPLES);
  check(tail.every((v) => v === 0), 'silence follows the sound');
  const peak = heard.left.slice(0, SAMPLES).reduce((m, v) => Math.max(m, Math.abs(v)), 0);
  check(peak > 0 && peak <= Math.trunc(0.42 * PLAY_SCALE), `the sound peaks at ${peak}`);
  console.log(`figure: Space -> first sounding frame rendered, plus the context's ` +
              `output latency: ${heard.latency.toFixed(1)} ms`);
};

// The page as an installed app: Chromium finds nothing against installing it, and after one
// visit it opens, draws and plays with its server gone; a new version's worker then replaces
// the old cache.
scenarios['offline'] = async ({page}) => {
  const site = await serve(false);
  const code = 'a1w5wnz36';
  await page.goto(site.url);
  await waitForFirstFrame(page);
  const cdp = await page.context().newCDPSession(page);
  const {installabilityErrors} = await cdp.send('Page.getInstallabilityErrors');
  check(installabilityErrors.length === 0,
        `Chromium finds nothing against installing the page (${JSON.stringify(installabilityErrors)})`);
  const manifest = await cdp.send('Page.getAppManifest');
  const fields = JSON.parse(manifest.data);
  check(fields.display === 'standalone' && fields.short_name === 'Plinkbox' &&
        fields.icons.map((icon) => icon.sizes).join() === '192x192,512x512',
        `the manifest: ${manifest.data}`);
  for (const icon of fields.icons) {
    const png = fs.readFileSync(path.join(options.site, icon.src));
    const [w, h] = [png.readUInt32BE(16), png.readUInt32BE(20)];
    check(`${w}x${h}` === icon.sizes, `${icon.src} is ${w}x${h}`);
  }
  const kept = () => page.evaluate(async () => {
    const names = await caches.keys();
    const files = names.length === 1 ? await (await caches.open(names[0])).keys() : [];
    return {names, files: files.map((request) => new URL(request.url).pathname.slice(1))};
  });
  const before = await kept();
  check(before.names.length === 1 && ['index.html', 'plinkbox.wasm', 'plinkbox.worker.js']
            .every((file) => before.files.includes(file)),
        `the worker keeps the page's files (${JSON.stringify(before)})`);

  site.close();
  const gone = await new Promise((resolve) => {
    http.get(site.url, () => resolve('answered')).on('error', (error) => resolve(error.code));
  });
  check(gone === 'ECONNREFUSED', `the server is gone (${gone})`);
  await page.goto(`${site.url}#${code}`);
  await page.reload();
  await waitForFirstFrame(page);
  check(await page.evaluate(() => self.crossOriginIsolated), 'offline, the page is isolated');
  await clickSet(page, PANEL);
  await startRecorder(page);
  await clickSet(page, PLAY);
  const heard = await recordedSound(page, SAMPLES);
  const expected = desktopPlayback(code);
  let lead = 0;
  while (lead < expected.length && expected[2 * lead] === 0) ++lead;
  let same = true;
  for (let i = 0; i < SAMPLES - lead && same; ++i) same = heard.left[i] === expected[2 * (lead + i)];
  check(same, `offline, Play plays the sound of #${code} as the desktop plays it`);

  // The next version, on the same address: its worker's cache replaces this one.
  const next = fs.mkdtempSync(path.join(os.tmpdir(), 'plinkbox-next-'));
  try {
    fs.cpSync(options.site, next, {recursive: true});
    const worker = path.join(next, 'isolate.js');
    fs.writeFileSync(worker, fs.readFileSync(worker, 'utf8')
        .replace(/const kCache = 'plinkbox-[^']*'/, "const kCache = 'plinkbox-next'"));
    const newer = await serve(false, {site: next, port: site.port});
    try {
      await page.evaluate(async () => {
        const registration = await navigator.serviceWorker.getRegistration();
        await registration.update();
      });
      await page.waitForFunction(async () => {
        const names = await caches.keys();
        return names.length === 1 && names[0] === 'plinkbox-next';
      }, null, {timeout: 20000, polling: 200});
      check(true, 'the new version\'s worker replaced the old cache with its own');
    } finally {
      newer.close();
    }
  } finally {
    fs.rmSync(next, {recursive: true, force: true});
  }
};

function checkNoErrors(errors, where) {
  check(errors.length === 0, `no console error ${where}` +
                             (errors.length ? `: ${errors.join(' | ')}` : ''));
}

// ---- Main ----------------------------------------------------------------------------------

const isolated = await serve(true);
const plain = await serve(false);
const names = options.scenarios.length > 0 ? options.scenarios : Object.keys(scenarios);
try {
  for (const name of names) {
    if (scenarios[name] === undefined) {
      check(false, `no scenario named ${name}`);
      continue;
    }
    const browser = await openBrowser();
    try {
      await scenarios[name]({page: browser.page, url: isolated.url, plainUrl: plain.url,
                             open: openBrowser});
      checkNoErrors(browser.errors, `in ${name}`);
    } catch (error) {
      check(false, `${name}: ${error.stack || error}`);
      await browser.page.screenshot({path: path.join(os.tmpdir(), `plinkbox-web-${name}.png`)})
          .catch(() => {});
    } finally {
      await browser.close();
    }
  }
} finally {
  isolated.close();
  plain.close();
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
