// Device detection in real time over ptys: three simulated phones at
// 115200 bit/s (answers paced at the line's 11520 bytes per second, each
// phone with its own answer latency) among 20 COM ports whose other 17 have
// nothing on them, against each phone identified alone on one port. The
// probes run side by side, so the three phones are done about when the
// slowest of them alone would be, not after the sum of the three.
//
// Counters (milliseconds of real time):
//   slowest_single_ms  the slowest of the three identifications alone: from
//                      the start of a detection over that one port to the
//                      phone's last command
//   three_found_ms     the same among the 20 ports, to the last command of
//                      the last of the three phones
//   ratio              three_found_ms / slowest_single_ms
//   detection_ms       the whole detection over the 20 ports (the empty
//                      ports' probes search every speed before they give up)
// A run where a phone is not found ends with an error.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "phonemanager/access/detect/DeviceDetector.h"
#include "platform/serial/ComPortMap.h"
#include "testing/BenchmarkMain.h"
#include "testing/DataRootFixture.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneSim.h"

namespace {

using namespace dravinsel;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kBenchLineBytesPerSecond = 11520;
constexpr std::uint32_t kBenchPhoneLatencies[] = {5, 20, 40};
constexpr std::size_t kBenchPorts = 20;

// One phone behind a pty, with the time the host last wrote to it.
struct BenchPhone {
  explicit BenchPhone(std::uint32_t latencyMs) : phone(nuvtest::PhoneState{}, Settings(latencyMs)), pty(phone) {
    phone.SetTrace([this](char direction, std::string_view) {
      if (direction == 'H') lastCommand = Clock::now().time_since_epoch().count();
    });
  }
  ~BenchPhone() { phone.SetTrace({}); }
  static nuvtest::PhoneSettings Settings(std::uint32_t latencyMs) {
    nuvtest::PhoneSettings settings;
    settings.line.echo = false;
    settings.timing.bytesPerSecond = kBenchLineBytesPerSecond;
    settings.timing.latencyMs = latencyMs;
    return settings;
  }
  nuvtest::PhoneSim phone;
  nuvtest::PhonePty pty;
  std::atomic<Clock::rep> lastCommand{0};
};

// A COM port with nothing behind it: a pty whose far end nobody reads.
class SilentPty {
 public:
  SilentPty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) path_ = ::ptsname(master_);
  }
  ~SilentPty() {
    if (master_ >= 0) ::close(master_);
  }
  SilentPty(const SilentPty&) = delete;
  SilentPty& operator=(const SilentPty&) = delete;
  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  int master_ = -1;
  std::string path_;
};

// The machine's ports for one run: a data root of its own, no serial device
// of the machine, and the ptys entered as COM ports.
class BenchPorts {
 public:
  BenchPorts() {
    sysfs_ = (root_.root() / "sysfs").string();
    ::setenv("NUV_SYSFS_ROOT", sysfs_.c_str(), 1);
  }
  ~BenchPorts() { ::unsetenv("NUV_SYSFS_ROOT"); }
  bool Add(const std::string& path) {
    std::uint16_t com = 0;
    return plat::ComPortMap().AddDevice(path, &com) == plat::err::Success;
  }

 private:
  nuvtest::ScopedDataRoot root_;
  std::string sysfs_;
};

double MsSince(Clock::time_point start, Clock::rep tick) {
  return std::chrono::duration<double, std::milli>(Clock::duration(tick) - start.time_since_epoch()).count();
}

// A detection over the COM ports; the count of devices found.
std::size_t DetectOnComPorts() {
  constexpr std::uint32_t kinds[3] = {0, 1, 0};
  CDeviceDetector detector(nullptr, kinds, 3, CDeviceDetector::kAllPorts, CDeviceDetector::kAllPorts, nullptr, nullptr);
  detector.DetectDevices(nullptr, nullptr, nullptr);
  return detector.serialResults().size();
}

double SlowestSingleIdentification(benchmark::State& state) {
  double slowest = 0;
  for (const std::uint32_t latency : kBenchPhoneLatencies) {
    BenchPorts ports;
    BenchPhone phone(latency);
    if (!ports.Add(phone.pty.slavePath())) {
      state.SkipWithError("no pty in the port map");
      return 0;
    }
    const Clock::time_point start = Clock::now();
    if (DetectOnComPorts() != 1) {
      state.SkipWithError("a phone alone was not found");
      return 0;
    }
    slowest = std::max(slowest, MsSince(start, phone.lastCommand.load()));
  }
  return slowest;
}

void BM_ThreePhonesAmongTwentyPorts(benchmark::State& state) {
  const double single = SlowestSingleIdentification(state);
  if (single == 0) return;
  double found = 0;
  double detection = 0;
  for (auto _ : state) {
    BenchPorts ports;
    std::vector<std::unique_ptr<BenchPhone>> phones;
    std::vector<std::unique_ptr<SilentPty>> silent;
    // The phones sit at the 4th, 11th and 18th port.
    for (std::size_t n = 0; n < kBenchPorts; ++n) {
      std::string path;
      if (n % 7 == 3) {
        phones.push_back(std::make_unique<BenchPhone>(kBenchPhoneLatencies[phones.size()]));
        path = phones.back()->pty.slavePath();
      } else {
        silent.push_back(std::make_unique<SilentPty>());
        path = silent.back()->path();
      }
      if (path.empty() || !ports.Add(path)) {
        state.SkipWithError("no pty in the port map");
        return;
      }
    }
    const Clock::time_point start = Clock::now();
    if (DetectOnComPorts() != phones.size()) {
      state.SkipWithError("a phone among the ports was not found");
      return;
    }
    detection = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    for (const auto& phone : phones) found = std::max(found, MsSince(start, phone->lastCommand.load()));
  }
  state.counters["slowest_single_ms"] = single;
  state.counters["three_found_ms"] = found;
  state.counters["ratio"] = found / single;
  state.counters["detection_ms"] = detection;
}

BENCHMARK(BM_ThreePhonesAmongTwentyPorts)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

NUV_BENCHMARK_MAIN();
