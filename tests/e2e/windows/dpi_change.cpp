// Tells the running program's window that it is now on a monitor of another scale, as the system
// does when the window moves there: WM_DPICHANGED with the new DPI in both halves of wParam and
// the rectangle the system suggests, in screen pixels, behind lParam.
//   plinkbox-dpi-change DPI LEFT TOP RIGHT BOTTOM
// Wine has one DPI at a time and never sends the message itself. Wine hands this message's
// lParam to the other process as it stands (a pointer into ours would point at nothing there),
// so the rectangle is written into the program's own memory and the message points there. Exits 0
// once the window has handled it, 1 when there is no window, 2 on bad arguments, 3 when the
// program's memory cannot be reached.
#include <windows.h>

#include <cstdlib>

namespace {

bool ReadNumber(const char* text, long* value) {
  char* end = nullptr;
  *value = std::strtol(text, &end, 10);
  return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  long numbers[5] = {};
  if (argc != 6) return 2;
  for (int i = 0; i < 5; ++i) {
    if (!ReadNumber(argv[i + 1], &numbers[i])) return 2;
  }
  if (numbers[0] <= 0 || numbers[0] > 0xFFFF) return 2;
  const WORD dpi = static_cast<WORD>(numbers[0]);
  const RECT suggested = {numbers[1], numbers[2], numbers[3], numbers[4]};

  HWND window = FindWindowW(L"plinkboxwc", nullptr);
  if (window == nullptr) return 1;
  DWORD process_id = 0;
  GetWindowThreadProcessId(window, &process_id);
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, process_id);
  if (process == nullptr) return 3;
  void* remote =
      VirtualAllocEx(process, nullptr, sizeof(suggested), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  int code = 3;
  if (remote != nullptr) {
    SIZE_T written = 0;
    if (WriteProcessMemory(process, remote, &suggested, sizeof(suggested), &written) &&
        written == sizeof(suggested)) {
      // Returns once the window procedure has taken the message.
      SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(remote));
      code = 0;
    }
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  }
  CloseHandle(process);
  return code;
}
