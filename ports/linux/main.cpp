#include <malloc.h>

#include "app/command_line.h"
#include "app/main_window.h"
#include "ports/linux/linux_console.h"
#include "ports/linux/linux_messages.h"

int main(int argc, char** argv) {
  // One heap for every thread: GLib's, libpulse's and the feeder each had one of their own, a
  // third of a megabyte of memory between them for the few allocations they make.
  mallopt(M_ARENA_MAX, 1);
  CatchStopSignals();
  int exit_code = 0;
  std::optional<std::uint32_t> first_sound;
  if (RunCommandLine(argc - 1, argv + 1, &exit_code, &first_sound)) return exit_code;
  WatchTerminationSignals();
  return PlinkboxMain(first_sound);
}
