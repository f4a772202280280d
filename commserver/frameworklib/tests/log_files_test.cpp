// The log's file writers: line formats, paths, roll-over, file safety, and
// files shared by processes and read by another program.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "commserver/frameworklib/ComThread.h"
#include "commserver/frameworklib/Log.h"
#include "commserver/frameworklib/NuvCompLog.h"
#include "commserver/frameworklib/TolviLog.h"
#include "commserver/frameworklib/WaitHandle.h"
#include "commserver/frameworklib/tests/FrameworkFixture.h"
#include "platform/clock/Clock.h"
#include "platform/sync/Thread.h"
#include "platform/sync/ThreadId.h"
#include "platform/text/Unicode.h"
#include "testing/TempDir.h"

namespace {

namespace fs = std::filesystem;
using System::Diagnostics::FLog;
using System::Diagnostics::FNuvCompLog;
using System::Diagnostics::FTolviLog;
using System::Threading::CComThread;
using System::Threading::CManualResetEvent;
using System::Threading::IRunnable;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Cuts the text at each end mark and drops the marks. A mark at the very end adds no empty line,
// so with "|" as the mark "a|b|" gives two lines, while text after the last mark is kept as a line
// of its own. Empty text gives no lines.
std::vector<std::string> SplitLines(const std::string& text, const std::string& end) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t next = text.find(end, at);
    if (next == std::string::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, next - at));
    at = next + end.size();
  }
  return lines;
}

// Upper-case without leading zeros, as thread ids appear in the logs: 0x1A2B gives 1A2B. A 32-bit
// value has eight digits at most, so the buffer is large enough.
std::string Hex(std::uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%X", value);
  return buffer;
}

class LogFilesTest : public kvfrmkltest::FrameworkTest {
 protected:
  std::u16string WidePath(const std::string& name) const { return plat::Utf8ToWide((dir_.path() / name).string()); }
  fs::path Path(const std::string& name) const { return dir_.path() / name; }
  // The id of the thread that calls it, so it matches only messages logged by that same thread.
  std::string Tid() const { return Hex(plat::CurrentThreadId()); }

  nuvtest::TempDir dir_{"kvfrmkl"};
};

TEST_F(LogFilesTest, RlgLinesCarryTagLocalTimeElapsedThreadAndTexts) {
  const std::u16string path = WidePath("kv_dvm");
  {
    FNuvCompLog writer(path.c_str(), static_cast<std::uint32_t>(path.size()));
    ASSERT_TRUE(writer.IsOpen());
    // Lets verbose messages of category bit 0 through; at the starting level the severities 3 and
    // 7 below would be dropped.
    FLog::SetSeverityLevel(1, 3);
    FLog::Put(0, 1, "KVSAPI", "Detect", "first");
    plat::Sleep(1234);
    FLog::Put(1, 1, "SERIAL", "-", "second");
    // The clock now stands 1.234 + 61.005 = 62.239 seconds after the start, hence 13:01:02 in the
    // next line, while its bracketed elapsed time counts only from the line before: 061.005.
    plat::Sleep(61'005);
    FLog::Put(2, 1, "ATANAL", "ATAnal", "third");
    FLog::Put(3, 1, "IOP", "-", "fourth");
    FLog::Put(7, 1, "IOP", "-", "seventh");
  }
  const auto lines = SplitLines(ReadFile(Path("kv_dvm.rlg")), "\r\n");
  ASSERT_EQ(lines.size(), 6u);
  const std::string t = Tid();
  EXPECT_EQ(lines[0], "00000000-0000-00000000[2024/03/01 13:00:00.00]");
  // The first line's elapsed time counts from the previous .rlg line of the
  // process, which other tests of this program may have written.
  EXPECT_TRUE(std::regex_match(lines[1], std::regex("00000000-0000-E0\\[2024/03/01 13:00:00\\.00\\]\\[[0-9]{3,}\\.[0-9]{3}\\] " +
                                                    t + " KVSAPI Detect first")))
      << lines[1];
  EXPECT_EQ(lines[2], "00000000-0000-W0[2024/03/01 13:00:01.00][001.234] " + t + " SERIAL - second");
  EXPECT_EQ(lines[3], "00000000-0000-L1[2024/03/01 13:01:02.00][061.005] " + t + " ATANAL ATAnal third");
  EXPECT_EQ(lines[4], "00000000-0000-T2[2024/03/01 13:01:02.00][000.000] " + t + " IOP - fourth");
  EXPECT_EQ(lines[5], "00000000-0000-T2[2024/03/01 13:01:02.00][000.000] " + t + " IOP - seventh");
}

// Logs one message from a framework thread.
class OneMessage : public IRunnable {
 public:
  void Run() override {
    id = plat::CurrentThreadId();
    FLog::Put(1, 1, "DETECT", "-", "from the thread");
  }
  bool Abort() override { return true; }
  std::uint32_t id = 0;
};

TEST_F(LogFilesTest, CrLogLinesCarryDigitComponentThreadNameAndTime) {
  const std::u16string path = WidePath("kvcomm");
  std::uint32_t workerId = 0;
  std::uint32_t strangerId = 0;
  {
    FTolviLog writer(path.c_str(), static_cast<std::uint32_t>(path.size()));
    ASSERT_TRUE(writer.IsOpen());
    // Moves the clock after the header is written, so the header shows 13:00:00 and the messages
    // 13:00:01.
    plat::Sleep(1000);
    FLog::Put(0, 1, "KVSAPI", "Detect", "an error");
    FLog::SetSeverityLevel(1, 3);
    FLog::Put(3, 1, "IOP", "-", "verbose");
    // A severity above 3 passes the verbose level set above, yet its digit is expected to be 2,
    // not 3.
    FLog::Put(6, 1, "IOP", "-", "six");
    OneMessage work;
    {
      CComThread thread(&work);
      thread.SetName("AT_TASK");
      ASSERT_TRUE(thread.Start());
      while (thread.IsRunning() || work.id == 0) plat::Sleep(1);
    }
    workerId = work.id;
    // A platform thread that is no CComThread has no framework name, so its line is expected to
    // say Unknown.
    plat::Thread stranger([&] {
      strangerId = plat::CurrentThreadId();
      FLog::Put(2, 1, "SERIAL", "-", "from elsewhere");
    });
    ASSERT_TRUE(stranger.Join(5000));
  }
  const auto lines = SplitLines(ReadFile(Path("kvcomm.cr_log")), "\n");
  ASSERT_EQ(lines.size(), 6u);
  const std::string t = Tid();
  EXPECT_EQ(lines[0], "0\t!\tMain:" + t + "\t24 03 01\t13:00:00:000\t-\tSTART");
  EXPECT_EQ(lines[1], "0\tKVSAPI\tMain:" + t + "\t24 03 01\t13:00:01:000\tDetect\tan error");
  EXPECT_EQ(lines[2], "3\tIOP\tMain:" + t + "\t24 03 01\t13:00:01:000\t-\tverbose");
  EXPECT_EQ(lines[3], "2\tIOP\tMain:" + t + "\t24 03 01\t13:00:01:000\t-\tsix");
  EXPECT_EQ(lines[4], "1\tDETECT\tAT_TASK:" + Hex(workerId) + "\t24 03 01\t13:00:01:000\t-\tfrom the thread");
  EXPECT_EQ(lines[5], "2\tSERIAL\tUnknown:" + Hex(strangerId) + "\t24 03 01\t13:00:01:000\t-\tfrom elsewhere");
}

TEST_F(LogFilesTest, TheCrLogIsReadByPythonsCsvModuleLineByLine) {
  const std::u16string path = WidePath("csvcheck");
  {
    FTolviLog writer(path.c_str(), static_cast<std::uint32_t>(path.size()));
    FLog::Put(1, 1, "KVSAPI", "-", "KvsListObjects(\"pictures\", 3) -> 2000");
    FLog::Put(2, 1, "ATANAL", "ATAnal", "+CPBR: 1,\"0612\",129,\"Ren\xE9\"");
    FLog::Put(0, 1, "ERR", "-", "x > 0 (f:12)");
  }
  // QUOTE_NONE makes the reader take double quotes as ordinary characters, and latin-1 maps each
  // byte to one character, so the single byte E9 in the log becomes an accented e, which comes out
  // as the two bytes C3 A9.
  const std::string script =
      "import csv, sys\n"
      "with open(sys.argv[1], newline='', encoding='latin-1') as f:\n"
      "    rows = list(csv.reader(f, delimiter='\\t', quoting=csv.QUOTE_NONE))\n"
      "print(len(rows))\n"
      "for r in rows: print(len(r), r[0], r[1], r[-1])\n";
  const fs::path scriptPath = Path("read.py");
  // The temporary stream is destroyed at the end of this statement, so the script is flushed and
  // closed before Python opens it.
  std::ofstream(scriptPath) << script;
  const std::string command = "python3 " + scriptPath.string() + " " + Path("csvcheck.cr_log").string();
  std::FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  ASSERT_EQ(::pclose(pipe), 0) << out;
  // The header and three messages; each line: digit, component, thread,
  // date, time, file and message (the stamp holds a tab between date and time).
  EXPECT_EQ(out,
            "4\n"
            "7 0 ! START\n"
            "7 1 KVSAPI KvsListObjects(\"pictures\", 3) -> 2000\n"
            "7 2 ATANAL +CPBR: 1,\"0612\",129,\"Ren\xC3\xA9\"\n"
            "7 0 ERR x > 0 (f:12)\n");
}

// One path given to a writer: wide selects FNuvCompLog with UTF-16 text, otherwise FTolviLog gets
// bytes. The length counts only the characters of text; the test adds the folder.
struct PathCase {
  const char* name;
  bool wide;
  std::string text;      // UTF-8 for the wide form, page 1252 for the local form
  std::uint32_t length;  // 0: the whole text
  std::string expected;  // the file made, UTF-8
};

class WriterPathTest : public LogFilesTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(WriterPathTest, TheFileIsThePathWithItsExtension) {
  const PathCase& c = GetParam();
  const std::string folder = dir_.path().string() + "/";
  if (c.wide) {
    const std::u16string path = plat::Utf8ToWide(folder + c.text);
    // The length passed to the writer covers the whole path, so the folder's length comes on top,
    // here in UTF-16 units. For kv_dvm_and_more with length 6 the writer is given the folder and
    // kv_dvm, and must make kv_dvm.rlg.
    const auto length = c.length ? static_cast<std::uint32_t>(plat::Utf8ToWide(folder).size()) + c.length
                                 : static_cast<std::uint32_t>(path.size());
    FNuvCompLog writer(path.c_str(), length);
    EXPECT_TRUE(writer.IsOpen());
  } else {
    const std::string path = folder + c.text;
    const auto length = c.length ? static_cast<std::uint32_t>(folder.size()) + c.length
                                 : static_cast<std::uint32_t>(path.size());
    FTolviLog writer(path.c_str(), length);
    EXPECT_TRUE(writer.IsOpen());
  }
  std::vector<std::string> made;
  for (const auto& entry : fs::directory_iterator(dir_.path())) made.push_back(entry.path().filename().string());
  // Comparing the whole folder listing also catches a second file, such as one under the uncut
  // name.
  EXPECT_EQ(made, (std::vector<std::string>{c.expected}));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, WriterPathTest,
    ::testing::Values(PathCase{"Wide", true, "kv_dvm", 0, "kv_dvm.rlg"},
                      PathCase{"WideAccents", true, "journal_\xC3\xA9t\xC3\xA9", 0, "journal_\xC3\xA9t\xC3\xA9.rlg"},
                      PathCase{"WideCutToLength", true, "kv_dvm_and_more", 6, "kv_dvm.rlg"},
                      PathCase{"Local", false, "kvcomm", 0, "kvcomm.cr_log"},
                      PathCase{"LocalPageText", false, "journal_\xE9t\xE9", 0, "journal_\xC3\xA9t\xC3\xA9.cr_log"},
                      PathCase{"LocalCutToLength", false, "kvcomm.old", 6, "kvcomm.cr_log"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LogFilesTest, AWriterWithoutPathIsInactiveAndRegistersNothing) {
  const std::uint32_t before = FLog::RegisteredProcCount();
  // Either a null path, even with a length, or a length of 0 makes the writer inactive.
  FNuvCompLog none(static_cast<const char16_t*>(nullptr), 10);
  FNuvCompLog empty(u"kv_dvm", 0);
  FTolviLog noneLocal(static_cast<const char*>(nullptr), 10);
  EXPECT_FALSE(none.IsOpen());
  EXPECT_FALSE(empty.IsOpen());
  EXPECT_FALSE(noneLocal.IsOpen());
  // Counted while the three writers still exist, so a registration that their destructors would
  // undo is noticed.
  EXPECT_EQ(FLog::RegisteredProcCount(), before);
}

TEST_F(LogFilesTest, AFileThatCannotBeOpenedMakesTheWriterSilent) {
  const std::u16string path = WidePath("missing/folder/kv_dvm");
  const std::uint32_t before = FLog::RegisteredProcCount();
  {
    FNuvCompLog rlg(path.c_str(), static_cast<std::uint32_t>(path.size()));
    EXPECT_FALSE(rlg.IsOpen());
    EXPECT_EQ(FLog::RegisteredProcCount(), before + 1);  // registered all the same
    FTolviLog crLog(path.c_str(), static_cast<std::uint32_t>(path.size()));
    EXPECT_FALSE(crLog.IsOpen());
    EXPECT_EQ(FLog::RegisteredProcCount(), before + 1);  // only when open
    FLog::Put(0, 1, "ERR", "-", "nowhere");
  }
  // The destructors must leave the count as it was, for the .rlg writer that registered without a
  // file as well.
  EXPECT_EQ(FLog::RegisteredProcCount(), before);
  EXPECT_FALSE(fs::exists(Path("missing")));
}

TEST_F(LogFilesTest, ALinkInPlaceOfTheLogIsNotFollowed) {
  const fs::path target = Path("victim.txt");
  std::ofstream(target) << "precious\n";
  fs::create_symlink(target, Path("kv_dvm.rlg"));
  const std::u16string path = WidePath("kv_dvm");
  {
    FNuvCompLog writer(path.c_str(), static_cast<std::uint32_t>(path.size()));
    EXPECT_FALSE(writer.IsOpen());
    FLog::Put(0, 1, "ERR", "-", "must not land in the victim");
  }
  // Neither the header written on opening nor the message may reach the target.
  EXPECT_EQ(ReadFile(target), "precious\n");
}

TEST_F(LogFilesTest, ANewLogIsTheUsersOnly) {
  const std::u16string path = WidePath("private");
  FTolviLog writer(path.c_str(), static_cast<std::uint32_t>(path.size()));
  ASSERT_TRUE(writer.IsOpen());
  struct stat st {};
  ASSERT_EQ(::stat(Path("private.cr_log").c_str(), &st), 0);
  // Only the permission bits are compared: read and write for the owner, nothing for group and
  // others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

struct RollCase {
  const char* name;
  bool crLog;
  std::uint64_t sizeAfterLine;  // of the log, had it not rolled over
  bool rolls;
};

// Knows the exact bytes of the header and the line, because the test computes file sizes from
// their lengths. A thread id has no fixed number of digits, so the texts are built at run time; a
// change to a writer's format must be made here too.
class RollOverTest : public LogFilesTest, public ::testing::WithParamInterface<RollCase> {
 protected:
  // The header and the line that this test writes, as they come out.
  std::string Header(bool crLog) const {
    return crLog ? "0\t!\tMain:" + Tid() + "\t24 03 01\t13:00:00:000\t-\tSTART\n"
                 : "00000000-0000-00000000[2024/03/01 13:00:00.00]\r\n";
  }
  std::string Line(bool crLog) const {
    return crLog ? "1\tSERIAL\tMain:" + Tid() + "\t24 03 01\t13:00:00:000\t-\tthe line\n"
                 : "00000000-0000-W0[2024/03/01 13:00:00.00][000.000] " + Tid() + " SERIAL - the line\r\n";
  }
};

TEST_P(RollOverTest, PastTheLimitTheLogTakesTheRolledNameAndANewOneStarts) {
  const RollCase& c = GetParam();
  const std::string ext = c.crLog ? ".cr_log" : ".rlg";
  const fs::path log = Path("kv_dvm" + ext);
  const fs::path rolled = Path("kv_dvm_" + ext);
  // Already present, so the test can tell whether a roll-over replaces it and a log within the
  // limit leaves it alone.
  std::ofstream(rolled) << "an older roll-over\n";
  // The log already holds what brings it to the size wanted after the line
  // (a sparse file: no need to write ten megabytes).
  const std::uint64_t before = c.sizeAfterLine - Header(c.crLog).size() - Line(c.crLog).size();
  { std::ofstream(log, std::ios::binary) << "x"; }
  fs::resize_file(log, before);

  const std::u16string path = WidePath("kv_dvm");
  {
    FLog::Put(1, 1, "SERIAL", "-", "warm-up");  // the elapsed time of the line below is 0
    std::unique_ptr<FNuvCompLog> rlg;
    std::unique_ptr<FTolviLog> cr;
    if (c.crLog) {
      cr = std::make_unique<FTolviLog>(path.c_str(), static_cast<std::uint32_t>(path.size()));
    } else {
      rlg = std::make_unique<FNuvCompLog>(path.c_str(), static_cast<std::uint32_t>(path.size()));
    }
    FLog::Put(1, 1, "SERIAL", "-", "the line");
  }
  if (!c.rolls) {
    EXPECT_EQ(fs::file_size(log), c.sizeAfterLine);
    EXPECT_EQ(ReadFile(rolled), "an older roll-over\n");
    return;
  }
  // The line that passes the limit still goes to the old file, which then takes the rolled name in
  // place of the older one. The new log holds just its header.
  EXPECT_EQ(fs::file_size(rolled), c.sizeAfterLine);
  const std::string old = ReadFile(rolled);
  EXPECT_EQ(old.substr(old.size() - Line(c.crLog).size()), Line(c.crLog));
  EXPECT_EQ(ReadFile(log), Header(c.crLog));
}

// The limits are 10 MiB (10,485,760) for .rlg and 20 MiB (20,971,520) for .cr_log. A log of
// exactly that size stays; one byte more rolls it over.
INSTANTIATE_TEST_SUITE_P(Limits, RollOverTest,
                         ::testing::Values(RollCase{"RlgAtTheLimit", false, 10'485'760, false},
                                           RollCase{"RlgOneBytePast", false, 10'485'761, true},
                                           RollCase{"CrLogPastTheRlgLimit", true, 10'485'761, false},
                                           RollCase{"CrLogAtTheLimit", true, 20'971'520, false},
                                           RollCase{"CrLogOneBytePast", true, 20'971'521, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LogFilesTest, AfterARollOverTheNextLinesGoToTheNewFile) {
  const fs::path log = Path("kv_dvm.rlg");
  { std::ofstream(log, std::ios::binary) << "x"; }
  // The log is full before the writer opens it, so the first message is enough to pass the limit.
  fs::resize_file(log, 10'485'760);
  const std::u16string path = WidePath("kv_dvm");
  {
    FNuvCompLog writer(path.c_str(), static_cast<std::uint32_t>(path.size()));
    FLog::Put(1, 1, "SERIAL", "-", "rolls");
    FLog::Put(1, 1, "SERIAL", "-", "after");
  }
  const auto lines = SplitLines(ReadFile(log), "\r\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "00000000-0000-00000000[2024/03/01 13:00:00.00]");
  EXPECT_NE(lines[1].find(" SERIAL - after"), std::string::npos);
  EXPECT_GT(fs::file_size(Path("kv_dvm_.rlg")), 10'485'760u);
}

// Another process appending to the same log at the same time: every line
// arrives whole, none is lost.
TEST_F(LogFilesTest, TwoProcessesSharingALogNeverMixTheirLines) {
  constexpr int kLines = 3000;
  const std::u16string path = WidePath("shared");
  auto writer = std::make_unique<FNuvCompLog>(path.c_str(), static_cast<std::uint32_t>(path.size()));
  ASSERT_TRUE(writer->IsOpen());
  const std::string padding(150, '.');
  auto writeLines = [&](const char* who) {
    for (int i = 0; i < kLines; ++i) {
      const std::string text = std::string(who) + " " + std::to_string(i) + " " + padding;
      FLog::Put(1, 1, "SHARE", "-", text.c_str());
    }
  };
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves by _exit, so it runs neither the destructors of objects copied from the
  // parent nor the rest of the test program.
  if (child == 0) {
    // The child opens the log for itself, as a second program would.
    (void)FLog::UnregisterProc(&FNuvCompLog::WriteProc, writer.get());
    // Opening the file a second time writes a second header, which the count of headers below
    // relies on.
    FNuvCompLog own(path.c_str(), static_cast<std::uint32_t>(path.size()));
    writeLines("child");
    ::_exit(0);
  }
  writeLines("parent");
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  writer.reset();

  // Two alternatives: a header, or a whole message line with its sender and number. Group 2 stays
  // empty for a header, and a line with another one mixed into it matches neither.
  const std::regex shape("00000000-0000-(00000000\\[[^\\]]*\\]|W0\\[[^\\]]*\\]\\[[0-9]{3,}\\.[0-9]{3}\\] [0-9A-F]+ SHARE - "
                         "(parent|child) ([0-9]+) \\.{150})");
  std::map<std::string, std::vector<int>> seen;
  int headers = 0;
  for (const std::string& line : SplitLines(ReadFile(Path("shared.rlg")), "\r\n")) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
    if (m[2].length() == 0) {
      ++headers;
      continue;
    }
    seen[m[2].str()].push_back(std::stoi(m[3].str()));
  }
  EXPECT_EQ(headers, 2);
  for (const char* who : {"parent", "child"}) {
    const auto& numbers = seen[who];
    ASSERT_EQ(numbers.size(), static_cast<std::size_t>(kLines)) << who;
    // The two processes may alternate in any way, but each one's numbers must run 0, 1, 2 up to
    // 2999 without a gap, a repeat or a swap.
    for (int i = 0; i < kLines; ++i) EXPECT_EQ(numbers[static_cast<std::size_t>(i)], i) << who;
  }
}

}  // namespace
