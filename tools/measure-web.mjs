// Measures the page in the system's Chromium, headless, as the tests run it: the first frame
// after navigation start (a new browser and profile each round), the CPU of the browser's
// threads while the set shimmers idle (after a first touch, so the audio context exists and
// sleeps), and press on Play -> the first sounding frame by the page's audio clock.
//
//   node tools/measure-web.mjs --site DIR --modules DIR [--rounds N] [--seconds S] [--ratio R]
//
// --seconds 0 measures the first frame alone, and where its time goes; --ratio gives the page
// that device pixel ratio (1 unless told).
// --site is build/web-release/ports/web/site; --modules a node_modules with playwright-core
// (build/web-release/tests/e2e/web/node_modules after the tests' set-up). CPU comes from
// /proc: each thread's clock ticks over the window, by process type and thread name.
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? args[at + 1] : fallback;
};
const site = path.resolve(option('--site', 'build/web-release/ports/web/site'));
const modules = path.resolve(option('--modules', 'build/web-release/tests/e2e/web/node_modules'));
const rounds = Number(option('--rounds', 5));
const seconds = Number(option('--seconds', 10));
const ratio = Number(option('--ratio', 1));
const {chromium} = args.includes('--serve') ? {} :
    await import(path.join(modules, 'playwright-core', 'index.mjs'));
const ticksPerSecond = 100;  // USER_HZ on Linux

const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
               '.css': 'text/css', '.png': 'image/png', '.gz': 'application/octet-stream'};
// The page is served by a process of its own, as a real server is: served from this one, every
// file would wait behind the browser's driver, which is busiest just while the page loads.
// The recorder worklet the Play figure is taken with, served beside the page: the page's policy
// takes scripts from its own origin only.
const kRecorder = 'measure-recorder.js';
const kRecorderSource = `class R extends AudioWorkletProcessor { process(i) {
    if (i[0].length) this.port.postMessage({frame: currentFrame, left: i[0][0].slice()});
    return true; } } registerProcessor('measure-recorder', R);`;
if (args.includes('--serve')) {
  const server = http.createServer((request, response) => {
    let name = decodeURIComponent(new URL(request.url, 'http://host').pathname);
    if (name.endsWith('/')) name += 'index.html';
    if (name === `/${kRecorder}`) {
      response.writeHead(200, {'Content-Type': 'text/javascript'});
      response.end(kRecorderSource);
      return;
    }
    fs.readFile(path.join(site, path.normalize(name)), (error, data) => {
      if (error) {
        response.writeHead(404);
        response.end();
        return;
      }
      response.writeHead(200, {'Content-Type': types[path.extname(name)] || 'text/plain',
                               'Cross-Origin-Opener-Policy': 'same-origin',
                               'Cross-Origin-Embedder-Policy': 'require-corp'});
      response.end(data);
    });
  });
  server.listen(0, '127.0.0.1', () => console.log(server.address().port));
} else {
  await main();
}

async function main() {
  const child = spawn(process.execPath, [new URL(import.meta.url).pathname, '--serve', '--site', site],
                      {stdio: ['ignore', 'pipe', 'inherit']});
  const port = await new Promise((resolve) => child.stdout.once('data', (d) => resolve(Number(d))));
  const url = `http://127.0.0.1:${port}/`;

  async function open() {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'plinkbox-measure-'));
    const flags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                   '--disable-background-networking', '--disable-component-update',
                   '--disable-sync'];
    if (process.getuid() === 0) flags.push('--no-sandbox');
    const chromiumPath = process.env.PATH.split(':').map((d) => path.join(d, 'chromium'))
                             .find((p) => fs.existsSync(p));
    const context = await chromium.launchPersistentContext(profile, {
      executablePath: chromiumPath, headless: true, args: flags,
      viewport: {width: 900, height: 700}, deviceScaleFactor: ratio});
    await context.addInitScript(() => {
      window.__plinkboxNodes = [];
      const Node = window.AudioWorkletNode;
      window.AudioWorkletNode = class extends Node {
        constructor(...a) {
          super(...a);
          window.__plinkboxNodes.push(this);
        }
      };
    });
    const page = context.pages()[0] || await context.newPage();
    return {page, context, close: async () => {
      await context.close();
      fs.rmSync(profile, {recursive: true, force: true});
    }};
  }

  // Every thread of the browser whose command line names this profile, and of its descendants
  // (the renderer, the GPU and utility processes: the audio service among them).
  function browserThreads(profileMarker) {
    const processes = new Map();
    for (const pid of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
      try {
        // Chromium rewrites its children's command lines into one string: split on spaces too.
        const command = fs.readFileSync(`/proc/${pid}/cmdline`).toString().split(/[\0 ]/);
        const stat = fs.readFileSync(`/proc/${pid}/stat`).toString();
        const parent = stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1];
        processes.set(pid, {command, parent});
      } catch {
        // it ended
      }
    }
    const ours = new Set();
    for (const [pid, {command}] of processes) {
      if (command.some((a) => a.includes(profileMarker)) &&
          !command.some((a) => a.startsWith('--type='))) {
        ours.add(pid);
      }
    }
    for (let grew = true; grew;) {
      grew = false;
      for (const [pid, {parent}] of processes) {
        if (!ours.has(pid) && ours.has(parent)) {
          ours.add(pid);
          grew = true;
        }
      }
    }
    const threads = [];
    for (const pid of ours) {
      const {command} = processes.get(pid);
      const typeArg = command.find((a) => a.startsWith('--type=')) || '--type=browser';
      const sub = command.find((a) => a.startsWith('--utility-sub-type='));
      const type = typeArg.slice(7) + (sub ? `:${sub.split('=')[1].split('.')[0]}` : '');
      let tasks = [];
      try {
        tasks = fs.readdirSync(`/proc/${pid}/task`);
      } catch {
        continue;
      }
      for (const tid of tasks) {
        try {
          const stat = fs.readFileSync(`/proc/${pid}/task/${tid}/stat`).toString();
          const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
          const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
          const status = fs.readFileSync(`/proc/${pid}/task/${tid}/status`).toString();
          const switches = /voluntary_ctxt_switches:\s+(\d+)/.exec(status);
          threads.push({key: `${type} ${name.replace(/\d+$/, '#')}`, id: `${pid}/${tid}`,
                        ticks: Number(fields[11]) + Number(fields[12]),
                        wakeups: switches ? Number(switches[1]) : 0});
        } catch {
          // the thread ended
        }
      }
    }
    return threads;
  }

  const median = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)];
  };
  const range = (values) => `[${Math.min(...values).toFixed(1)}-${Math.max(...values).toFixed(1)}]`;

  const firstFrames = [], latencies = [], cpu = {}, steps = {};

  // Where the first frame's time went, in ms after navigation start: each file's arrival, and the
  // page's marks (its script running, the module ready to run, the window made, the frame).
  function firstFrameSteps() {
    const at = {};
    for (const entry of performance.getEntriesByType('navigation')) at['page arrived'] = entry.responseEnd;
    for (const entry of performance.getEntriesByType('resource')) {
      at[`${entry.name.split('/').pop()} arrived`] = entry.responseEnd;
    }
    for (const entry of performance.getEntriesByType('mark')) at[entry.name] = entry.startTime;
    return at;
  }
  for (let round = 0; round < rounds; ++round) {
    const browser = await open();
    const {page} = browser;
    try {
      await page.goto(url);
      await page.waitForFunction(
          () => performance.getEntriesByName('plinkbox-first-frame').length > 0);
      firstFrames.push(await page.evaluate(
          () => performance.getEntriesByName('plinkbox-first-frame')[0].startTime));
      for (const [name, time] of Object.entries(await page.evaluate(firstFrameSteps))) {
        (steps[name] || (steps[name] = [])).push(time);
      }
      if (seconds === 0) continue;
      const box = await page.locator('#screen').boundingBox();
      const at = ([x, y]) => [box.x + x * box.width / 400, box.y + y * box.height / 300];
      // The first touch, on the panel: the context is made, and sleeps once the set is silent.
      await page.mouse.click(...at([150, 250]));
      await page.waitForTimeout(1500);
      const before = new Map(browserThreads('plinkbox-measure-').map((t) => [t.id, t]));
      await page.waitForTimeout(seconds * 1000);
      const after = browserThreads('plinkbox-measure-');
      const round_cpu = {};
      for (const thread of after) {
        const was = before.get(thread.id);
        if (was === undefined) continue;
        const entry = round_cpu[thread.key] || (round_cpu[thread.key] = {ticks: 0, wakeups: 0});
        entry.ticks += thread.ticks - was.ticks;
        entry.wakeups += thread.wakeups - was.wakeups;
      }
      for (const [key, value] of Object.entries(round_cpu)) {
        (cpu[key] || (cpu[key] = [])).push(value);
      }
      // Play, timed from the press by the page's clock to its first sounding frame by the
      // output's clock (the recorder worklet dates each chunk as it reaches the page).
      await page.mouse.click(...at([350, 60]));  // Next!: a sound to play
      await page.evaluate(async (recorderScript) => {
        const node = window.__plinkboxNodes[0];
        await node.context.audioWorklet.addModule(recorderScript);
        const recorder = new AudioWorkletNode(node.context, 'measure-recorder',
                                              {numberOfOutputs: 1, outputChannelCount: [1]});
        node.connect(recorder);
        recorder.connect(node.context.destination);
        window.__plinkboxLatency = new Promise((resolve) => {
          let pressAt = 0;
          document.addEventListener('pointerdown', (e) => { pressAt = e.timeStamp; }, true);
          recorder.port.onmessage = ({data}) => {
            const first = data.left.findIndex((v) => v !== 0);
            if (pressAt === 0 || first < 0) return;
            // The chunk reaches the page once the worklets have rendered all of it; the output
            // then holds it for the context's latencies.
            const rate = node.context.sampleRate;
            const rendered = performance.now() - (data.left.length - first) / rate * 1000;
            const output = (node.context.baseLatency + (node.context.outputLatency || 0)) * 1000;
            resolve(rendered + output - pressAt);
          };
        });
      }, kRecorder);
      // Past Next!'s pause and the feeder's sleep after it.
      await page.waitForTimeout(1000);
      await page.mouse.click(...at([350, 180]));
      latencies.push(await page.evaluate(() => window.__plinkboxLatency));
    } finally {
      await browser.close();
    }
  }
  child.kill();

  console.log(`load average at the end: ${os.loadavg().map((l) => l.toFixed(1)).join(' ')} ` +
              `(${os.cpus().length} cores)`);
  console.log(`first frame after navigation start: ${median(firstFrames).toFixed(1)} ms ` +
              `${range(firstFrames)} over ${rounds} new browsers at ratio ${ratio}`);
  for (const [name, times] of Object.entries(steps).sort((a, b) => median(a[1]) - median(b[1]))) {
    console.log(`  ${median(times).toFixed(1).padStart(7)} ms  ${name}`);
  }
  if (seconds === 0) {
    child.kill();
    process.exit(0);
  }
  console.log(`press on Play -> first sounding frame rendered, plus the context's output latency: ${median(latencies).toFixed(1)} ms ` +
              `${range(latencies)}`);
  console.log(`idle CPU while shimmering, ${seconds} s windows, by process and thread ` +
              '(median % of a core, wake-ups/s):');
  for (const [key, values] of Object.entries(cpu).sort()) {
    const percents = values.map((v) => v.ticks / ticksPerSecond / seconds * 100);
    const wakeups = median(values.map((v) => v.wakeups / seconds));
    if (median(percents) === 0 && wakeups < 1) continue;
    console.log(`  ${key}: ${median(percents).toFixed(2)} % ${range(percents)}, ${wakeups.toFixed(0)}/s`);
  }
}
