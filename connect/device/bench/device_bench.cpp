// Commands per second through the connection manager's AT channel, against
// the phone simulator behind a pty at 115200 bit/s (the phone paces its
// answers at the line's 11520 bytes per second), set against the wire time
// of the same bytes. The channel's own cost is the CPU time the calling
// thread spends per command (framing, writing, reading, classifying,
// tracing off), which must stay far below the wire time.
//
// Arguments: the operation (0: Execute of "+CSQ"; 1: QueryValue of "+CGMI",
// which collects and strips the value) and the port timings (0: the serial
// channel's defaults, 20 ms inter-command delay and 25 ms read interval;
// 1: neither, to see the channel and the line alone).
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "connect/device/ATPhoneChannel.h"
#include "connect/device/SerialChannel.h"
#include "platform/serial/ComPortMap.h"
#include "testing/DataRootFixture.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneSim.h"
#include "testing/BenchmarkMain.h"

namespace {

using namespace nuvgprs;

constexpr std::uint32_t kLineSpeed = 115200;
constexpr double kBytesPerSecond = kLineSpeed / 10.0;  // 8N1: ten bits a byte

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void BM_Command(benchmark::State& state) {
  const bool query = state.range(0) == 1;
  const bool tight = state.range(1) == 1;
  nuvtest::ScopedDataRoot root;
  setenv("NUV_SYSFS_ROOT", (root.root() / "sysfs").c_str(), 1);  // no machine ports in the map
  nuvtest::PhoneSettings settings;
  settings.line.echo = false;
  settings.timing.bytesPerSecond = static_cast<std::uint32_t>(kBytesPerSecond);
  nuvtest::PhoneSim phone(nuvtest::PhoneState{}, settings);
  nuvtest::PhonePty server(phone);
  plat::ComPortMap map;
  std::uint16_t number = 0;
  if (map.AddDevice(server.slavePath(), &number) != plat::err::Success) {
    state.SkipWithError("no pty in the port map");
    return;
  }
  CSerialChannel serial(nullptr, number);
  (void)serial.SetSpeed(kLineSpeed);
  if (tight) {
    CSerialChannel::Settings timings = serial.settings();
    timings.interCommandDelay = 0;
    timings.readInterval = 2;
    serial.SetSettings(timings);
    serial.ApplySettings();
  }
  CATPhoneChannel at(&serial);
  if (at.Execute("E0", true) != 1) {
    state.SkipWithError("the phone did not answer");
    return;
  }
  std::size_t bytes = 0;
  phone.SetTrace([&bytes](char, std::string_view data) { bytes += data.size(); });
  char value[256];
  std::size_t commands = 0;
  double cpu = 0;
  for (auto _ : state) {
    const double start = ThreadCpuSeconds();
    const int result = query ? at.QueryValue("+CGMI", value, sizeof value) : at.Execute("+CSQ", true);
    cpu += ThreadCpuSeconds() - start;
    if (result != 1) {
      state.SkipWithError("a command failed");
      break;
    }
    ++commands;
  }
  phone.SetTrace({});
  unsetenv("NUV_SYSFS_ROOT");
  const double n = commands != 0 ? static_cast<double>(commands) : 1.0;
  const double wireMs = 1000.0 * (static_cast<double>(bytes) / n) / kBytesPerSecond;
  const double cpuMs = 1000.0 * cpu / n;
  state.counters["commands/s"] = benchmark::Counter(static_cast<double>(commands), benchmark::Counter::kIsRate);
  state.counters["wire_ms"] = wireMs;
  state.counters["channel_cpu_ms"] = cpuMs;
  state.counters["cpu_of_wire_%"] = wireMs > 0 ? 100.0 * cpuMs / wireMs : 0;
}

// The channel alone: the same operations over a transport that hands the
// answer over at once, so that only the channel's work is timed (framing,
// reading into its buffers, classifying, collecting, stripping). Its time
// per command is set against the wire time of the same bytes.
class CannedTransport : public IPortChannel {
 public:
  explicit CannedTransport(std::string answer) : answer_(std::move(answer)) {}
  int WriteString(std::string_view text) override {
    written_ += text.size();
    pending_ = true;
    return 1;
  }
  int WriteBytes(const void*, std::uint32_t length) override {
    written_ += length;
    return 1;
  }
  int Read(char* buffer, std::uint32_t size, std::uint32_t* count) override {
    if (!pending_ || size < 2) return 0;
    pending_ = false;
    const std::size_t n = std::min<std::size_t>(answer_.size(), size - 1);
    std::memcpy(buffer, answer_.data(), n);
    if (count != nullptr) {
      *count = static_cast<std::uint32_t>(n);
    } else {
      buffer[n] = '\0';
    }
    return 1;
  }
  void ResetDefaults() override {}
  std::uint16_t SetReadTimeout(std::uint16_t ms) override { return ms; }
  int IsIrDA() override { return 0; }
  int IsSerial() override { return 0; }
  int CanChangeSpeed() override { return 0; }
  CLogClient* GetLogger() override { return nullptr; }
  [[nodiscard]] std::size_t written() const { return written_; }
  [[nodiscard]] std::size_t answerSize() const { return answer_.size(); }

 private:
  std::string answer_;
  std::size_t written_ = 0;
  bool pending_ = false;
};

void BM_ChannelAlone(benchmark::State& state) {
  const bool query = state.range(0) == 1;
  CannedTransport transport(query ? "\r\n+CGMI: Velmoran\r\n\r\nOK\r\n" : "\r\n+CSQ: 17,99\r\n\r\nOK\r\n");
  CATPhoneChannel at(&transport);
  char value[256];
  std::size_t commands = 0;
  for (auto _ : state) {
    const int result = query ? at.QueryValue("+CGMI", value, sizeof value) : at.Execute("+CSQ", true);
    if (result != 1) {
      state.SkipWithError("a command failed");
      break;
    }
    benchmark::DoNotOptimize(value);
    ++commands;
  }
  const double n = commands != 0 ? static_cast<double>(commands) : 1.0;
  const double bytes = static_cast<double>(transport.written()) / n + static_cast<double>(transport.answerSize());
  state.counters["wire_ms"] = 1000.0 * bytes / kBytesPerSecond;
  state.counters["commands/s"] = benchmark::Counter(static_cast<double>(commands), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ChannelAlone)->Arg(0)->Arg(1)->ArgName("query")->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_Command)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"query", "tight"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace

NUV_BENCHMARK_MAIN();
