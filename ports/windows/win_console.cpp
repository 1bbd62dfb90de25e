// The command line's output on Windows. The program is a GUI program, so that Explorer opens
// its window without a console; started from a console it writes there, to the console it was
// started from, and started with its output sent to a pipe or a file it writes there.
#include <atomic>
#include <random>

#include "ports/windows/win_backend.h"

namespace {

struct WindowsConsole {
  bool looked = false;  // the standard handles have been looked for
  HANDLE output = nullptr;
  HANDLE error = nullptr;
};

WindowsConsole console;
std::atomic<bool> stop_asked{false};

bool Usable(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

BOOL WINAPI NoteStop(DWORD) {
  stop_asked.store(true);
  return TRUE;  // the command ends by itself, between two files
}

// The handles a parent handed over (a redirection) are kept; a stream without one goes to the
// parent's console, when there is one to attach to.
void FindStandardHandles() {
  console.looked = true;
  console.output = GetStdHandle(STD_OUTPUT_HANDLE);
  console.error = GetStdHandle(STD_ERROR_HANDLE);
  if (Usable(console.output) && Usable(console.error)) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  SetConsoleCtrlHandler(NoteStop, TRUE);
  HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (!Usable(console.output)) console.output = screen;
  if (!Usable(console.error)) console.error = screen;
}

}  // namespace

bool WriteConsoleLine(ConsoleStream stream, const char* line) {
  if (!console.looked) FindStandardHandles();
  HANDLE handle = stream == ConsoleStream::kOutput ? console.output : console.error;
  if (!Usable(handle)) return true;
  DWORD mode = 0, written = 0;
  if (GetConsoleMode(handle, &mode)) {
    // A console shows UTF-16 whatever its code page: paths with any letters come out right.
    const std::wstring wide = Widen(line) + L"\r\n";
    return WriteConsoleW(handle, wide.c_str(), static_cast<DWORD>(wide.size()), &written,
                         nullptr) &&
           written == wide.size();
  }
  const std::string bytes = std::string(line) + "\r\n";
  return WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

// Every line went straight to its handle: nothing is left to deliver.
bool CloseConsoleOutput() { return true; }

std::uint32_t RandomSeed() { return std::random_device()(); }

bool StopAsked() {
  if (!console.looked) FindStandardHandles();
  return stop_asked.load();
}
