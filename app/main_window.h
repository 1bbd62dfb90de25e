// The program's one window: start-up, the window procedure and the main loop.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/platform.h"

constexpr std::uint32_t kFrameInterval = 50;  // idle frames come more than this many ms apart
constexpr std::uint32_t kNextPause = 100;     // ms between Stop and a new sound: two fills

struct MainLoopState {
  std::uint32_t last_redraw = 0;  // tick count of the last idle frame
  std::uint32_t paste_asked = 0;  // the number of the latest clipboard request
  bool paste_awaited = false;     // its answer is still to be taken: nothing else came since
  bool still = false;             // the desktop asks for less motion: no idle frames
};

extern MainLoopState main_loop;

// The window program: start-up in order, then the main loop. Returns the exit code: the quit
// message's, or 0 when the window cannot be made. With `first_sound`, the window opens on the
// sound of that state, as the newest in the history; the random source is seeded as ever.
int PlinkboxMain(std::optional<std::uint32_t> first_sound = std::nullopt);

// Handles the messages the program reacts to; others get the backend's default handling.
bool MainWindowProcedure(const WindowMessage& message);

// Runs until the quit message and returns its code. While idle, draws a frame when more than
// kFrameInterval ms have passed since the last one, and otherwise waits for a message; while
// the motion is reduced it draws none and only waits.
int RunMainLoop();
