// The page around the program: it shows the set the program draws, hands it the presses and
// keys, runs its dialogs and its audio context. The program itself runs on workers of its own
// (plinkbox.js and plinkbox.wasm, built from the same core as the desktop programs) and calls
// the functions of PlinkboxPage through web_library.js.
'use strict';

// Emscripten's module reads its settings from here when plinkbox.js loads.
var Module = {};

// The steps to the first frame, for tools/measure-web.mjs: this script, the module ready to
// run, the program's window made, the first frame.
performance.mark('plinkbox-page');

const PlinkboxPage = (() => {
  const page = {};
  let set, screen, context;
  let windowWidth = 0, windowHeight = 0;
  let frameScale = 96;      // the scale of the frames on the screen, in 96ths
  let shape = null;         // one byte a device pixel at shapeScale, non-zero inside the set
  let shapeScale = 96;
  let tooltips = [];        // {left, top, right, bottom, text}, in window pixels
  let running = false;      // the program has shown its set and not closed it
  let firstFrameShown = false;
  let press = null;         // the main button's press on the set, while it is held
  let move = null;          // the set following the pointer: where it started
  let offset = {x: 0, y: 0};  // how far the set has been moved from its place
  let applied = {x: 0, y: 0};  // the translation the set has now, offset and snap together

  // ---- The scale ---------------------------------------------------------------------------

  // The program draws its frames at the screen's own pixels, as on the desktop: a scale in
  // 96ths, round(96 x devicePixelRatio). The skin is drawn for each of these beforehand (the
  // module carries the one for 96); any other scale gets the nearest larger drawing, reduced.
  const kSkinScales = [120, 144, 168, 192, 240, 288];
  let scale = 96;           // the scale the program is told, once the page holds its skin
  let wanted = 96;          // the scale the screen asks for, its skin perhaps still on its way
  const skins = new Map();  // drawing's scale -> Promise of its BMP bytes (null if it failed)
  const fetched = new Map();  // drawing's scale -> its BMP bytes, once here

  const scaledLength = (length, at) => Math.floor(length * at / 96);
  const ratio = () => window.devicePixelRatio || 1;
  const screenScale = () => Math.max(96, Math.round(96 * ratio()));

  function drawingFor(at) {
    if (at <= 96) return 96;
    return kSkinScales.find((drawn) => drawn >= at) || kSkinScales[kSkinScales.length - 1];
  }

  // The drawings are kept compressed beside the page; a server that sends them as gzip
  // transfer (the browser has inflated them already) is recognised by the BMP's own start.
  function fetchSkin(drawn) {
    if (drawn === 96) return Promise.resolve(null);
    if (!skins.has(drawn)) {
      skins.set(drawn, fetch(`skin-${drawn}.bmp.gz`).then((response) => {
        if (!response.ok) throw new Error(`${response.status} ${response.statusText}`);
        return response.arrayBuffer();
      }).then((buffer) => {
        const bytes = new Uint8Array(buffer);
        if (bytes[0] !== 0x1f || bytes[1] !== 0x8b) return bytes;
        const inflated = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
        return new Response(inflated).arrayBuffer().then((b) => new Uint8Array(b));
      }).then((bytes) => {
        fetched.set(drawn, bytes);
        return bytes;
      }).catch((error) => {
        // The set is still drawn, from the program's own skin enlarged.
        console.warn(`Plinkbox could not load its skin for ${drawn / 96}x: ${error.message}`);
        return null;
      }));
    }
    return skins.get(drawn);
  }

  // Follows the screen: a new scale is given to the program once its skin is here.
  function followScale() {
    fitToDevicePixels();
    const at = screenScale();
    if (at === wanted) return;
    wanted = at;
    fetchSkin(drawingFor(at)).then(() => {
      if (wanted !== at || scale === at) return;
      scale = at;
      if (running) Module._WebPostScaleChanged(at);
    });
  }

  // The program's call for the skin for `at`: the drawing held for the nearest larger scale,
  // else the largest held; null leaves it its own.
  page.skin = (at) => {
    const held = [...fetched.keys()].sort((a, b) => a - b);
    const drawn = held.find((d) => d >= at) || held[held.length - 1];
    return drawn === undefined ? null : fetched.get(drawn);
  };

  // A devicePixelRatio change comes as a change of the resolution media query (a window moved
  // to another screen) and, for page zoom, as a resize too.
  function watchResolution() {
    const query = window.matchMedia(`(resolution: ${ratio()}dppx)`);
    query.addEventListener('change', () => {
      followScale();
      watchResolution();
    }, {once: true});
  }

  // ---- The set ---------------------------------------------------------------------------

  // The screen's canvas is the frame's device pixels, one for one: the browser never scales
  // it. Its size in CSS pixels is its device pixels over the ratio, which a browser lays out in
  // 64ths of a CSS pixel: where that is not exact, the canvas takes the few device pixels more
  // that make it so, transparent.
  function fitToDevicePixels(forFrame = false) {
    if (windowWidth === 0) return;
    const r = ratio();
    const width = devicePixelsAbove(scaledLength(windowWidth, frameScale), r);
    const height = devicePixelsAbove(scaledLength(windowHeight, frameScale), r);
    if (screen.width !== width || screen.height !== height) {
      // Resizing clears the canvas; the program gives the whole frame again.
      screen.width = width;
      screen.height = height;
      if (running && !forFrame) Module._WebPostPaint();
    }
    // Below one device pixel a CSS pixel (a page zoomed out) the program still draws at 96,
    // its smallest scale, and the browser shrinks the set with the rest of the page.
    const shown = Math.max(r, 1);
    screen.style.width = `${width / shown}px`;
    screen.style.height = `${height / shown}px`;
    placeSet();
  }

  // The fewest device pixels, at least `device`, that make a whole number of 64ths of a CSS
  // pixel at ratio `r`.
  function devicePixelsAbove(device, r) {
    for (let d = device; d < device + 64; ++d) {
      const units = d / r * 64;
      if (Math.abs(units - Math.round(units)) < 1e-6) return d;
    }
    return device;
  }

  // Moves the set by `offset`, and on by less than a device pixel to the nearest whole one:
  // a set between device pixels would be drawn blurred.
  function placeSet() {
    const r = ratio();
    const box = set.getBoundingClientRect();
    const base = {x: box.left - applied.x, y: box.top - applied.y};
    applied = {
      x: Math.round((base.x + offset.x) * r) / r - base.x,
      y: Math.round((base.y + offset.y) * r) / r - base.y,
    };
    set.style.transform = `translate(${applied.x}px, ${applied.y}px)`;
  }

  // The window pixel under a pointer event (the one whose device pixels hold the event's), or
  // null outside the set's shape.
  function windowPixel(event) {
    const box = screen.getBoundingClientRect();
    const dx = Math.floor((event.clientX - box.left) * screen.width / box.width);
    const dy = Math.floor((event.clientY - box.top) * screen.height / box.height);
    const width = scaledLength(windowWidth, shapeScale);
    const height = scaledLength(windowHeight, shapeScale);
    if (dx < 0 || dy < 0 || dx >= width || dy >= height) return null;
    if (shape !== null && shape[dy * width + dx] === 0) return null;
    return {x: Math.floor(dx * 96 / shapeScale), y: Math.floor(dy * 96 / shapeScale)};
  }

  page.createWindow = (width, height, tips) => {
    performance.mark('plinkbox-window');
    windowWidth = width;
    windowHeight = height;
    tooltips = tips;
    frameScale = scale;
    fitToDevicePixels();
  };

  page.setShape = (mask, width, height, at) => {
    shape = mask;
    shapeScale = at;
  };

  page.setTooltip = (index, text) => {
    if (index >= 0 && index < tooltips.length) tooltips[index].text = text;
  };

  // ---- What readers find ------------------------------------------------------------------

  // A real button over each control, in the program's order, which is the order Tab takes;
  // the screen's name and details on the canvas. Its place is in window pixels, as a share of
  // the set's size, so it follows every scale.
  let parts = [];  // {role, element} by the program's index
  page.setParts = (list) => {
    parts = list.map((part, index) => {
      if (part.role !== 'button') {
        screen.setAttribute('aria-label', part.name);
        document.getElementById('screen-details').textContent = part.description;
        return {role: part.role, element: screen};
      }
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'part';
      button.textContent = part.name;
      if (part.shortcut !== '') button.setAttribute('aria-keyshortcuts', keyShortcut(part.shortcut));
      button.style.left = `${100 * part.left / windowWidth}%`;
      button.style.top = `${100 * part.top / windowHeight}%`;
      button.style.width = `${100 * (part.right - part.left) / windowWidth}%`;
      button.style.height = `${100 * (part.bottom - part.top) / windowHeight}%`;
      // The pointer's presses go through to the set; what clicks a button is Enter on it or a
      // reader's click.
      button.addEventListener('click', () => {
        if (running) Module._WebPostPartPressed(index);
      });
      button.addEventListener('focus', () => {
        if (running) Module._WebPostPartFocused(index, button.matches(':focus-visible') ? 1 : 0);
      });
      button.addEventListener('blur', (event) => {
        if (running && !parts.some((p) => p.element === event.relatedTarget)) {
          Module._WebPostPartFocused(-1, 0);
        }
      });
      set.appendChild(button);
      return {role: part.role, element: button};
    });
  };

  // The core's names of keys to those aria-keyshortcuts takes.
  function keyShortcut(text) {
    return text.replace('Ctrl+', 'Control+').replace(/^Esc$/, 'Escape');
  }

  page.setPartText = (index, name, description) => {
    const part = parts[index];
    if (part === undefined) return;
    if (part.role === 'button') {
      part.element.textContent = name;
    } else {
      screen.setAttribute('aria-label', name);
      document.getElementById('screen-details').textContent = description;
    }
  };

  page.focusPart = (index) => {
    const part = parts[index];
    if (part !== undefined && part.role === 'button' && document.activeElement !== part.element) {
      part.element.focus();
    }
  };

  // Said once, politely: a text like the last one is said again, as a new thing happened.
  page.announce = (text) => {
    const status = document.getElementById('status');
    status.textContent = status.textContent === text ? `${text}\u00a0` : text;
  };

  // The desktop's "reduce motion", followed while the program runs.
  const lessMotion = window.matchMedia('(prefers-reduced-motion: reduce)');
  lessMotion.addEventListener('change', () => {
    if (typeof Module._WebSetMotionReduced === 'function') {
      Module._WebSetMotionReduced(lessMotion.matches ? 1 : 0, running ? 1 : 0);
    }
  });

  page.showWindow = () => {
    running = true;
    // The screen changed scale while the program was starting.
    if (scale !== frameScale) Module._WebPostScaleChanged(scale);
    set.hidden = false;
    placeSet();
  };

  page.present = (pixels, x, y, width, height, at) => {
    if (at !== frameScale) {
      frameScale = at;
      fitToDevicePixels(true);
    }
    const image = new ImageData(new Uint8ClampedArray(pixels.buffer), width, height);
    context.putImageData(image, x, y);
    if (!firstFrameShown) {
      firstFrameShown = true;
      performance.mark('plinkbox-first-frame');
    }
  };

  page.beginMove = () => {
    if (press === null) return;  // released already: nothing to follow
    move = {x: press.clientX - offset.x, y: press.clientY - offset.y};
  };

  page.closeWindow = () => {
    running = false;
    set.hidden = true;
    document.getElementById('closed').hidden = false;
    document.getElementById('reopen').focus();
  };

  function onPointerDown(event) {
    startAudioOnTouch();
    if (!running || event.button !== 0) return;
    const at = windowPixel(event);
    if (at === null) return;
    event.preventDefault();
    set.setPointerCapture(event.pointerId);
    press = {clientX: event.clientX, clientY: event.clientY};
    Module._WebPostPress(at.x, at.y);
  }

  function onPointerMove(event) {
    if (move !== null) {
      offset = {x: event.clientX - move.x, y: event.clientY - move.y};
      placeSet();
      return;
    }
    const at = windowPixel(event);
    const tip = at === null ? undefined : tooltips.find((t) =>
        at.x >= t.left && at.x < t.right && at.y >= t.top && at.y < t.bottom);
    const text = tip === undefined ? '' : tip.text;
    if (screen.title !== text) screen.title = text;
  }

  function onPointerUp() {
    press = null;
    move = null;
  }

  // ---- Keys ------------------------------------------------------------------------------

  // The key as the program names it: a lower-case letter, or one of the door's codes.
  function keyCode(event) {
    const key = event.key;
    if (key.length === 1 && /[a-zA-Z]/.test(key)) return key.toLowerCase().charCodeAt(0);
    if (key === ' ') return 32;
    if (key === 'Backspace') return 8;
    if (key === 'Escape') return 27;
    if (key === 'F1') return 257;
    return 0;
  }

  // What the browser would otherwise do with these keys (scroll, go back, save the page, undo
  // in a field) is not wanted over the set. Ctrl+W and Ctrl+Q stay the browser's: the tab or
  // the browser closes, and the set with it.
  function keepFromBrowser(code, event) {
    if (event.ctrlKey) return code === 115 || code === 122 || code === 121;  // s, z, y
    return code !== 0;
  }

  function onKeyDown(event) {
    startAudioOnTouch();
    if (!running || event.altKey || event.metaKey || event.isComposing) return;
    if (document.querySelector('dialog[open]') !== null) return;
    const code = keyCode(event);
    if (code === 0) return;
    // Ctrl+V comes as the paste the browser makes of it, which carries the text (onPaste).
    if (event.ctrlKey && code === 118) return;
    if (keepFromBrowser(code, event)) event.preventDefault();
    Module._WebPostKey(code, event.ctrlKey ? 1 : 0, event.shiftKey ? 1 : 0, event.repeat ? 1 : 0);
  }

  // What a paste carried goes to the program just before the key it came from: reading the
  // clipboard any other way would ask the user's leave.
  function onPaste(event) {
    if (!running || document.querySelector('dialog[open]') !== null) return;
    event.preventDefault();
    pasteText(event.clipboardData ? event.clipboardData.getData('text/plain') : '');
  }

  function pasteText(text) {
    const size = Module.lengthBytesUTF8(text) + 1;
    const at = Module._malloc(size);
    Module.stringToUTF8(text, at, size);
    Module._WebPasted(at);
    Module._free(at);
    Module._WebPostKey(118, 1, 0, 0);
  }

  page.copyText = (text) => {
    if (navigator.clipboard) navigator.clipboard.writeText(text).catch(() => {});
  };

  page.consoleLine = (error, line) => {
    if (error) {
      console.warn(line);
    } else {
      console.log(line);
    }
  };

  // The address names the sound on the set, so that a link brings it back; with no sound it
  // has no fragment at all, not even a lone "#".
  let shownCode = '';
  page.showCode = (code) => {
    shownCode = code;
    history.replaceState(null, '', code === '' ? location.pathname + location.search : `#${code}`);
  };

  // The code an address names: its fragment, percent-decoded. A fragment that is no text (a
  // broken escape such as "%E0%A4%A" or "%ZZ") names none.
  function addressCode() {
    try {
      return decodeURIComponent(location.hash.slice(1)).trim();
    } catch {
      return '';
    }
  }

  // An address edited to another code makes that sound, as a pasted code does. The address goes
  // back to the sound shown at once: the program may refuse what was typed, and a code it takes
  // comes back through showCode with its sound.
  function onHashChange() {
    if (!running) return;
    const code = addressCode();
    page.showCode(shownCode);
    if (code !== '' && code !== shownCode) pasteText(code);
  }

  // ---- Audio -----------------------------------------------------------------------------

  let audio = null;  // {memory, shared, ring, bytes}: what the worklet reads, from the program
  let audioContext = null;
  let flags = null;  // the shared record's run, live, sounding and failed words

  page.audioAvailable = () =>
      self.crossOriginIsolated === true && typeof AudioWorkletNode === 'function';

  page.audioStart = (memory, shared, ring, bytes) => {
    audio = {memory, shared, ring, bytes};
    flags = new Int32Array(memory.buffer, shared + 8, 4);
  };

  // The browser lets a page sound only from a touch on: the context is made at the first one,
  // at the rate the ring is played at, and the browser resamples its output for the device.
  function startAudioOnTouch() {
    if (audioContext !== null || audio === null) return;
    audioContext = new AudioContext({sampleRate: 44100, latencyHint: 'interactive'});
    const made = audioContext;
    made.audioWorklet.addModule('ring-processor.js').then(() => {
      if (audioContext !== made) return;
      const node = new AudioWorkletNode(made, 'plinkbox-ring', {
        numberOfInputs: 0,
        outputChannelCount: [2],
        processorOptions: {memory: audio.memory, shared: audio.shared, ring: audio.ring,
                           bytes: audio.bytes},
      });
      node.connect(made.destination);
      Atomics.store(flags, 1, 1);  // live: the position is the worklet's from here on
      page.audioChanged();
    }).catch((error) => {
      // A context closed meanwhile (the set was closed) takes its worklet with it.
      if (audioContext !== made) return;
      console.warn(`Plinkbox plays no sound: ${error.message}`);
      Atomics.store(flags, 3, 1);  // failed: the program opens its output again
    });
  }

  // The program paused its output or started it again: the context follows, so that nothing
  // runs on the audio thread while the set is silent.
  page.audioChanged = () => {
    if (audioContext === null || Atomics.load(flags, 1) === 0) return;
    if (Atomics.load(flags, 0) !== 0) {
      // The worklet takes the ring only once the context has come back: the frames a context
      // renders while it is starting its device again are not all heard.
      const context = audioContext;
      context.resume().then(() => {
        if (context === audioContext && Atomics.load(flags, 0) !== 0) Atomics.store(flags, 2, 1);
      });
    } else {
      Atomics.store(flags, 2, 0);
      audioContext.suspend();
    }
  };

  page.audioClose = () => {
    if (audioContext !== null) audioContext.close();
    audioContext = null;
  };

  // ---- Dialogs and downloads -------------------------------------------------------------

  function answer(confirmed, text) {
    if (!confirmed) {
      Module._WebDialogAnswer(0, 0);
      return;
    }
    const size = lengthBytesUTF8(text) + 1;
    const at = Module._malloc(size);
    stringToUTF8(text, at, size);
    Module._WebDialogAnswer(1, at);
    Module._free(at);
  }

  page.saveDialog = (title, filter, offered) => {
    const dialog = document.getElementById('save-dialog');
    const name = document.getElementById('save-name');
    document.getElementById('save-title').textContent = title;
    document.getElementById('save-filter').textContent = filter;
    name.value = offered;
    dialog.returnValue = '';
    dialog.onclose = () => {
      const chosen = name.value.trim();
      answer(dialog.returnValue === 'save' && chosen !== '', chosen);
    };
    dialog.showModal();
    name.select();
  };

  page.errorBox = (caption, text) => {
    const box = document.getElementById('error-box');
    document.getElementById('error-caption').textContent = caption;
    document.getElementById('error-text').textContent = text;
    box.onclose = () => answer(false, '');
    box.showModal();
  };

  page.informationBox = (caption, text) => {
    const box = document.getElementById('keys-box');
    document.getElementById('keys-caption').textContent = caption;
    document.getElementById('keys-text').textContent = text;
    box.onclose = () => answer(false, '');
    box.showModal();
  };

  page.download = (bytes, name) => {
    const url = URL.createObjectURL(new Blob([bytes], {type: 'audio/wav'}));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    link.click();
    // The browser has begun the download once the click returns; the blob stays a while for
    // one that reads it later.
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  };

  // ---- Start -----------------------------------------------------------------------------

  function unsupported(text) {
    const note = document.getElementById('unsupported');
    note.textContent = text;
    note.hidden = false;
  }

  // The program's threads need shared memory, which only an isolated page has.
  function startProgram() {
    // The sound the address names, made as the desktop program makes the sound of --code; a
    // code it refuses opens the set as a plain start does, and takes the code off the address.
    const code = addressCode();
    if (self.crossOriginIsolated === true) {
      if (code !== '') {
        Module.arguments = ['--code', code];
      } else {
        page.showCode('');
      }
      // The first frame is drawn at the screen's scale: the skin for it is fetched beside the
      // module, and the program starts once both are here.
      const at = screenScale();
      wanted = at;
      const skin = fetchSkin(drawingFor(at)).then(() => {
        if (wanted === at) scale = at;
      });
      Module.preRun = [() => {
        performance.mark('plinkbox-module');
        addRunDependency('plinkbox-skin');
        skin.then(() => {
          Module._WebSetScale(scale);
          Module._WebSetMotionReduced(lessMotion.matches ? 1 : 0, 0);
          removeRunDependency('plinkbox-skin');
        });
      }];
      // The module compiles while it arrives, from now on, rather than once plinkbox.js has
      // come and run.
      const compiled = WebAssembly.compileStreaming(fetch('plinkbox.wasm',
                                                          {credentials: 'same-origin'}));
      Module.instantiateWasm = (imports, receive) => {
        compiled.then((module) => WebAssembly.instantiate(module, imports)
            .then((instance) => receive(instance, module)))
            .catch((error) => {
              console.error(`Plinkbox could not start: ${error.message}`);
              unsupported('Plinkbox could not start in this browser.');
            });
        return {};
      };
      const script = document.createElement('script');
      script.src = 'plinkbox.js';
      document.head.appendChild(script);
      // Isolated by its server, the page still keeps its files for the network gone.
      if ('serviceWorker' in navigator) navigator.serviceWorker.register('isolate.js').catch(() => {});
      return;
    }
    if (!('serviceWorker' in navigator) || !window.isSecureContext) {
      unsupported('Plinkbox needs a browser with shared memory, and a page served over ' +
                  'HTTPS or from this computer.');
      return;
    }
    navigator.serviceWorker.register('isolate.js').then(() => navigator.serviceWorker.ready)
        .then(() => window.location.reload())
        .catch(() => unsupported('Plinkbox could not start its service worker.'));
  }

  // The page's elements are all there: this script comes last.
  {
    set = document.getElementById('set');
    screen = document.getElementById('screen');
    context = screen.getContext('2d');
    set.addEventListener('pointerdown', onPointerDown);
    set.addEventListener('pointermove', onPointerMove);
    set.addEventListener('pointerup', onPointerUp);
    set.addEventListener('pointercancel', onPointerUp);
    document.addEventListener('keydown', onKeyDown);
    document.addEventListener('paste', onPaste);
    window.addEventListener('hashchange', onHashChange);
    document.addEventListener('pointerdown', (event) => {
      if (!set.contains(event.target)) startAudioOnTouch();
    });
    document.getElementById('reopen').addEventListener('click', () => window.location.reload());
    screen.addEventListener('contextrestored', () => {
      if (running) Module._WebPostPaint();
    });
    window.addEventListener('resize', followScale);
    watchResolution();
    startProgram();
  }

  return page;
})();

