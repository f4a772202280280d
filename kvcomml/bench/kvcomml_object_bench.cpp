// The AT task's object operations against the phone simulator behind a
// pty whose phone side sends at 115200 bit/s (10 bits a byte, in chunks of
// 64 bytes) and answers each command after 20 ms:
//   ListFiveHundred   the list of a category of 500 pictures (lock and
//                     listing: two commands);
//   ReadTwoHundredKB  the read of a 200 KB picture into a file.
//   WriteOneMegabyte  a 1 MB picture written ("+KPSW" and its body), the
//                     host's bytes also paced at 115200 bit/s;
//   InitSevenCommands the channel's init, first command to its end: the
//                     reset, echo and error modes, identity, flow control,
//                     character set and object-protocol version.
// "ratio" is the time taken over the wire time of the bytes both sides
// sent plus the phone's latency per command (1.0: the wire and the phone
// are the only limits). Targets: list within 1.3, read within 1.1, the
// megabyte's write within 1.02.
// "beyond_ms_per_command" is what the host adds to each command beyond the
// phone's share (a command reaching it to its answer's last bytes leaving
// it: latency, wire time and the simulator's own lateness) and the
// analyzer's own pauses (2 ms a pass, one pass a line read, and 5 ms before
// each command); target under 1 ms. It holds the pty's delivery both ways
// and the library. "turnaround_beyond_ms" is the same for the turnarounds
// alone (an answer leaving the phone to the next command reaching it),
// without the start and the end of the init.
// Real time throughout (no virtual clock): these are measurements.
#include <stdlib.h>

#include <algorithm>
#include <mutex>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "commserver/frameworklib/FrameworkLib.h"
#include "kvcomml/ATInputAnalyzer.h"
#include "kvcomml/ATTask.h"
#include "kvcomml/CallContext.h"
#include "kvcomml/at/CmdNode.h"
#include "kvcomml/at/CmdParam.h"
#include "kvcomml/at/ParamKeys.h"
#include "kvcomml/drivers/DriverTable.h"
#include "kvcomml/tests/TaskPtyChannel.h"
#include "testing/BenchmarkMain.h"
#include "testing/FakeSysfsTree.h"
#include "testing/phonesim/PhoneSim.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kBenchLineBytesPerSecond = 11520;
constexpr std::uint32_t kBenchLatencyMs = 20;

// A private data root, framework and port map for the benchmark's process.
struct ObjectBenchEnvironment {
  ObjectBenchEnvironment() {
    char pattern[] = "/tmp/kvobjbench.XXXXXX";
    const char* root = ::mkdtemp(pattern);
    if (root != nullptr) ::setenv("NUV_ROOT", root, 1);
    ::setenv("NUV_SYSFS_ROOT", sysfs.root().c_str(), 1);
    ::setenv("NUV_DEV_ROOT", (sysfs.root() / "dev").c_str(), 1);
    (void)InitFramework();
  }
  nuvtest::FakeSysfsTree sysfs;
  kvcomml::CDriverTable drivers;
};

ObjectBenchEnvironment& BenchEnvironment() {
  static ObjectBenchEnvironment environment;
  return environment;
}

nuvtest::PhoneSettings BenchPhoneSettings() {
  nuvtest::PhoneSettings settings;
  settings.line.echo = false;
  settings.line.errorMode = 1;
  settings.line.charset = nuvtest::TeCharset::Ucs2;
  settings.timing.bytesPerSecond = kBenchLineBytesPerSecond;
  settings.timing.latencyMs = kBenchLatencyMs;
  settings.timing.chunkSize = 64;
  return settings;
}

nuvtest::PhoneState BenchPhoneState(int pictures, std::size_t pictureBytes) {
  nuvtest::PhoneState state;
  state.identity.manufacturer = "MARVO";
  state.identity.model = "M09 GPRS";
  state.objectStore.version = "2.04";
  state.objectStore.protocol = nuvtest::ObjectProtocolSettings::DeviceLibraryModel(true, false);
  for (int i = 0; i < pictures; ++i) {
    std::string data(pictureBytes, '\0');
    for (std::size_t b = 0; b < data.size(); ++b) data[b] = static_cast<char>((b * 31 + static_cast<std::size_t>(i)) & 0xFF);
    (void)state.objectStore.Add(0, std::move(data), "Picture " + std::to_string(i), "JPEG");
  }
  return state;
}

// Counts the bytes of both directions and the commands the host sent, and
// splits the time of a dialogue into the phone's share and the host's: the
// phone's runs from a command's first bytes reaching it to its answer's last
// bytes leaving it (its latency, the answer's wire time and its own
// lateness); the host's is the rest (the pty both ways, the library and the
// analyzer's pauses). The answer lines are counted too: the analyzer reads
// one line a pass, and every pass begins with its pause.
struct BenchWireCount {
  void Attach(nuvtest::PhoneSim& phone) {
    phone.SetTrace([this](char direction, std::string_view bytes) {
      bytes_ += bytes.size();
      const auto now = Clock::now();
      std::lock_guard lock(turnLock_);
      if (direction == 'H') {
        commands_ += static_cast<int>(std::count(bytes.begin(), bytes.end(), '\r'));
        if (!commanded_) {
          commanded_ = true;
          commandAt_ = now;
          if (answered_) {
            turnaround_ += std::chrono::duration<double>(now - lastAnswer_).count();
            turnaroundPauses_ += AnalyzerPausesMs(answerLines_);
            ++turns_;
          }
          answered_ = false;
          answerLines_ = 0;
          partial_.clear();
        }
      } else {
        if (commanded_) {
          commanded_ = false;
          answerStart_ = commandAt_;
          ++answers_;
        }
        lastAnswer_ = now;
        if (answerStart_ != Clock::time_point{}) {
          phoneSeconds_ = settledPhone_ + std::chrono::duration<double>(now - answerStart_).count();
        }
        answered_ = true;
        CountLines(bytes);
      }
      if (direction == 'H') settledPhone_ = phoneSeconds_;
    });
  }
  // The analyzer's own pauses from an answer of `lines` lines to the next
  // command: the passes of the lines after the first, the pass that sends,
  // and the pause before the command.
  static double AnalyzerPausesMs(int lines) {
    return std::max(lines, 1) * double(DeviceManagment::CATInputAnalyzer::kPassPauseMs) +
           DeviceManagment::CATInputAnalyzer::kCommandPauseMs;
  }
  void CountLines(std::string_view bytes) {
    for (char c : bytes) {
      if (c == '\r' || c == '\n') {
        if (!partial_.empty()) ++answerLines_, ++allLines_;
        partial_.clear();
      } else {
        partial_ += c;
      }
    }
  }
  // The mean turnaround in ms (the answer leaving the phone to the next
  // command reaching it) less the analyzer's pauses.
  [[nodiscard]] double TurnaroundBeyondPausesMs() {
    std::lock_guard lock(turnLock_);
    return turns_ == 0 ? 0 : (turnaround_ * 1000.0 - turnaroundPauses_) / turns_;
  }
  // The pauses of a whole dialogue of `commands` commands whose answers
  // held allLines_ lines: one pass and one command pause a command, one
  // pass a further line.
  [[nodiscard]] double DialoguePausesMs(int commands) {
    std::lock_guard lock(turnLock_);
    return commands * AnalyzerPausesMs(1) + (allLines_ - commands) * double(DeviceManagment::CATInputAnalyzer::kPassPauseMs);
  }
  [[nodiscard]] int Answers() {
    std::lock_guard lock(turnLock_);
    return answers_;
  }
  [[nodiscard]] double PhoneSeconds() {
    std::lock_guard lock(turnLock_);
    return phoneSeconds_;
  }
  [[nodiscard]] double WireSeconds(int commands) const {
    return static_cast<double>(bytes_.load()) / kBenchLineBytesPerSecond + commands * kBenchLatencyMs / 1000.0;
  }
  std::atomic<std::uint64_t> bytes_{0};
  std::atomic<int> commands_{0};
  std::mutex turnLock_;
  Clock::time_point lastAnswer_{};
  Clock::time_point commandAt_{};
  Clock::time_point answerStart_{};
  bool answered_ = false;
  bool commanded_ = false;
  double turnaround_ = 0;
  double turnaroundPauses_ = 0;
  int turns_ = 0;
  int answers_ = 0;  // the host's bytes answered (each after the phone's latency)
  int answerLines_ = 0;
  int allLines_ = 0;
  std::string partial_;
  double phoneSeconds_ = 0;
  double settledPhone_ = 0;  // the phone's share of the commands answered before this one
};

// One benchmark run: a phone of `state`, its wire count, and the channel
// to it (the host's bytes paced at `hostBytesPerSecond`, 0: at once).
struct BenchDialogue {
  BenchDialogue(kvcomml::CPhoneDriver* driver, nuvtest::PhoneState state, std::uint32_t hostBytesPerSecond = 0)
      : phone(std::move(state), BenchPhoneSettings()), channel((wire.Attach(phone), phone), driver, hostBytesPerSecond) {}
  nuvtest::PhoneSim phone;
  BenchWireCount wire;
  kvcommltest::TaskPtyChannel channel;
};

void BM_ListFiveHundred(benchmark::State& state) {
  ObjectBenchEnvironment& environment = BenchEnvironment();
  double ratio = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto run = std::make_unique<BenchDialogue>(environment.drivers.At(8), BenchPhoneState(500, 100));
    auto& [phone, wire, channel] = *run;
    state.ResumeTiming();
    KvsErrorRecord error{};
    const auto start = Clock::now();
    if (channel.task.BeginListObject(&error, "PICTURES", "") == 0 || !channel.WaitFinished() ||
        channel.finished.at(0).Error != 0 || channel.records.size() != 500) {
      state.SkipWithError("the list did not give the 500 pictures");
      break;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ratio = seconds / wire.WireSeconds(2);
  }
  state.counters["ratio"] = ratio;
}
BENCHMARK(BM_ListFiveHundred)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadTwoHundredKB(benchmark::State& state) {
  ObjectBenchEnvironment& environment = BenchEnvironment();
  const std::filesystem::path file = std::filesystem::path(std::getenv("NUV_ROOT")) / "read.M";
  double ratio = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto run = std::make_unique<BenchDialogue>(environment.drivers.At(8), BenchPhoneState(1, 200 * 1024));
    auto& [phone, wire, channel] = *run;
    const std::string id = phone.WithState([](nuvtest::PhoneState& s) { return s.objectStore.objects.at(0).id; });
    state.ResumeTiming();
    KvsErrorRecord error{};
    const auto start = Clock::now();
    if (channel.task.BeginReadObject(&error, "PICTURES", id.c_str(), file.c_str(), "") == 0 || !channel.WaitFinished() ||
        channel.finished.at(0).Error != 0 || std::filesystem::file_size(file) != 200 * 1024) {
      state.SkipWithError("the read did not give the picture");
      break;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ratio = seconds / wire.WireSeconds(1);
  }
  state.counters["ratio"] = ratio;
}
BENCHMARK(BM_ReadTwoHundredKB)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The host's bytes reach the phone at the line's rate here too, so that the
// body takes its wire time and the output waits for the line as on a port.
void BM_WriteOneMegabyte(benchmark::State& state) {
  ObjectBenchEnvironment& environment = BenchEnvironment();
  const std::filesystem::path file = std::filesystem::path(std::getenv("NUV_ROOT")) / "write.M";
  {
    std::string data(1024 * 1024, '\0');
    for (std::size_t b = 0; b < data.size(); ++b) data[b] = static_cast<char>((b * 131 + b / 977) & 0xFF);
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr || std::fwrite(data.data(), 1, data.size(), out) != data.size()) {
      state.SkipWithError("no file to write");
      if (out != nullptr) std::fclose(out);
      return;
    }
    std::fclose(out);
  }
  double ratio = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto run = std::make_unique<BenchDialogue>(environment.drivers.At(8), BenchPhoneState(0, 0), kBenchLineBytesPerSecond);
    // Plain references: a lambda below captures them.
    auto& phone = run->phone;
    auto& wire = run->wire;
    auto& channel = run->channel;
    state.ResumeTiming();
    KvsErrorRecord error{};
    const auto start = Clock::now();
    if (channel.task.BeginWriteObject(&error, "", "PICTURES", "Big", "JPEG", file.c_str(), "") == 0 ||
        !channel.WaitFinished() || channel.finished.at(0).Error != 0) {
      state.SkipWithError("the write did not end well");
      break;
    }
    const double seconds = std::chrono::duration<double>(channel.finishedSteady.at(0) - start).count();
    const std::size_t stored = phone.WithState([&](nuvtest::PhoneState& s) {
      const nuvtest::StoredObject* object = s.objectStore.Find(channel.anchors.at(0));
      return object != nullptr ? object->data.size() : 0;
    });
    if (stored != 1024 * 1024) {
      state.SkipWithError("the phone did not store the megabyte");
      break;
    }
    ratio = seconds / wire.WireSeconds(wire.Answers());
  }
  state.counters["ratio"] = ratio;
}
BENCHMARK(BM_WriteOneMegabyte)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InitSevenCommands(benchmark::State& state) {
  ObjectBenchEnvironment& environment = BenchEnvironment();
  double ratio = 0;
  double beyond = 0;
  double turnBeyond = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto run = std::make_unique<BenchDialogue>(environment.drivers.At(8), BenchPhoneState(0, 0));
    auto& [phone, wire, channel] = *run;
    state.ResumeTiming();
    KvsErrorRecord error{};
    const auto start = Clock::now();
    if (channel.task.BeginInit(&error) == 0 || !channel.WaitFinished() || channel.finished.at(0).Error != 0 ||
        wire.commands_.load() != 7) {
      state.SkipWithError("the init did not run its seven commands");
      break;
    }
    // Up to EndInit's report, not to the test channel's look at the task.
    const double seconds = std::chrono::duration<double>(channel.finishedSteady.at(0) - start).count();
    const int commands = wire.commands_.load();
    ratio += seconds / wire.WireSeconds(commands);
    beyond += ((seconds - wire.PhoneSeconds()) * 1000.0 - wire.DialoguePausesMs(commands)) / commands;
    turnBeyond += wire.TurnaroundBeyondPausesMs();
  }
  const double runs = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["ratio"] = ratio / runs;
  state.counters["beyond_ms_per_command"] = beyond / runs;
  state.counters["turnaround_beyond_ms"] = turnBeyond / runs;
}
BENCHMARK(BM_InitSevenCommands)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The analyzer alone, to a phone that answers at once (no latency, no line
// rate): the revision read ("+CGMR", a value line and OK) queued again as
// soon as the last one is done, from the tree queued to the value collected
// in the call context. "answers_per_second" counts the exchanges;
// "beyond_ms" is an exchange's time less the analyzer's own pauses (the
// pass that takes the tree, the one before the command, one pass for the
// OK after the value line: 9 ms), so the pty both ways and the library.
void BM_AnswersAnalysed(benchmark::State& state) {
  ObjectBenchEnvironment& environment = BenchEnvironment();
  nuvtest::PhoneSettings settings;
  settings.line.echo = false;
  settings.line.errorMode = 1;
  settings.quirks.identityPrefix = true;  // "+CGMR: V1.20", as the maker's phones answer
  nuvtest::PhoneState phoneState = BenchPhoneState(0, 0);
  phoneState.identity.revision = "V1.20";
  nuvtest::PhoneSim phone(phoneState, settings);
  kvcomml::CPhoneDriver* driver = environment.drivers.At(8);
  kvcommltest::TaskPtyChannel channel(phone, driver);
  kvcomml::CallContext context;
  channel.task.get_Processors().put_CallContext(&context);
  const auto start = Clock::now();
  for (auto _ : state) {
    context.Outputs().Clear();
    context.Requests().Clear();
    context.Requests().Add(new kvcomml::CParamString(kvcomml::ParamKey_Revision));
    context.SetStatus(0);
    context.Event().Reset();
    kvcomml::CCmdSequence* root = nullptr;
    if (!driver->BuildProcedure(&channel.task.get_Processors(), kvcomml::Procedure_Revision, &root, 0) ||
        !channel.analyzer.AddSequence(root, &context) || !context.Event().WaitOne(10'000)) {
      state.SkipWithError("the revision was not read");
      break;
    }
    kvcomml::CCmdParam* found = nullptr;
    std::string revision;
    if (context.GetStatus() != DeviceManagment::States_Succeed || !context.Outputs().Find(kvcomml::ParamKey_Revision, &found) ||
        found == nullptr || !found->GetString(revision) || revision != "V1.20") {
      state.SkipWithError("the revision did not reach the call context");
      break;
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double runs = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  const double pausesMs = 2.0 * DeviceManagment::CATInputAnalyzer::kPassPauseMs + DeviceManagment::CATInputAnalyzer::kCommandPauseMs;
  state.counters["answers_per_second"] = runs / seconds;
  state.counters["beyond_ms"] = seconds * 1000.0 / runs - pausesMs;
}
BENCHMARK(BM_AnswersAnalysed)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

NUV_BENCHMARK_MAIN();
