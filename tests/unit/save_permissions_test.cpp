// What a save keeps of the file it replaces beyond its mode (the ACL, the extended attributes,
// the security label), what it gives a new file, where it has to write in place, and what it
// refuses to write at all. Every case runs the real file steps on real files.
#include <acl/libacl.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "tests/unit/save_fixture.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t kUser = 65534;   // nobody: the user the unprivileged cases run as
constexpr gid_t kGroup = 65534;  // nogroup, that user's group

// The access ACL in its short text form ("user::rw-,user:65534:rw-,..."), numeric ids;
// "none" where the file system keeps none.
std::string AclText(const fs::path& path, acl_type_t type = ACL_TYPE_ACCESS) {
  acl_t acl = acl_get_file(path.c_str(), type);
  if (acl == nullptr) return "none";
  char* text = acl_to_any_text(acl, nullptr, ',', TEXT_NUMERIC_IDS);
  std::string result = text != nullptr ? text : "?";
  acl_free(text);
  acl_free(acl);
  return result;
}

void SetAcl(const fs::path& path, const char* text, acl_type_t type = ACL_TYPE_ACCESS) {
  acl_t acl = acl_from_text(text);
  ASSERT_NE(acl, nullptr) << text;
  ASSERT_EQ(acl_set_file(path.c_str(), type, acl), 0) << text << ": " << std::strerror(errno);
  acl_free(acl);
}

// The attribute's value, or "(none)".
std::string AttributeOf(const fs::path& path, const char* name) {
  char value[256];
  const ssize_t size = getxattr(path.c_str(), name, value, sizeof value);
  return size < 0 ? "(none)" : std::string(value, static_cast<std::size_t>(size));
}

void SetAttribute(const fs::path& path, const char* name, const std::string& value) {
  ASSERT_EQ(setxattr(path.c_str(), name, value.data(), value.size(), 0), 0)
      << name << ": " << std::strerror(errno);
}

ino_t InodeOf(const fs::path& path) {
  struct stat found;
  return stat(path.c_str(), &found) == 0 ? found.st_ino : 0;
}

mode_t ModeOf(const fs::path& path) {
  struct stat found;
  return stat(path.c_str(), &found) == 0 ? found.st_mode & 07777 : 0;
}

// Runs `save` as the unprivileged user and group, by the effective IDs the file system checks.
bool SaveAsUser(const std::function<bool()>& save) {
  if (setegid(kGroup) != 0 || seteuid(kUser) != 0) return false;
  const bool saved = save();
  EXPECT_EQ(seteuid(0), 0);
  EXPECT_EQ(setegid(0), 0);
  return saved;
}

using SavePermissionsTest = SaveSoundTest;

// The issue this guards against: the replaced file lost its ACL, and with it the mask became
// the owning group's bits, so the group could write a file it could only read.
TEST_F(SavePermissionsTest, AReplacedFileKeepsItsAclAndItsAttributes) {
  const fs::path target = folder_ / "shared.wav";
  WriteAll(target, "old");
  chmod(target.c_str(), 0640);
  SetAcl(target, "u::rw-,u:65534:rw-,g::r--,m::rw-,o::---");
  SetAttribute(target, "user.comment", "kept across saves");
  SetAttribute(target, "user.empty", "");
  const bool root = geteuid() == 0;
  if (root) {
    // Root may set any label and trusted attribute, with or without SELinux running; a user
    // checks the rest.
    SetAttribute(target, "security.selinux", "system_u:object_r:audio_t:s0");
    SetAttribute(target, "trusted.origin", "mixer");
  }
  const std::string acl_before = AclText(target);

  for (int save = 0; save < 2; ++save) {  // the second save replaces what the first made
    GenerateSound();
    const ino_t inode_before = InodeOf(target);
    ASSERT_TRUE(SaveTo(target));
    EXPECT_TRUE(ReadAll(target) == ExpectedFile());
    EXPECT_NE(InodeOf(target), inode_before) << "written in place, not replaced";
    EXPECT_EQ(AclText(target), acl_before);
    EXPECT_EQ(AclText(target), "user::rw-,user:65534:rw-,group::r--,mask::rw-,other::---");
    EXPECT_EQ(ModeOf(target), 0660u);  // the group bits show the mask, as before
    EXPECT_EQ(AttributeOf(target, "user.comment"), "kept across saves");
    EXPECT_EQ(AttributeOf(target, "user.empty"), "");
    if (root) {
      EXPECT_EQ(AttributeOf(target, "security.selinux"), "system_u:object_r:audio_t:s0");
      EXPECT_EQ(AttributeOf(target, "trusted.origin"), "mixer");
    }
  }
  EXPECT_EQ(FilesInFolder(), std::set<std::string>{"shared.wav"});
  EXPECT_TRUE(fake.error_boxes.empty());
}

// A replaced file without an ACL gets none, even in a folder whose default ACL the partial
// file inherited when it was made.
TEST_F(SavePermissionsTest, AReplacedFileWithoutAnAclTakesNoneFromTheFolder) {
  const fs::path target = folder_ / "plain.wav";
  WriteAll(target, "old");
  chmod(target.c_str(), 0644);
  SetAcl(folder_, "u::rwx,u:65534:rwx,g::r-x,m::rwx,o::r-x", ACL_TYPE_DEFAULT);
  ASSERT_TRUE(SaveTo(target));
  EXPECT_EQ(AclText(target), "user::rw-,group::r--,other::r--");
  EXPECT_EQ(ModeOf(target), 0644u);
}

// A new file gets exactly what a plain creation in the same folder gets: the umask's bits, or
// the folder's default ACL, where the umask does not count. A private folder's default ACL
// must keep the new file from everyone else, whatever the umask.
TEST_F(SavePermissionsTest, ANewFileGetsWhatAPlainCreationGets) {
  struct Case {
    const char* what;
    const char* default_acl;  // nullptr: none
    mode_t umask;
  };
  const Case cases[] = {
      {"no default ACL, umask 022", nullptr, 022},
      {"no default ACL, umask 077", nullptr, 077},
      {"a private folder's default ACL", "u::rwx,u:65534:r-x,g::---,m::r-x,o::---", 022},
      {"a shared folder's default ACL", "u::rwx,g::rwx,g:65534:rwx,m::rwx,o::r-x", 077},
      {"a default ACL without named entries", "u::rw-,g::r--,o::---", 0},
  };
  for (const Case& c : cases) {
    const fs::path folder = folder_ / c.what;
    fs::create_directory(folder);
    if (c.default_acl != nullptr) SetAcl(folder, c.default_acl, ACL_TYPE_DEFAULT);
    const mode_t old_mask = umask(c.umask);
    const int plain = open((folder / "plain").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    ASSERT_GE(plain, 0);
    close(plain);
    const bool saved = SaveTo(folder / "new.wav");
    umask(old_mask);

    ASSERT_TRUE(saved) << c.what;
    EXPECT_TRUE(ReadAll(folder / "new.wav") == ExpectedFile()) << c.what;
    EXPECT_EQ(AclText(folder / "new.wav"), AclText(folder / "plain")) << c.what;
    EXPECT_EQ(ModeOf(folder / "new.wav"), ModeOf(folder / "plain")) << c.what;
  }
}

// A user may not set a security label (Smack's here: this kernel lets anyone set SELinux's),
// so a labelled file of theirs cannot be replaced by one with the same label: it is written in
// place and keeps it, rather than taking the folder's.
TEST_F(SavePermissionsTest, AFileWhoseLabelCannotBeKeptIsWrittenInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to label a file and act as another user";
  ASSERT_EQ(chmod(folder_.c_str(), 0777), 0);
  const fs::path target = folder_ / "labelled.wav";
  WriteAll(target, std::string(100000, 'x'));
  SetAttribute(target, "security.SMACK64", "Private");
  SetAttribute(target, "user.comment", "mine");
  ASSERT_EQ(chown(target.c_str(), kUser, kGroup), 0);
  const ino_t inode_before = InodeOf(target);

  EXPECT_TRUE(SaveAsUser([&] { return SaveTo(target); }));
  EXPECT_EQ(InodeOf(target), inode_before);
  EXPECT_TRUE(ReadAll(target) == ExpectedFile());
  EXPECT_EQ(AttributeOf(target, "security.SMACK64"), "Private");
  EXPECT_EQ(AttributeOf(target, "user.comment"), "mine");
  EXPECT_EQ(FilesInFolder(), std::set<std::string>{"labelled.wav"});
}

// A root-owned folder nobody may write, holding the user's own files: any editor writes a
// writable one in place, and so does the save; what a plain write could not open is refused.
TEST_F(SavePermissionsTest, InAFolderNobodyMayWriteTheUsersOwnFileIsWrittenInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const fs::path writable = folder_ / "mine.wav";
  const fs::path read_only = folder_ / "read-only.wav";
  for (const fs::path& path : {writable, read_only}) {
    WriteAll(path, std::string(100000, 'x'));  // longer than the sound: the rest must go
    ASSERT_EQ(chown(path.c_str(), kUser, kGroup), 0);
  }
  ASSERT_EQ(chmod(writable.c_str(), 0644), 0);
  ASSERT_EQ(chmod(read_only.c_str(), 0444), 0);
  ASSERT_EQ(chmod(folder_.c_str(), 0555), 0);
  const ino_t inode_before = InodeOf(writable);

  EXPECT_TRUE(SaveAsUser([&] { return SaveTo(writable); }));
  EXPECT_TRUE(ReadAll(writable) == ExpectedFile());
  EXPECT_EQ(InodeOf(writable), inode_before);
  EXPECT_EQ(ModeOf(writable), 0644u);
  EXPECT_TRUE(fake.error_boxes.empty());

  for (const fs::path& refused : {read_only, folder_ / "new.wav"}) {
    fake.error_boxes.clear();
    EXPECT_FALSE(SaveAsUser([&] { return SaveTo(refused); })) << refused;
    ASSERT_EQ(fake.error_boxes.size(), 1u) << refused;
    EXPECT_EQ(fake.error_boxes[0], kOpenError) << refused;
  }
  EXPECT_EQ(ReadAll(read_only), std::string(100000, 'x'));
  EXPECT_EQ(FilesInFolder(), (std::set<std::string>{"mine.wav", "read-only.wav"}));
  chmod(folder_.c_str(), 0700);
}

// What is not a file is refused with the open box, at once and untouched: a FIFO with no
// reader, one whose reader never reads (a write to it would wait for ever), a device reached
// through a link, a socket.
TEST_F(SavePermissionsTest, WhatIsNotAFileIsRefusedWithoutWaiting) {
  const fs::path lonely = folder_ / "lonely.fifo";
  const fs::path stalled = folder_ / "stalled.fifo";
  ASSERT_EQ(mkfifo(lonely.c_str(), 0644), 0);
  ASSERT_EQ(mkfifo(stalled.c_str(), 0644), 0);
  fs::create_symlink("/dev/null", folder_ / "null.wav");
  const fs::path socket_path = folder_ / "socket.wav";
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const int reader = open(stalled.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);

  for (const fs::path& target : {lonely, stalled, folder_ / "null.wav", socket_path}) {
    fake.error_boxes.clear();
    // Were the save to block, the pipe is drained after a minute so the test can end and fail.
    std::mutex lock;
    std::condition_variable changed;
    bool done = false, unblocked = false;
    std::thread watchdog([&] {
      std::unique_lock<std::mutex> held(lock);
      if (changed.wait_for(held, std::chrono::minutes(1), [&] { return done; })) return;
      unblocked = true;
      char sink[65536];
      while (!done) {
        held.unlock();
        (void)!read(reader, sink, sizeof sink);
        std::this_thread::yield();
        held.lock();
      }
    });
    const bool saved = SaveTo(target);
    {
      std::lock_guard<std::mutex> held(lock);
      done = true;
    }
    changed.notify_all();
    watchdog.join();

    EXPECT_FALSE(unblocked) << target << ": the save blocked";
    EXPECT_FALSE(saved) << target;
    ASSERT_EQ(fake.error_boxes.size(), 1u) << target;
    EXPECT_EQ(fake.error_boxes[0], kOpenError) << target;
  }
  char byte;
  EXPECT_EQ(read(reader, &byte, 1), 0) << "the stalled FIFO was written, or is held open";
  close(reader);
  close(listener);
  EXPECT_EQ(fs::read_symlink(folder_ / "null.wav"), "/dev/null");
  EXPECT_EQ(FilesInFolder(),
            (std::set<std::string>{"lonely.fifo", "null.wav", "socket.wav", "stalled.fifo"}));
}

}  // namespace
