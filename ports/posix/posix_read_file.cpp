// Reading a file back on POSIX: its type and size are known before a byte is read, and the open
// itself cannot block.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"

bool ReadFileOfSize(const std::filesystem::path& path, std::size_t size,
                    std::vector<std::uint8_t>* bytes) {
  // Opening some devices does something (a tape rewinds, a modem line rises): only what is
  // already known to be a regular file is opened.
  struct stat found;
  if (stat(path.c_str(), &found) != 0 || !S_ISREG(found.st_mode)) return false;
  // It may have been swapped for something else since: O_NONBLOCK keeps a FIFO's open from
  // waiting for a writer, and the descriptor's own type is what counts.
  const int file = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (file < 0) return false;
  bool whole = fstat(file, &found) == 0 && S_ISREG(found.st_mode) &&
               static_cast<std::uintmax_t>(found.st_size) == size;
  if (whole) {
    bytes->resize(size);
    std::size_t got = 0;
    while (got < size) {
      const ssize_t read_now = read(file, bytes->data() + got, size - got);
      if (read_now < 0 && errno == EINTR) continue;
      if (read_now <= 0) break;
      got += static_cast<std::size_t>(read_now);
    }
    whole = got == size;
  }
  close(file);
  return whole;
}
