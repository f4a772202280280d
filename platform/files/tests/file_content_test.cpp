/*
 * Checks that whole-file writes either replace the target completely or leave it as it was.
 * Content goes out through WriteWholeFile, by way of a hidden temporary beside the target, and is
 * read back together with the folder's listing to show that nothing stray remains. Writes that
 * fail or die halfway run in forked children, so that their limits and signals do not touch the
 * test process.
 */
#include "platform/files/FileContent.h"

#include <signal.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/files/tests/FilesFixture.h"

namespace {

namespace fs = std::filesystem;
using filestest::ModeOf;
using filestest::Names;
using filestest::Read;
using filestest::Write;

class FileContentTest : public ::testing::Test {
 protected:
  nuvtest::TempDir dir_;
};

TEST_F(FileContentTest, WriteThenReadBackAnyBytes) {
  std::string data = "NUVG";
  // The explicit length is needed: built from the bare literal, the string would end at its
  // leading zero byte.
  data += std::string("\0\x01\xff", 3);
  data += std::string(300000, 'p');
  ASSERT_TRUE(plat::WriteWholeFile(dir_ / "profile.nuvgprs", data));
  std::string back;
  ASSERT_TRUE(plat::ReadWholeFile(dir_ / "profile.nuvgprs", back));
  EXPECT_EQ(back, data);
  ASSERT_TRUE(plat::WriteWholeFile(dir_ / "empty", ""));
  // The buffer still holds the large content here, so an empty result shows that reading replaces
  // it and does not append.
  ASSERT_TRUE(plat::ReadWholeFile(dir_ / "empty", back));
  EXPECT_EQ(back, "");
  EXPECT_EQ(Names(dir_.path()), (std::vector<std::string>{"empty", "profile.nuvgprs"}));
}

TEST_F(FileContentTest, ReplacingKeepsThePermissions) {
  Write(dir_ / "csca.inf", "old");
  chmod((dir_ / "csca.inf").c_str(), 0640);
  ASSERT_TRUE(plat::WriteWholeFile(dir_ / "csca.inf", "new"));
  EXPECT_EQ(Read(dir_ / "csca.inf"), "new");
  // The new content arrives in a file created as 0600, so the old mode has to be carried over on
  // purpose.
  EXPECT_EQ(ModeOf(dir_ / "csca.inf"), 0640u);
}

TEST_F(FileContentTest, RefusedTargetsStayAsTheyWere) {
  Write(dir_ / "ro.ini", "old");
  chmod((dir_ / "ro.ini").c_str(), 0444);
  fs::create_directory(dir_ / "folder");
  struct Case { const char* name; plat::ErrorCode error; };
  // On Unix a rename over a read-only file is governed by the folder's permissions and would
  // succeed, so this refusal has to come from a check of the target itself.
  const Case cases[] = {{"ro.ini", plat::err::AccessDenied},
                        {"folder", plat::err::AccessDenied},
                        {"missing/x.ini", plat::err::PathNotFound}};
  for (const auto& c : cases) {
    EXPECT_FALSE(plat::WriteWholeFile(dir_ / c.name, "new")) << c.name;
    EXPECT_EQ(plat::LastError(), c.error) << c.name;
  }
  EXPECT_EQ(Read(dir_ / "ro.ini"), "old");
  EXPECT_EQ(Names(dir_.path()), (std::vector<std::string>{"folder", "ro.ini"}));
}

TEST_F(FileContentTest, ReadErrors) {
  std::string content = "untouched";
  EXPECT_FALSE(plat::ReadWholeFile(dir_ / "missing", content));
  EXPECT_EQ(plat::LastError(), plat::err::FileNotFound);
  EXPECT_FALSE(plat::ReadWholeFile(dir_.path(), content));
  EXPECT_EQ(plat::LastError(), plat::err::AccessDenied);
  EXPECT_EQ(content, "untouched");
}

// A disk that fills up during the write: a child process whose file size
// limit is far below the new content. The old file must come through whole
// and no temporary may be left behind.
TEST_F(FileContentTest, FullDiskLeavesTheOldFileWhole) {
  const std::string old = "[Settings]\nkept=1\n";
  Write(dir_ / "settings.ini", old);
  // The size limit cannot be raised again by an ordinary process, so it is set in a child.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // By default this signal ends the process. Ignored, it lets the write past 4096 bytes fail
    // with an error that WriteWholeFile can handle.
    signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    const bool ok = plat::WriteWholeFile(dir_ / "settings.ini", std::string(1 << 20, 'n'));
    // An exit status carries only 8 bits, hence the mask. _exit also skips the exit handlers and
    // buffered output inherited from the test process.
    _exit(ok ? 0 : static_cast<int>(plat::LastError() & 0xFF));
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(plat::err::DiskFull));
  EXPECT_EQ(Read(dir_ / "settings.ini"), old);
  EXPECT_EQ(Names(dir_.path()), std::vector<std::string>{"settings.ini"});
}

// A writer killed in the middle of writing (here by the file-size limit,
// whose signal ends the process) leaves its temporary: private to the user,
// and gone once the file is written again. Temporaries of live writers and
// of other files stay.
TEST_F(FileContentTest, ATemporaryOfAKilledWriterIsPrivateAndGoesWithTheNextWrite) {
  const std::string old = "[Settings]\nkept=1\n";
  Write(dir_ / "settings.ini", old);
  chmod((dir_ / "settings.ini").c_str(), 0644);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The fatal signal would normally dump core, so that is turned off.
    const struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    const struct rlimit limit = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    (void)plat::WriteWholeFile(dir_ / "settings.ini", std::string(1 << 20, 'n'));
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(Read(dir_ / "settings.ini"), old);
  const std::vector<std::string> left = Names(dir_.path());
  ASSERT_EQ(left.size(), 2u);
  // A dot sorts before letters, so the temporary comes ahead of settings.ini in the listing.
  const std::string stale = left[0];
  EXPECT_TRUE(stale.starts_with(".settings.ini.") && stale.ends_with(".tmp")) << stale;
  // The temporary is 0600 although its target is 0644, so a half-written copy is not readable by
  // others.
  EXPECT_EQ(ModeOf(dir_ / stale), 0600u);

  // A live writer's temporary (its lock held), and lookalikes that are not
  // temporaries of this file.
  const std::string live = ".settings.ini.0123456789ab.tmp";
  Write(dir_ / live, "half");
  const int liveFd = open((dir_ / live).c_str(), O_RDWR);
  ASSERT_GE(liveFd, 0);
  // Zeroed start and length cover the whole file, and open-file-description locks require l_pid to
  // be 0.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  // This kind of lock belongs to the open descriptor, not the process, so it conflicts with a
  // probe made from this same process. An ordinary fcntl lock would not.
  ASSERT_EQ(fcntl(liveFd, F_OFD_SETLK, &lock), 0);
  // Each name breaks the pattern in one place: another target, a middle part of the wrong form,
  // another ending.
  for (const char* other : {".other.ini.0123456789ab.tmp", ".settings.ini.xyz.tmp", ".settings.ini.0123456789ab.bak"})
    Write(dir_ / other, "x");

  ASSERT_TRUE(plat::WriteWholeFile(dir_ / "settings.ini", "[Settings]\nkept=2\n"));
  EXPECT_EQ(Read(dir_ / "settings.ini"), "[Settings]\nkept=2\n");
  EXPECT_EQ(ModeOf(dir_ / "settings.ini"), 0644u);
  // Only the killed writer's temporary is gone; the locked one and the three lookalikes remain.
  EXPECT_EQ(Names(dir_.path()),
            (std::vector<std::string>{".other.ini.0123456789ab.tmp", ".settings.ini.0123456789ab.bak",
                                      ".settings.ini.0123456789ab.tmp", ".settings.ini.xyz.tmp", "settings.ini"}));
  // Closing the only descriptor for this open file releases the lock.
  close(liveFd);
  // With its writer gone, the next write takes that one too.
  ASSERT_TRUE(plat::WriteWholeFile(dir_ / "settings.ini", "[Settings]\nkept=3\n"));
  EXPECT_FALSE(fs::exists(dir_ / live));
}

TEST_F(FileContentTest, ANewFileGetsTheUmasksMode) {
  // New files start from 0666, and 0666 without the bits of 027 is 0640. The umask belongs to the
  // whole process, so it is put back before an assertion can leave the test early.
  const mode_t before = umask(027);
  const bool ok = plat::WriteWholeFile(dir_ / "new.ini", "x");
  umask(before);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ModeOf(dir_ / "new.ini"), 0640u);
}

}  // namespace
