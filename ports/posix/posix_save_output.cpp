#include "ports/posix/posix_save_output.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

struct SaveOutput {
  int folder = -1;      // the folder holding the file, open so every step names the same one
  std::string name;     // the file to replace or write, in `folder`, with links resolved
  std::string partial;  // the partial file's name in `folder`; empty when writing in place
  int file = -1;        // what the bytes are written to, until finished
  mode_t mode = 0;      // the permissions the finished partial file is given
};

namespace {

constexpr int kPartialAttempts = 100;  // names tried before giving up: a clash is rare
constexpr int kLinkHops = 40;          // links followed before the path counts as a loop, as
                                       // the kernel counts them

void Release(SaveOutput* output) {
  if (output->file >= 0) close(output->file);
  if (output->folder >= 0) close(output->folder);
  delete output;
}

// What a plain creation would have given a new file.
mode_t NewFileMode() {
  mode_t mask = 0;
  bool known = false;
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned value = 0;
    while (!known && std::fgets(line, sizeof line, status) != nullptr) {
      known = std::sscanf(line, "Umask: %o", &value) == 1;
    }
    std::fclose(status);
    mask = static_cast<mode_t>(value);
  }
  if (!known) {
    mask = umask(0);
    umask(mask);
  }
  return 0666 & ~mask;
}

// Follows `target` while it names a symbolic link, so the sound goes where a plain write would
// have put it and the link itself stays. Leaves the folder open in `output` and the stat of what
// the final name holds in `found` (errno in `lookup_error`, ENOENT for a new file).
bool Resolve(const std::filesystem::path& target, SaveOutput* output, struct stat* found,
             int* lookup_error) {
  std::filesystem::path path = target;
  for (int hops = 0;; ++hops) {
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    const std::string name = path.filename();
    if (name.empty() || name == "." || name == "..") return false;
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return false;
    const bool looked_up = fstatat(descriptor, name.c_str(), found, AT_SYMLINK_NOFOLLOW) == 0;
    if (!looked_up || !S_ISLNK(found->st_mode)) {
      output->folder = descriptor;
      output->name = name;
      *lookup_error = looked_up ? 0 : errno;
      return true;
    }
    char content[PATH_MAX];
    const ssize_t length = readlinkat(descriptor, name.c_str(), content, sizeof content);
    close(descriptor);
    if (length <= 0 || length == static_cast<ssize_t>(sizeof content) || hops == kLinkHops) {
      return false;
    }
    const std::filesystem::path next(std::string(content, static_cast<std::size_t>(length)));
    path = next.is_absolute() ? next : folder / next;
  }
}

// Exclusive, and never through a link: a name someone planted, or a partial file a crash left,
// is passed over for another, and never opened.
bool CreatePartial(SaveOutput* output, PartialNameSource next_name) {
  for (int attempt = 0; attempt < kPartialAttempts; ++attempt) {
    std::string name = next_name();
    const int descriptor = openat(output->folder, name.c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor >= 0) {
      output->file = descriptor;
      output->partial = std::move(name);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

void DropPartial(SaveOutput* output) {
  if (output->file >= 0) close(output->file);
  output->file = -1;
  unlinkat(output->folder, output->partial.c_str(), 0);
  output->partial.clear();
}

// Writing the file itself gives up what the partial file protects: a failed write can leave the
// old content lost or cut short. Editors people trust do the same for such files, because the
// alternative, replacing them, would break the file's other names or hand it to another owner.
bool WriteInPlace(SaveOutput* output, int descriptor, bool regular) {
  if (output->file >= 0) DropPartial(output);
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags < 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
      (regular && ftruncate(descriptor, 0) != 0)) {
    close(descriptor);
    return false;
  }
  output->file = descriptor;
  return true;
}

}  // namespace

std::string RandomPartialName() {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  std::string name = ".plinkbox-";
  for (int i = 0; i < 6; ++i) name += kLetters[device() % (sizeof kLetters - 1)];
  return name;
}

SaveOutput* PosixOpenSaveOutput(const std::filesystem::path& target, PartialNameSource next_name) {
  auto* output = new SaveOutput;
  struct stat old;
  int lookup_error = 0;
  if (!Resolve(target, output, &old, &lookup_error)) {
    Release(output);
    return nullptr;
  }
  if (lookup_error == ENOENT) {
    output->mode = NewFileMode();
    if (CreatePartial(output, next_name)) return output;
    Release(output);
    return nullptr;
  }
  // An existing file is refused exactly when a plain write would have been refused (read-only,
  // a directory, a FIFO with no reader): the rename alone would not have asked.
  const int existing = lookup_error != 0
                           ? -1
                           : openat(output->folder, output->name.c_str(),
                                    O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (existing < 0) {
    Release(output);
    return nullptr;
  }
  const bool regular = S_ISREG(old.st_mode);
  if (!regular || old.st_nlink > 1) {
    if (WriteInPlace(output, existing, regular)) return output;
    Release(output);
    return nullptr;
  }
  if (!CreatePartial(output, next_name)) {
    close(existing);
    Release(output);
    return nullptr;
  }
  // Given now, so a file whose owner or group this process may not set is known before anything
  // is written; the permission bits follow when the file is finished, as a change of owner
  // clears the set-user-ID and set-group-ID bits.
  if (fchown(output->file, old.st_uid, old.st_gid) != 0) {
    if (WriteInPlace(output, existing, regular)) return output;
    Release(output);
    return nullptr;
  }
  close(existing);
  output->mode = old.st_mode & 07777;
  return output;
}

bool PosixWriteSaveOutput(SaveOutput* output, const std::uint8_t* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(output->file, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool PosixFinishSaveOutput(SaveOutput* output) {
  const bool moded = output->partial.empty() || fchmod(output->file, output->mode) == 0;
  const bool synced = fsync(output->file) == 0;
  const bool closed = close(output->file) == 0;
  output->file = -1;
  return moded && synced && closed;
}

bool PosixCommitSaveOutput(SaveOutput* output) {
  if (!output->partial.empty()) {
    if (renameat(output->folder, output->partial.c_str(), output->folder, output->name.c_str()) !=
        0) {
      DropPartial(output);
      Release(output);
      return false;
    }
    // The new name lives in the folder: sync it too, or a crash could bring back the old file.
    fsync(output->folder);
  }
  Release(output);
  return true;
}

void PosixAbandonSaveOutput(SaveOutput* output) {
  if (!output->partial.empty()) DropPartial(output);
  Release(output);
}
