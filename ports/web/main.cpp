#include "app/main_window.h"

// Runs on a worker of its own (the page's main thread must never block), so the core's main
// loop waits for messages as it does on the desktop.
int main() { return PlinkboxMain(); }
