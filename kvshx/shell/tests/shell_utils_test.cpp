// The extension's small helpers: names checked and cleaned, separators,
// files found and locked, text conversions, the traces and the two logs
// (private to the user, serial numbers masked), and waits on virtual time.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/ShellFiles.h"
#include "kvshx/shell/ShellTrace.h"
#include "kvshx/shell/TextHolders.h"
#include "kvshx/shell/tests/ShellTestHost.h"
#include "platform/messages/Messages.h"
#include "platform/text/CodePage.h"
#include "testing/OracleProcess.h"
#include "testing/VirtualTime.h"

namespace {

// Runs the shell's name, path, file, text, trace and wait helpers on literal input and compares
// what they return or leave behind with literal results. The name and text cases need no fixture;
// the file, log and wait cases stand on fixtures for the data root, the host and virtual time. The
// file case forks a second process to hold a lock, with a pipe to tell when to look. The log case
// must detach the module before it reads the two logs, because it searches them for their closing
// lines.
TEST(ShellNames, ValidFileNames) {
  struct ValidNameCase {
    std::u16string name;
    int count;
    bool allowDots;
    bool valid;
  };
  // The count limits how many characters are examined: "a.b" with 3 is refused when dots are not
  // allowed, while with 1 the check stops before the dot and the name passes. An empty name and a
  // negative count are accepted too.
  const ValidNameCase cases[] = {
      {u"a.b", 3, false, false}, {u"a.b", 3, true, true},   {u"a.b", 1, false, true}, {u"", 0, false, true},
      {u"x:y", 3, true, false},  {u"x;y", 3, true, false},  {u"x\"y", 3, true, false}, {u"a/b", 3, true, false},
      {u"a\\b", 3, true, false}, {u"a*b", 3, true, false},  {u"a?b", 3, true, false},  {u"a<b", 3, true, false},
      {u"a>b", 3, true, false},  {u"a|b", 3, true, false},  {u"photo 1", 7, false, true}, {u"ok", -5, false, true},
  };
  for (const ValidNameCase& c : cases) {
    EXPECT_EQ(kvshx::IsValidFileName(c.name, c.count, c.allowDots), c.valid) << plat::WideToUtf8(c.name);
  }
}

TEST(ShellNames, CleanedFileNames) {
  struct CleanNameCase {
    std::u16string name;
    // Includes room for a terminator, so "abcdef" with 4 comes out as "abc".
    std::size_t outChars;
    std::u16string cleaned;
  };
  const CleanNameCase cases[] = {
      {u"a\tb:c", 260, u"abc"},
      {u"photo.jpg", 260, u"photo.jpg"},
      {u"<>|\\/:;*?\"", 260, u""},
      {u"abcdef", 4, u"abc"},
      {u"line\r\nbreak", 260, u"linebreak"},
  };
  for (const CleanNameCase& c : cases) {
    // Starts with other text, so the case that cleans down to nothing passes only if the helper
    // really overwrites its output.
    std::u16string out = u"old";
    EXPECT_EQ(kvshx::CleanFileName(c.name, out, c.outChars), 1);
    EXPECT_EQ(out, c.cleaned) << plat::WideToUtf8(c.name);
  }
}

TEST(ShellNames, TrailingSeparator) {
  struct SeparatorCase {
    std::u16string text;
    std::size_t capacity;
    std::u16string result;
  };
  // The capacity counts the terminator: "abc" needs 3 + 1 + 1 = 5 and gets its backslash, while
  // "abcd" would need 6 and stays unchanged. Empty text gets none, and a forward slash at the end
  // already counts as a separator.
  const SeparatorCase cases[] = {{u"", 260, u""},        {u"C:\\a", 260, u"C:\\a\\"}, {u"C:\\a\\", 260, u"C:\\a\\"},
                                 {u"/tmp/", 260, u"/tmp/"}, {u"abc", 5, u"abc\\"},    {u"abcd", 5, u"abcd"}};
  for (const SeparatorCase& c : cases) {
    std::u16string text = c.text;
    kvshx::AddTrailingBackslash(text, c.capacity);
    EXPECT_EQ(text, c.result);
  }
}

class ShellFilesTest : public nuvtest::DataRootFixture {};

TEST_F(ShellFilesTest, FilesFoundSizedAndLocked) {
  const std::filesystem::path file = dataRoot() / "held.bin";
  std::ofstream(file) << std::string(1234, 'x');
  const std::u16string path = plat::Utf8ToWide(file.string());
  // Starts true so that the first call has to write false.
  bool locked = true;
  EXPECT_TRUE(kvshx::FileExists(path, &locked));
  EXPECT_FALSE(locked);
  std::uint32_t size = 0;
  kvshx::GetFileSizeByName(path, &size);
  EXPECT_EQ(size, 1234u);

  // Another process holds it for itself.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    // The child opens the file itself, since a flock belongs to the open file description and a
    // descriptor inherited through fork would share the parent's.
    const int fd = ::open(file.c_str(), O_RDONLY);
    ::flock(fd, LOCK_EX);
    (void)::write(ready[1], "r", 1);
    ::pause();
    ::_exit(0);
  }
  char byte = 0;
  // Blocks until the child has written its byte, which comes after its flock call; without this
  // wait the next check could run before the lock is taken.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  EXPECT_TRUE(kvshx::FileExists(path, &locked));
  EXPECT_TRUE(locked);
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);

  // Both outputs still hold values from the existing file, true and 1234, so a missing file must
  // reset them to false and 0.
  EXPECT_FALSE(kvshx::FileExists(u"/nonexistent/x", &locked));
  EXPECT_FALSE(locked);
  kvshx::GetFileSizeByName(u"/nonexistent/x", &size);
  EXPECT_EQ(size, 0u);

  // Leaves the owner's read bit alone, so a write bit found afterwards comes from ClearReadOnly.
  std::filesystem::permissions(file, std::filesystem::perms::owner_read);
  kvshx::ClearReadOnly(path);
  EXPECT_NE(std::filesystem::status(file).permissions() & std::filesystem::perms::owner_write,
            std::filesystem::perms::none);
}

TEST(ShellTexts, Utf8BothWays) {
  const std::u16string wide = u"Mes Vidéos 日本";
  kvshx::CUtf8Text toUtf8(wide.c_str());
  EXPECT_STREQ(toUtf8.c_str(), "Mes Vid\xC3\xA9os \xE6\x97\xA5\xE6\x9C\xAC");
  EXPECT_EQ(std::u16string(toUtf8.w_str()), wide);
  // The literal is split because the "c" of "ches" is a hexadecimal digit and would be taken into
  // the escape before it.
  const std::string utf8 = "T\xC3\xA2" "ches and more";
  // The length counts bytes, not characters: T, two bytes for â, c and h make 5.
  kvshx::CUtf8Text toWide(utf8.c_str(), 5);
  EXPECT_EQ(std::u16string(toWide.w_str()), u"Tâch");
  kvshx::CUtf8Text empty(static_cast<const char16_t*>(nullptr));
  EXPECT_STREQ(empty.c_str(), "");
}

TEST(ShellTexts, AnsiPageBothWays) {
  // The page applies beyond this test's own objects, hence the reset at the end. In 1252 â is the
  // single byte E2, where UTF-8 takes two.
  ASSERT_TRUE(plat::SetAnsiCodePage(1252));
  kvshx::CAnsiWideText fromWide(u"Câble");
  EXPECT_STREQ(fromWide.GetAnsi(), "C\xE2" "ble");
  kvshx::CAnsiWideText fromAnsi("Mixer \xE9");
  EXPECT_EQ(std::u16string(fromAnsi.GetWide()), u"Mixer é");
  plat::ResetAnsiCodePage();
}

TEST(ShellTraceText, CutAtACharacter) {
  struct CutCase {
    std::string text;
    std::size_t bytes;
    std::string cut;
  };
  // The byte limit includes a terminator, so 4 leaves room for 3. In the third case the third byte
  // would be half of é, so the whole character is dropped; a limit of 0 gives empty text.
  const CutCase cases[] = {{"abc", 4, "abc"},         {"abcd", 4, "abc"},       {"ab\xC3\xA9", 4, "ab"},
                           {std::string(2000, 'x'), 1024, std::string(1023, 'x')}, {"x", 0, ""}};
  for (const CutCase& c : cases) EXPECT_EQ(kvshx::CutTraceText(c.text, c.bytes), c.cut);
}

TEST(ShellTraceText, SerialNumbersShowFourCharacters) {
  // The length is kept: 15 digits become 11 stars and the last 4 digits. With four characters or
  // fewer nothing is shown.
  EXPECT_EQ(kvshx::MaskImei("356938035643809"), "***********3809");
  EXPECT_EQ(kvshx::MaskImei("12345"), "*2345");
  EXPECT_EQ(kvshx::MaskImei("1234"), "****");
  EXPECT_EQ(kvshx::MaskImei(""), "");
}

class ShellLogsTest : public kvshxtest::ShellHostFixture {};

TEST_F(ShellLogsTest, LogsArePrivateAndEndAsTheyShould) {
  kvshx::CAppDatas* context = Attach();
  kvshx::LogError("CTest::Probe - phone %s", kvshx::MaskImei("356938035643809"));
  context->OpenTraceLog();
  ASSERT_NE(context->GetLogClient(), nullptr);
  // Read before the detach, while the context can still be asked.
  const std::filesystem::path traceLog = plat::WideToUtf8(context->GetLogPath());
  EXPECT_EQ(traceLog.filename(), "Pelxan.rlg");
  kvshx::ModuleDetach();

  const std::filesystem::path frameworkLog = kvshx::FrameworkLogPath().string() + ".rlg";
  for (const std::filesystem::path& file : {frameworkLog, traceLog}) {
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
    ASSERT_EQ(::stat(file.parent_path().c_str(), &st), 0);
    // Tests the bits of the group and of others alone; the owner's bits on the folder are left
    // open.
    EXPECT_EQ(st.st_mode & 0077, 0u) << file.parent_path();
  }
  const std::string framework = nuvtest::ReadWholeFile(frameworkLog);
  EXPECT_NE(framework.find(">>> Dravinsel Multimedia Started."), std::string::npos);
  EXPECT_NE(framework.find("System platform:02 version:05.01 build:2600"), std::string::npos) << framework;
  EXPECT_NE(framework.find("APP - CTest::Probe - phone ***********3809"), std::string::npos) << framework;
  EXPECT_EQ(framework.find("356938035643809"), std::string::npos);
  EXPECT_NE(framework.find(">>> Dravinsel Multimedia Stopped."), std::string::npos);
  const std::string trace = nuvtest::ReadWholeFile(traceLog);
  EXPECT_NE(trace.find("Application terminated"), std::string::npos) << trace;
}

class ShellWaitTest : public nuvtest::VirtualTimeTest {};

TEST_F(ShellWaitTest, WaitPumpingHandlesMessagesForItsTime) {
  int handled = 0;
  plat::WindowClass windowClass;
  windowClass.name = "ShellWaitTestClass";
  windowClass.proc = [&](plat::WindowHandle, plat::MessageId message, plat::WParam, plat::LParam) -> plat::LResult {
    if (message == 0x4415) ++handled;
    return 0;
  };
  ASSERT_TRUE(plat::RegisterClass(windowClass));
  const plat::WindowHandle window = plat::CreateWindow("ShellWaitTestClass");
  // Posted rather than sent, so the message stays queued until WaitPumping dispatches it; the
  // count of 1 below therefore proves that the wait pumps.
  ASSERT_TRUE(plat::PostMessage(window, 0x4415, 1, 0));
  nuvtest::VirtualStopwatch watch;
  kvshx::WaitPumping(500, true);
  EXPECT_VIRTUAL_ELAPSED(watch, 500);
  EXPECT_EQ(handled, 1);
  plat::DestroyWindow(window);
  plat::UnregisterClass("ShellWaitTestClass");
}

}  // namespace
