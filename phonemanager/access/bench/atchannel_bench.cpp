// Commands per second through the AT channel against the phone simulator
// behind a pty at 115200 bit/s (the phone also paces its answers at the
// line's 11520 bytes per second), set against the wire time of the same
// bytes: what the channel and the transport add beside the line.
//
// Arguments: the command kind (0: Execute of "+CSQ", one short answer;
// 1: ExecuteCollect of "+CPBR=1,10", ten phone-book lines), and the port
// timings (0: the serial channel's defaults, with its 20 ms inter-command
// delay and 25 ms read interval; 1: neither, to see the channel alone).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "phonemanager/access/channel/ATPhoneChannel.h"
#include "phonemanager/access/transport/SerialChannel.h"
#include "testing/BenchmarkMain.h"
#include "testing/phonesim/PtyComPort.h"

namespace {

using namespace dravinsel;

constexpr std::uint32_t kLineSpeed = 115200;
constexpr double kBytesPerSecond = kLineSpeed / 10.0;  // 8N1: ten bits a byte

nuvtest::PhoneState Phone() {
  nuvtest::PhoneState state;
  nuvtest::PhoneBook* book = state.FindPhoneBook("SM");
  for (int i = 1; i <= 10; ++i) book->entries[i] = {"+4917012345" + std::to_string(i), "Contact " + std::to_string(i)};
  return state;
}

void BM_Command(benchmark::State& state) {
  const bool collect = state.range(0) == 1;
  const bool tight = state.range(1) == 1;
  nuvtest::PhoneSettings settings;
  settings.line.echo = false;
  settings.timing.bytesPerSecond = static_cast<std::uint32_t>(kBytesPerSecond);
  nuvtest::PtyComPort line(Phone(), settings);
  if (!line.ok()) {
    state.SkipWithError("no pty in the port map");
    return;
  }
  nuvtest::PhoneSim& phone = line.phone();
  CSerialChannel serial(nullptr, line.com());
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
  const std::string command = collect ? "+CPBR=1,10" : "+CSQ";
  std::size_t bytes = 0;
  phone.SetTrace([&bytes](char, std::string_view data) { bytes += data.size(); });
  std::vector<char> buffer(4096);
  std::size_t commands = 0;
  for (auto _ : state) {
    const int result = collect ? at.ExecuteCollect(command, buffer.data(), static_cast<std::uint32_t>(buffer.size()), true)
                               : at.Execute(command, true);
    if (result != 1) {
      state.SkipWithError("a command failed");
      break;
    }
    ++commands;
  }
  phone.SetTrace({});
  const double bytesPerCommand = commands != 0 ? static_cast<double>(bytes) / static_cast<double>(commands) : 0;
  state.counters["commands/s"] = benchmark::Counter(static_cast<double>(commands), benchmark::Counter::kIsRate);
  state.counters["wire_bytes"] = bytesPerCommand;
  state.counters["wire_ms"] = 1000.0 * bytesPerCommand / kBytesPerSecond;
}

BENCHMARK(BM_Command)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"collect", "tight"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace

NUV_BENCHMARK_MAIN();
