#include "app/main_window.h"

#include "app/hit_areas.h"
#include "app/window_shape.h"
#include "display/waveform_display.h"
#include "export/save_sound.h"
#include "playback/output_stream.h"
#include "playback/play_state.h"
#include "synth/random_source.h"
#include "synth/sample_buffer.h"
#include "synth/sound_generator.h"

MainLoopState main_loop;

namespace {

constexpr MainWindowSettings kMainWindow = {
    "plinkboxwc", "Plinkbox", 100, 100, 400, 300, MainWindowProcedure,
};

void MakeNewSound() {
  StopPlayback();
  // StopPlayback alone keeps the feeder off the buffer; the pause stays because it is how the
  // button has always behaved: the blocks already queued play out before the new sound shows.
  SleepMilliseconds(kNextPause);
  GenerateSound();
  RenderFrame();
}

void HandleClick(WindowPoint position) {
  switch (FindHitArea(position.x, position.y)) {
    case HitArea::CloseBox: CloseMainWindow(); break;
    case HitArea::NextButton: MakeNewSound(); break;
    case HitArea::PlayButton: StartPlayback(); break;
    case HitArea::SaveButton: SaveSound(); break;
    case HitArea::Elsewhere: BeginWindowMove(); break;
  }
}

}  // namespace

bool MainWindowProcedure(const WindowMessage& message) {
  switch (message.kind) {
    case WindowMessageKind::kDestroy: PostQuit(0); return true;
    case WindowMessageKind::kPaint: RenderFrame(PresentedRows::kAll); return true;
    case WindowMessageKind::kLeftButtonDown: HandleClick(message.position); return true;
  }
  return false;
}

int RunMainLoop() {
  for (;;) {
    int quit_code = 0;
    const PumpResult pumped = PumpMessage(&quit_code);
    if (pumped == PumpResult::kQuit) return quit_code;
    if (pumped == PumpResult::kDispatched) continue;
    const std::uint32_t since = TickCount() - main_loop.last_redraw;
    if (since > kFrameInterval) {
      main_loop.last_redraw = TickCount();
      RenderFrame();
    } else {
      // Waiting for a message instead of sleeping 1 ms at a time keeps the idle program idle;
      // the frame is still drawn at the first idle moment once it is due.
      WaitForMessage(kFrameInterval + 1 - since);
    }
  }
}

int PlinkboxMain() {
  ClearSampleBuffer();
  if (!CreateMainWindow(kMainWindow)) return 0;
  SetMainWindowShape(kShapePolygon, kShapePolygonPoints, kShapeEllipses, kShapeEllipseCount);
  ShowMainWindow();
  SetUpDisplay();
  OpenOutputStream();
  SetUpSaveDialog();
  RenderFrame();
  SeedRandom(TickCount());
  return RunMainLoop();
}
