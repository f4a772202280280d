// The sink on real files in the test's own temporary folder: the file and
// its rotation, closing and reopening, the live pipe read by a real pipe
// client, and what happens when the folder or the disk fails.
#include "connect/app/tracelog/LogSink.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connect/app/tracelog/tests/TraceLogFixture.h"
#include "platform/ipc/NamedPipeClient.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using nuvgprs::CLogSink;
using tracelogtest::FileLines;
using tracelogtest::ReadFile;
using tracelogtest::WriteFile;

std::string Numbered(const std::string& stem, int i, std::size_t width = 0) {
  std::string line = stem + std::to_string(i);
  if (line.size() < width) line.append(width - line.size(), '.');
  return line;
}

std::vector<std::string> Numbered(const std::string& stem, int from, int to, std::size_t width = 0) {
  std::vector<std::string> lines;
  for (int i = from; i <= to; ++i) lines.push_back(Numbered(stem, i, width));
  return lines;
}

class LogSinkTest : public tracelogtest::TraceLogFixture {};

TEST_F(LogSinkTest, DefaultFileInThePrivateTemporaryFolder) {
  auto sink = StartSink(nuvgprs::kUnlimitedLogFlags, {});
  EXPECT_EQ(sink->FilePath(), Temp() / "NUVLog.rlg");
  EXPECT_TRUE(sink->IsFileOpen());
  sink->Enqueue("first");
  sink->Stop();
  EXPECT_EQ(ReadFile(Temp() / "NUVLog.rlg"), "first\r\n");
  struct stat st {};
  ASSERT_EQ(::stat((Temp() / "NUVLog.rlg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(LogSinkTest, AppendsToWhatTheFileHeldAndWritesEveryQueuedLineAtStop) {
  const auto path = Temp() / "Dravinsel.rlg";
  WriteFile(path, "from the last run\r\n");
  auto sink = StartSink(nuvgprs::kUnlimitedLogFlags, path);
  const auto lines = Numbered("line ", 1, 1000);
  for (const auto& line : lines) sink->Enqueue(line);
  sink->Stop();  // at once: whatever the writer has not taken yet, Stop writes
  auto expected = lines;
  expected.insert(expected.begin(), "from the last run");
  EXPECT_EQ(FileLines(path), expected);
  sink->Enqueue("after the stop");  // ignored
  EXPECT_EQ(FileLines(path).size(), expected.size());
}

TEST_F(LogSinkTest, FileKeepsTheFirst1021CharactersOfALine) {
  const auto path = Temp() / "long.rlg";
  auto sink = StartSink(nuvgprs::kUnlimitedLogFlags, path);
  sink->Enqueue(std::string(1023, 'x'));
  sink->Enqueue(std::string(1021, 'y'));
  sink->Stop();
  EXPECT_EQ(FileLines(path), (std::vector<std::string>{std::string(1021, 'x'), std::string(1021, 'y')}));
}

// The connection manager's log: 0x24 with 4096 units rotates into one backup
// once the file holds 2,096,128 bytes, before the next line is written.
TEST_F(LogSinkTest, RotatesIntoOneBackupBeforeTheLineAfterTheLimitIsReached) {
  constexpr std::uint64_t kLimit = 2'096'128;
  struct Case {
    std::uint64_t sizeAfterFirstLine;
    bool rotatesBeforeSecond;
  };
  for (const Case c : {Case{kLimit - 1, false}, Case{kLimit, true}}) {
    const auto path = Temp() / "NUVGPRS.rlg";
    const auto backup = Temp() / "NUVGPRS_.rlg";
    WriteFile(backup, "the backup of an older run\r\n");
    const std::string first = "first line";
    WriteFile(path, std::string(c.sizeAfterFirstLine - first.size() - 2, 'p'));
    {
      auto sink = StartSink(nuvgprs::kRotatedLogFlags, path, {}, nuvgprs::kRotatedLogUnits);
      sink->Enqueue(first);
      sink->Enqueue("second line");
      sink->Enqueue("third line");
      sink->Flush();  // Stop itself writes what is left without the size check
    }
    const std::string prefill(c.sizeAfterFirstLine - first.size() - 2, 'p');
    if (c.rotatesBeforeSecond) {
      EXPECT_EQ(ReadFile(backup), prefill + "first line\r\n");
      EXPECT_EQ(FileLines(path), (std::vector<std::string>{"second line", "third line"}));
    } else {
      EXPECT_EQ(ReadFile(backup), prefill + "first line\r\nsecond line\r\n");
      EXPECT_EQ(FileLines(path), std::vector<std::string>{"third line"});
    }
    EXPECT_TRUE(Reports().empty());
  }
}

TEST_F(LogSinkTest, RotatesAgainAndAgainKeepingOneBackup) {
  const auto path = Temp() / "Dezinst32.rlg";
  // 3 units of 512 bytes: a limit of 512 bytes, five lines of 100 + CR LF.
  auto sink = StartSink(nuvgprs::kRotatedLogFlags, path, {}, 3);
  const auto lines = Numbered("line ", 1, 17, 100);
  for (const auto& line : lines) sink->Enqueue(line);
  sink->Flush();
  sink->Stop();
  // Each file takes six lines (510 bytes are below the limit, 612 are not):
  // 1-6 were replaced by 7-12 as the backup, 13-17 are the current file.
  EXPECT_EQ(FileLines(Temp() / "Dezinst32_.rlg"), std::vector<std::string>(lines.begin() + 6, lines.begin() + 12));
  EXPECT_EQ(FileLines(path), std::vector<std::string>(lines.begin() + 12, lines.end()));
}

TEST_F(LogSinkTest, TimeStampedBackupsOnePerMinute) {
  const auto path = Temp() / "WiFiStartup.rlg";
  // 2 units of 1024 bytes: a limit of 1024; a file takes eleven lines of 100
  // characters and CR LF (1020 bytes are below the limit, 1122 are not).
  auto sink = StartSink(nuvgprs::kLogFlagFile, path, {}, 2);
  const auto post = [&](const std::string& stem) {
    for (const auto& line : Numbered(stem, 1, 12, 100)) sink->Enqueue(line);
    sink->Flush();
  };
  post("a");  // a12 rotates at 13:00:00 into WiFiStartup_2403011300.rlg
  clock().Advance(30'000);
  post("b");  // b11 rotates at 13:00:30, the same minute: that backup is replaced
  clock().Advance(31'000);
  post("c");  // c10 rotates at 13:01:01: a second backup
  sink->Stop();
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(Temp())) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"WiFiStartup.rlg", "WiFiStartup_2403011300.rlg",
                                             "WiFiStartup_2403011301.rlg"}));
  auto replaced = Numbered("a", 12, 12, 100);
  for (const auto& line : Numbered("b", 1, 10, 100)) replaced.push_back(line);
  EXPECT_EQ(FileLines(Temp() / "WiFiStartup_2403011300.rlg"), replaced);
  auto second = Numbered("b", 11, 12, 100);
  for (const auto& line : Numbered("c", 1, 9, 100)) second.push_back(line);
  EXPECT_EQ(FileLines(Temp() / "WiFiStartup_2403011301.rlg"), second);
  EXPECT_EQ(FileLines(path), Numbered("c", 10, 12, 100));
}

TEST_F(LogSinkTest, RotationAtStartOnlyOfAFileThatHoldsData) {
  const auto path = Temp() / "start.rlg";
  WriteFile(path, "old run\r\n");
  {
    auto sink = StartSink(nuvgprs::kRotatedLogFlags | nuvgprs::kLogFlagRotateAtStart, path, {}, 4096);
    sink->Enqueue("new run");
  }
  EXPECT_EQ(ReadFile(Temp() / "start_.rlg"), "old run\r\n");
  EXPECT_EQ(ReadFile(path), "new run\r\n");
  fs::remove(Temp() / "start_.rlg");
  WriteFile(path, "");
  {
    auto sink = StartSink(nuvgprs::kRotatedLogFlags | nuvgprs::kLogFlagRotateAtStart, path, {}, 4096);
    sink->Enqueue("again");
  }
  EXPECT_FALSE(fs::exists(Temp() / "start_.rlg"));
  EXPECT_EQ(ReadFile(path), "again\r\n");
}

// The diagnostic command closes the file, mails or zips it, and reopens it.
TEST_F(LogSinkTest, ClosedFileCanBeTakenAwayAndReopened) {
  const auto path = Temp() / "Dravinsel.rlg";
  auto sink = StartSink(nuvgprs::kUnlimitedLogFlags, path);
  sink->Enqueue("before");
  sink->CloseFile();  // writes what is queued first
  EXPECT_FALSE(sink->IsFileOpen());
  EXPECT_EQ(sink->FilePath(), path);
  sink->Enqueue("while closed");
  sink->Flush();
  fs::rename(path, Temp() / "taken.rlg");
  ASSERT_TRUE(sink->OpenFile());
  sink->Enqueue("after");
  ASSERT_TRUE(sink->OpenFile(Temp() / "other.rlg"));
  EXPECT_EQ(sink->FilePath(), Temp() / "other.rlg");
  sink->Enqueue("elsewhere");
  sink->Stop();
  EXPECT_EQ(ReadFile(Temp() / "taken.rlg"), "before\r\n");
  EXPECT_EQ(ReadFile(path), "after\r\n");
  EXPECT_EQ(ReadFile(Temp() / "other.rlg"), "elsewhere\r\n");
}

TEST_F(LogSinkTest, AnOffSinkStartsAndStopsItsWriterAndWritesNothing) {
  auto sink = StartSink(0, Temp() / "never.rlg");
  EXPECT_FALSE(sink->Enabled());
  EXPECT_FALSE(sink->IsFileOpen());
  sink->Stop();
  EXPECT_FALSE(fs::exists(Temp() / "never.rlg"));
}

// Reads what the pipe offers, framed by its NUL bytes, until `count` lines came.
std::vector<std::string> ReadPipeLines(plat::NamedPipeClient& client, std::size_t count) {
  std::vector<std::string> lines;
  std::string pending;
  std::byte buffer[4096];
  while (lines.size() < count) {
    const auto r = client.ReadWait(buffer, 5000);
    if (r.error != plat::err::Success) break;
    pending.append(reinterpret_cast<const char*>(buffer), r.bytes);
    for (std::size_t end; (end = pending.find('\0')) != std::string::npos; pending.erase(0, end + 1)) {
      lines.push_back(pending.substr(0, end));
    }
  }
  EXPECT_EQ(pending, "") << "an unterminated line on the pipe";
  return lines;
}

TEST_F(LogSinkTest, PipeOffersWholeLinesToOneViewerAtATime) {
  const auto path = Temp() / "piped.rlg";
  auto sink = StartSink(nuvgprs::kLogFlagFile | nuvgprs::kLogFlagPipe, path, "NUVGPRSLive");
  EXPECT_EQ(sink->pipeName(), "\\\\.\\pipe\\NUVGPRSLive");
  sink->Enqueue("nobody sees this");
  sink->Flush();
  auto viewer = plat::NamedPipeClient::Connect("\\\\.\\pipe\\NUVGPRSLive");
  ASSERT_TRUE(viewer) << plat::ErrorText(plat::LastError());
  const std::string longLine(1023, 'z');
  sink->Enqueue("one");
  sink->Enqueue(longLine);
  EXPECT_EQ(ReadPipeLines(*viewer, 2), (std::vector<std::string>{"one", longLine}));
  viewer.reset();  // the viewer goes; the next one is served
  auto next = plat::NamedPipeClient::Connect("\\\\.\\pipe\\nuvgprslive");
  ASSERT_TRUE(next);
  sink->Enqueue("two");
  EXPECT_EQ(ReadPipeLines(*next, 1), std::vector<std::string>{"two"});
  sink->Stop();
  EXPECT_EQ(FileLines(path), (std::vector<std::string>{"nobody sees this", "one", longLine.substr(0, 1021), "two"}));
}

TEST_F(LogSinkTest, PipeWithoutANameIsNUVLogAndABusyNameIsSaidOnce) {
  auto first = StartSink(nuvgprs::kLogFlagPipe, {});
  EXPECT_EQ(first->pipeName(), "\\\\.\\pipe\\NUVLog");
  auto second = StartSink(nuvgprs::kLogFlagPipe | nuvgprs::kLogFlagFile, Temp() / "second.rlg");
  second->Enqueue("the file still gets it");
  second->Stop();
  EXPECT_EQ(ReadFile(Temp() / "second.rlg"), "the file still gets it\r\n");
  const auto reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("pipe \"\\\\.\\pipe\\NUVLog\" can't be offered"), std::string::npos) << reports[0];
}

struct LostFileCase {
  const char* what;
  fs::path (*prepare)(const fs::path& temp);  // the path to log to (empty: the default)
  const char* said;
};

const LostFileCase kLostFileCases[] = {
    {"no temporary folder to be had",
     [](const fs::path& temp) {
       fs::remove_all(temp);
       WriteFile(temp, "a file where the temporary folder belongs");
       plat::ResetLocations();
       return fs::path();
     },
     "the temporary folder can't be used"},
    {"a file where the folder should be",
     [](const fs::path& temp) {
       WriteFile(temp / "plain", "x");
       return temp / "plain" / "x.rlg";
     },
     "path not found"},
    {"a symbolic link in place of the log",
     [](const fs::path& temp) {
       fs::create_symlink(temp / "elsewhere.rlg", temp / "linked.rlg");
       return temp / "linked.rlg";
     },
     "access denied"},
};

void PrintTo(const LostFileCase& c, std::ostream* os) { *os << c.what; }

class LostFileTest : public tracelogtest::TraceLogFixture, public ::testing::WithParamInterface<LostFileCase> {};

TEST_P(LostFileTest, TheProgramGoesOnWithoutItsFileAndIsToldOnce) {
  const fs::path temp = Temp();
  const fs::path path = GetParam().prepare(temp);
  auto sink = StartSink(nuvgprs::kUnlimitedLogFlags | nuvgprs::kLogFlagPipe, path, "Lost");
  auto viewer = plat::NamedPipeClient::Connect("\\\\.\\pipe\\Lost");
  ASSERT_TRUE(viewer);
  EXPECT_FALSE(sink->IsFileOpen());
  sink->Enqueue("still traced");
  EXPECT_EQ(ReadPipeLines(*viewer, 1), std::vector<std::string>{"still traced"});
  EXPECT_FALSE(sink->OpenFile());  // tried again by the program: not said twice
  sink->Stop();
  const auto reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find(GetParam().said), std::string::npos) << reports[0];
  EXPECT_NE(reports[0].find("goes on without its log file"), std::string::npos) << reports[0];
  EXPECT_FALSE(fs::exists(temp / "elsewhere.rlg"));
}

INSTANTIATE_TEST_SUITE_P(Cases, LostFileTest, ::testing::ValuesIn(kLostFileCases),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(LogSinkTest, FailedRotationKeepsTheFileWholeAndStopsFileOutput) {
  const auto path = Temp() / "NUVGPRS.rlg";
  fs::create_directories(Temp() / "NUVGPRS_.rlg" / "in the way");
  auto sink = StartSink(nuvgprs::kRotatedLogFlags, path, {}, 3);  // limit 512
  const auto lines = Numbered("line ", 1, 8, 100);
  for (const auto& line : lines) sink->Enqueue(line);
  sink->Flush();
  sink->Stop();
  EXPECT_EQ(FileLines(path), std::vector<std::string>(lines.begin(), lines.begin() + 6));
  const auto reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("can't be rotated to"), std::string::npos) << reports[0];
}

// A full disk, made with the file size limit of a child process: the file
// keeps what it held and ends with the last whole line; the child goes on.
TEST_F(LogSinkTest, FullDiskLosesNothingWrittenAndLeavesNoTornLine) {
  const auto path = Temp() / "full.rlg";
  const std::string old = "line of an earlier run\r\n";
  WriteFile(path, old);
  const auto lines = Numbered("line ", 1, 100, 50);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit = {2000, 2000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    int said = 0;
    auto sink = CLogSink::Start(nuvgprs::kUnlimitedLogFlags, path, {}, 0, [&](std::string_view m) {
      said += m.find("disk full") != std::string_view::npos ? 1 : 100;
    });
    for (const auto& line : lines) {
      sink->Enqueue(line);
      sink->Flush();
    }
    sink->Stop();
    ::_exit(said);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << "the full disk is said exactly once";
  const std::string content = ReadFile(path);
  ASSERT_TRUE(content.starts_with(old));
  EXPECT_LE(content.size(), 2000u);
  const auto written = FileLines(path);  // fails on a torn line
  ASSERT_GE(written.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(written.begin() + 1, written.end()),
            std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(written.size() - 1)));
  // As much as fitted was written: the next whole line would not have.
  EXPECT_GT(content.size() + lines[0].size() + 2, 2000u);
}

}  // namespace
