#include <malloc.h>

#include "app/main_window.h"
#include "ports/linux/linux_messages.h"

int main() {
  // One heap for every thread: GLib's, libpulse's and the feeder each had one of their own, a
  // third of a megabyte of memory between them for the few allocations they make.
  mallopt(M_ARENA_MAX, 1);
  WatchTerminationSignals();
  return PlinkboxMain();
}
