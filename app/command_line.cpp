#include "app/command_line.h"

#include <cstring>
#include <string_view>

#include "app/key_bindings.h"
#include "app/sound_commands.h"
#include "platform/platform.h"
#include "synth/sound_code.h"

namespace {

constexpr const char* kHelp[] = {
    "Usage: plinkbox [OPTION]...",
    "Makes random one-second sounds. With no option, opens the window.",
    "",
    "  -e, --export DIR   make new random sounds in DIR as plinkbox-CODE.wav and print",
    "                     each file's path",
    "  -n, --count N      how many sounds --export makes (1 unless given)",
    "  -c, --code CODE    the sound of CODE: with nothing else, open the window on it",
    "  -o, --output FILE  with --code: save the sound as FILE (.wav added to a name",
    "                     without an extension; a file there is replaced)",
    "  -p, --play         with --code: play the sound, and end once it has been heard",
    "  -h, --help         print this help and end",
    "  -V, --version      print the version and end",
    "",
    "A code names one sound exactly, on every system: the window's screen shows the code",
    "of its sound, Ctrl+C copies it and Ctrl+V makes the sound of a copied one.",
    "Exit status: 0 done, 1 a file could not be written or the sound not played,",
    "2 an option or a code the program cannot take.",
};

struct Option {
  const char* long_name;
  char short_name;
  bool takes_value;
};

constexpr Option kOptions[] = {
    {"export", 'e', true}, {"count", 'n', true}, {"code", 'c', true},     {"output", 'o', true},
    {"play", 'p', false},  {"help", 'h', false}, {"version", 'V', false},
};

// The option `argument` names, or nullptr; a value written as --name=VALUE goes to `inline_value`.
const Option* FindOption(std::string_view argument, std::optional<std::string_view>* inline_value) {
  for (const Option& option : kOptions) {
    if (argument.size() == 2 && argument[0] == '-' && argument[1] == option.short_name) {
      return &option;
    }
    if (argument.substr(0, 2) != "--") continue;
    const std::string_view rest = argument.substr(2);
    const std::string_view name = rest.substr(0, rest.find('='));
    if (name != option.long_name) continue;
    if (name.size() < rest.size()) *inline_value = rest.substr(name.size() + 1);
    return &option;
  }
  return nullptr;
}

bool ParseCount(std::string_view text, int* count) {
  if (text.empty() || text.size() > 9) return false;  // up to 999999999
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  *count = value;
  return value >= 1;
}

// Takes the value of one option into `line`; false, with `error`, when it cannot be taken.
bool TakeValue(const Option& option, std::string_view value, CommandLine* line,
               std::string* error) {
  const std::string text(value);
  switch (option.short_name) {
    case 'e': line->export_folder = std::filesystem::u8path(text); return true;
    case 'o': line->output = std::filesystem::u8path(text); return true;
    case 'n': {
      int count = 0;
      if (ParseCount(value, &count)) {
        line->count = count;
        return true;
      }
      *error = "--count takes a whole number from 1 to 999999999, not '" + text + "'";
      return false;
    }
    case 'c': {
      line->code = SoundCodeState(value);
      if (line->code) return true;
      *error = "'" + text + "' is not a sound's code (nine letters and digits, such as " +
               SoundCode(1) + ")";
      return false;
    }
  }
  return false;
}

// What the options given together cannot mean; empty when they make a command.
std::string Conflict(const CommandLine& line) {
  if (line.count && !line.export_folder) return "--count goes with --export";
  if (line.export_folder && (line.code || line.output || line.play)) {
    return "--export makes new sounds: it takes no --code, --output or --play";
  }
  if ((line.output || line.play) && !line.code) return "--output and --play need --code";
  if (line.output && line.output->filename().empty()) {
    return "--output needs a file's name, not a folder's";
  }
  return std::string();
}

void Print(ConsoleStream stream, const std::string& line) {
  WriteConsoleLine(stream, line.c_str());
}

}  // namespace

bool ParseCommandLine(int count, const char* const* arguments, CommandLine* line,
                      std::string* error) {
  for (int i = 0; i < count; ++i) {
    const std::string_view argument = arguments[i];
    std::optional<std::string_view> value;
    const Option* option = FindOption(argument, &value);
    if (option == nullptr) {
      const bool looks_like_option = argument.size() > 1 && argument[0] == '-';
      *error = (looks_like_option ? "unknown option " : "unexpected argument ") +
               std::string(argument) + " (plinkbox --help lists the options)";
      return false;
    }
    const std::string name = std::string("--") + option->long_name;
    if (!option->takes_value) {
      if (value) {
        *error = name + " takes no value";
        return false;
      }
      if (option->short_name == 'p') line->play = true;
      if (option->short_name == 'h') line->help = true;
      if (option->short_name == 'V') line->version = true;
      continue;
    }
    if (!value) {
      if (i + 1 == count) {
        *error = name + " needs a value";
        return false;
      }
      value = arguments[++i];
    }
    if (!TakeValue(*option, *value, line, error)) return false;
  }
  *error = line->help || line->version ? std::string() : Conflict(*line);
  return error->empty();
}

bool RunCommandLine(int count, const char* const* arguments, int* exit_code,
                    std::optional<std::uint32_t>* first_sound) {
  CommandLine line;
  std::string error;
  if (!ParseCommandLine(count, arguments, &line, &error)) {
    Print(ConsoleStream::kError, "plinkbox: " + error);
    *exit_code = kExitUsage;
    return true;
  }
  *exit_code = 0;
  if (line.help) {
    for (const char* text : kHelp) Print(ConsoleStream::kOutput, text);
    // The window's keys, as F1 lists them there.
    Print(ConsoleStream::kOutput, "");
    Print(ConsoleStream::kOutput, "Keys in the window:");
    int count = 0;
    const char* const* keys = KeysHelpLines(&count);
    for (int i = 0; i < count; ++i) Print(ConsoleStream::kOutput, std::string("  ") + keys[i]);
  } else if (line.version) {
    Print(ConsoleStream::kOutput, std::string("plinkbox ") + PLINKBOX_VERSION);
  } else if (line.export_folder) {
    *exit_code = ExportSounds(*line.export_folder, line.count.value_or(1));
  } else if (line.output || line.play) {
    if (line.output) *exit_code = SaveSoundOfCode(*line.code, *line.output);
    if (*exit_code == 0 && line.play) *exit_code = PlaySoundOfCode(*line.code);
  } else {
    *first_sound = line.code;
    return false;
  }
  return true;
}
