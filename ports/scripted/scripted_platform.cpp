/*
 * Stands in for the operating system behind the platform door, so the program runs without a real
 * window, dialog or wait. Tests set answers and failures in the global `fake`, queue messages or
 * call the window procedure directly, then read back what the door calls recorded there. Time is
 * the counter `fake.now`, which waiting and sleeping move forward at once. Saving is the
 * exception: it runs the POSIX steps on real files, with scripted failures laid over them.
 * ResetFakePlatform comes before a test, and CreateMainWindow before anything that delivers a
 * message.
 */
#include "ports/scripted/scripted_platform.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "playback/audio_device.h"
#include "ports/posix/posix_save_output.h"
#include "ports/windows/windows_names.h"

FakePlatform fake;

void ResetFakePlatform() {
  fake.calls.clear();
  fake.window_can_be_made = true;
  fake.skin_available = true;
  fake.scale = kUnitScale;
  // Kept in ascending order: LoadSkinImage takes the first scale that is large enough, and the
  // last when none is.
  fake.skin_scales = {kUnitScale, 2 * kUnitScale};
  fake.skin_scale_given = 0;
  fake.open_fails_in.clear();
  fake.writes_fail = false;
  fake.finish_fails = false;
  fake.replace_fails = false;
  fake.partial_names.clear();
  fake.windows_names = false;
  fake.now = 0;
  fake.messages.clear();
  fake.save_answers.clear();
  fake.dialog_offered.clear();
  fake.dialog_titles.clear();
  fake.error_boxes.clear();
  fake.frames.clear();
  ResetScriptedDevices();
  UseAudioClock(nullptr);
  fake.audio_position = 0;
  fake.audio_open = false;
  fake.audio_pausable = true;
  fake.audio_paused = false;
  fake.audio_pauses = 0;
  fake.audio_resumes = 0;
  fake.resumed_from = 0;
  fake.priority_raises = 0;
  fake.priority_granted = true;
  fake.ring = nullptr;
  fake.audio_polls = 0;
  fake.ring_bytes = 0;
  fake.procedure = nullptr;
  fake.shape_polygon.clear();
  fake.shape_ellipses.clear();
  fake.tooltip_texts.clear();
  fake.parts.clear();
  fake.part_texts.clear();
  fake.accessible_focus = -1;
  fake.announcements.clear();
  fake.motion_reduced = false;
  fake.information_boxes.clear();
  fake.clipboard.clear();
  fake.clipboard_answers_later = false;
  fake.clipboard_requests.clear();
  fake.console_output.clear();
  fake.console_errors.clear();
  fake.output_fails = false;
  fake.output_close_fails = false;
  fake.stop_asked = false;
  fake.random_seed = 0;
}

// Needs another thread polling the device, or a pause, to return. With 7 polls counted at the load
// it waits for the count to reach 9, so the caller can then look at what the feeder did with the
// new position.
void MoveAudioPosition(std::uint64_t position) {
  fake.audio_position = position;
  // A poll counted after the store reads the new position; the one after it begins only once
  // that poll's fill is done.
  const int after = fake.audio_polls.load() + 2;
  while (fake.audio_polls.load() < after && !fake.audio_paused.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

namespace {
// Ticks from now until `at`, or a negative number when `at` has passed: the clock wraps at
// 2^32, so "later" is judged by the signed difference, as for the real tick count.
std::int32_t TicksUntil(std::uint32_t at) { return static_cast<std::int32_t>(at - fake.now); }
}  // namespace

// Messages are kept in the order queued, not sorted by `at`, and PumpMessage looks only at the
// front one: a message due at 50 queued behind one due at 100 waits until 100.
void QueueMessage(std::uint32_t at, WindowMessageKind kind, int x, int y) {
  fake.messages.push_back({at, ScriptedMessage::Type::kWindowMessage, {kind, {x, y}}, 0});
}

// PumpMessage reports such a message as dispatched without calling the window procedure.
void QueueUnhandledMessage(std::uint32_t at) {
  fake.messages.push_back({at, ScriptedMessage::Type::kUnhandled, {}, 0});
}

void QueueQuit(std::uint32_t at, int code) {
  fake.messages.push_back({at, ScriptedMessage::Type::kQuit, {}, code});
}

// Skips the queue and the clock: the procedure has run by the time this returns. It is null until
// CreateMainWindow succeeds.
void Click(int x, int y) { fake.procedure({WindowMessageKind::kLeftButtonDown, {x, y}}); }

bool PressKey(int key, bool ctrl, bool shift, bool repeat) {
  WindowMessage message{WindowMessageKind::kKeyDown};
  message.key = {key, ctrl, shift, repeat};
  return fake.procedure(message);
}

// Plays the late answer to a request that RequestClipboardText set aside. The number is passed on
// unchecked, so a test can also answer out of order or with an outdated request.
void AnswerClipboard(std::uint32_t request, std::string_view text) {
  WindowMessage message{WindowMessageKind::kClipboardText};
  message.request = request;
  message.text = text;
  fake.procedure(message);
}

// Unlike PressKey, the procedure's answer to the key is lost, since PumpMessage drops it.
void QueueKey(std::uint32_t at, int key, bool ctrl, bool shift, bool repeat) {
  WindowMessage message{WindowMessageKind::kKeyDown};
  message.key = {key, ctrl, shift, repeat};
  fake.messages.push_back({at, ScriptedMessage::Type::kWindowMessage, message, 0});
}

int CountCalls(const std::string& name) {
  return static_cast<int>(std::count(fake.calls.begin(), fake.calls.end(), name));
}

// ---- The door ---------------------------------------------------------------------------------

bool CreateMainWindow(const MainWindowSettings& settings) {
  fake.calls.push_back("CreateMainWindow");
  if (!fake.window_can_be_made) return false;
  fake.window_settings = settings;
  fake.procedure = settings.procedure;
  fake.tooltip_texts.clear();
  for (int i = 0; i < settings.tooltip_count; ++i) {
    fake.tooltip_texts.emplace_back(settings.tooltips[i].text);
  }
  return true;
}

void SetTooltipText(int index, const char* text) {
  fake.calls.push_back("SetTooltipText");
  // `at` throws for an index beyond the tooltips given to CreateMainWindow, so a wrong index fails
  // the test instead of passing unnoticed.
  fake.tooltip_texts.at(static_cast<std::size_t>(index)) = text;
}

void SetAccessibleParts(const AccessiblePart* parts, int count) {
  fake.calls.push_back("SetAccessibleParts");
  fake.parts.assign(parts, parts + count);
  // Runs parallel to `parts`, by index. SetAccessiblePartText changes only this list, while
  // `parts` keeps the entries as they were first given.
  fake.part_texts.clear();
  for (const AccessiblePart& part : fake.parts) {
    fake.part_texts.emplace_back(part.name, part.description);
  }
}

void SetAccessiblePartText(int index, const char* name, const char* description) {
  fake.calls.push_back("SetAccessiblePartText");
  fake.part_texts.at(static_cast<std::size_t>(index)) = {name, description};
}

void SetAccessibleFocus(int index) {
  fake.calls.push_back("SetAccessibleFocus");
  fake.accessible_focus = index;
}

void Announce(const char* text) {
  fake.calls.push_back("Announce");
  fake.announcements.emplace_back(text);
}

bool MotionReduced() { return fake.motion_reduced; }

void ShowInformationBox(const char* caption, const char* text) {
  fake.calls.push_back("ShowInformationBox");
  fake.information_boxes.emplace_back(caption, text);
}

void CopyTextToClipboard(const char* text) {
  fake.calls.push_back("CopyTextToClipboard");
  fake.clipboard = text;
}

void RequestClipboardText(std::uint32_t request) {
  fake.calls.push_back("RequestClipboardText");
  // Either the request number is set aside for AnswerClipboard, or the answer arrives inside this
  // very call, so a caller must be ready for it before asking.
  if (fake.clipboard_answers_later) {
    fake.clipboard_requests.push_back(request);
    return;
  }
  WindowMessage message = {WindowMessageKind::kClipboardText};
  message.request = request;
  message.text = fake.clipboard;
  fake.procedure(message);
}

bool WriteConsoleLine(ConsoleStream stream, const char* line) {
  // Only the output stream can be made to fail, and a failed line is not recorded.
  if (stream == ConsoleStream::kOutput && fake.output_fails) return false;
  (stream == ConsoleStream::kOutput ? fake.console_output : fake.console_errors).push_back(line);
  return true;
}

bool CloseConsoleOutput() { return !fake.output_close_fails; }

bool StopAsked() { return fake.stop_asked; }

std::uint32_t RandomSeed() { return fake.random_seed; }

void SetMainWindowShape(const WindowPoint* polygon, int polygon_points,
                        const WindowEllipse* ellipses, int ellipse_count, WindowShapeTest) {
  fake.calls.push_back("SetMainWindowShape");
  fake.shape_polygon.assign(polygon, polygon + polygon_points);
  fake.shape_ellipses.assign(ellipses, ellipses + ellipse_count);
}

void ShowMainWindow() {
  fake.calls.push_back("ShowMainWindow");
  // The paint is handled before this returns, so a frame it presents is already in `frames`.
  fake.procedure({WindowMessageKind::kPaint});
}

int GetWindowScale() {
  fake.calls.push_back("GetWindowScale");
  return fake.scale;
}

void GetClientSize(int* width, int* height) {
  fake.calls.push_back("GetClientSize");
  *width = fake.window_settings.width;
  *height = fake.window_settings.height;
}

void PresentFrame(const Surface& frame, const FrameBox& changed) {
  fake.calls.push_back("PresentFrame");
  // Stamped with the current tick, so a test can check when a frame came as well as what it
  // showed.
  fake.frames.push_back({fake.now, frame, changed});
}

void BeginWindowMove() { fake.calls.push_back("BeginWindowMove"); }

void CloseMainWindow() {
  fake.calls.push_back("CloseMainWindow");
  fake.procedure({WindowMessageKind::kDestroy});
}

PumpResult PumpMessage(int* quit_code) {
  // The signed difference holds across the wrap: at tick 0xFFFFFFFE, a message due at 5 is still 7
  // ticks away.
  if (fake.messages.empty() || TicksUntil(fake.messages.front().at) > 0) return PumpResult::kEmpty;
  // Taken off the queue before the procedure runs: a PostQuit from inside it pushes to the front,
  // and popping afterwards would remove the quit instead of this message.
  const ScriptedMessage next = fake.messages.front();
  fake.messages.pop_front();
  if (next.type == ScriptedMessage::Type::kQuit) {
    *quit_code = next.quit_code;
    return PumpResult::kQuit;
  }
  if (next.type == ScriptedMessage::Type::kWindowMessage) fake.procedure(next.message);
  return PumpResult::kDispatched;
}

void PostQuit(int code) {
  fake.calls.push_back("PostQuit");
  // Goes ahead of everything queued and is due at once, so the next PumpMessage returns the quit
  // and later scripted messages stay unread.
  fake.messages.push_front({fake.now, ScriptedMessage::Type::kQuit, {}, code});
}

void WaitForMessage(std::uint32_t timeout_ms) {
  fake.calls.push_back("WaitForMessage");
  std::uint32_t wait = timeout_ms;
  if (!fake.messages.empty()) {
    // Stops at the message or the timeout, whichever is nearer: at tick 100 with a timeout of 50
    // and a message due at 120, the clock moves to 120. An overdue message gives a negative
    // number, raised to 0 before the cast would turn it into a huge wait.
    const std::int32_t due = TicksUntil(fake.messages.front().at);
    wait = std::min(wait, static_cast<std::uint32_t>(std::max(due, 0)));
  }
  fake.now += wait;
}

std::uint32_t TickCount() { return fake.now; }

void SleepMilliseconds(std::uint32_t ms) {
  fake.calls.push_back("SleepMilliseconds");
  // Messages that fall due meanwhile stay queued until the next PumpMessage.
  fake.now += ms;
}

bool RaiseAudioThreadPriority() {
  ++fake.priority_raises;
  return fake.priority_granted;
}

bool ShowSaveDialog(SaveDialogSettings* settings) {
  fake.calls.push_back("ShowSaveDialog");
  fake.dialog_offered.push_back(settings->path);
  fake.dialog_titles.push_back(settings->title);
  // Running out of answers counts as a cancel, as does a queued empty answer, which is used up.
  // Either way `settings->path` keeps what was offered.
  if (fake.save_answers.empty()) return false;
  const std::optional<std::filesystem::path> answer = fake.save_answers.front();
  fake.save_answers.pop_front();
  if (!answer) return false;
  settings->path = *answer;
  return true;
}

void ShowErrorBox(const char* caption, const char* text) {
  fake.calls.push_back("ShowErrorBox");
  fake.error_boxes.emplace_back(caption, text);
}

// A skin with a different colour in every pixel, so a misplaced copy shows. Its blue is 200 or
// more everywhere, which no trace or baseline colour reaches. It is drawn for each of
// `skin_scales`, at that scale's size, as the real skins are.
bool LoadSkinImage(int scale, Surface* skin) {
  fake.calls.push_back("LoadSkinImage");
  if (!fake.skin_available || fake.skin_scales.empty()) return false;
  // Starts from the last scale as the fallback. With skins at 1 and 2 times the unit, a request
  // for 1.5 gets 2, and so does one for 3.
  int given = fake.skin_scales.back();
  for (int drawn : fake.skin_scales) {
    if (drawn >= scale) {
      given = drawn;
      break;
    }
  }
  fake.skin_scale_given = given;
  skin->width = ScaledLength(400, given);
  skin->height = ScaledLength(273, given);
  skin->pixels.assign(static_cast<std::size_t>(skin->width) * skin->height, 0);
  for (int y = 0; y < skin->height; ++y) {
    for (int x = 0; x < skin->width; ++x) {
      // Red and green repeat after 256 pixels, so blue marks the block: in a 400 by 273 picture,
      // pixel (300, 260) is (44, 4, 203).
      skin->pixels[static_cast<std::size_t>(y) * skin->width + x] =
          MakeColor(x & 0xFF, y & 0xFF, 200 + (x >> 8) + 2 * (y >> 8));
    }
  }
  return true;
}

namespace {
std::string NextPartialName() {
  // Called once for each attempt at a partial file, so a queued name that is already taken makes
  // the save go on to the next one, and to random names when the queue runs out.
  if (fake.partial_names.empty()) return RandomPartialName();
  std::string name = fake.partial_names.front();
  fake.partial_names.pop_front();
  return name;
}
}  // namespace

std::string RefusedFileName(const std::filesystem::path& target) {
  return fake.windows_names ? windows_names::Refusal(std::filesystem::absolute(target)) : "";
}

SaveOutput* OpenSaveOutput(const std::filesystem::path& target) {
  // Compared as written, without resolving links or dots, so the test must spell the folder as the
  // target does. Nothing on disk is touched.
  if (!fake.open_fails_in.empty() && target.parent_path() == fake.open_fails_in) return nullptr;
  return PosixOpenSaveOutput(target, NextPartialName);
}

bool WriteSaveOutput(SaveOutput* output, const std::uint8_t* bytes, std::size_t size) {
  // A scripted failure stops before the real write, so none of these bytes reach the file.
  return !fake.writes_fail && PosixWriteSaveOutput(output, bytes, size);
}

bool FinishSaveOutput(SaveOutput* output) {
  // The real finish comes first, so the file is synced and closed even when failure is scripted.
  // The output still has to be committed or abandoned, as finishing does not free it.
  return PosixFinishSaveOutput(output) && !fake.finish_fails;
}

bool CommitSaveOutput(SaveOutput* output) {
  if (!fake.replace_fails) return PosixCommitSaveOutput(output);
  // A commit uses up the output whether it succeeds or not, so the scripted failure must free it
  // too. Abandoning also removes the partial file, as a failed rename does.
  PosixAbandonSaveOutput(output);
  return false;
}

// Works before or after finishing: a descriptor still open is closed, and a partial file, if there
// is one, is removed. Content already written in place is not restored.
void AbandonSaveOutput(SaveOutput* output) { PosixAbandonSaveOutput(output); }
