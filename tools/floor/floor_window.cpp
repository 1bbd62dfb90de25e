// The floor for the Windows measurements: the least a program that shimmers at 20 frames a
// second must do, and nothing else. A 400 x 300 popup, a 50 ms timer that invalidates the trace's
// box, and SetDIBitsToDevice of a changing picture in WM_PAINT. Under Wine this costs what any
// such animation costs; tools/measure-windows.sh runs it beside the program. A click on it starts
// a sine through the least a shared-mode WASAPI client needs (floor_player.cpp), the floor for
// playing; --timer has that client woken by a timeout instead of the engine's event. --probe
// prints what the system says of a shared-mode client's period and ends.
#include <windows.h>

#include <cwchar>
#include <vector>

#include "tools/floor/floor_player.h"

namespace {

constexpr int kWidth = 400, kHeight = 300;
constexpr RECT kTraceBox = {39, 100, 275, 171};
std::vector<DWORD> pixels(kWidth* kHeight);
bool timer_driven = false;
bool playing = false;

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_TIMER: InvalidateRect(window, &kTraceBox, FALSE); return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      // Each frame puts a picture of its own in the box, as the shimmer does.
      for (DWORD& pixel : pixels) pixel += 0x010101;
      BITMAPINFO info = {};
      info.bmiHeader = {sizeof(info.bmiHeader), kWidth, -kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
      SetDIBitsToDevice(dc, 0, 0, kWidth, kHeight, 0, 0, 0, kHeight, pixels.data(), &info,
                        DIB_RGB_COLORS);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_LBUTTONDOWN:
      if (!playing) StartFloorPlayer(timer_driven);
      playing = true;
      return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR command_line, int show) {
  if (std::wcsstr(command_line, L"--probe") != nullptr) return ProbeAudioPeriods();
  timer_driven = std::wcsstr(command_line, L"--timer") != nullptr;
  WNDCLASSW window_class = {};
  window_class.lpfnWndProc = Procedure;
  window_class.hInstance = instance;
  window_class.lpszClassName = L"plinkboxfloor";
  RegisterClassW(&window_class);
  HWND window = CreateWindowExW(0, L"plinkboxfloor", L"Plinkbox floor", WS_POPUP, 100, 100, kWidth,
                                kHeight, nullptr, nullptr, instance, nullptr);
  ShowWindow(window, show);
  SetTimer(window, 1, 50, nullptr);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}
