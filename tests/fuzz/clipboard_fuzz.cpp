// The paste: whatever text the clipboard holds, Ctrl+V either makes the sound of the code it
// holds (and the screen's tooltip then names that code) or changes nothing. Runs the core's
// window procedure on the scripted backend, whose clipboard answers at once with the input; the
// backends hand the core the clipboard's text as it is (UTF-8 from Windows' UTF-16, GTK's and
// the browser's text), so this is the text path every port shares.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/main_window.h"
#include "app/program_state.h"
#include "ports/scripted/scripted_platform.h"
#include "synth/sound_code.h"

namespace {

// The screen's tooltip: the one after the controls', which names the sound shown.
const std::string& ScreenTip() { return fake.tooltip_texts.back(); }

bool StartWindow() {
  ResetProgramState();
  ResetFakePlatform();
  fake.now = 0x6D2B79F5u;
  QueueQuit(fake.now, 0);
  return PlinkboxMain(std::nullopt) == 0 && !fake.tooltip_texts.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = StartWindow();
  if (!started) std::abort();
  fake.clipboard.assign(reinterpret_cast<const char*>(data), size);
  const std::string before = ScreenTip();
  if (!PressKey('v', true)) std::abort();
  const std::optional<std::uint32_t> state = PastedSoundCode(fake.clipboard);
  if (state) {
    if (ScreenTip().rfind("Sound " + SoundCode(*state) + " ", 0) != 0) std::abort();
  } else if (ScreenTip() != before) {
    std::abort();
  }
  // What the fake keeps of each frame and call would grow without end.
  fake.frames.clear();
  fake.calls.clear();
  return 0;
}
