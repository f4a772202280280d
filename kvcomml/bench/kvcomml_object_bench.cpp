// The AT task's object operations against the phone simulator behind a
// pty whose phone side sends at 115200 bit/s (10 bits a byte, in chunks of
// 64 bytes) and answers each command after 20 ms:
//   ListFiveHundred   the list of a category of 500 pictures (lock and
//                     listing: two commands);
//   ReadTwoHundredKB  the read of a 200 KB picture into a file.
//   InitSevenCommands the channel's init, first command to its end: the
//                     reset, echo and error modes, identity, flow control,
//                     character set and object-protocol version.
// "ratio" is the time taken over the wire time of the bytes both sides
// sent plus the phone's latency per command (1.0: the wire and the phone
// are the only limits). Targets: list within 1.3, read within 1.1.
// "beyond_ms_per_command" is what the library adds to each command beyond
// the wire, the phone and the analyzer's own pauses (a pass's and the one
// before each command); target under 1 ms. It also holds what the phone
// side adds (its latency is met late by its own scheduling) and the pty's
// delivery. "turnaround_beyond_ms" leaves the phone out: from the answer's
// last bytes leaving the phone to the next command reaching it, less the
// pauses (the pty both ways and the library).
// Real time throughout (no virtual clock): these are measurements.
#include <stdlib.h>

#include <algorithm>
#include <mutex>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "commserver/frameworklib/FrameworkLib.h"
#include "kvcomml/ATInputAnalyzer.h"
#include "kvcomml/ATTask.h"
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
// the host's turnarounds: from the phone's last answer bytes leaving it to
// the next command's first bytes reaching it (the pty both ways, the
// library and its pauses; not the phone's own time).
struct BenchWireCount {
  void Attach(nuvtest::PhoneSim& phone) {
    phone.SetTrace([this](char direction, std::string_view bytes) {
      bytes_ += bytes.size();
      const auto now = Clock::now();
      std::lock_guard lock(turnLock_);
      if (direction == 'H') {
        commands_ += static_cast<int>(std::count(bytes.begin(), bytes.end(), '\r'));
        if (answered_) {
          turnaround_ += std::chrono::duration<double>(now - lastAnswer_).count();
          ++turns_;
          answered_ = false;
        }
      } else {
        lastAnswer_ = now;
        answered_ = true;
      }
    });
  }
  // The mean turnaround in ms less the analyzer's own pauses.
  [[nodiscard]] double TurnaroundBeyondPausesMs(double pausesMs) {
    std::lock_guard lock(turnLock_);
    return turns_ == 0 ? 0 : turnaround_ * 1000.0 / turns_ - pausesMs;
  }
  [[nodiscard]] double WireSeconds(int commands) const {
    return static_cast<double>(bytes_.load()) / kBenchLineBytesPerSecond + commands * kBenchLatencyMs / 1000.0;
  }
  std::atomic<std::uint64_t> bytes_{0};
  std::atomic<int> commands_{0};
  std::mutex turnLock_;
  Clock::time_point lastAnswer_{};
  bool answered_ = false;
  double turnaround_ = 0;
  int turns_ = 0;
};

void BM_ListFiveHundred(benchmark::State& state) {
  ObjectBenchEnvironment& environment = BenchEnvironment();
  double ratio = 0;
  for (auto _ : state) {
    state.PauseTiming();
    nuvtest::PhoneSim phone(BenchPhoneState(500, 100), BenchPhoneSettings());
    BenchWireCount wire;
    wire.Attach(phone);
    kvcommltest::TaskPtyChannel channel(phone, environment.drivers.At(8));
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
    nuvtest::PhoneSim phone(BenchPhoneState(1, 200 * 1024), BenchPhoneSettings());
    BenchWireCount wire;
    wire.Attach(phone);
    kvcommltest::TaskPtyChannel channel(phone, environment.drivers.At(8));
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

void BM_InitSevenCommands(benchmark::State& state) {
  ObjectBenchEnvironment& environment = BenchEnvironment();
  double ratio = 0;
  double beyond = 0;
  double turnBeyond = 0;
  for (auto _ : state) {
    state.PauseTiming();
    nuvtest::PhoneSim phone(BenchPhoneState(0, 0), BenchPhoneSettings());
    BenchWireCount wire;
    wire.Attach(phone);
    kvcommltest::TaskPtyChannel channel(phone, environment.drivers.At(8));
    state.ResumeTiming();
    KvsErrorRecord error{};
    const auto start = Clock::now();
    if (channel.task.BeginInit(&error) == 0 || !channel.WaitFinished() || channel.finished.at(0).Error != 0 ||
        wire.commands_.load() != 7) {
      state.SkipWithError("the init did not run its seven commands");
      break;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const int commands = wire.commands_.load();
    ratio = seconds / wire.WireSeconds(commands);
    const double pauses = commands * (DeviceManagment::CATInputAnalyzer::kPassPauseMs +
                                      DeviceManagment::CATInputAnalyzer::kCommandPauseMs) / 1000.0;
    beyond = (seconds - wire.WireSeconds(commands) - pauses) * 1000.0 / commands;
    turnBeyond = wire.TurnaroundBeyondPausesMs(pauses * 1000.0 / commands);
  }
  state.counters["ratio"] = ratio;
  state.counters["beyond_ms_per_command"] = beyond;
  state.counters["turnaround_beyond_ms"] = turnBeyond;
}
BENCHMARK(BM_InitSevenCommands)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

NUV_BENCHMARK_MAIN();
