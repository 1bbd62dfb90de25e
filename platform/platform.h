// The one door between the portable core and the operating system.
//
// Everything the core needs from the OS is declared here and nothing else: the shaped main
// window and its messages, the millisecond clock, the sound devices, the save dialog and
// the error box, the skin picture and the steps of a safe save. Each backend
// (ports/linux, ports/windows, and ports/scripted, which the unit tests and tools use) implements
// every function below; CMake picks the backend by which sources it compiles.
//
// Every call is made on the UI thread unless its comment names another thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// ---- Pictures -------------------------------------------------------------------------------

// A colour as 0x00RRGGBB. This is the layout of a 32-bit Windows DIB and of cairo's RGB24, so
// both backends can show a picture without converting it.
using Color = std::uint32_t;

constexpr Color MakeColor(int red, int green, int blue) {
  return (static_cast<Color>(red & 0xFF) << 16) | (static_cast<Color>(green & 0xFF) << 8) |
         static_cast<Color>(blue & 0xFF);
}

// A picture in memory, as the core draws it (display/surface.h) and the backends show it.
struct Surface {
  int width = 0;              // pixels per row
  int height = 0;             // rows
  std::vector<Color> pixels;  // row after row from the top, width * height entries
  int current_x = 0;          // the pen position that MoveTo sets and LineTo moves
  int current_y = 0;
};

// ---- The main window ------------------------------------------------------------------------

struct WindowPoint {
  int x;  // window pixels, origin top left
  int y;  // y grows downward
};

// A window's scale: how many of the screen's own (device) pixels a window pixel spans, in
// 96ths, as Windows counts dots per inch: 96 at 100 %, 120 at 125 %, 192 at 200 %. Window
// pixels are the units of the window's size, its shape, its controls and its clicks; frames
// are made in device pixels.
constexpr int kUnitScale = 96;

// The device pixels `length` window pixels span at `scale`, and the first device pixel of
// window pixel `length`: the one rounding every part of the program and its backends use.
constexpr int ScaledLength(int length, int scale) { return length * scale / kUnitScale; }

// What the backend hands to the window procedure: the few things the program reacts to.
// Everything else the window receives is the backend's own business.
enum class WindowMessageKind {
  kPaint,           // the window needs its picture (an expose); answered with PresentFrame
  kLeftButtonDown,  // a single press of the left button; `position` says where
  kKeyDown,         // a key went down, or repeats while held, in the focused window; `key`
  kScaleChanged,    // the window's scale is another now (GetWindowScale): the next frame is
                    // wanted at the new scale, whole
  kDestroy,         // the window has been destroyed
};

// The keys that are not letters. A letter key is its lower-case ASCII letter, 'a' to 'z', as
// the keyboard layout names it, whatever Shift or Caps Lock do to it. On a layout that writes
// no Latin letters (Cyrillic, Greek) a key is the letter the keyboard's Latin layout gives it,
// or the one at its place on a US keyboard, so the letter keys work on every layout.
constexpr int kKeyOther = 0;  // any key the program has no use for
constexpr int kKeyBackspace = 8;
constexpr int kKeyEscape = 27;
constexpr int kKeySpace = 32;

// Keys pressed together with Alt (or the system's other menu modifiers) belong to the system,
// as Alt+F4 does: backends do not send them.
struct KeyStroke {
  int key = kKeyOther;  // a letter 'a'..'z' or one of the kKey values
  bool ctrl = false;    // a Ctrl key is held
  bool shift = false;   // a Shift key is held
  bool repeat = false;  // sent by the keyboard's auto-repeat while the key stays held
};

struct WindowMessage {
  WindowMessageKind kind;  // which message
  WindowPoint position{};  // kLeftButtonDown: where, in window pixels at any scale
  KeyStroke key{};         // kKeyDown: which key, with which modifiers
};

// Returns true when the message was handled; false asks the backend for its default handling.
// After a kPaint has been answered the backend counts the whole window as painted.
using WindowProcedureFunction = bool (*)(const WindowMessage& message);

struct WindowEllipse {
  int left, top, right, bottom;  // bounding box; right and bottom are exclusive, as in GDI
};

// A tooltip the window shows while the pointer rests on its box.
struct WindowTooltip {
  int left, top, right, bottom;  // window pixels: left <= x < right and top <= y < bottom
  const char* text;              // UTF-8
};

struct MainWindowSettings {
  const char* class_name;             // the window class, e.g. "plinkboxwc"
  const char* title;                  // shown only where the system lists windows
  int x, y;                           // screen position of the top left corner
  int width, height;                  // window size in window pixels; the client area is the
                                      // whole window, `width` x `height` times its scale
  WindowProcedureFunction procedure;  // receives the messages above
  const WindowTooltip* tooltips;      // shown over their boxes; they live as long as the window
  int tooltip_count;
};

// Creates the undecorated popup window, not yet shown. False when it cannot be made; the
// backend has then told the user why where it has a way to (on Linux, a line on stderr naming
// the display).
bool CreateMainWindow(const MainWindowSettings& settings);

// Makes the union of the polygon (winding rule) and the ellipses, joined in order, the window's
// shape for both drawing and input, and redraws. Pixels outside it belong to what lies behind.
// The figures are in window pixels; at a scale above 1 the backend makes the shape from the
// same figures that many times larger, in device pixels, and again when the scale changes.
// `inside` tells the same shape device pixel by device pixel at a scale, for a system that
// takes a shape as a mask rather than as figures.
using WindowShapeTest = bool (*)(int x, int y, int scale);
void SetMainWindowShape(const WindowPoint* polygon, int polygon_points,
                        const WindowEllipse* ellipses, int ellipse_count, WindowShapeTest inside);

// Shows the window with the show mode the program was started with and updates it at once:
// the first kPaint reaches the window procedure before this returns.
void ShowMainWindow();

// The client area's size in window pixels, read from the window.
void GetClientSize(int* width, int* height);

// The window's scale, as its screen has it now (kUnitScale where the system has no other).
int GetWindowScale();

// A block of a frame: columns `x` .. `x + width - 1` of rows `y` .. `y + height - 1`.
struct FrameBox {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Puts the `changed` block of `frame` (client size times the window's scale, in device pixels,
// 0x00RRGGBB) on the window at the same place; a frame made for another scale than the
// window's is not shown. The caller promises that every other pixel is what the window was last
// given there, so only these need to travel; a paint request is answered with the whole frame.
void PresentFrame(const Surface& frame, const FrameBox& changed);

// Lets the user move the window with the mouse after the current left-button press, until the
// button is released. Returns at once or when the move ends, as the system does it.
void BeginWindowMove();

// Closes and destroys the window; kDestroy reaches the window procedure before this returns.
void CloseMainWindow();

// Gives tooltip `index` (its place in the settings' list) the new `text` (UTF-8, copied). A tip
// showing at the time shows the new text.
void SetTooltipText(int index, const char* text);

// ---- The clipboard --------------------------------------------------------------------------

// Puts `text` (UTF-8) on the system's clipboard as plain text, for any program to paste.
void CopyTextToClipboard(const char* text);

// The clipboard's text (UTF-8), or an empty string when it holds none. Waits for the program
// that holds the clipboard to hand it over; the main window keeps being painted meanwhile.
std::string ClipboardText();

// ---- Messages and time ----------------------------------------------------------------------

enum class PumpResult {
  kEmpty,       // no message was waiting
  kDispatched,  // one message was removed, translated and dispatched
  kQuit,        // the quit message was removed; `quit_code` holds its code
};

// Removes at most one waiting message for this thread (any window, any kind) and handles it.
PumpResult PumpMessage(int* quit_code);

// Posts the quit message with `code`; PumpMessage returns kQuit when it reaches it.
void PostQuit(int code);

// Blocks until a message is waiting or `timeout_ms` have passed, whichever is first.
void WaitForMessage(std::uint32_t timeout_ms);

// Milliseconds since some fixed moment, wrapping at 2^32.
std::uint32_t TickCount();

// Suspends the calling thread for about `ms` milliseconds.
void SleepMilliseconds(std::uint32_t ms);

// ---- Audio output ---------------------------------------------------------------------------

// What the ring holds: signed 16-bit little-endian PCM, the channels of a frame interleaved.
struct AudioFormat {
  int frames_per_second;  // 44100
  int channels;           // 2
};

// The ways this port reaches a sound device, best first, ending in nullptr: the core chooses
// among them and calls through the one it has (playback/audio_device.h holds their shape).
struct AudioDevice;
const AudioDevice* const* AudioDevices();

// Asks the system to run the calling thread, which feeds the sound device, ahead of ordinary
// work, as sound servers and their clients do, so that a busy machine does not make it late.
// Called once by the feeder thread as it starts. False when the system refuses: the thread
// then runs at the ordinary priority, and nothing else changes.
bool RaiseAudioThreadPriority();

// ---- Dialogs --------------------------------------------------------------------------------

struct SaveFilter {
  const char* description;  // shown in the dialog, e.g. "All Files (*.*)"
  const char* pattern;      // e.g. "*.*"
};

struct SaveDialogSettings {
  const SaveFilter* filters;      // the file type list, in order
  int filter_count;               // entries in `filters`
  int filter_index;               // 0 selects the first entry
  std::filesystem::path path;     // last chosen path: offered when the dialog opens,
                                  // replaced by the chosen one; never cleared
  const char* title;              // the dialog's title
  const char* default_extension;  // without the dot; appended to a name typed without one
  bool overwrite_prompt;          // ask before a chosen file that exists is replaced
};

// Runs the modal save dialog over the main window. True when the user confirmed a path: it is
// then in `settings->path`, already carrying the default extension if the name had none, and,
// with `overwrite_prompt`, the user has agreed to replace it if that final path exists.
// The main window keeps being painted (kPaint) while the dialog is open.
bool ShowSaveDialog(SaveDialogSettings* settings);

// Shows a modal message box over the main window with the error icon, `caption` as its title
// and `text` (UTF-8, '\n' breaks lines) as its message, and an OK button.
void ShowErrorBox(const char* caption, const char* text);

// ---- The command line's output --------------------------------------------------------------

enum class ConsoleStream {
  kOutput,  // standard output: what a command makes (the paths of the files it wrote)
  kError,   // standard error: why it failed
};

// Writes `line` (UTF-8) and a line break to the console, pipe or file the program's standard
// stream leads to; nothing when it leads nowhere (a program started from a desktop's menu).
void WriteConsoleLine(ConsoleStream stream, const char* line);

// True once the user has asked a command to stop (Ctrl+C in its console, SIGTERM). A command
// asks between files, so none is left half-written.
bool StopAsked();

// ---- Resources ------------------------------------------------------------------------------

// Fills `skin` with the program's built-in skin picture drawn for `scale`: 400 x 273 window
// pixels, so ScaledLength(400, scale) x ScaledLength(273, scale) device pixels. Where the
// program carries no drawing for that scale it gives the one for the nearest larger scale it
// has, or its largest, and the caller fits it to the size. False if the skin is missing.
bool LoadSkinImage(int scale, Surface* skin);

// ---- Saving a file safely -------------------------------------------------------------------
//
// A save goes through one SaveOutput, in this order: OpenSaveOutput, WriteSaveOutput (any number
// of times), FinishSaveOutput, CommitSaveOutput. Every output opened ends in exactly one of
// CommitSaveOutput or AbandonSaveOutput, which release it.
//
// Where the target can be replaced whole, the bytes go to a partial file made beside it: a new,
// short, random name in the target's folder, created exclusively and never through a link (a
// name that is taken is given up for another), private to the owner until finished. The
// partial file gets what the target had (owner and group, permissions and ACL, extended
// attributes and security label on POSIX; the attributes and security on Windows) and is put
// in the target's place in one step, so a failed save leaves the old file whole. What the file
// system cannot hold at all (modes and owners on FAT) is left as it gives every file. A new
// file gets what a plain creation would give it. A target that is a symbolic link is replaced
// where the link leads; the link stays. Where replacing would split the target from its other
// names (hard links), lose its owner, ACL or label, or where the folder has no room for a
// partial file this process may make (a folder it may not write), the backend writes the target
// itself. Only files are written: a FIFO, a device or a socket is refused before it is opened.

struct SaveOutput;  // the backend's record of one save in progress

// Opens the way to write `target`. Nothing when the target cannot be opened for writing or
// could not be replaced (access denied, locked, a read-only file, a name the file system
// refuses); the target is then untouched.
SaveOutput* OpenSaveOutput(const std::filesystem::path& target);

// Writes `size` bytes after those written before. False if any of them could not be written.
bool WriteSaveOutput(SaveOutput* output, const std::uint8_t* bytes, std::size_t size);

// Makes what was written durable on disk and closes the file. False if that failed (a full
// disk, a device gone): the output must then be abandoned.
bool FinishSaveOutput(SaveOutput* output);

// Puts the finished file in the target's place and releases the output. False when the target
// could not be replaced: the partial file is removed and the target is as it was.
bool CommitSaveOutput(SaveOutput* output);

// Gives up a save after a failed write or finish: removes the partial file, if there is one,
// and releases the output. A target that was being written in place keeps what was written.
void AbandonSaveOutput(SaveOutput* output);
