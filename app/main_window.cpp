#include "app/main_window.h"

#include <array>
#include <iterator>
#include <string>
#include <string_view>

#include "app/hit_areas.h"
#include "app/key_bindings.h"
#include "app/window_shape.h"
#include "display/waveform_display.h"
#include "export/save_sound.h"
#include "playback/output_stream.h"
#include "playback/play_state.h"
#include "synth/random_source.h"
#include "synth/sample_buffer.h"
#include "synth/sound_code.h"
#include "synth/sound_generator.h"
#include "synth/sound_history.h"

MainLoopState main_loop;

namespace {

constexpr int kWindowWidth = 400, kWindowHeight = 300;

// The television's screen, where the sound is drawn: its tooltip names the sound's code.
constexpr HitBox kScreenBox = {30, 25, 291, 226};

// Each control's tooltip, over its hit area, naming its key; then the screen's.
constexpr int kScreenTooltip = static_cast<int>(std::size(kControlAreas));
std::array<WindowTooltip, std::size(kControlAreas) + 1> window_tooltips;

MainWindowSettings MainWindow() {
  for (int i = 0; i < kScreenTooltip; ++i) {
    const HitBox box = HitAreaBox(kControlAreas[i]);
    window_tooltips[i] = {box.left, box.top, box.right, box.bottom,
                          ControlTooltip(kControlAreas[i])};
  }
  // The backend copies the text; it is replaced with each sound.
  static const std::string no_sound = ScreenTooltip("");
  window_tooltips[kScreenTooltip] = {kScreenBox.left, kScreenBox.top, kScreenBox.right,
                                     kScreenBox.bottom, no_sound.c_str()};
  return {"plinkboxwc",
          "Plinkbox",
          100,
          100,
          kWindowWidth,
          kWindowHeight,
          MainWindowProcedure,
          window_tooltips.data(),
          static_cast<int>(window_tooltips.size())};
}

// The code of the sound shown, or an empty text before the first sound.
std::string ShownCode() {
  std::uint32_t state = 0;
  return ShownSound(&state) ? SoundCode(state) : std::string();
}

// Stopping and the pause come before any sound is made, by Next! and by the history alike, so a
// step looks and sounds exactly as Next! did.
void StopAndPause() {
  StopPlayback();
  // StopPlayback alone keeps the feeder off the buffer; the pause stays because it is how the
  // button has always behaved: the blocks already queued play out before the new sound shows.
  SleepMilliseconds(kNextPause);
}

void MakeNewSound() {
  StopAndPause();
  RememberSound(random_source.state);
  GenerateSound();
  RenderFrame();
  SetTooltipText(kScreenTooltip, ScreenTooltip(ShownCode()).c_str());
}

// Makes the sound of `state`, and its frame with the colours Next! drew it in, as Next! made
// them from that state; the random source then goes back to where it was, so the next Next!
// makes the sound it would have made had this one never been asked for.
void RemakeSound(std::uint32_t state) {
  const RandomSource current = random_source;
  random_source.state = state;
  GenerateSound();
  RenderFrame();
  random_source = current;
  SetTooltipText(kScreenTooltip, ScreenTooltip(ShownCode()).c_str());
}

void ShowRememberedSound(bool (*step)(std::uint32_t*)) {
  std::uint32_t state = 0;
  if (!step(&state)) return;
  StopAndPause();
  RemakeSound(state);
}

void CopyCode() {
  const std::string code = ShownCode();
  if (!code.empty()) CopyTextToClipboard(code.c_str());
}

// A code pasted is a new sound made, as by Next!, and the newest in the history. Any other text
// is a stray paste and does nothing.
void PasteCode(std::string_view clipboard) {
  const std::optional<std::uint32_t> state = PastedSoundCode(clipboard);
  if (!state) return;
  StopAndPause();
  RememberSound(*state);
  RemakeSound(*state);
}

// The clipboard's owner may answer late, or never: the paste asked for is made when its answer
// comes, unless the user has done something else since (a key, a click, another paste), which
// then wins over the late answer.
void AskForPaste() {
  ++main_loop.paste_asked;
  main_loop.paste_awaited = true;
  RequestClipboardText(main_loop.paste_asked);
}

void TakeClipboardText(const WindowMessage& message) {
  if (!main_loop.paste_awaited || message.request != main_loop.paste_asked) return;
  main_loop.paste_awaited = false;
  PasteCode(message.text);
}

void RunCommand(Command command) {
  if (command != Command::kNone) main_loop.paste_awaited = false;
  switch (command) {
    case Command::kNone: break;
    case Command::kClose: CloseMainWindow(); break;
    case Command::kNext: MakeNewSound(); break;
    case Command::kPlay: StartPlayback(); break;
    case Command::kSave: SaveSound(); break;
    case Command::kStepBack: ShowRememberedSound(StepBackInHistory); break;
    case Command::kStepForward: ShowRememberedSound(StepForwardInHistory); break;
    case Command::kCopyCode: CopyCode(); break;
    case Command::kPasteCode: AskForPaste(); break;
  }
}

void HandleClick(WindowPoint position) {
  main_loop.paste_awaited = false;
  const HitArea area = FindHitArea(position.x, position.y);
  if (area == HitArea::Elsewhere) {
    BeginWindowMove();
  } else {
    RunCommand(CommandForArea(area));
  }
}

}  // namespace

bool MainWindowProcedure(const WindowMessage& message) {
  switch (message.kind) {
    case WindowMessageKind::kDestroy: PostQuit(0); return true;
    case WindowMessageKind::kPaint: RenderFrame(PresentedArea::kAll); return true;
    case WindowMessageKind::kScaleChanged:
      RescaleDisplay();
      RenderFrame(PresentedArea::kAll);
      return true;
    case WindowMessageKind::kLeftButtonDown: HandleClick(message.position); return true;
    case WindowMessageKind::kClipboardText: TakeClipboardText(message); return true;
    case WindowMessageKind::kKeyDown: {
      const Command command = CommandForKey(message.key);
      RunCommand(command);
      // Keys the program does not use go on to the system, which may have its own use for them.
      return command != Command::kNone;
    }
  }
  return false;
}

int RunMainLoop() {
  for (;;) {
    int quit_code = 0;
    const PumpResult pumped = PumpMessage(&quit_code);
    if (pumped == PumpResult::kQuit) return quit_code;
    if (pumped == PumpResult::kDispatched) continue;
    std::uint32_t since = TickCount() - main_loop.last_redraw;
    if (since > kFrameInterval) {
      main_loop.last_redraw = TickCount();
      RenderFrame();
      // Straight on to the wait, which a message that came during the frame ends at once: one
      // look into an empty queue less a frame, and under Wine each look is a server round trip.
      since = TickCount() - main_loop.last_redraw;
      if (since > kFrameInterval) continue;
    }
    // Waiting for a message instead of sleeping 1 ms at a time keeps the idle program idle;
    // the frame is still drawn at the first idle moment once it is due.
    WaitForMessage(kFrameInterval + 1 - since);
  }
}

int PlinkboxMain(std::optional<std::uint32_t> first_sound) {
  ClearSampleBuffer();
  // A program that could not start says so to whatever started it.
  if (!CreateMainWindow(MainWindow())) return 1;
  SetMainWindowShape(kShapePolygon, kShapePolygonPoints, kShapeEllipses, kShapeEllipseCount,
                     InsideWindowShape);
  ShowMainWindow();
  SetUpDisplay();
  SetUpSaveDialog();
  RenderFrame();
  // The device comes after the first frame: opening it can take a good part of a second when a
  // sound server has to be reached, and the window would show nothing that long.
  OpenOutputStream();
  SeedRandom(TickCount());
  if (first_sound) {
    RememberSound(*first_sound);
    RemakeSound(*first_sound);
  }
  const int code = RunMainLoop();
  // The feeder thread and the output start-up opened; the window is gone already.
  CloseOutputStream();
  return code;
}
