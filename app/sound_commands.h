// What the command line does without a window: sounds made from the random source or from a
// code, saved through the window's safe save and played on the default output. Each prints its
// lines through the door and returns the program's exit code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// What a command says, and its exit code, when its own output cannot be written: a script that
// reads the paths printed would otherwise take a command whose paths were lost for done.
constexpr const char* kOutputLost = "cannot write to standard output";

// Prints `line` on standard output: 0, or kExitFailure once it has said that it could not.
int PrintOutputLine(const std::string& line);

// Makes `count` new random sounds in `folder` (made first if missing), each as
// plinkbox-CODE.wav, printing each file's path. A file already there under that name is left
// as it is: it is counted as made when it holds that very sound, and ends the export with an
// error otherwise. A path that cannot be printed ends the export too.
int ExportSounds(const std::filesystem::path& folder, int count);

// Saves the sound of `state` as `file`, with ".wav" added to a name without an extension.
int SaveSoundOfCode(std::uint32_t state, std::filesystem::path file);

// Plays the sound of `state` once on the default output and returns when it has been heard.
int PlaySoundOfCode(std::uint32_t state);
