#include "app/main_window.h"
#include "ports/linux/linux_messages.h"

int main() {
  WatchTerminationSignals();
  return PlinkboxMain();
}
