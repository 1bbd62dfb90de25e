#include "app/program_state.h"

#include "app/accessibility.h"
#include "app/main_window.h"
#include "display/waveform_display.h"
#include "export/save_sound.h"
#include "playback/output_stream.h"
#include "playback/play_state.h"
#include "synth/random_source.h"
#include "synth/sample_buffer.h"
#include "synth/sound_history.h"

// Every record with a value at start is listed here and nowhere else: one forgotten would make
// a run depend on what the run before it left behind.
void ResetProgramState() {
  CloseOutputStream();
  display = DisplaySurfaces();
  focus = FocusState();
  main_loop = MainLoopState();
  save_dialog_settings = SaveDialogSettings();
  random_source = RandomSource();
  sound_history = SoundHistory();
  ClearSampleBuffer();
  ResetPlayback();
}
