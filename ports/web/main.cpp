#include <cstdint>
#include <optional>

#include "app/command_line.h"
#include "app/main_window.h"
#include "ports/web/web_page.h"

// Runs on a worker of its own (the page's main thread must never block), so the core's main
// loop waits for messages as it does on the desktop. The page passes the code its address names
// as the desktop program takes one: --code CODE.
int main(int argc, char** argv) {
  int exit_code = 0;
  std::optional<std::uint32_t> first_sound;
  if (RunCommandLine(argc - 1, argv + 1, &exit_code, &first_sound)) {
    // The address named no sound (a code mistyped, its line already in the console): the set
    // opens as it does without one, and the address no longer names what is not shown.
    first_sound.reset();
    WebPageShowCode(WebPageString(""));
  }
  return PlinkboxMain(first_sound);
}
