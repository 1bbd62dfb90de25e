// The --export comparison: a file found under the name of a sound the export is about to make
// is read and compared with that sound (FileHoldsSound, the check ExportSounds makes). Whatever
// the file holds, it holds the sound only when it is that sound's file byte for byte, and it is
// never changed. The input is written to a real file for each run.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "app/sound_commands.h"
#include "export/wav_encoder.h"
#include "synth/random_source.h"
#include "synth/sample_buffer.h"
#include "synth/sound_generator.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A sound as --export makes it (the corpus holds its file), and the file the input goes to,
// removed with its folder at the end.
struct Compared {
  std::unique_ptr<WavFile> wav = std::make_unique<WavFile>();
  std::string bytes;
  fs::path file;

  Compared() {
    SeedRandom(0);
    GenerateSound();
    EncodeWav(sample_buffer, wav.get());
    bytes.assign(wav->begin(), wav->end());
    // In memory where there is such a folder: a file cut and rewritten on a disk's file system
    // is flushed at each close, a hundred times slower.
    const fs::path memory = "/dev/shm";
    std::error_code error;
    const fs::path base = fs::is_directory(memory, error) ? memory : fs::temp_directory_path();
    std::string folder = (base / "plinkbox-fuzz-export-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) std::abort();
    file = fs::path(folder) / "plinkbox-a0000000m.wav";
  }
  ~Compared() {
    std::error_code ignored;
    fs::remove_all(file.parent_path(), ignored);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Compared sound;
  const std::string planted(reinterpret_cast<const char*>(data), size);
  std::ofstream(sound.file, std::ios::binary | std::ios::trunc) << planted;
  if (FileHoldsSound(sound.file, *sound.wav) != (planted == sound.bytes)) std::abort();
  if (ReadAll(sound.file) != planted) std::abort();
  return 0;
}
