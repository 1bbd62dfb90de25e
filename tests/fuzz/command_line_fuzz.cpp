// The command-line parser (ParseCommandLine), which takes whatever a shell, a script or a
// shortcut hands the program: the input is the arguments, split at NUL bytes. Any list is
// either refused with a line saying why or read into a command that keeps the parser's rules.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace {

constexpr std::size_t kMostArguments = 32;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] != 0) {
      arguments.back() += static_cast<char>(data[i]);
    } else if (arguments.size() < kMostArguments) {
      arguments.emplace_back();
    }
  }
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());

  CommandLine line;
  std::string error;
  const bool taken =
      ParseCommandLine(static_cast<int>(pointers.size()), pointers.data(), &line, &error);
  if (taken != error.empty()) std::abort();
  if (!taken || line.help || line.version) return 0;
  // What a command taken is: the options that go together, a count within its range.
  if (line.count && (!line.export_folder || *line.count < 1 || *line.count > 999999999)) {
    std::abort();
  }
  if (line.export_folder && (line.code || line.output || line.play)) std::abort();
  if ((line.output || line.play) && !line.code) std::abort();
  if (line.output && line.output->filename().empty()) std::abort();
  return 0;
}
