// The program's command line: sounds exported, saved and played by their codes without a
// window, or the window opened on a given sound. Parsed here, in the core, by a parser of our
// own: seven options need about a hundred lines, less than any argument library would bring into
// both builds (and the Windows one links everything statically).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

constexpr int kExitFailure = 1;  // a file that could not be written, no sound device
constexpr int kExitUsage = 2;    // an argument that the program cannot take

// Said when --output names a folder, by its form ("sounds/", "..") or by what is there.
constexpr const char* kOutputIsAFolder = "--output needs a file's name, not a folder's";

struct CommandLine {
  bool help = false;                                   // --help: print the options
  bool version = false;                                // --version: print the version
  std::optional<std::filesystem::path> export_folder;  // --export DIR: new sounds into DIR
  std::optional<int> count;                            // --count N: how many, with --export
  std::optional<std::uint32_t> code;                   // --code CODE: the state CODE names
  std::optional<std::filesystem::path> output;         // --output FILE, with --code
  bool play = false;                                   // --play, with --code
};

// Reads `arguments` (UTF-8, without the program's own name) into `line`. False, with one line
// saying why in `error`, when they are not a command the program takes.
bool ParseCommandLine(int count, const char* const* arguments, CommandLine* line,
                      std::string* error);

// Runs what `arguments` ask for that needs no window, to its end, printing its lines, and
// returns true with the exit code in `exit_code`. Returns false when they ask for the window
// (there are none, or only --code), with the sound it opens on in `first_sound`.
bool RunCommandLine(int count, const char* const* arguments, int* exit_code,
                    std::optional<std::uint32_t>* first_sound);
