// Saving onto file systems that hold less than the test folder's: FAT and exFAT through FUSE
// (no owners, no modes, no attributes: chmod and chown answer ENOSYS or are ignored, and
// attribute calls EOPNOTSUPP), ramfs (modes but no attributes and no ACLs) and tmpfs. Each is
// mounted for real, in a mount namespace of this test's own, so it needs root and, for the
// FUSE ones, /dev/fuse and the file systems' programs (Debian: fusefat, dosfstools, exfat-fuse,
// exfatprogs); where one is missing its test says so and is skipped, except under CI, where
// every case must run.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/unit/save_fixture.h"

namespace fs = std::filesystem;

namespace {

bool RunQuietly(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

bool UnderCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && *ci != '\0' && std::strcmp(ci, "0") != 0 && std::strcmp(ci, "false") != 0;
}

// Skips the test on a machine that cannot run it, and fails it under CI.
#define CANNOT_RUN_HERE(...)     \
  do {                           \
    if (UnderCi()) {             \
      FAIL() << __VA_ARGS__;     \
    }                            \
    GTEST_SKIP() << __VA_ARGS__; \
  } while (0)

bool Have(const char* program) { return RunQuietly(std::string("command -v ") + program); }

mode_t ModeOf(const fs::path& path) {
  struct stat found;
  return stat(path.c_str(), &found) == 0 ? found.st_mode & 07777 : 0;
}

struct FileSystem {
  const char* name;
  bool keeps_modes;  // chmod changes what stat shows
};

void PrintTo(const FileSystem& file_system, std::ostream* out) { *out << file_system.name; }

const FileSystem kFileSystems[] = {
    {"tmpfs", true},
    {"ramfs", true},
    {"fat-fuse", false},
    {"exfat-fuse", false},
};

class SaveFileSystemTest : public SaveSoundTest, public ::testing::WithParamInterface<FileSystem> {
 protected:
  void SetUp() override {
    SaveSoundTest::SetUp();
    if (geteuid() != 0) {
      CANNOT_RUN_HERE("mounting needs root");
    }
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr)) {
      CANNOT_RUN_HERE("no mount namespace of our own: " << std::strerror(errno));
    }
    mounted_ = folder_ / "mounted";
    fs::create_directory(mounted_);
    const std::string name = GetParam().name;
    const std::string image = (folder_ / "image").string();
    if (name == "tmpfs" || name == "ramfs") {
      if (mount(name.c_str(), mounted_.c_str(), name.c_str(), 0, nullptr) != 0) {
        CANNOT_RUN_HERE("cannot mount " << name << ": " << std::strerror(errno));
      }
    } else if (access("/dev/fuse", R_OK | W_OK) != 0) {
      CANNOT_RUN_HERE("/dev/fuse cannot be used here: " << std::strerror(errno));
    } else if (name == "fat-fuse") {
      if (!Have("fusefat") || !Have("mkfs.vfat")) {
        CANNOT_RUN_HERE("needs fusefat and mkfs.vfat (Debian: fusefat, dosfstools)");
      }
      ASSERT_TRUE(RunQuietly("truncate -s 8M " + image + " && mkfs.vfat " + image));
      ASSERT_TRUE(RunQuietly("fusefat -o rw+ " + image + " " + mounted_.string()));
    } else {
      if (!Have("mount.exfat-fuse") || !Have("mkfs.exfat") || !Have("losetup")) {
        CANNOT_RUN_HERE(
            "needs mount.exfat-fuse, mkfs.exfat and losetup (Debian: exfat-fuse, "
            "exfatprogs, mount)");
      }
      ASSERT_TRUE(RunQuietly("truncate -s 8M " + image + " && mkfs.exfat " + image));
      // exFAT through FUSE wants a block device: a loop device over the image.
      std::FILE* attach = popen(("losetup -f --show " + image).c_str(), "r");
      char device[64] = "";
      if (attach == nullptr || std::fgets(device, sizeof device, attach) == nullptr) {
        if (attach != nullptr) pclose(attach);
        CANNOT_RUN_HERE("no loop device for the exFAT image");
      }
      pclose(attach);
      loop_device_ = std::string(device, std::strcspn(device, "\n"));
      ASSERT_TRUE(RunQuietly("mount.exfat-fuse " + loop_device_ + " " + mounted_.string()));
    }
    is_mounted_ = true;
  }

  void TearDown() override {
    if (is_mounted_) {
      EXPECT_EQ(umount2(mounted_.c_str(), 0), 0) << std::strerror(errno);
    }
    if (!loop_device_.empty()) RunQuietly("losetup -d " + loop_device_);
    SaveSoundTest::TearDown();
  }

  fs::path mounted_;
  bool is_mounted_ = false;
  std::string loop_device_;
};

// A new file, a replaced one, and a replace whose write fails: each as on any other file
// system, the old file whole after the failure (so it was not being written in place), no
// partial file left, and the modes the file system shows unchanged.
TEST_P(SaveFileSystemTest, SavesAndReplacesAsAnywhereElse) {
  const fs::path plain = mounted_ / "plain";
  WriteAll(plain, "made by a plain write");
  EXPECT_TRUE(SaveTo(mounted_ / "new.wav")) << "a new file";
  EXPECT_TRUE(ReadAll(mounted_ / "new.wav") == ExpectedFile());
  EXPECT_EQ(ModeOf(mounted_ / "new.wav"), ModeOf(plain));

  const fs::path target = mounted_ / "old.wav";
  WriteAll(target, "the old file");
  if (GetParam().keeps_modes) {
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  }
  const mode_t before = ModeOf(target);
  GenerateSound();
  EXPECT_TRUE(SaveTo(target)) << "a replaced file";
  EXPECT_TRUE(ReadAll(target) == ExpectedFile());
  EXPECT_EQ(ModeOf(target), before);
  EXPECT_TRUE(fake.error_boxes.empty());

  const std::string saved = ReadAll(target);
  GenerateSound();
  fake.error_boxes.clear();
  fake.writes_fail = true;
  EXPECT_FALSE(SaveTo(target));
  ASSERT_EQ(fake.error_boxes.size(), 1u);
  EXPECT_EQ(fake.error_boxes[0], kWriteError);
  EXPECT_TRUE(ReadAll(target) == saved) << "the failed save harmed the old file";
  EXPECT_EQ(FilesIn(mounted_), (std::set<std::string>{"new.wav", "old.wav", "plain"}));
}

INSTANTIATE_TEST_SUITE_P(FileSystems, SaveFileSystemTest, ::testing::ValuesIn(kFileSystems),
                         [](const ::testing::TestParamInfo<FileSystem>& info) {
                           std::string name = info.param.name;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

}  // namespace
