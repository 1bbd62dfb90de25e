#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/unit/save_fixture.h"

namespace fs = std::filesystem;

namespace {

TEST_F(SaveSoundTest, DialogAsDescribedAndCancelWritesNothing) {
  fake.save_answers.push_back(std::nullopt);
  EXPECT_FALSE(SaveSound());
  EXPECT_TRUE(FilesInFolder().empty());
  EXPECT_TRUE(fake.error_boxes.empty());
  EXPECT_EQ(fake.calls, std::vector<std::string>{"ShowSaveDialog"});
  ASSERT_EQ(fake.dialog_offered.size(), 1u);
  EXPECT_EQ(fake.dialog_offered[0], fs::path());  // empty the first time
  EXPECT_EQ(fake.dialog_titles[0], "Save sample as...");

  const SaveDialogSettings& s = save_dialog_settings;
  ASSERT_EQ(s.filter_count, 2);
  EXPECT_STREQ(s.filters[0].description, "Windows PCM Mono 16-bit (*.wav)");
  EXPECT_STREQ(s.filters[0].pattern, "*.wav");
  EXPECT_STREQ(s.filters[1].description, "All Files (*.*)");
  EXPECT_STREQ(s.filters[1].pattern, "*.*");
  EXPECT_EQ(s.filter_index, 0);
  EXPECT_STREQ(s.title, "Save sample as...");
  EXPECT_STREQ(s.default_extension, "wav");
  EXPECT_TRUE(s.overwrite_prompt);
}

// A name the system would give to a device or change gets a box saying why, and the dialog
// again offering that name; nothing is written until a name it keeps, or a cancel.
TEST_F(SaveSoundTest, ANameTheSystemWouldNotKeepBringsTheDialogBack) {
  fake.windows_names = true;
  fake.save_answers = {folder_ / "NUL.wav", folder_ / "take.", folder_ / "take.wav"};
  EXPECT_TRUE(SaveSound());
  EXPECT_EQ(FilesInFolder(), std::set<std::string>{"take.wav"});
  EXPECT_EQ(ReadAll(folder_ / "take.wav"), ExpectedFile());
  const std::vector<std::pair<std::string, std::string>> boxes = {
      {"Save sample as...",
       "NUL.wav\ncannot be a file's name: Windows keeps that name for a "
       "device.\nChoose another name."},
      {"Save sample as...",
       "take.\ncannot be a file's name: Windows drops a dot or a space at "
       "the end of a name.\nChoose another name."}};
  EXPECT_EQ(fake.error_boxes, boxes);
  EXPECT_EQ(fake.dialog_offered,
            (std::vector<fs::path>{fs::path(), folder_ / "NUL.wav", folder_ / "take."}));

  fake.save_answers = {folder_ / "LPT1", std::nullopt};
  EXPECT_FALSE(SaveSound());
  EXPECT_EQ(FilesInFolder(), std::set<std::string>{"take.wav"});
  EXPECT_EQ(fake.error_boxes.size(), 3u);
}

TEST_F(SaveSoundTest, WritesTheSoundAndTheNextDialogOffersThePath) {
  const fs::path target = folder_ / "first.wav";
  fake.save_answers.push_back(target);
  EXPECT_TRUE(SaveSound());
  EXPECT_EQ(FilesInFolder(), std::set<std::string>{"first.wav"});
  EXPECT_EQ(ReadAll(target), ExpectedFile());
  EXPECT_TRUE(fake.error_boxes.empty());

  // A second save offers the first path; replacing an existing file leaves only the new one.
  GenerateSound();
  fake.save_answers.push_back(target);
  EXPECT_TRUE(SaveSound());
  ASSERT_EQ(fake.dialog_offered.size(), 2u);
  EXPECT_EQ(fake.dialog_offered[1], target);
  EXPECT_EQ(FilesInFolder(), std::set<std::string>{"first.wav"});
  EXPECT_EQ(ReadAll(target), ExpectedFile());

  // Before any sound is made the file is the header and 88200 zero bytes.
  ClearSampleBuffer();
  fake.save_answers.push_back(folder_ / "silence.wav");
  EXPECT_TRUE(SaveSound());
  const std::string silence = ReadAll(folder_ / "silence.wav");
  ASSERT_EQ(silence.size(), 88244u);
  EXPECT_EQ(silence.substr(44), std::string(88200, '\0'));
}

// libsndfile reads what we wrote, with no knowledge of our encoder.
TEST_F(SaveSoundTest, AnIndependentReaderSeesOneSecondOf16BitMonoAt44100) {
  const fs::path target = folder_ / "read back.wav";
  fake.save_answers.push_back(target);
  ASSERT_TRUE(SaveSound());

  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  SNDFILE* file = sf_open(target.c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(info.frames, 44100);
  EXPECT_EQ(info.samplerate, 44100);
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  std::vector<short> samples(44101);
  EXPECT_EQ(sf_read_short(file, samples.data(), 44101), 44100);
  sf_close(file);
  int mismatches = 0;
  for (int i = 0; i < kSampleCount && mismatches < 5; ++i) {
    const int expected = static_cast<int>(sample_buffer[i] * 32765);  // |x| <= 0.42: no limit
    if (samples[i] != expected) ++mismatches;
    EXPECT_EQ(samples[i], expected) << "sample " << i;
  }
}

TEST_F(SaveSoundTest, PathThatCannotBeOpenedShowsTheOpenBox) {
  fake.open_fails_in = folder_;
  const fs::path target = folder_ / "locked.wav";
  fake.save_answers.push_back(target);
  EXPECT_FALSE(SaveSound());
  ASSERT_EQ(fake.error_boxes.size(), 1u);
  EXPECT_EQ(fake.error_boxes[0], kOpenError);
  EXPECT_TRUE(FilesInFolder().empty());

  // An existing file that cannot be opened is not replaced either, and the path stays for the
  // next attempt.
  WriteAll(target, "the old file");
  fake.save_answers.push_back(target);
  EXPECT_FALSE(SaveSound());
  EXPECT_EQ(fake.error_boxes.size(), 2u);
  EXPECT_EQ(ReadAll(target), "the old file");
  EXPECT_EQ(FilesInFolder(), std::set<std::string>{"locked.wav"});
  fake.save_answers.push_back(std::nullopt);
  SaveSound();
  EXPECT_EQ(fake.dialog_offered.back(), target);
}

TEST_F(SaveSoundTest, FailedWriteOrReplaceKeepsTheOldFileAndLeavesNoPartial) {
  struct Case {
    const char* what;
    bool writes_fail;
    bool finish_fails;
    bool replace_fails;
    std::pair<std::string, std::string> box;
  };
  const Case cases[] = {
      {"write fails (disk full)", true, false, false, kWriteError},
      {"making it durable fails", false, true, false, kWriteError},
      {"rename over the target fails", false, false, true, kOpenError},
  };
  for (const Case& c : cases) {
    ResetProgramAndFake();
    SetUpSaveDialog();
    GenerateSound();
    const fs::path target = folder_ / "kept.wav";
    WriteAll(target, "the old file");
    fake.writes_fail = c.writes_fail;
    fake.finish_fails = c.finish_fails;
    fake.replace_fails = c.replace_fails;
    fake.save_answers.push_back(target);

    EXPECT_FALSE(SaveSound()) << c.what;
    ASSERT_EQ(fake.error_boxes.size(), 1u) << c.what;
    EXPECT_EQ(fake.error_boxes[0], c.box) << c.what;
    EXPECT_EQ(ReadAll(target), "the old file") << c.what;
    EXPECT_EQ(FilesInFolder(), std::set<std::string>{"kept.wav"}) << c.what;
  }
}

// Someone may have planted a link, or a crash left a partial file, at the name the save tries
// first: it is passed over for the next name, and neither it nor what it points to is touched.
TEST_F(SaveSoundTest, ATakenPartialNameIsPassedOverAndNeverFollowed) {
  struct Case {
    const char* what;
    bool link;  // a symbolic link to the victim; otherwise a stale read-only partial file
  };
  for (const Case c : {Case{"a planted link", true}, Case{"a stale read-only partial", false}}) {
    fs::remove_all(folder_);
    fs::create_directory(folder_);
    const fs::path victim = folder_ / "victim.txt";
    WriteAll(victim, "not yours");
    if (c.link) {
      fs::create_symlink("victim.txt", folder_ / ".taken");
    } else {
      WriteAll(folder_ / ".taken", "left by a crash");
      fs::permissions(folder_ / ".taken", fs::perms::owner_read);
    }
    fake.partial_names = {".taken", ".free"};
    const fs::path target = folder_ / "sy.wav";
    fake.save_answers.push_back(target);

    EXPECT_TRUE(SaveSound()) << c.what;
    EXPECT_TRUE(fake.partial_names.empty()) << c.what << ": the second name was not tried";
    EXPECT_EQ(ReadAll(target), ExpectedFile()) << c.what;
    EXPECT_FALSE(fs::is_symlink(target)) << c.what;
    EXPECT_EQ(ReadAll(victim), "not yours") << c.what;
    EXPECT_EQ(fs::is_symlink(folder_ / ".taken"), c.link) << c.what;
    if (!c.link) {
      EXPECT_EQ(ReadAll(folder_ / ".taken"), "left by a crash");
    }
    EXPECT_EQ(FilesInFolder(), (std::set<std::string>{".taken", "sy.wav", "victim.txt"})) << c.what;
  }
  EXPECT_TRUE(fake.error_boxes.empty());
}

// The replaced file keeps its permission bits (a private file stays private), and a new file
// gets what the umask gives, as a plain creation would.
TEST_F(SaveSoundTest, AReplacedFileKeepsItsModeAndANewOneFollowsTheUmask) {
  const mode_t old_mask = umask(027);
  for (const mode_t mode : {0600, 0755, 0640}) {
    const fs::path target = folder_ / "kept-mode.wav";
    WriteAll(target, "old");
    chmod(target.c_str(), mode);
    struct stat before;
    ASSERT_EQ(stat(target.c_str(), &before), 0);
    fake.save_answers.push_back(target);
    ASSERT_TRUE(SaveSound());
    struct stat after;
    ASSERT_EQ(stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, mode) << std::oct << mode;
    EXPECT_NE(after.st_ino, before.st_ino) << "written in place, not replaced";
    EXPECT_EQ(ReadAll(target), ExpectedFile());
  }
  fake.save_answers.push_back(folder_ / "new.wav");
  ASSERT_TRUE(SaveSound());
  struct stat made;
  ASSERT_EQ(stat((folder_ / "new.wav").c_str(), &made), 0);
  EXPECT_EQ(made.st_mode & 07777, 0640u);
  umask(old_mask);
}

// Only root may give a file to someone else; a user saving over their own file keeps it theirs
// whichever way. The set-user-ID bit checks that the mode is given after the owner, whose
// change clears it.
TEST_F(SaveSoundTest, AsRootAReplacedFileKeepsItsOwnerGroupAndSpecialBits) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a file owned by another user";
  const fs::path target = folder_ / "theirs.wav";
  WriteAll(target, "old");
  ASSERT_EQ(chown(target.c_str(), 12345, 23456), 0);
  ASSERT_EQ(chmod(target.c_str(), 04750), 0);
  fake.save_answers.push_back(target);
  ASSERT_TRUE(SaveSound());
  struct stat after;
  ASSERT_EQ(stat(target.c_str(), &after), 0);
  EXPECT_EQ(after.st_uid, 12345u);
  EXPECT_EQ(after.st_gid, 23456u);
  EXPECT_EQ(after.st_mode & 07777, 04750u);
  EXPECT_EQ(ReadAll(target), ExpectedFile());
}

// A user may give a new file their own file's owner and group, but not someone else's: that
// file is written in place and stays theirs. Root acts as a user here by its effective IDs.
TEST_F(SaveSoundTest, AFileWhoseOwnerCannotBeKeptIsWrittenInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  constexpr uid_t kUser = 65534;
  struct Case {
    const char* what;
    uid_t owner;
    bool replaced;
  };
  ASSERT_EQ(chmod(folder_.c_str(), 0777), 0);
  for (const Case& c :
       {Case{"the user's own file", kUser, true}, Case{"another user's file", 12345, false}}) {
    const fs::path target = folder_ / "shared.wav";
    WriteAll(target, "old");
    ASSERT_EQ(chown(target.c_str(), c.owner, getegid()), 0);
    ASSERT_EQ(chmod(target.c_str(), 0666), 0);
    struct stat before;
    ASSERT_EQ(stat(target.c_str(), &before), 0);
    fake.save_answers.push_back(target);
    ASSERT_EQ(seteuid(kUser), 0);
    const bool saved = SaveSound();
    ASSERT_EQ(seteuid(0), 0);

    EXPECT_TRUE(saved) << c.what;
    struct stat after;
    ASSERT_EQ(stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino != before.st_ino, c.replaced) << c.what;
    EXPECT_EQ(after.st_uid, c.owner) << c.what;
    EXPECT_EQ(after.st_gid, getegid()) << c.what;
    EXPECT_EQ(after.st_mode & 07777, 0666u) << c.what;
    EXPECT_EQ(ReadAll(target), ExpectedFile()) << c.what;
    EXPECT_EQ(FilesInFolder(), std::set<std::string>{"shared.wav"}) << c.what;
  }
}

// A save over a link puts the sound where the link leads, as a plain write would: the link
// stays a link, through a chain of them and to a file not made yet.
TEST_F(SaveSoundTest, ASymlinkedTargetIsSavedWhereTheLinkLeads) {
  fs::create_directory(folder_ / "real");
  WriteAll(folder_ / "real" / "sound.wav", "old");
  chmod((folder_ / "real" / "sound.wav").c_str(), 0600);
  fs::create_symlink("real/sound.wav", folder_ / "link.wav");
  fs::create_symlink(folder_ / "link.wav", folder_ / "link-to-link.wav");
  fs::create_symlink("real/not-yet.wav", folder_ / "dangling.wav");

  for (const char* name : {"link.wav", "link-to-link.wav"}) {
    GenerateSound();
    fake.save_answers.push_back(folder_ / name);
    ASSERT_TRUE(SaveSound()) << name;
    EXPECT_EQ(ReadAll(folder_ / "real" / "sound.wav"), ExpectedFile()) << name;
    EXPECT_EQ(fs::status(folder_ / "real" / "sound.wav").permissions(),
              fs::perms::owner_read | fs::perms::owner_write)
        << name;
  }
  fake.save_answers.push_back(folder_ / "dangling.wav");
  ASSERT_TRUE(SaveSound());
  EXPECT_EQ(ReadAll(folder_ / "real" / "not-yet.wav"), ExpectedFile());

  EXPECT_EQ(fs::read_symlink(folder_ / "link.wav"), "real/sound.wav");
  EXPECT_EQ(fs::read_symlink(folder_ / "link-to-link.wav"), folder_ / "link.wav");
  EXPECT_EQ(fs::read_symlink(folder_ / "dangling.wav"), "real/not-yet.wav");
  std::set<std::string> real;
  for (const auto& entry : fs::directory_iterator(folder_ / "real")) {
    real.insert(entry.path().filename().string());
  }
  EXPECT_EQ(real, (std::set<std::string>{"not-yet.wav", "sound.wav"}));
  EXPECT_TRUE(fake.error_boxes.empty());
}

// Replacing one name of a hard-linked file would split it from the others: it is written in
// place, so every name has the new sound. A failed write there cannot keep the old content,
// but it must not take the file away.
TEST_F(SaveSoundTest, AHardLinkedTargetIsWrittenInPlace) {
  const fs::path a = folder_ / "a.wav";
  const fs::path b = folder_ / "b.wav";
  WriteAll(a, std::string(100000, 'x'));  // longer than the sound: the rest must go
  fs::create_hard_link(a, b);
  struct stat before;
  ASSERT_EQ(stat(a.c_str(), &before), 0);
  fake.save_answers.push_back(a);
  ASSERT_TRUE(SaveSound());
  struct stat after;
  ASSERT_EQ(stat(b.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 2u);
  EXPECT_EQ(ReadAll(a), ExpectedFile());
  EXPECT_EQ(ReadAll(b), ExpectedFile());

  fake.writes_fail = true;
  fake.save_answers.push_back(a);
  EXPECT_FALSE(SaveSound());
  ASSERT_EQ(fake.error_boxes.size(), 1u);
  EXPECT_EQ(fake.error_boxes[0], kWriteError);
  EXPECT_EQ(FilesInFolder(), (std::set<std::string>{"a.wav", "b.wav"}));
}

// The partial file's name does not grow with the target's: any name the file system takes as a
// target saves, and only a target name it refuses gets the open box.
TEST_F(SaveSoundTest, OnlyATargetNameTooLongForTheFileSystemIsRefused) {
  const std::string longest = std::string(251, 'n') + ".wav";  // 255 bytes, the usual limit
  fake.save_answers.push_back(folder_ / longest);
  EXPECT_TRUE(SaveSound());
  EXPECT_EQ(ReadAll(folder_ / longest), ExpectedFile());
  EXPECT_TRUE(fake.error_boxes.empty());

  fake.save_answers.push_back(folder_ / ("n" + longest));
  EXPECT_FALSE(SaveSound());
  ASSERT_EQ(fake.error_boxes.size(), 1u);
  EXPECT_EQ(fake.error_boxes[0], kOpenError);
  EXPECT_EQ(FilesInFolder(), std::set<std::string>{longest});
}

// What a plain write could not open is refused, and nothing is made: a folder that is not
// there, a folder in the file's place.
TEST_F(SaveSoundTest, APathThatIsNoFileGetsTheOpenBox) {
  fs::create_directory(folder_ / "folder.wav");
  for (const fs::path& target : {folder_ / "missing" / "x.wav", folder_ / "folder.wav"}) {
    fake.error_boxes.clear();
    fake.save_answers.push_back(target);
    EXPECT_FALSE(SaveSound()) << target;
    ASSERT_EQ(fake.error_boxes.size(), 1u) << target;
    EXPECT_EQ(fake.error_boxes[0], kOpenError) << target;
    EXPECT_EQ(FilesInFolder(), std::set<std::string>{"folder.wav"}) << target;
    EXPECT_TRUE(fs::is_empty(folder_ / "folder.wav"));
  }
}

}  // namespace
