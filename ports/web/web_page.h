// The page's half of the door: functions that run on the browser's main thread, where the
// canvas, the dialogs and the audio context live (web_library.js). The program's threads call
// them here; "async" ones return at once and run there soon after, in the order called.
#pragma once

#include <cstdint>

extern "C" {

// Async. The set's size and its tooltips (`count` WindowTooltip records, which live as long as
// the window). The set stays hidden until WebPageShowWindow.
void WebPageCreateWindow(int width, int height, const void* tooltips, int count);
// Sync: the skin's BMP drawn for the nearest scale at or above `scale` the page holds (or its
// largest), which the caller frees, and its size; null when it holds none but the program's.
std::uint8_t* WebPageSkin(int scale, std::uint32_t* size);

// Async. One byte a device pixel at `scale`, row after row, non-zero inside the set's shape:
// presses elsewhere are the page's, and frames are transparent there. The page frees it.
void WebPageSetShape(std::uint8_t* mask, int width, int height, int scale);
// Async. Shows the set.
void WebPageShowWindow();
// Async. Puts `width` x `height` RGBA pixels at device pixel (x, y) of the set's frame for
// `scale`, then frees them.
void WebPagePresent(std::uint8_t* rgba, int x, int y, int width, int height, int scale);
// Async. Moves the set with the pointer while the press that asked for it is still held.
void WebPageBeginMove();
// Async. Takes the set off the page and offers to start it again.
void WebPageCloseWindow();

// Sync: whether this page can play sound at all (an audio worklet over shared memory).
int WebPageAudioAvailable();
// Async. The shared record of the output (WebAudioShared) and the ring the worklet reads.
void WebPageAudioStart(const void* shared, const std::uint8_t* ring, std::uint32_t bytes);
// Async. Lets the audio context run, or stops it, after the record's `run` changed.
void WebPageAudioChanged();
// Async. Closes the audio context.
void WebPageAudioClose();

// Async. Opens the page's save dialog (title, the first filter's description, the name to
// offer, all UTF-8; the name is freed by the page). The answer comes through WebDialogAnswer.
void WebPageSaveDialog(const char* title, const char* filter, char* name);
// Async. Offers `size` bytes as a download named `name`; frees both.
void WebPageDownload(std::uint8_t* bytes, std::uint32_t size, char* name);
// Async. Shows the error box; the page calls WebDialogAnswer when it is dismissed.
void WebPageErrorBox(const char* caption, const char* text);

// Sync: the window's accessible parts (`count` AccessiblePart records), read before it returns.
void WebPageSetParts(const void* parts, int count);
// Async. Part `index` is named `name` and described by `description` from now on; the page
// frees both.
void WebPageSetPartText(int index, char* name, char* description);
// Async. Moves the focus to part `index`'s button, where it is not already (-1: none).
void WebPageFocusPart(int index);
// Async. Has the page's live region say `text`; the page frees it.
void WebPageAnnounce(char* text);
// Async. Shows the box of information; the page calls WebDialogAnswer when it is dismissed.
void WebPageInformationBox(const char* caption, const char* text);

// Async. Tooltip `index` says `text` from now on; the page frees the text.
void WebPageSetTooltip(int index, char* text);
// Async. The set shows the sound of `code` ("" before any): the page's address names it, so a
// link brings it back. The page frees the code.
void WebPageShowCode(char* code);
// Async. Puts `text` on the system's clipboard; the page frees it.
void WebPageCopyText(char* text);
// Async. A line of the program's output (`error`: of its error stream) for the browser's
// console; the page frees it.
void WebPageConsoleLine(int error, char* line);

}  // extern "C"

// A copy of `text` for an async call above, which the page frees; nothing when out of memory.
char* WebPageString(const char* text);
