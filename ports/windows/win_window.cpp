// The shaped popup window, its keys, tooltips and messages, and the clock, over USER32, GDI32 and
// COMCTL32.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "ports/windows/win_backend.h"
// After <windows.h>, which it needs.
#include <commctrl.h>

namespace {

// The portable key of a virtual-key code; kKeyOther for keys the program has no use for.
int PortableKey(WPARAM virtual_key) {
  if (virtual_key >= 'A' && virtual_key <= 'Z') return static_cast<int>(virtual_key - 'A' + 'a');
  switch (virtual_key) {
    case VK_SPACE: return kKeySpace;
    case VK_ESCAPE: return kKeyEscape;
    case VK_BACK: return kKeyBackspace;
    case VK_TAB: return kKeyTab;
    case VK_RETURN: return kKeyEnter;
    case VK_F1: return kKeyF1;
    default: return kKeyOther;
  }
}

bool KeyIsDown(int virtual_key) { return GetKeyState(virtual_key) < 0; }

int Scaled(int window_pixels) { return ScaledLength(window_pixels, backend.dpi); }

// Device pixels back to the window pixel they lie in, left of and above the window too.
int InWindowPixels(int device) {
  const int scaled = device * kUnitScale;
  return scaled >= 0 ? scaled / backend.dpi : -((-scaled + backend.dpi - 1) / backend.dpi);
}

// The window's monitor's scale. GetDpiForWindow comes with Windows 10 1607, which is looked up
// so that older systems still start: they run the program system-aware, at the screen's DPI.
int WindowDpi(HWND window) {
  using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
  const auto get_dpi = reinterpret_cast<GetDpiForWindowFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (get_dpi != nullptr) {
    const UINT dpi = get_dpi(window);
    if (dpi > 0) return static_cast<int>(dpi);
  }
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : kUnitScale;
}

RECT ScaledRect(int left, int top, int right, int bottom) {
  return {Scaled(left), Scaled(top), Scaled(right), Scaled(bottom)};
}

// The outline at the window's scale: the same figures, each point and box that many times
// larger.
void ApplyShape() {
  if (backend.polygon.empty() && backend.ellipses.empty()) return;
  std::vector<POINT> points;
  for (const WindowPoint& point : backend.polygon)
    points.push_back({Scaled(point.x), Scaled(point.y)});
  HRGN shape = CreatePolygonRgn(points.data(), static_cast<int>(points.size()), WINDING);
  for (const WindowEllipse& e : backend.ellipses) {
    HRGN ellipse =
        CreateEllipticRgn(Scaled(e.left), Scaled(e.top), Scaled(e.right), Scaled(e.bottom));
    CombineRgn(shape, shape, ellipse, RGN_OR);
    DeleteObject(ellipse);
  }
  // The window owns the region from here on: it must not be deleted.
  SetWindowRgn(backend.window, shape, TRUE);
}

// Each tool's box at the window's scale.
void PlaceTooltips() {
  for (std::size_t i = 0; i < backend.tips.size(); ++i) {
    const WindowTooltip& tip = backend.tips[i];
    TOOLINFOW tool = {};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = backend.window;
    tool.uId = i + 1;
    tool.rect = ScaledRect(tip.left, tip.top, tip.right, tip.bottom);
    SendMessageW(backend.tooltips, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

// The window has moved to a monitor of another scale (or its monitor's scale has changed): it
// takes the place and size the system suggests, its outline and tooltips follow, and the
// program draws the frame for the new scale.
void ChangeScale(int dpi, const RECT& suggested) {
  backend.dpi = dpi;
  SetWindowPos(backend.window, nullptr, suggested.left, suggested.top,
               suggested.right - suggested.left, suggested.bottom - suggested.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  ApplyShape();
  PlaceTooltips();
}

// One tooltip control for the window, one tool per control's rectangle. Subclassing lets the
// control see the window's mouse moves itself. The tool record goes in at its old size: version
// 5 of the common controls, which a program without a manifest asking for 6 gets, refuses the
// newer one, and version 6 takes both.
void AddControlTooltips(HWND window, const MainWindowSettings& settings) {
  INITCOMMONCONTROLSEX classes = {sizeof(classes), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&classes);
  HWND tips =
      CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                      WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                      CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr, backend.instance, nullptr);
  if (tips == nullptr) return;
  backend.tooltips = tips;
  backend.tips.assign(settings.tooltips, settings.tooltips + settings.tooltip_count);
  UINT_PTR id = 1;
  for (int i = 0; i < settings.tooltip_count; ++i) {
    const WindowTooltip& tip = settings.tooltips[i];
    std::wstring text = Widen(tip.text);
    TOOLINFOW tool = {};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = window;
    tool.uId = id++;
    tool.rect = ScaledRect(tip.left, tip.top, tip.right, tip.bottom);
    tool.hinst = backend.instance;
    tool.lpszText = text.data();  // copied by the control
    SendMessageW(tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

// Tells the tooltip control of a pointer move to a point of the window's client area.
void RelayPointerMove(LPARAM client_point) {
  MSG move = {};
  move.hwnd = backend.window;
  move.message = WM_MOUSEMOVE;
  move.lParam = client_point;
  move.pt = {static_cast<short>(LOWORD(client_point)), static_cast<short>(HIWORD(client_point))};
  ClientToScreen(backend.window, &move.pt);
  SendMessageW(backend.tooltips, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&move));
}

// Typing puts the tips away, as GTK's do, until the mouse moves again: the screen's tip would
// otherwise come up over the sound the keys have just made wherever the pointer rests on it.
void QuietTooltipsWhileTyping(UINT message, LPARAM lparam) {
  TooltipQuiet& tips = backend.tips_quiet;
  if (backend.tooltips == nullptr) return;
  if (message == WM_MOUSEMOVE) {
    tips.pointer_at = lparam;
    if (tips.quiet && lparam != tips.quiet_at) {
      tips.quiet = false;
      SendMessageW(backend.tooltips, TTM_ACTIVATE, TRUE, 0);
      // The control saw this move while it was still inactive and set no delay for a tip.
      RelayPointerMove(lparam);
    }
  } else if (message == WM_KEYDOWN && !tips.quiet) {
    tips.quiet = true;
    tips.quiet_at = tips.pointer_at;  // a move to where the pointer already is is not a move
    SendMessageW(backend.tooltips, TTM_ACTIVATE, FALSE, 0);
    // Deactivating hides a tip that is up, but one that the last move has set to come up still
    // comes when its delay ends (Wine's control does so): a move outside every tool drops it.
    RelayPointerMove(MAKELPARAM(-1, -1));
  }
}

// The pointer's place when the message being handled was sent, in screen pixels.
POINT MessagePoint() {
  const DWORD at = GetMessagePos();
  return {static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
}

void CancelPendingMove() {
  if (!backend.pending_move.armed) return;
  backend.pending_move.armed = false;
  ReleaseCapture();
}

// The system's move starts only once the press has become a drag, as a drag-and-drop source's
// does: a move asked for after the button has come up never ends under some window managers
// (they wait for a release that has already come), and a short tap comes up within milliseconds.
void StartMoveOnDrag(WPARAM buttons) {
  PendingMove& move = backend.pending_move;
  if ((buttons & MK_LBUTTON) == 0) {
    CancelPendingMove();
    return;
  }
  const POINT now = MessagePoint();
  const int dx = now.x - move.pressed_at.x, dy = now.y - move.pressed_at.y;
  if (std::abs(dx) <= GetSystemMetrics(SM_CXDRAG) && std::abs(dy) <= GetSystemMetrics(SM_CYDRAG)) {
    return;
  }
  // The button may have come up since this move was sent (a busy program reads its queue late):
  // a release already queued (looked for while the capture still brings it here), or the button
  // up as the hand holds it now, ends the press instead.
  MSG release;
  const int left_button = GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
  const bool released =
      PeekMessageW(&release, backend.window, WM_LBUTTONUP, WM_LBUTTONUP, PM_NOREMOVE) ||
      GetAsyncKeyState(left_button) >= 0;
  CancelPendingMove();
  if (released) return;
  // The window catches up with the pointer first, so that the point pressed stays under it.
  RECT place;
  GetWindowRect(backend.window, &place);
  SetWindowPos(backend.window, nullptr, place.left + dx, place.top + dy, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  SendMessageW(backend.window, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(now.x, now.y));
}

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  WindowMessage translated = {WindowMessageKind::kPaint};
  QuietTooltipsWhileTyping(message, lparam);
  LRESULT answer = 0;
  if (AnswerAccessibilityMessage(message, wparam, lparam, &answer)) return answer;
  switch (message) {
    case WM_PAINT: translated.kind = WindowMessageKind::kPaint; break;
    // Frames cover the whole window, so the background is never erased, and the window keeps
    // its size.
    case WM_ERASEBKGND:
    case WM_SIZING: return TRUE;
    case WM_LBUTTONDOWN:
      translated.kind = WindowMessageKind::kLeftButtonDown;
      // Signed 16-bit halves: a press left of or above a captured window is negative.
      translated.position = {InWindowPixels(static_cast<short>(LOWORD(lparam))),
                             InWindowPixels(static_cast<short>(HIWORD(lparam)))};
      break;
    case WM_DPICHANGED:
      ChangeScale(LOWORD(wparam), *reinterpret_cast<const RECT*>(lparam));
      translated.kind = WindowMessageKind::kScaleChanged;
      break;
    // Keys with Alt come as WM_SYSKEYDOWN and stay the system's, as Alt+F4 does; AltGr is
    // Ctrl+Alt and types a character, so it is not Ctrl either.
    case WM_KEYDOWN:
      if (KeyIsDown(VK_MENU)) return DefWindowProcW(window, message, wparam, lparam);
      translated.kind = WindowMessageKind::kKeyDown;
      translated.key.key = PortableKey(wparam);
      translated.key.ctrl = KeyIsDown(VK_CONTROL);
      translated.key.shift = KeyIsDown(VK_SHIFT);
      translated.key.repeat = (lparam & (1 << 30)) != 0;  // the key was already down
      break;
    case WM_DESTROY: translated.kind = WindowMessageKind::kDestroy; break;
    case WM_MOUSEMOVE:
      if (backend.pending_move.armed) StartMoveOnDrag(wparam);
      return DefWindowProcW(window, message, wparam, lparam);
    case WM_LBUTTONUP: CancelPendingMove(); return DefWindowProcW(window, message, wparam, lparam);
    case WM_CAPTURECHANGED:
      backend.pending_move.armed = false;
      return DefWindowProcW(window, message, wparam, lparam);
    default: return DefWindowProcW(window, message, wparam, lparam);
  }
  if (backend.procedure == nullptr || !backend.procedure(translated)) {
    return DefWindowProcW(window, message, wparam, lparam);
  }
  // The frame has been presented: the whole client area is painted.
  if (message == WM_PAINT) ValidateRect(window, nullptr);
  return 0;
}

}  // namespace

bool CreateMainWindow(const MainWindowSettings& settings) {
  const std::wstring class_name = Widen(settings.class_name);
  WNDCLASSEXW window_class = {};
  window_class.cbSize = sizeof(window_class);
  window_class.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = WindowProcedure;
  window_class.hInstance = backend.instance;
  window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_class.lpszClassName = class_name.c_str();
  if (RegisterClassExW(&window_class) == 0) return false;

  backend.procedure = settings.procedure;
  backend.width = settings.width;
  backend.height = settings.height;
  backend.window = CreateWindowExW(0, class_name.c_str(), Widen(settings.title).c_str(), WS_POPUP,
                                   settings.x, settings.y, settings.width, settings.height, nullptr,
                                   nullptr, backend.instance, nullptr);
  if (backend.window == nullptr) return false;
  // The size is in window pixels: at the monitor's scale it is that many device pixels.
  backend.dpi = WindowDpi(backend.window);
  if (backend.dpi != kUnitScale) {
    SetWindowPos(backend.window, nullptr, 0, 0, Scaled(settings.width), Scaled(settings.height),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  AddControlTooltips(backend.window, settings);
  return true;
}

void SetMainWindowShape(const WindowPoint* polygon, int polygon_points,
                        const WindowEllipse* ellipses, int ellipse_count, WindowShapeTest) {
  backend.polygon.assign(polygon, polygon + polygon_points);
  backend.ellipses.assign(ellipses, ellipses + ellipse_count);
  ApplyShape();
}

void ShowMainWindow() {
  ShowWindow(backend.window, backend.show_mode);
  UpdateWindow(backend.window);
}

int GetWindowScale() { return backend.dpi; }

// The client rectangle is the size times the scale; the size itself is what was asked for.
void GetClientSize(int* width, int* height) {
  *width = backend.width;
  *height = backend.height;
}

void PresentFrame(const Surface& frame, const FrameBox& changed) {
  if (frame.width != Scaled(backend.width)) return;  // made for another scale
  const int left = std::max(changed.x, 0), top = std::max(changed.y, 0);
  const int right = std::min(changed.x + changed.width, frame.width);
  const int bottom = std::min(changed.y + changed.height, frame.height);
  if (right <= left || bottom <= top) return;
  // The band of the box's rows is handed over as a DIB of its own, top-down like the frame, so
  // the scan-line arguments keep the plain meaning they have for a whole picture; the box's
  // columns are picked out of it.
  const int rows = bottom - top;
  BITMAPINFO info = SurfaceBitmapInfo(frame.width, rows);
  HDC dc = GetDC(backend.window);
  SetDIBitsToDevice(dc, left, top, static_cast<DWORD>(right - left), static_cast<DWORD>(rows), left,
                    0, 0, static_cast<UINT>(rows),
                    frame.pixels.data() + static_cast<std::size_t>(top) * frame.width, &info,
                    DIB_RGB_COLORS);
  ReleaseDC(backend.window, dc);
}

// The tool record at the size it was added with: see AddControlTooltips.
void SetTooltipText(int index, const char* text) {
  if (backend.tooltips == nullptr) return;
  std::wstring wide = Widen(text);
  TOOLINFOW tool = {};
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  tool.hwnd = backend.window;
  tool.uId = static_cast<UINT_PTR>(index) + 1;
  tool.hinst = backend.instance;
  tool.lpszText = wide.data();  // copied by the control, which redraws a tip on the screen
  SendMessageW(backend.tooltips, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

// The press is held on to until it becomes a drag (StartMoveOnDrag) or the button comes up.
void BeginWindowMove() {
  backend.pending_move = {true, MessagePoint()};
  SetCapture(backend.window);
}

void CloseMainWindow() { SendMessageW(backend.window, WM_CLOSE, 0, 0); }

PumpResult PumpMessage(int* quit_code) {
  MSG message;
  if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) return PumpResult::kEmpty;
  if (message.message == WM_QUIT) {
    *quit_code = static_cast<int>(message.wParam);
    return PumpResult::kQuit;
  }
  TranslateMessage(&message);
  DispatchMessageW(&message);
  return PumpResult::kDispatched;
}

void PostQuit(int code) { PostQuitMessage(code); }

void WaitForMessage(std::uint32_t timeout_ms) {
  // Messages already in the queue count too, not only those new since the last look.
  MsgWaitForMultipleObjectsEx(0, nullptr, timeout_ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

std::uint32_t TickCount() { return GetTickCount(); }

void SleepMilliseconds(std::uint32_t ms) { Sleep(ms); }
