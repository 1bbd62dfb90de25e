// The safe save on a POSIX file system: the steps behind the door's SaveOutput calls. The Linux
// program forwards the door to these; the scripted backend runs the same steps on real files,
// with its own partial names and failures, so the unit tests exercise this code itself. A
// replaced file's ACL and extended attributes are copied with libacl and libattr, as the
// system's copying tools copy them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/platform.h"

// Gives the next name to try for a partial file; called again after a name that is taken.
using PartialNameSource = std::string (*)();

// A short name no one can guess, unrelated to the target's, so a target name as long as the
// file system allows still leaves room.
std::string RandomPartialName();

SaveOutput* PosixOpenSaveOutput(const std::filesystem::path& target, PartialNameSource next_name);
bool PosixWriteSaveOutput(SaveOutput* output, const std::uint8_t* bytes, std::size_t size);
bool PosixFinishSaveOutput(SaveOutput* output);
bool PosixCommitSaveOutput(SaveOutput* output);
void PosixAbandonSaveOutput(SaveOutput* output);
