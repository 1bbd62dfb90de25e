#include "ports/posix/posix_save_output.h"

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

struct SaveOutput {
  int folder = -1;          // the folder holding the file, open so every step names the same one
  std::string folder_path;  // the same folder by name, for the one call that takes no descriptor
  std::string name;         // the file to replace or write, in `folder`, with links resolved
  std::string partial;      // the partial file's name in `folder`; empty when writing in place
  int file = -1;            // what the bytes are written to, until finished
  bool new_file = false;    // the partial makes a file that was not there
  mode_t special = 0;       // set-user-ID, set-group-ID and sticky bits the target had
};

namespace {

constexpr int kPartialAttempts = 100;  // names tried before giving up: a clash is rare
constexpr int kLinkHops = 40;          // links followed before the path counts as a loop, as
                                       // the kernel counts them
constexpr const char* kSecurityPrefix = "security.";  // the labels security modules keep

void Release(SaveOutput* output) {
  if (output->file >= 0) close(output->file);
  if (output->folder >= 0) close(output->folder);
  delete output;
}

// What a plain creation would have given a new file where the folder has no default ACL.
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
      output->folder_path = folder;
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
// is passed over for another, and never opened. Leaves errno from the last attempt.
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
// alternative, replacing them, would break the file's other names, hand it to another owner or
// open it to more people.
bool WriteInPlace(SaveOutput* output, int descriptor) {
  if (output->file >= 0) DropPartial(output);
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags < 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
      ftruncate(descriptor, 0) != 0) {
    close(descriptor);
    return false;
  }
  output->file = descriptor;
  return true;
}

// The partial file is made by this process, so it has this process's owner and group, or, on a
// file system that has no owners (FAT, exFAT), the one every file there has.
bool KeepOwner(int partial, const struct stat& old) {
  struct stat made;
  if (fstat(partial, &made) != 0) return false;
  if (made.st_uid == old.st_uid && made.st_gid == old.st_gid) return true;
  return fchown(partial, old.st_uid, old.st_gid) == 0;
}

// Gives the partial file the ACL of the file it replaces, or, where the file system keeps no
// ACLs, its permission bits. False when the partial file would not end up with exactly the old
// permissions: an ACL left behind would leave its mask as the owning group's bits, opening the
// file to that group. A file system that holds no permissions (FAT, exFAT, many FUSE ones)
// refuses the change or ignores it, and shows the same bits on every file: that counts as kept.
bool KeepPermissions(int old_file, int partial, const struct stat& old) {
  bool extended = false;
  if (acl_t acl = acl_get_fd(old_file)) {
    extended = acl_equiv_mode(acl, nullptr) == 1;
    const bool copied = acl_set_fd(partial, acl) == 0;
    acl_free(acl);
    if (copied) return true;
  }
  if (extended) return false;
  fchmod(partial, old.st_mode & 0777);
  struct stat made;
  return fstat(partial, &made) == 0 && (made.st_mode & 0777) == (old.st_mode & 0777);
}

// The value of the attribute `name`, or nothing when the file has none (or the file system
// keeps no attributes). An empty value reads as none: it labels nothing.
std::vector<char> Attribute(int file, const char* name) {
  std::vector<char> value;
  for (;;) {
    const ssize_t size = fgetxattr(file, name, nullptr, 0);
    if (size <= 0) return {};
    value.resize(static_cast<std::size_t>(size));
    const ssize_t read = fgetxattr(file, name, value.data(), value.size());
    if (read >= 0) {
      value.resize(static_cast<std::size_t>(read));
      return value;
    }
    if (errno != ERANGE) return {};  // ERANGE: it grew in between
  }
}

// The names of the file's extended attributes, or none where the file system keeps none.
std::vector<std::string> AttributeNames(int file) {
  std::vector<char> list;
  for (;;) {
    const ssize_t size = flistxattr(file, nullptr, 0);
    if (size <= 0) return {};
    list.resize(static_cast<std::size_t>(size));
    const ssize_t read = flistxattr(file, list.data(), list.size());
    if (read >= 0) {
      list.resize(static_cast<std::size_t>(read));
      break;
    }
    if (errno != ERANGE) return {};  // ERANGE: the list grew in between
  }
  std::vector<std::string> names;
  for (std::size_t at = 0; at < list.size(); at += names.back().size() + 1) {
    names.emplace_back(list.data() + at);
  }
  return names;
}

// Copies the extended attributes the copying tools copy (all but the ACL, which is a
// permission, and those the system marks to be skipped). One that cannot be set (a namespace
// this process may not write, a file system that keeps none) is left behind, as those tools
// leave it, except a security label (SELinux's, Smack's): without it the new file would get
// the folder's label, which may open it to more programs, so then it is false.
bool KeepAttributes(const SaveOutput& output, int old_file) {
  attr_copy_fd(output.name.c_str(), old_file, output.partial.c_str(), output.file, nullptr,
               nullptr);
  for (const std::string& name : AttributeNames(old_file)) {
    if (name.compare(0, std::strlen(kSecurityPrefix), kSecurityPrefix) != 0 ||
        attr_copy_action(name.c_str(), nullptr) == ATTR_ACTION_SKIP) {
      continue;
    }
    if (Attribute(output.file, name.c_str()) != Attribute(old_file, name.c_str())) return false;
  }
  return true;
}

// What a plain creation would have given the new file: the folder's default ACL where it has
// one, limited to read and write as a creation with mode 0666 limits it (the umask then does
// not count), or else the umask's bits. Where the file system refuses, the partial file keeps
// what it was made with, private to the owner.
void GiveNewFilePermissions(const SaveOutput& output) {
  acl_t acl = acl_get_file(output.folder_path.c_str(), ACL_TYPE_DEFAULT);
  if (acl != nullptr && acl_entries(acl) > 0) {
    bool has_mask = false;
    acl_entry_t entry;
    acl_tag_t tag;
    for (int id = ACL_FIRST_ENTRY; acl_get_entry(acl, id, &entry) == 1; id = ACL_NEXT_ENTRY) {
      has_mask = has_mask || (acl_get_tag_type(entry, &tag) == 0 && tag == ACL_MASK);
    }
    for (int id = ACL_FIRST_ENTRY; acl_get_entry(acl, id, &entry) == 1; id = ACL_NEXT_ENTRY) {
      if (acl_get_tag_type(entry, &tag) != 0) continue;
      const bool limited = tag == ACL_USER_OBJ || tag == ACL_OTHER || tag == ACL_MASK ||
                           (tag == ACL_GROUP_OBJ && !has_mask);
      acl_permset_t permissions;
      if (limited && acl_get_permset(entry, &permissions) == 0) {
        acl_delete_perm(permissions, ACL_EXECUTE);
        acl_set_permset(entry, permissions);
      }
    }
    acl_set_fd(output.file, acl);
    acl_free(acl);
    return;
  }
  if (acl != nullptr) acl_free(acl);
  fchmod(output.file, NewFileMode());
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
    output->new_file = true;
    if (CreatePartial(output, next_name)) return output;
    Release(output);
    return nullptr;
  }
  // Only a file is written. A FIFO, a device or a socket is refused before it is opened: a
  // FIFO whose reader never reads would hold the program for good, a device may act on being
  // opened, and neither can be made durable. An existing file is refused exactly when a plain
  // write would have been refused (read-only, locked): the rename alone would not have asked.
  if (lookup_error != 0 || !S_ISREG(old.st_mode)) {
    Release(output);
    return nullptr;
  }
  const int existing = openat(output->folder, output->name.c_str(),
                              O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  struct stat opened;
  if (existing < 0 || fstat(existing, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    if (existing >= 0) close(existing);  // swapped for something else since it was looked at
    Release(output);
    return nullptr;
  }
  // A folder this process may not write (a shared one, a root-owned one holding the user's own
  // file) has no room for a partial file, where the file itself may still be written.
  const bool replaceable = opened.st_nlink == 1 && CreatePartial(output, next_name);
  if (!replaceable && opened.st_nlink == 1 && errno != EACCES && errno != EPERM) {
    close(existing);
    Release(output);
    return nullptr;
  }
  // Given now, so a file whose owner, permissions or label this process may not give is known
  // before anything is written. The special bits follow when the file is finished, as a write
  // by anyone but root clears them.
  if (!replaceable || !KeepOwner(output->file, opened) ||
      !KeepPermissions(existing, output->file, opened) || !KeepAttributes(*output, existing)) {
    if (WriteInPlace(output, existing)) return output;
    Release(output);
    return nullptr;
  }
  close(existing);
  output->special = opened.st_mode & 07000;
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

// What the file system cannot hold (a mode on FAT, special bits a user may not set) is left as
// the file system gives it: none of it fails the save, and none of it opens the file wider
// than the partial file was made.
bool PosixFinishSaveOutput(SaveOutput* output) {
  if (output->new_file) {
    GiveNewFilePermissions(*output);
  } else if (output->special != 0 && !output->partial.empty()) {
    struct stat made;
    if (fstat(output->file, &made) == 0)
      fchmod(output->file, (made.st_mode & 0777) | output->special);
  }
  const bool synced = fsync(output->file) == 0;
  const bool closed = close(output->file) == 0;
  output->file = -1;
  return synced && closed;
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
