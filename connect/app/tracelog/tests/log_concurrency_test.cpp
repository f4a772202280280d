// Many threads tracing into one sink at once: order, completeness, and the
// bound of the queue when the disk cannot keep up.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "connect/app/tracelog/LogClient.h"
#include "connect/app/tracelog/tests/TraceLogFixture.h"

namespace {

using nuvgprs::CLogClient;

struct Tally {
  std::size_t lines = 0;
  bool ordered = true;
};

struct Tallies {
  std::map<std::uint32_t, Tally> components;
  std::vector<std::string> mangled;
};

bool IsHex(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789ABCDEF") == std::string_view::npos;
}

// Checks that each component's numbered lines "<id>-0000-T2 thread line <n>"
// come in the order traced and counts them; besides them only the channels'
// control lines 1 and 2 may stand there, anything else is mangled.
Tallies TallyLines(const std::vector<std::string>& lines) {
  constexpr std::string_view kTrace = "-0000-T2 thread line ";
  Tallies tallies;
  std::map<std::uint32_t, unsigned long> last;
  for (const std::string& line : lines) {
    const std::string_view view(line);
    const std::string_view id = view.substr(0, 8);
    if (IsHex(id) && view.substr(8, kTrace.size()) == kTrace) {
      const std::string number(view.substr(8 + kTrace.size()));
      if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        tallies.mangled.push_back(line);
        continue;
      }
      const auto component = static_cast<std::uint32_t>(std::stoul(std::string(id), nullptr, 16));
      const unsigned long n = std::stoul(number);
      Tally& t = tallies.components[component];
      if (last.contains(component) && n <= last[component]) t.ordered = false;
      last[component] = n;
      ++t.lines;
    } else if (!(IsHex(id) && (view.substr(8, 6) == "-0001-" || view.substr(8, 6) == "-0002-") &&
                 view.ends_with("] "))) {
      tallies.mangled.push_back(line);
    }
  }
  return tallies;
}

// The numbers of a statistics line "...-0004-00000000[...] <peak>/<posted>-<dropped>".
bool ParseStatistics(const std::string& line, unsigned long& posted, unsigned long& dropped) {
  const std::size_t text = line.find("] ");
  if (!line.starts_with("00000000-0004-00000000[") || text == std::string::npos) return false;
  unsigned long peak = 0;
  char slash = 0, dash = 0;
  std::istringstream in(line.substr(text + 2));
  in >> peak >> slash >> posted >> dash >> dropped;
  return in && slash == '/' && dash == '-' && in.peek() == EOF;
}

void TraceFromThreads(nuvgprs::CLogSink* sink, int threads, int linesEach) {
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([=] {
      CLogClient channel(0x100 + static_cast<std::uint32_t>(t), sink);
      channel.SetDateFlag(false);
      channel.SetTickFlag(false);
      for (int i = 0; i < linesEach; ++i) nuvgprs::LogTrace(&channel, 'T', 2, "thread line %d", i);
    });
  }
  for (auto& w : workers) w.join();
}

class LogConcurrencyTest : public tracelogtest::TraceLogFixture {};

TEST_F(LogConcurrencyTest, EveryLineIsWrittenOrCountedAndEachThreadKeepsItsOrder) {
  constexpr int kThreads = 8;
  constexpr int kLines = 4000;
  const auto path = Temp() / "busy.rlg";
  auto sink = StartSink(nuvgprs::kUnlimitedLogFlags, path);
  TraceFromThreads(sink.get(), kThreads, kLines);
  sink->Stop();
  const auto stats = sink->Statistics();
  EXPECT_EQ(stats.posted, static_cast<std::uint32_t>(kThreads * (kLines + 2)));
  EXPECT_LE(stats.peakDepth, 1024u);
  const auto lines = tracelogtest::FileLines(path);
  const Tallies tallies = TallyLines(lines);
  EXPECT_EQ(tallies.mangled, std::vector<std::string>{});
  EXPECT_EQ(lines.size() + stats.dropped, stats.posted);
  for (const auto& [id, tally] : tallies.components) EXPECT_TRUE(tally.ordered) << std::hex << id;
}

// The file is a full pipe that nobody reads for a while: the writer blocks
// as on a disk that does not keep up, the queue fills, lines are dropped and
// counted, and the callers never block.
TEST_F(LogConcurrencyTest, ASlowDiskDropsLinesInsteadOfHoldingThem) {
  const auto path = Temp() / "slow.rlg";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  // Fill the pipe first, so that the writer blocks on its very first line.
  std::size_t filler = 0;
  {
    const int stuffer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(stuffer, 0);
    const std::string block(4096, 'f');
    for (ssize_t n; (n = ::write(stuffer, block.data(), block.size())) > 0;) filler += static_cast<std::size_t>(n);
    ::close(stuffer);
  }
  auto sink = StartSink(nuvgprs::kUnlimitedLogFlags, path);
  ASSERT_TRUE(sink->IsFileOpen());
  ::fcntl(reader, F_SETFL, 0);  // blocking reads from now on

  constexpr int kThreads = 4;
  constexpr int kLines = 5000;  // far more than the pipe, the writer and the queue hold
  TraceFromThreads(sink.get(), kThreads, kLines);
  const auto flooded = sink->Statistics();
  EXPECT_GT(flooded.dropped, 0u);
  EXPECT_EQ(flooded.peakDepth, 1024u);

  std::string received;
  std::thread drain([&] {
    char buffer[65536];
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<std::size_t>(n));
  });
  sink->Flush();  // the disk catches up
  CLogClient app(0, sink.get());
  app.SetDateFlag(false);
  app.WriteStatistics();
  sink->Stop();  // closes the writing end: the reader sees the end
  drain.join();
  ::close(reader);

  EXPECT_EQ(sink->Statistics().dropped, flooded.dropped);
  ASSERT_GE(received.size(), filler);
  EXPECT_EQ(received.substr(0, filler), std::string(filler, 'f'));
  received.erase(0, filler);
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = received.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.push_back(received.substr(at, end - at));
  }
  ASSERT_FALSE(lines.empty());
  // The statistics line is the last one and tells what the sink counted
  // before it was posted.
  const std::string last = lines.back();
  lines.pop_back();
  unsigned long posted = 0;
  unsigned long dropped = 0;
  ASSERT_TRUE(ParseStatistics(last, posted, dropped)) << last;
  EXPECT_EQ(posted, static_cast<unsigned long>(kThreads * (kLines + 2) + 2));  // and app's two control lines
  EXPECT_EQ(lines.size() + dropped, posted);
  const Tallies tallies = TallyLines(lines);
  EXPECT_EQ(tallies.mangled, std::vector<std::string>{});
  for (const auto& [id, tally] : tallies.components) EXPECT_TRUE(tally.ordered) << std::hex << id;
}

}  // namespace
