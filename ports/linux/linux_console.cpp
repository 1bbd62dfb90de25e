// The command line's output on Linux, the standard streams as they are (UTF-8, as the core's
// texts), the signals that stop a command, and the seed of an export.
#include "ports/linux/linux_console.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <random>

#include "platform/platform.h"

namespace {

std::atomic<bool> stop_asked{false};

void NoteStop(int) { stop_asked.store(true); }

}  // namespace

void CatchStopSignals() {
  struct sigaction action = {};
  action.sa_handler = NoteStop;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

bool WriteConsoleLine(ConsoleStream stream, const char* line) {
  std::FILE* file = stream == ConsoleStream::kOutput ? stdout : stderr;
  const bool put = std::fputs(line, file) >= 0 && std::fputc('\n', file) != EOF;
  // A line at a time, so a script reading the paths sees each file as soon as it is made.
  return std::fflush(file) == 0 && put;
}

bool CloseConsoleOutput() { return std::fclose(stdout) == 0; }

std::uint32_t RandomSeed() { return std::random_device()(); }

bool StopAsked() { return stop_asked.load(); }
