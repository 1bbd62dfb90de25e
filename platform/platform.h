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
#include <string_view>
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
  kClipboardText,   // the answer to RequestClipboardText: `request` and the clipboard's `text`
  kPartPressed,     // assistive technology pressed accessible part `part` (its click action)
  kMotionChanged,   // the desktop's wish for less motion changed (MotionReduced)
  kPartFocused,     // a system that moves the focus itself (the page's buttons) moved it to
                    // part `part` (-1: away from them all), `by_keyboard` or not
  kDestroy,         // the window has been destroyed
};

// The keys that are not letters. A letter key is its lower-case ASCII letter, 'a' to 'z', as
// the keyboard layout names it, whatever Shift or Caps Lock do to it. On a layout that writes
// no Latin letters (Cyrillic, Greek) a key is the letter the keyboard's Latin layout gives it,
// or the one at its place on a US keyboard, so the letter keys work on every layout.
constexpr int kKeyOther = 0;  // any key the program has no use for
constexpr int kKeyBackspace = 8;
constexpr int kKeyTab = 9;
constexpr int kKeyEnter = 13;  // Return and the keypad's Enter alike
constexpr int kKeyEscape = 27;
constexpr int kKeySpace = 32;
constexpr int kKeyF1 = 256 + 1;  // beyond every character

// Keys pressed together with Alt (or the system's other menu modifiers) belong to the system,
// as Alt+F4 does: backends do not send them.
struct KeyStroke {
  int key = kKeyOther;  // a letter 'a'..'z' or one of the kKey values
  bool ctrl = false;    // a Ctrl key is held
  bool shift = false;   // a Shift key is held
  bool repeat = false;  // sent by the keyboard's auto-repeat while the key stays held
};

struct WindowMessage {
  WindowMessageKind kind;     // which message
  WindowPoint position{};     // kLeftButtonDown: where, in window pixels at any scale
  KeyStroke key{};            // kKeyDown: which key, with which modifiers
  std::uint32_t request = 0;  // kClipboardText: the number RequestClipboardText was given
  std::string_view text{};    // kClipboardText: the clipboard's text as the system handed it
                              // over (UTF-8, perhaps not valid, perhaps holding NULs), empty
                              // when it holds none; valid only during the call
  int part = -1;              // kPartPressed, kPartFocused: the part's index in
                              // SetAccessibleParts' list
  bool by_keyboard = false;   // kPartFocused: the keyboard moved it, so its ring shows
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

// ---- Assistive technology -----------------------------------------------------------------
//
// What a screen reader finds in the window: the parts the program draws, each with a role, a
// name and a description, one of them perhaps focused, and announcements of what happened.

enum class AccessibleRole {
  kPushButton,  // has one action, a press, which sends kPartPressed
  kImage,       // shows something; no action
};

struct AccessiblePart {
  AccessibleRole role;
  int left, top, right, bottom;  // window pixels: left <= x < right and top <= y < bottom
  const char* name;              // UTF-8, e.g. "Play"
  const char* description;       // UTF-8: a button's key ("Space"), the image's details
  const char* shortcut;          // the key that does what the press does, e.g. "Ctrl+S";
                                 // nullptr for none
};

// Gives the window its parts, in reading order (copied); once, after CreateMainWindow.
void SetAccessibleParts(const AccessiblePart* parts, int count);

// Gives part `index` a new name and description (UTF-8, copied) and tells the readers.
void SetAccessiblePartText(int index, const char* name, const char* description);

// Makes part `index` the focused object, or none of them (-1: the window itself).
void SetAccessibleFocus(int index);

// Has the screen reader say `text` (UTF-8) without moving the focus.
void Announce(const char* text);

// True while the desktop asks programs to move less (a "reduce animation" setting). A change
// reaches the window procedure as kMotionChanged.
bool MotionReduced();

// Shows a modal message box over the main window with the information icon, `caption` as its
// title, `text` (UTF-8, '\n' breaks lines) as its message, and an OK button.
void ShowInformationBox(const char* caption, const char* text);

// ---- The clipboard --------------------------------------------------------------------------

// Puts `text` (UTF-8) on the system's clipboard as plain text, for any program to paste.
void CopyTextToClipboard(const char* text);

// Asks for the clipboard's text. The answer comes to the window procedure as one kClipboardText
// carrying `request`, perhaps before this returns (where the system hands the text over at
// once), perhaps much later (another program holds the clipboard and is slow to answer, or never
// does, and the system gives up): meanwhile the window goes on taking messages as ever. An
// answer can be missing altogether (the window closed first). Several requests may be out at
// once; their answers need not come in order.
void RequestClipboardText(std::uint32_t request);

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

// A seed from the system's random source, which runs started in the same millisecond do not
// share as they would share the tick count.
std::uint32_t RandomSeed();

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
// False when the stream leads somewhere and the line did not get there whole (a full disk, a
// stream closed before the program started).
bool WriteConsoleLine(ConsoleStream stream, const char* line);

// Closes standard output once a command has written its last line. False when what was written
// could not all be delivered.
bool CloseConsoleOutput();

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

// Why this system would not keep a file at `target` under the name written there, or "" when it
// would. Windows gives some names to devices ("NUL", "COM1.wav"), drops a dot or a space at a
// name's end, and takes no name over 255 characters nor a path over 259; the other systems keep
// every name they can make. Every save asks first, from the dialog and from the command line.
std::string RefusedFileName(const std::filesystem::path& target);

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

// ---- Reading a file back --------------------------------------------------------------------

// Reads the file at `path` (where a link leads) into `bytes` when it is a regular file of
// exactly `size` bytes. False for anything else: no file, a folder, a FIFO, a device, a socket,
// a file of another size, one that cannot be read. Never waits on what it opens (a FIFO with
// no writer) and never reads more than `size` bytes.
bool ReadFileOfSize(const std::filesystem::path& path, std::size_t size,
                    std::vector<std::uint8_t>* bytes);
