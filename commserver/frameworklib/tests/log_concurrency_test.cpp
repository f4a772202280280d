// Threads logging at once: every message reaches the file whole, in each
// thread's order, under the name of its thread.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "commserver/frameworklib/ComThread.h"
#include "commserver/frameworklib/Log.h"
#include "commserver/frameworklib/Monitor.h"
#include "commserver/frameworklib/TolviLog.h"
#include "commserver/frameworklib/WaitHandle.h"
#include "commserver/frameworklib/tests/FrameworkFixture.h"
#include "platform/text/Unicode.h"
#include "testing/TempDir.h"

namespace {

using System::Diagnostics::FLog;
using System::Diagnostics::FTolviLog;
using System::Threading::CComThread;
using System::Threading::CManualResetEvent;
using System::Threading::CMonitor;
using System::Threading::IRunnable;

// Runs many framework threads that log at the same time through FLog into one FTolviLog file, then
// reads the file back and checks it line by line. The writers wait on one manual-reset event until
// the test has started them, so that their Put calls overlap. The text of a line is derived from
// its writer's index and line number, so torn, lost, repeated or reordered lines show up in the
// comparison. The same threads also raise one plain counter under a shared monitor, whose total
// tests that lock.
constexpr int kThreads = 8;
constexpr int kLinesEach = 1000;

// Waits for the common start, then logs its lines; between lines it also
// takes a monitor shared by all the writers, as the stack's threads do.
class Writer : public IRunnable {
 public:
  Writer(int index, CManualResetEvent& go, CMonitor& shared, int& counter)
      : index_(index), go_(go), shared_(shared), counter_(counter) {}
  void Run() override {
    go_.WaitOne();
    for (int i = 0; i < kLinesEach; ++i) {
      // The filler has its own letter and length for each writer: index 0 adds 40 times 'a', index
      // 7 adds 89 times 'h'. A piece of another writer's line therefore cannot pass for its own.
      const std::string text = "writer " + std::to_string(index_) + " line " + std::to_string(i) + " " +
                               std::string(static_cast<std::size_t>(40 + index_ * 7), 'a' + static_cast<char>(index_));
      FLog::Put(static_cast<std::uint32_t>(i % 3), 1, "ATANAL", "ATAnal", text.c_str());
      shared_.Lock();
      // The counter is a plain int, so the monitor alone keeps increments from being lost.
      ++counter_;
      shared_.Unlock();
    }
  }
  bool Abort() override { return false; }

 private:
  int index_;
  // Borrowed from the test, which must keep them alive until the threads have ended.
  CManualResetEvent& go_;
  CMonitor& shared_;
  int& counter_;
};

class LogConcurrencyTest : public kvfrmkltest::FrameworkTest {};

TEST_F(LogConcurrencyTest, EightThreadsLoggingAtOnceLoseAndInterleaveNothing) {
  nuvtest::TempDir dir("kvfrmkl");
  const std::u16string path = plat::Utf8ToWide((dir.path() / "threads").string());
  CManualResetEvent go;
  CMonitor shared;
  int counter = 0;
  {
    // Declared first and so destroyed last: the file stays open until the threads and writers
    // below are gone.
    FTolviLog file(path.c_str(), static_cast<std::uint32_t>(path.size()));
    ASSERT_TRUE(file.IsOpen());
    std::vector<std::unique_ptr<Writer>> writers;
    std::vector<std::unique_ptr<CComThread>> threads;
    for (int i = 0; i < kThreads; ++i) {
      writers.push_back(std::make_unique<Writer>(i, go, shared, counter));
      threads.push_back(std::make_unique<CComThread>(writers.back().get()));
      threads.back()->SetName(("WRITER_" + std::to_string(i)).c_str());
      ASSERT_TRUE(threads.back()->Start());
    }
    go.Set();
    for (auto& thread : threads) {
      while (thread->IsRunning()) plat::Sleep(5);
    }
    threads.clear();  // joined
  }
  EXPECT_EQ(counter, kThreads * kLinesEach);

  // The recorder saw every message once.
  EXPECT_EQ(log().Messages().size(), static_cast<std::size_t>(kThreads * kLinesEach));

  std::ifstream in(dir.path() / "threads.cr_log", std::ios::binary);
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(line.rfind("0\t!\tMain:", 0), 0u);
  const std::regex shape("([0-2])\tATANAL\tWRITER_([0-7]):[0-9A-F]+\t24 03 01\t13:00:00:000\tATAnal\t"
                         "writer ([0-7]) line ([0-9]+) ([a-h]+)");
  // operator[] gives 0 for a writer not seen yet, which is the number its first line must carry.
  std::map<int, int> next;  // writer -> the line it must write next
  int lines = 0;
  while (std::getline(in, line)) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
    const int writer = std::stoi(m[3].str());
    const int number = std::stoi(m[4].str());
    EXPECT_EQ(std::stoi(m[2].str()), writer) << line;
    EXPECT_EQ(std::stoi(m[1].str()), number % 3) << line;
    EXPECT_EQ(m[5].str(), std::string(static_cast<std::size_t>(40 + writer * 7), 'a' + static_cast<char>(writer)));
    EXPECT_EQ(number, next[writer]) << line;
    next[writer] = number + 1;
    ++lines;
  }
  EXPECT_EQ(lines, kThreads * kLinesEach);
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(next[i], kLinesEach) << i;
}

}  // namespace
