#include "app/main_window.h"

#include <array>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>

#include "app/accessibility.h"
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

// The screen's tooltip and its accessible name follow the sound shown.
void NameShownSound() {
  const std::string code = ShownCode();
  SetTooltipText(kScreenTooltip, ScreenTooltip(code).c_str());
  SetAccessiblePartText(kScreenPart, ScreenName(code).c_str(),
                        ScreenDescription(sound_history.shown, sound_history.count).c_str());
}

void AnnounceShownSound() {
  Announce(SoundAnnouncement(ShownCode(), sound_history.shown, sound_history.count).c_str());
}

void MakeNewSound() {
  StopAndPause();
  RememberSound(random_source.state);
  GenerateSound();
  RenderFrame();
  NameShownSound();
  AnnounceShownSound();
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
  NameShownSound();
}

void ShowRememberedSound(bool (*step)(std::uint32_t*)) {
  std::uint32_t state = 0;
  if (!step(&state)) return;
  StopAndPause();
  RemakeSound(state);
  AnnounceShownSound();
}

void CopyCode() {
  const std::string code = ShownCode();
  if (code.empty()) return;
  CopyTextToClipboard(code.c_str());
  Announce(CopiedAnnouncement(code).c_str());
}

// A code pasted is a new sound made, as by Next!, and the newest in the history. Any other text
// is a stray paste: nothing is made, and the reader says why.
void PasteCode(std::string_view clipboard) {
  const std::optional<std::uint32_t> state = PastedSoundCode(clipboard);
  if (!state) {
    Announce(kNoCodeAnnouncement);
    return;
  }
  StopAndPause();
  RememberSound(*state);
  RemakeSound(*state);
  Announce(PastedAnnouncement(ShownCode(), sound_history.shown, sound_history.count).c_str());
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

void SaveAndSay() {
  bool chosen = false;
  if (SaveSound(&chosen)) {
    Announce(SavedAnnouncement(save_dialog_settings.path.filename().u8string()).c_str());
  } else if (chosen) {
    Announce(kSaveFailedAnnouncement);
  }
}

// The focus moves to `part` (-1: none), its ring shown or not.
void MoveFocus(int part, bool visible) {
  const bool ring_was = focus.visible && focus.focused >= 0;
  const bool ring_is = visible && part >= 0;
  const int before = focus.focused;
  focus.focused = part;
  focus.visible = visible;
  if (part != before) SetAccessibleFocus(part);
  // Until the keyboard has moved the focus no ring is drawn, and the picture is untouched.
  if (!ring_was && !ring_is) return;
  FrameBox box{};
  if (ring_is) {
    const HitBox hit = HitAreaBox(PartArea(part));
    box = {hit.left, hit.top, hit.right - hit.left, hit.bottom - hit.top};
  }
  ShowFocusRing(box);
}

void ShowKeys() { ShowInformationBox("Plinkbox keys", KeysHelpText().c_str()); }

void RunCommand(Command command) {
  if (command != Command::kNone) main_loop.paste_awaited = false;
  switch (command) {
    case Command::kNone: break;
    case Command::kClose: CloseMainWindow(); break;
    case Command::kNext: MakeNewSound(); break;
    case Command::kPlay: StartPlayback(); break;
    case Command::kSave: SaveAndSay(); break;
    case Command::kStepBack: ShowRememberedSound(StepBackInHistory); break;
    case Command::kStepForward: ShowRememberedSound(StepForwardInHistory); break;
    case Command::kCopyCode: CopyCode(); break;
    case Command::kPasteCode: AskForPaste(); break;
    case Command::kPressFocused: break;  // the window procedure made it the control's own
    case Command::kFocusNext: MoveFocus(NextFocus(focus.focused, false), true); break;
    case Command::kFocusPrevious: MoveFocus(NextFocus(focus.focused, true), true); break;
    case Command::kShowKeys: ShowKeys(); break;
  }
}

void HandleClick(WindowPoint position) {
  main_loop.paste_awaited = false;
  const HitArea area = FindHitArea(position.x, position.y);
  if (area == HitArea::Elsewhere) {
    BeginWindowMove();
  } else {
    // As a browser's button: a click focuses what it pressed, and the ring goes until the
    // keyboard moves the focus again.
    MoveFocus(AreaPart(area), false);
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
    case WindowMessageKind::kPartPressed:
      RunCommand(CommandForArea(PartArea(message.part)));
      return true;
    case WindowMessageKind::kMotionChanged: main_loop.still = MotionReduced(); return true;
    case WindowMessageKind::kPartFocused:
      MoveFocus(message.part >= 0 && message.part < kFocusCount ? message.part : -1,
                message.by_keyboard);
      return true;
    case WindowMessageKind::kKeyDown: {
      Command command = CommandForKey(message.key);
      // Enter does what a click on the focused control does; with nothing focused, nothing.
      if (command == Command::kPressFocused) command = CommandForArea(PartArea(focus.focused));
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
    // A still trace is drawn again only for a message: there is nothing to wake for.
    if (main_loop.still) {
      WaitForMessage(std::numeric_limits<std::uint32_t>::max());
      continue;
    }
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
  const std::array<AccessiblePart, kPartCount> parts = AccessibleParts();
  SetAccessibleParts(parts.data(), kPartCount);
  main_loop.still = MotionReduced();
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
