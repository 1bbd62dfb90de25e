// What the Windows files of the door share: the handles the entry point and the window hold.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "platform/platform.h"

// The tips put away by typing, until the pointer really moves.
struct TooltipQuiet {
  bool quiet = false;     // typing has switched the tips off
  LPARAM quiet_at = 0;    // where the pointer was when they went off
  LPARAM pointer_at = 0;  // where the last mouse move left the pointer
};

// A press on the window that becomes a move only once the pointer, the button still down, has
// gone past the system's drag distance.
struct PendingMove {
  bool armed = false;
  POINT pressed_at = {};  // in screen pixels
};

struct WindowsBackend {
  HINSTANCE instance = nullptr;                 // the program's module, for its resources
  int show_mode = SW_SHOWNORMAL;                // how the program was asked to show its window
  HWND window = nullptr;                        // the main window, once created
  WindowProcedureFunction procedure = nullptr;  // the core's handler of the window's messages
  int dpi = kUnitScale;                         // the window's monitor's dots per inch: its scale
  int width = 0, height = 0;                    // the client size in window pixels
  std::vector<WindowPoint> polygon;             // the outline's figures, in window pixels, to
  std::vector<WindowEllipse> ellipses;          // make it again at another scale
  HWND tooltips = nullptr;                      // the tooltip control; tool i + 1 is tooltip i
  std::vector<WindowTooltip> tips;              // the tools' boxes, in window pixels
  TooltipQuiet tips_quiet;                      // whether typing has put the tips away
  PendingMove pending_move;                     // a press that a drag would make a move
};

extern WindowsBackend backend;

// Answers the window's messages for assistive technology: WM_GETOBJECT for the client object,
// a part pressed by a client, and the animation setting's change. False for every other message.
bool AnswerAccessibilityMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);

// UTF-8, as the core holds its texts, to the UTF-16 that the wide Win32 calls take, and back.
std::wstring Widen(const char* utf8);
std::string Narrow(const wchar_t* utf16);

// A 32-bit top-down DIB of `width` x `height`: the bytes B, G, R, 0 of a Surface's 0x00RRGGBB
// words, rows from the top, exactly as the Surface holds them.
inline BITMAPINFO SurfaceBitmapInfo(int width, int height) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}
