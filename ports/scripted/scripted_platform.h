// A scripted stand-in for the platform layer: it records every call the core makes, answers
// from a script (window and device availability, the save dialog's answers) and runs on a
// manual clock, so start-up, clicks, the main loop's timing and saving are tested without a
// display, a device or a person.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "ports/scripted/scripted_audio.h"

struct ScriptedMessage {
  enum class Type {
    kWindowMessage,  // `message`, dispatched to the window procedure
    kUnhandled,      // a message for the backend alone: dispatched, but not to the program
    kQuit,           // the quit message with `quit_code`
  };
  std::uint32_t at;  // tick count from which PumpMessage hands it out
  Type type;
  WindowMessage message;
  int quit_code;
};

struct PresentedFrame {
  std::uint32_t at;  // tick count when it was presented
  Surface pixels;    // a copy of the whole frame, every row, as the caller composed it
  FrameBox changed;  // the block the caller said had changed
};

struct FakePlatform {
  std::vector<std::string> calls;  // door calls in order, by name ("ShowMainWindow", ...)
  bool window_can_be_made = true;  // CreateMainWindow's answer
  bool skin_available = true;      // LoadSkinImage's answer
  int scale = kUnitScale;          // GetWindowScale's answer
  std::vector<int> skin_scales = {kUnitScale, 2 * kUnitScale};  // the skin's drawings, ascending
  int skin_scale_given = 0;                                     // the drawing LoadSkinImage gave
  // The save runs the Linux backend's steps on real files; these make one step fail.
  std::filesystem::path open_fails_in;    // OpenSaveOutput fails for targets in here
  bool writes_fail = false;               // the partial file is made, then every write fails
  bool finish_fails = false;              // FinishSaveOutput closes the file and fails
  bool replace_fails = false;             // CommitSaveOutput fails as a refused rename does
  std::deque<std::string> partial_names;  // names a partial file is tried at first, in order
  bool windows_names = false;             // RefusedFileName answers as Windows does
  std::uint32_t now = 0;                  // the manual clock; sleeps and waits advance it, and
                                          // it wraps at 2^32 as the real tick count does
  std::deque<ScriptedMessage> messages;   // handed out by PumpMessage in order, once due
  // One answer per dialog, in order: a path to choose, or nothing to cancel. The path is taken
  // as the dialog's final answer: the fake does not append extensions or ask questions.
  std::deque<std::optional<std::filesystem::path>> save_answers;
  std::vector<std::filesystem::path> dialog_offered;             // the path each dialog opened with
  std::vector<std::string> dialog_titles;                        // the title each dialog had
  std::vector<std::pair<std::string, std::string>> error_boxes;  // caption, text
  std::vector<PresentedFrame> frames;                            // every presented frame
  // The sound devices AudioDevices lists, the first `device_count` of them (scripted_audio.h).
  ScriptedDevice devices[kMostScriptedDevices];
  int device_count = 1;
  // The hand-moved devices' state, from the feeder's thread. Such a device skips to the
  // position it is started from, as a device that can.
  std::atomic<std::uint64_t> audio_position{0};  // their position
  std::atomic<int> audio_polls{0};      // positions answered by any device, counted before reading
  std::atomic<bool> audio_open{false};  // from the first start until the close
  std::atomic<bool> audio_pausable{true};  // pause's answer
  std::atomic<bool> audio_paused{false};   // between a pause and the next start
  std::atomic<int> audio_pauses{0};
  std::atomic<int> audio_resumes{0};               // starts after the first
  std::atomic<std::uint64_t> resumed_from{0};      // the last start's `from`
  std::atomic<int> priority_raises{0};             // RaiseAudioThreadPriority calls
  std::atomic<bool> priority_granted{true};        // and their answer
  std::atomic<const std::uint8_t*> ring{nullptr};  // what the last device opened was handed
  std::atomic<std::uint32_t> ring_bytes{0};
  WindowProcedureFunction procedure = nullptr;  // from CreateMainWindow
  MainWindowSettings window_settings{};
  std::vector<WindowPoint> shape_polygon;  // from SetMainWindowShape
  std::vector<WindowEllipse> shape_ellipses;
  std::vector<std::string> tooltip_texts;  // each tooltip's text now, from the settings on
  std::vector<AccessiblePart> parts;       // from SetAccessibleParts, texts in part_texts
  std::vector<std::pair<std::string, std::string>> part_texts;  // each part's name, description
  int accessible_focus = -1;                                    // SetAccessibleFocus's last part
  std::vector<std::string> announcements;                       // Announce's texts, in order
  bool motion_reduced = false;                                  // MotionReduced's answer
  std::vector<std::pair<std::string, std::string>> information_boxes;  // caption, text
  std::string clipboard;                 // the clipboard's text; CopyTextToClipboard sets it
  bool clipboard_answers_later = false;  // RequestClipboardText only notes its request, for
                                         // the test to answer (AnswerClipboard)
  std::vector<std::uint32_t> clipboard_requests;  // the requests noted so far, in order
  std::vector<std::string> console_output;        // WriteConsoleLine's lines, by stream
  std::vector<std::string> console_errors;
  bool output_fails = false;        // WriteConsoleLine fails for standard output
  bool output_close_fails = false;  // CloseConsoleOutput fails
  bool stop_asked = false;          // StopAsked's answer
  std::uint32_t random_seed = 0;    // RandomSeed's answer
};

extern FakePlatform fake;

// Puts the fake back to its first state. Reset the program first (ResetProgramState), so that
// its feeder thread has stopped asking before the fake's answers change under it.
void ResetFakePlatform();

// Sets the device's play position and returns once the running feeder has polled it and
// finished whatever fill it called for, or has paused the device instead of polling again;
// that fill is then visible to the caller.
void MoveAudioPosition(std::uint64_t position);

// Queues a window message, due at tick `at`.
void QueueMessage(std::uint32_t at, WindowMessageKind kind, int x = 0, int y = 0);
void QueueUnhandledMessage(std::uint32_t at);
void QueueQuit(std::uint32_t at, int code);

// Sends a left click at client (x, y) straight to the window procedure.
void Click(int x, int y);

// Sends a key press straight to the window procedure and returns its answer (handled or not).
bool PressKey(int key, bool ctrl = false, bool shift = false, bool repeat = false);
// Sends the clipboard's answer `text` to clipboard request `request`, as a late owner's comes.
void AnswerClipboard(std::uint32_t request, std::string_view text);
// Queues a key press, due at tick `at`.
void QueueKey(std::uint32_t at, int key, bool ctrl = false, bool shift = false,
              bool repeat = false);

// How many of the recorded calls are `name`.
int CountCalls(const std::string& name);
