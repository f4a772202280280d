// CScript's undo on a throwaway machine: shared-library counts of 3, 1 and
// none, a file kept by CF_NoUnInstall, a self-registering module
// unregistered from the registry without its code being loaded, service
// programs run only from inside the install folder, an empty start record,
// and the Windows 9x moves through Wininit.ini.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "connect/app/tracelog/LogSink.h"
#include "platform/com/InprocServer.h"
#include "platform/files/RestartMoves.h"
#include "platform/registry/RegKey.h"
#include "testing/VirtualTime.h"
#include "tools/uninstaller/Script.h"
#include "tools/uninstaller/tests/UninstallFixture.h"

namespace uninstaller::test {
namespace {

class ScriptUndoTest : public UninstallRootFixture {
 protected:
  void SetUp() override {
    UninstallRootFixture::SetUp();
    // A skip in the base SetUp() returns from that function alone, so without this check the lines
    // below would still run on a machine that was not prepared.
    if (IsSkipped()) return;
    system_.windowsFolder = plat::LocationPath(plat::Location::MachineConfig);
    system_.tempFolder = plat::LocationPath(plat::Location::Temp);
    // The scope is built from the install folder, so the undo judges paths and keys against the
    // same folder the test installer writes to.
    system_.scope = CRemovalScope::ForSuite(installer_.install());
    logPath_ = scratch_ / "script.rlg";
  }

  // Loads the journal the installer wrote and undoes it; the trace.
  std::string UndoJournal(bool& ok, int& restart) {
    // The journal has to be on disk before Load(), which is given just the install folder. Records
    // added by a test after this point would not take part.
    installer_.WriteJournal();
    nuvtest::VirtualTimeScope time;
    auto sink = nuvgprs::CLogSink::Start(nuvgprs::kLogFlagFile | nuvgprs::kLogFlagOn, logPath_, {}, 0);
    {
      // The script holds a plain pointer to the sink, so the inner block ends its life before the
      // sink is stopped. The log file is read after Stop(), when the trace is complete.
      CScript script(sink.get(), system_);
      // EXPECT is needed here because the ASSERT macros return without a value, which a function
      // returning a string cannot do.
      EXPECT_TRUE(script.Load(installer_.install()));
      ok = script.Undo(restart);
    }
    sink->Stop();
    return nuvtest::ReadWholeFile(logPath_);
  }

  // The count is 0 both for a value of zero and for no value at all, so `present` is what tells
  // the two apart. The value's name is the full path of the library.
  [[nodiscard]] std::uint32_t SharedCount(const fs::path& file, bool& present) const {
    std::uint32_t count = 0;
    present = plat::RegKey::Open(plat::HKeyLocalMachine, TestInstaller::kSharedDllsKey).QueryDword(file.string(), &count) ==
              plat::err::Success;
    return count;
  }

  TestInstaller installer_;
  UninstallSystem system_;
  fs::path logPath_;
};

TEST_F(ScriptUndoTest, SharedLibrariesGoOnlyWhenTheirCountReachesZero) {
  const fs::path bin = installer_.install();
  // The last argument is the count stored under the shared-libraries key; std::nullopt stores
  // none. One undo lowers a count by one, so 3 becomes 2 and the file stays, while 1 becomes 0 and
  // both the value and the file go.
  installer_.Shared(bin / "three.so", "3", 3);
  installer_.Shared(bin / "one.so", "1", 1);
  installer_.Shared(bin / "uncounted.so", "?", std::nullopt);
  bool ok = false;
  int restart = 0;
  (void)UndoJournal(ok, restart);
  EXPECT_TRUE(ok);
  bool present = false;
  EXPECT_EQ(SharedCount(bin / "three.so", present), 2u);
  EXPECT_TRUE(present);
  EXPECT_TRUE(fs::exists(bin / "three.so"));
  (void)SharedCount(bin / "one.so", present);
  EXPECT_FALSE(present);
  EXPECT_FALSE(fs::exists(bin / "one.so"));
  // Nobody counted it: another product may use it.
  (void)SharedCount(bin / "uncounted.so", present);
  EXPECT_FALSE(present);
  EXPECT_TRUE(fs::exists(bin / "uncounted.so"));
  EXPECT_EQ(restart, 0);
}

TEST_F(ScriptUndoTest, FlagsKeepUnregisterAndRunOnlyWhatIsTheProducts) {
  const fs::path bin = installer_.install();
  installer_.File(bin / "kept.txt", "kept", scriptflag::NoUnInstall);
  // The content is plain text that no loader would accept, so the class can go just by way of what
  // the registry says about this path.
  installer_.File(bin / "shell.so", "no code in here", scriptflag::SelfRegisterToo);
  plat::InprocServerClass entry;
  entry.clsid = *plat::GuidFromString("{0D5C3B7A-1E2F-4A6B-8C9D-112233445566}");
  entry.progId = "NUVShx.Test.1";
  ASSERT_EQ(plat::RegisterInprocServerClass(entry, bin / "shell.so"), plat::S_OK);
  // A class of another module stays.
  plat::InprocServerClass other;
  // This class names a different module path. It shows that unregistering picks classes by the
  // module they point to and does not clear the CLSID key as a whole.
  other.clsid = *plat::GuidFromString("{0D5C3B7A-1E2F-4A6B-8C9D-665544332211}");
  other.progId = "Other.Class.1";
  ASSERT_EQ(plat::RegisterInprocServerClass(other, "/usr/lib/other.so"), plat::S_OK);
  // A service program outside the install folder is never run.
  const fs::path marker = scratch_ / "ran";
  const fs::path outsideService = scratch_ / "service.sh";
  // The script leaves a marker file when it runs and is made executable below. Without that
  // permission a marker that never appears would prove nothing.
  std::ofstream(outsideService) << "#!/bin/sh\ntouch " << marker.string() << "\n";
  ::chmod(outsideService.c_str(), 0755);
  // RawPath() is used because the file was made by the test itself, outside the install folder;
  // the journal merely names it.
  installer_.RawPath(kScriptCreateFile, outsideService.string(), scriptflag::Service);
  SCRIPTRECORD start;
  start.SetKind(kScriptStart);
  installer_.Raw(start);  // an empty time stamp undoes nothing
  bool ok = true;
  int restart = 0;
  const std::string log = UndoJournal(ok, restart);
  EXPECT_TRUE(ok);  // the refused service record is not the product's: no failure
  EXPECT_NE(log.find("Refused: " + outsideService.string()), std::string::npos);
  EXPECT_TRUE(fs::exists(bin / "kept.txt"));
  EXPECT_NE(log.find("marked with flag CF_NoUnInstall has not been removed"), std::string::npos);
  EXPECT_FALSE(fs::exists(bin / "shell.so"));
  EXPECT_FALSE(plat::RegKey::Open(plat::HKeyClassesRoot, "CLSID\\{0D5C3B7A-1E2F-4A6B-8C9D-112233445566}"));
  EXPECT_FALSE(plat::RegKey::Open(plat::HKeyClassesRoot, "NUVShx.Test.1"));
  EXPECT_TRUE(plat::RegKey::Open(plat::HKeyClassesRoot, "Other.Class.1"));
  EXPECT_NE(log.find("Unregistering COM Object " + (bin / "shell.so").string()), std::string::npos);
  EXPECT_TRUE(fs::exists(outsideService));
  // The refusal has two halves: the program was not run, which the marker shows, and it was not
  // deleted either.
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(ScriptUndoTest, WindowsNineXSchedulesThroughWininit) {
  // A 4.10 system on the kPlatformWindows platform takes the Wininit.ini route for put-off
  // deletions, in place of the list that PendingRestartMoves() returns.
  system_.version = {4, 10, 1998, kPlatformWindows, ""};
  const fs::path bin = installer_.install();
  installer_.Folder(bin / "Long Folder Name");
  // In use: put off, and its folder with it, which then holds nothing else.
  installer_.File(bin / "Long Folder Name" / "still.here", "x", scriptflag::DelayIfInUse);
  // The shared lock stands for a program using the file. It must be held until the undo has
  // returned, since closing the descriptor releases it.
  const int fd = ::open((bin / "Long Folder Name" / "still.here").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(fd, LOCK_SH), 0);
  bool ok = false;
  int restart = 0;
  const std::string log = UndoJournal(ok, restart);
  ::close(fd);
  EXPECT_TRUE(ok);
  EXPECT_EQ(restart, 1);
  EXPECT_TRUE(plat::PendingRestartMoves().empty());
  const std::string wininit = nuvtest::ReadWholeFile(system_.windowsFolder / "Wininit.ini");
  // rfind() with position 0 is a starts-with test. The file's NUL line has to come before the
  // folder's DIRNUL line, because a folder can be removed only once it is empty.
  EXPECT_EQ(wininit.rfind("[rename]\r\nNUL=", 0), 0u) << wininit;
  EXPECT_NE(wininit.find("\r\nDIRNUL="), std::string::npos) << wininit;
  // "Long Folder Name" shortens to LONGFO~1. The line end right after it makes this match the
  // folder's own line and not the path of the file inside.
  EXPECT_NE(wininit.find("/LONGFO~1\r\n"), std::string::npos) << wininit;
  EXPECT_NE(log.find("System restart required"), std::string::npos);
}

TEST_F(ScriptUndoTest, AFolderThatKeepsWhatTheNextStartLeavesIsToldNotPutOff) {
  const fs::path bin = installer_.install();
  installer_.Folder(bin / "plugins");
  installer_.File(bin / "plugins" / "ours.so", "ours");
  std::ofstream(bin / "plugins" / "users-own.so") << "theirs";  // nothing the journal knows
  bool ok = true;
  int restart = 0;
  std::vector<std::string> left;
  // The steps of UndoJournal() are written out here because leftInPlace() has to be asked while
  // the script still exists, and that helper destroys it before returning.
  installer_.WriteJournal();
  {
    nuvtest::VirtualTimeScope time;
    auto sink = nuvgprs::CLogSink::Start(nuvgprs::kLogFlagFile | nuvgprs::kLogFlagOn, logPath_, {}, 0);
    {
      CScript script(sink.get(), system_);
      ASSERT_TRUE(script.Load(bin));
      ok = script.Undo(restart);
      left = script.leftInPlace();
    }
    sink->Stop();
  }
  EXPECT_FALSE(ok);
  EXPECT_EQ(restart, 0);  // a restart would remove nothing
  EXPECT_TRUE(plat::PendingRestartMoves().empty());
  EXPECT_FALSE(fs::exists(bin / "plugins" / "ours.so"));
  EXPECT_TRUE(fs::exists(bin / "plugins" / "users-own.so"));
  // Just the folder is reported. The user's file that keeps it from being removed is not the
  // product's, so it is not listed.
  EXPECT_EQ(left, std::vector<std::string>{(bin / "plugins").string()});
}

}  // namespace
}  // namespace uninstaller::test
