// The door's calls that must run on the browser's main thread, where the canvas, the dialogs
// and the audio context live. The program's threads call them through Emscripten's proxying:
// "async" ones are queued to the main thread in order and return at once. The page itself
// (site/page.js) does the work; this file only reads the arguments out of the shared memory.
mergeInto(LibraryManager.library, {
  WebPageCreateWindow__proxy: 'async',
  WebPageCreateWindow__sig: 'viiii',
  WebPageCreateWindow: function(width, height, tooltips, count) {
    var tips = [];
    for (var i = 0; i < count; i++) {
      // WindowTooltip: four ints, then the text's address.
      var at = (tooltips >> 2) + i * 5;
      tips.push({left: HEAP32[at], top: HEAP32[at + 1], right: HEAP32[at + 2],
                 bottom: HEAP32[at + 3], text: UTF8ToString(HEAPU32[at + 4])});
    }
    PlinkboxPage.createWindow(width, height, tips);
  },

  WebPageSkin__proxy: 'sync',
  WebPageSkin__sig: 'iii',
  WebPageSkin__deps: ['malloc'],
  WebPageSkin: function(scale, size) {
    var bmp = PlinkboxPage.skin(scale);
    if (bmp === null) return 0;
    var at = _malloc(bmp.length);
    if (at === 0) return 0;
    HEAPU8.set(bmp, at);
    HEAPU32[size >> 2] = bmp.length;
    return at;
  },

  WebPageSetShape__proxy: 'async',
  WebPageSetShape__sig: 'viiii',
  WebPageSetShape__deps: ['free'],
  WebPageSetShape: function(mask, width, height, scale) {
    var copy = HEAPU8.slice(mask, mask + width * height);
    _free(mask);
    PlinkboxPage.setShape(copy, width, height, scale);
  },

  WebPageShowWindow__proxy: 'async',
  WebPageShowWindow__sig: 'v',
  WebPageShowWindow: function() { PlinkboxPage.showWindow(); },

  WebPagePresent__proxy: 'async',
  WebPagePresent__sig: 'viiiiii',
  WebPagePresent__deps: ['free'],
  WebPagePresent: function(rgba, x, y, width, height, scale) {
    // A copy out of the shared memory: ImageData refuses a view of shared memory.
    var pixels = HEAPU8.slice(rgba, rgba + width * height * 4);
    _free(rgba);
    PlinkboxPage.present(pixels, x, y, width, height, scale);
  },

  WebPageBeginMove__proxy: 'async',
  WebPageBeginMove__sig: 'v',
  WebPageBeginMove: function() { PlinkboxPage.beginMove(); },

  WebPageCloseWindow__proxy: 'async',
  WebPageCloseWindow__sig: 'v',
  WebPageCloseWindow: function() { PlinkboxPage.closeWindow(); },

  WebPageAudioAvailable__proxy: 'sync',
  WebPageAudioAvailable__sig: 'i',
  WebPageAudioAvailable: function() { return PlinkboxPage.audioAvailable() ? 1 : 0; },

  WebPageAudioStart__proxy: 'async',
  WebPageAudioStart__sig: 'viii',
  WebPageAudioStart: function(shared, ring, bytes) {
    PlinkboxPage.audioStart(wasmMemory, shared, ring, bytes);
  },

  WebPageAudioChanged__proxy: 'async',
  WebPageAudioChanged__sig: 'v',
  WebPageAudioChanged: function() { PlinkboxPage.audioChanged(); },

  WebPageAudioClose__proxy: 'async',
  WebPageAudioClose__sig: 'v',
  WebPageAudioClose: function() { PlinkboxPage.audioClose(); },

  WebPageSaveDialog__proxy: 'async',
  WebPageSaveDialog__sig: 'viii',
  WebPageSaveDialog__deps: ['free'],
  WebPageSaveDialog: function(title, filter, name) {
    var offered = UTF8ToString(name);
    _free(name);
    PlinkboxPage.saveDialog(UTF8ToString(title), UTF8ToString(filter), offered);
  },

  WebPageDownload__proxy: 'async',
  WebPageDownload__sig: 'viii',
  WebPageDownload__deps: ['free'],
  WebPageDownload: function(bytes, size, name) {
    var data = HEAPU8.slice(bytes, bytes + size);
    var fileName = UTF8ToString(name);
    _free(bytes);
    _free(name);
    PlinkboxPage.download(data, fileName);
  },

  WebPageSetTooltip__proxy: 'async',
  WebPageSetTooltip__sig: 'vii',
  WebPageSetTooltip__deps: ['free'],
  WebPageSetTooltip: function(index, text) {
    if (text === 0) return;
    var tip = UTF8ToString(text);
    _free(text);
    PlinkboxPage.setTooltip(index, tip);
  },

  WebPageShowCode__proxy: 'async',
  WebPageShowCode__sig: 'vi',
  WebPageShowCode__deps: ['free'],
  WebPageShowCode: function(code) {
    if (code === 0) return;
    var shown = UTF8ToString(code);
    _free(code);
    PlinkboxPage.showCode(shown);
  },

  WebPageCopyText__proxy: 'async',
  WebPageCopyText__sig: 'vi',
  WebPageCopyText__deps: ['free'],
  WebPageCopyText: function(text) {
    if (text === 0) return;
    var copied = UTF8ToString(text);
    _free(text);
    PlinkboxPage.copyText(copied);
  },

  WebPageConsoleLine__proxy: 'async',
  WebPageConsoleLine__sig: 'vii',
  WebPageConsoleLine__deps: ['free'],
  WebPageConsoleLine: function(error, line) {
    if (line === 0) return;
    var text = UTF8ToString(line);
    _free(line);
    PlinkboxPage.consoleLine(error !== 0, text);
  },

  WebPageErrorBox__proxy: 'async',
  WebPageErrorBox__sig: 'vii',
  WebPageErrorBox: function(caption, text) {
    PlinkboxPage.errorBox(UTF8ToString(caption), UTF8ToString(text));
  },

  WebPageInformationBox__proxy: 'async',
  WebPageInformationBox__sig: 'vii',
  WebPageInformationBox: function(caption, text) {
    PlinkboxPage.informationBox(UTF8ToString(caption), UTF8ToString(text));
  },

  WebPageSetParts__proxy: 'sync',
  WebPageSetParts__sig: 'vii',
  WebPageSetParts: function(parts, count) {
    var list = [];
    for (var i = 0; i < count; i++) {
      // AccessiblePart: the role and four ints, then the name's, description's and shortcut's
      // addresses (the last may be null).
      var at = (parts >> 2) + i * 8;
      list.push({role: HEAP32[at] === 0 ? 'button' : 'img', left: HEAP32[at + 1],
                 top: HEAP32[at + 2], right: HEAP32[at + 3], bottom: HEAP32[at + 4],
                 name: UTF8ToString(HEAPU32[at + 5]), description: UTF8ToString(HEAPU32[at + 6]),
                 shortcut: HEAPU32[at + 7] === 0 ? '' : UTF8ToString(HEAPU32[at + 7])});
    }
    PlinkboxPage.setParts(list);
  },

  WebPageSetPartText__proxy: 'async',
  WebPageSetPartText__sig: 'viii',
  WebPageSetPartText__deps: ['free'],
  WebPageSetPartText: function(index, name, description) {
    var nameText = UTF8ToString(name), descriptionText = UTF8ToString(description);
    _free(name);
    _free(description);
    PlinkboxPage.setPartText(index, nameText, descriptionText);
  },

  WebPageFocusPart__proxy: 'async',
  WebPageFocusPart__sig: 'vi',
  WebPageFocusPart: function(index) { PlinkboxPage.focusPart(index); },

  WebPageAnnounce__proxy: 'async',
  WebPageAnnounce__sig: 'vi',
  WebPageAnnounce__deps: ['free'],
  WebPageAnnounce: function(text) {
    var said = UTF8ToString(text);
    _free(text);
    PlinkboxPage.announce(said);
  },
});
