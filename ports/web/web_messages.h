// The page's side of the message queue: what the browser's main thread hands to the program's
// UI thread, and the window procedure the queue dispatches to.
#pragma once

#include "platform/platform.h"

// Queues `message` for the UI thread and wakes it. Any thread.
void PostWindowMessage(const WindowMessage& message);

// Where PumpMessage sends what it takes (set once, by CreateMainWindow).
void SetWindowProcedure(WindowProcedureFunction procedure);

// Calls the window procedure at once, on the calling thread (the UI thread): a message the door
// promises before a call returns (the first paint, the destroy) cannot wait in the queue.
bool SendWindowMessage(const WindowMessage& message);
