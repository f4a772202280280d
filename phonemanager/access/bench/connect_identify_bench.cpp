// Connecting to a phone and identifying it, in real time over a pty at
// 115200 bit/s (both directions paced at the line's 11520 bytes per second,
// 20 ms before each of the phone's answers), three ways on the same line:
//
//   BM_OurOpenAndIdentify  what the phone manager runs when it connects a
//                          COM-port profile: the device connection's open
//                          (port lock, speed, synchronisation, identity) and
//                          the identifier's model object on the transport
//   BM_Floor               the same command lines, written by a client that
//                          does nothing but write each one and read until its
//                          final result, with the synchronisation's settling
//                          pause where ours has it: what the line, the phone
//                          and the stated pauses alone cost
//   BM_GammuIdentify       "gammu identify" on the same phone
//
//   build/bin/connect_identify_bench   (gammu's case needs /usr/bin/gammu)
//
// Counters: seconds (median of the repetitions' iterations), wire_seconds
// (the bytes that crossed the line at its pace), answers and phone_seconds
// (the phone's latency before each answer), pause_seconds (the pauses the
// synchronisation states), ratio_to_floor, and for gammu times_ours.
// NUV_CONNECT_LATENCY_MS sets another latency for every case.
// NUV_CONNECT_TIMELINE=1 prints our run's exchange with the time of each
// piece, to see where the time goes.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "phonemanager/access/channel/ATModemChannel.h"
#include "phonemanager/access/connection/DeviceConnection.h"
#include "phonemanager/access/detect/DeviceDetector.h"
#include "phonemanager/access/device/GSMPhoneDevice.h"
#include "phonemanager/access/device/ISyncManager.h"
#include "phonemanager/access/device/PhoneProfile.h"
#include "phonemanager/access/identify/DeviceIdentifier.h"
#include "phonemanager/access/transport/SerialChannel.h"
#include "platform/registry/RegKey.h"
#include "platform/serial/ComPortMap.h"
#include "testing/BenchmarkMain.h"
#include "testing/DataRootFixture.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneSim.h"
#include "testing/tests/ChildProcess.h"

namespace {

using namespace dravinsel;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kConnectLineSpeed = 115200;
constexpr std::uint32_t kConnectBytesPerSecond = kConnectLineSpeed / 10;  // 8N1
constexpr std::uint32_t kConnectLatencyMs = 20;

// The phone's latency: NUV_CONNECT_LATENCY_MS, or 20 ms.
std::uint32_t LatencyMs() {
  const char* value = std::getenv("NUV_CONNECT_LATENCY_MS");
  return value != nullptr ? static_cast<std::uint32_t>(std::strtoul(value, nullptr, 10)) : kConnectLatencyMs;
}
constexpr int kConnectRepetitions = 5;
// The serial channel's default pause before each write.
constexpr std::uint32_t kInterCommandDelayMs = CSerialChannel::Settings{}.interCommandDelay;

// What crossed the line in one run, each piece with its time.
struct Exchange {
  struct Piece {
    double ms;
    char direction;  // 'H' host to phone, 'P' phone to host
    std::string bytes;
  };
  std::mutex lock;
  Clock::time_point start = Clock::now();
  std::vector<Piece> pieces;

  void Clear() {
    std::lock_guard guard(lock);
    pieces.clear();
  }
  void Add(char direction, std::string_view bytes) {
    std::lock_guard guard(lock);
    pieces.push_back({std::chrono::duration<double, std::milli>(Clock::now() - start).count(), direction,
                      std::string(bytes)});
  }
  [[nodiscard]] std::size_t Bytes() {
    std::lock_guard guard(lock);
    std::size_t total = 0;
    for (const Piece& piece : pieces) total += piece.bytes.size();
    return total;
  }
  // The host's command lines in the order they went out.
  [[nodiscard]] std::vector<std::string> Commands() {
    std::lock_guard guard(lock);
    std::vector<std::string> lines;
    std::string pending;
    for (const Piece& piece : pieces) {
      if (piece.direction != 'H') continue;
      for (const char c : piece.bytes) {
        pending.push_back(c);
        if (c == '\r') lines.push_back(std::exchange(pending, {}));
      }
    }
    return lines;
  }
  void Print(const char* title) {
    std::lock_guard guard(lock);
    std::fprintf(stderr, "--- %s\n", title);
    for (const Piece& piece : pieces) {
      std::string shown;
      for (const char c : piece.bytes) shown += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
      std::fprintf(stderr, "%9.1f ms %c %s\n", piece.ms, piece.direction, shown.c_str());
    }
  }
};

// One phone behind a paced pty; what crosses the line goes to `exchange`.
struct PacedPhone {
  explicit PacedPhone(Exchange& exchange)
      : phone(State(), Settings()), pty(phone, kConnectBytesPerSecond) {
    phone.SetTrace([&exchange](char direction, std::string_view bytes) { exchange.Add(direction, bytes); });
  }
  ~PacedPhone() { phone.SetTrace({}); }
  static nuvtest::PhoneState State() {
    nuvtest::PhoneState state;
    state.identity.manufacturer = "Velmoran";
    state.identity.model = "VX-9 GPRS";
    state.identity.revision = "V 5.10 12:30";
    return state;
  }
  static nuvtest::PhoneSettings Settings() {
    nuvtest::PhoneSettings settings;  // echo on, as a phone starts
    settings.timing.bytesPerSecond = kConnectBytesPerSecond;
    settings.timing.latencyMs = LatencyMs();
    return settings;
  }
  nuvtest::PhoneSim phone;
  nuvtest::PhonePty pty;
};

// A data root and a port map of the run's own, with the pty as a COM port;
// the registry is in files under the root, as the program keeps it.
class ConnectPorts {
 public:
  ConnectPorts() : root_(nuvtest::RegistryKind::Files) {
    sysfs_ = (root_.root() / "sysfs").string();
    ::setenv("NUV_SYSFS_ROOT", sysfs_.c_str(), 1);
  }
  ~ConnectPorts() { ::unsetenv("NUV_SYSFS_ROOT"); }
  std::uint16_t Add(const std::string& path) {
    std::uint16_t com = 0;
    return plat::ComPortMap().AddDevice(path, &com) == plat::err::Success ? com : 0;
  }
  [[nodiscard]] const std::filesystem::path& root() const { return root_.root(); }

 private:
  nuvtest::ScopedDataRoot root_;
  std::string sysfs_;
};

// One run's line: a fresh phone on a pty entered as COM<com> (0: it could
// not be), its exchange begun anew.
struct PhoneOnComPort {
  explicit PhoneOnComPort(Exchange& exchange) : phone((exchange.Clear(), exchange)) {
    com = ports.Add(phone.pty.slavePath());
  }
  ConnectPorts ports;
  PacedPhone phone;
  std::uint16_t com = 0;
};

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// What one of our roads did, filled by its case and read by its floor's
// and gammu's (they run after it).
struct Road {
  std::vector<std::string> commands;
  std::size_t bytes = 0;
  double seconds = 0;
  // Commands at the start that the road sends of its own accord (not in the
  // procedure it follows); the floor leaves them out.
  std::size_t ownCommands = 0;
};
Road detection;
Road openAndIdentify;
Road profileConnection;

// Reports the road's figures and keeps them for its floor.
void Record(benchmark::State& state, Road& road, Exchange& exchange, const std::vector<double>& times,
            const char* title) {
  road.commands = exchange.Commands();
  road.bytes = exchange.Bytes();
  road.seconds = Median(times);
  state.counters["seconds"] = road.seconds;
  state.counters["commands"] = static_cast<double>(road.commands.size());
  state.counters["wire_seconds"] = static_cast<double>(road.bytes) / kConnectBytesPerSecond;
  state.counters["phone_seconds"] =
      static_cast<double>(road.commands.size() - road.ownCommands) * LatencyMs() / 1000.0;
  if (std::getenv("NUV_CONNECT_TIMELINE") != nullptr) exchange.Print(title);
}

bool FinalResult(const std::string& answer) {
  static constexpr std::string_view kFinals[] = {"\r\nOK\r\n", "\r\nERROR\r\n", "+CME ERROR:", "+CMS ERROR:"};
  for (const std::string_view final : kFinals) {
    const std::size_t at = answer.find(final);
    if (at != std::string::npos && (final.back() == '\n' || answer.find("\r\n", at) != std::string::npos)) return true;
  }
  return false;
}

// The device record of a phone on COM<com> at the line's speed.
CNUVLine ComRecord(std::uint16_t com) {
  CNUVLine line;
  line.SetTypeAndName(nuvline::kTypeCom, "Phone");
  line.SetParameters(com, kConnectLineSpeed);
  return line;
}

// One iteration's time since `start`, kept for the median.
void Lap(benchmark::State& state, Clock::time_point start, std::vector<double>& times) {
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  state.SetIterationTime(seconds);
  times.push_back(seconds);
}

void BM_OurDetectionOfOnePort(benchmark::State& state) {
  std::vector<double> times;
  Exchange exchange;
  for (auto _ : state) {
    PhoneOnComPort run(exchange);
    if (run.com == 0) return state.SkipWithError("no pty in the port map");
    exchange.start = Clock::now();
    constexpr std::uint32_t kinds[3] = {0, 1, 0};
    CDeviceDetector detector(nullptr, kinds, 3, CDeviceDetector::kAllPorts, CDeviceDetector::kAllPorts, nullptr,
                             nullptr);
    detector.DetectDevices(nullptr, nullptr, nullptr);
    if (detector.serialResults().size() != 1) return state.SkipWithError("the phone was not found");
    Lap(state, exchange.start, times);
  }
  // The probe's empty-port check ("AT" once, before the speed search).
  detection.ownCommands = 1;
  Record(state, detection, exchange, times, "our detection");
}

// The profile's owner as far as a connection needs one.
class ConnectOwner : public ISyncManager {
 public:
  [[nodiscard]] std::filesystem::path GetVirtualPhoneIniPath(int) const override { return {}; }
};

void BM_OurConnectProfile(benchmark::State& state) {
  constexpr int kProfileNumber = 1;
  std::vector<double> times;
  Exchange exchange;
  for (auto _ : state) {
    PhoneOnComPort run(exchange);
    if (run.com == 0) return state.SkipWithError("no pty in the port map");
    CPhoneProfile profile;
    profile.Bind(kProfileNumber);
    CNUVLine line = ComRecord(run.com);
    if (line.Save(plat::RegKey::Create(plat::HKeyCurrentUser, profile.KeyPath()).handle()) != 0) {
      return state.SkipWithError("the profile was not written");
    }
    ConnectOwner owner;
    exchange.start = Clock::now();
    {
      CGSMPhoneDevice device(nullptr, nullptr);
      device.SetProfile(&owner, kProfileNumber);
      int port = 0;
      if (device.ConnectProfile(&port) != 1 || port != run.com) return state.SkipWithError("the profile did not connect");
      Lap(state, exchange.start, times);
    }
  }
  Record(state, profileConnection, exchange, times, "our profile connection");
}

void BM_OurOpenAndIdentify(benchmark::State& state) {
  std::vector<double> times;
  Exchange exchange;
  for (auto _ : state) {
    PhoneOnComPort run(exchange);
    if (run.com == 0) return state.SkipWithError("no pty in the port map");
    const CNUVLine line = ComRecord(run.com);
    exchange.start = Clock::now();
    CDeviceConnection connection(nullptr, line);
    plat::ErrorCode code = 0;
    IPortChannel* transport = connection.Open(&code);
    if (transport == nullptr) return state.SkipWithError("the phone was not connected");
    CDeviceIdentifier identifier(transport);
    identifier.SetKnownIdentity(connection.identity());
    if (identifier.IdentifyAndCreateDevice(true) == nullptr || identifier.manufacturer() != "Velmoran") {
      return state.SkipWithError("the phone was not identified");
    }
    Lap(state, exchange.start, times);
  }
  Record(state, openAndIdentify, exchange, times, "our open and identification");
}

// The raw client of the floor: the pty in raw mode at the line's speed.
int OpenRaw(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0) return -1;
  termios tio{};
  ::tcgetattr(fd, &tio);
  ::cfmakeraw(&tio);
  ::cfsetspeed(&tio, B115200);
  ::tcsetattr(fd, TCSANOW, &tio);
  return fd;
}

// The road's commands (less its own ones) written by a client that only
// writes each line and reads until its final result, with the pauses the
// port and the synchronisation state: the wake-up's wait before the first
// command, the inter-command delay before each, the settling pause once the
// synchronisation's "AT" is answered.
void RunFloor(benchmark::State& state, const Road& road) {
  if (road.commands.empty()) return state.SkipWithError("our case of the road did not run");
  std::vector<double> times;
  for (auto _ : state) {
    Exchange exchange;
    PacedPhone phone(exchange);
    const int fd = OpenRaw(phone.pty.slavePath());
    if (fd < 0) return state.SkipWithError("the pty did not open");
    exchange.start = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(CSerialChannel::kPurgeDelayMs));
    bool answered = true;
    for (std::size_t n = road.ownCommands; n < road.commands.size() && answered; ++n) {
      const std::string& command = road.commands[n];
      std::this_thread::sleep_for(std::chrono::milliseconds(kInterCommandDelayMs));
      if (::write(fd, command.data(), command.size()) != static_cast<ssize_t>(command.size())) answered = false;
      std::string answer;
      while (answered && !FinalResult(answer)) {
        pollfd wait{fd, POLLIN, 0};
        char buffer[512];
        const ssize_t got = ::poll(&wait, 1, 2000) == 1 ? ::read(fd, buffer, sizeof buffer) : 0;
        if (got <= 0) answered = false;
        if (got > 0) answer.append(buffer, static_cast<std::size_t>(got));
      }
      if (n == road.ownCommands) std::this_thread::sleep_for(std::chrono::milliseconds(CATModemChannel::kSettleMs));
    }
    ::close(fd);
    if (!answered) return state.SkipWithError("the phone did not answer the floor's client");
    Lap(state, exchange.start, times);
  }
  const double floor = Median(times);
  const std::size_t commands = road.commands.size() - road.ownCommands;
  state.counters["seconds"] = floor;
  state.counters["pause_seconds"] =
      (CSerialChannel::kPurgeDelayMs + CATModemChannel::kSettleMs + commands * kInterCommandDelayMs) / 1000.0;
  if (floor > 0) state.counters["ratio_ours_to_floor"] = road.seconds / floor;
}

void BM_FloorOfDetection(benchmark::State& state) { RunFloor(state, detection); }
void BM_FloorOfOpenAndIdentify(benchmark::State& state) { RunFloor(state, openAndIdentify); }
void BM_FloorOfProfileConnection(benchmark::State& state) { RunFloor(state, profileConnection); }

void BM_GammuIdentify(benchmark::State& state) {
  if (::access("/usr/bin/gammu", X_OK) != 0) return state.SkipWithError("gammu is not installed");
  std::vector<double> times;
  std::size_t answers = 0;
  for (auto _ : state) {
    ConnectPorts ports;
    Exchange exchange;
    PacedPhone phone(exchange);
    const std::filesystem::path rc = ports.root() / "gammurc";
    std::ofstream(rc) << "[gammu]\ndevice = " << phone.pty.slavePath() << "\nconnection = at115200\n";
    exchange.start = Clock::now();
    phonesimtest::ChildProcess gammu({"/usr/bin/gammu", "-c", rc.string(), "identify"},
                                     {"LC_ALL=C.UTF-8", "HOME=" + ports.root().string()});
    gammu.CloseInput();
    const std::string output = gammu.ReadAll(60'000);
    if (gammu.Wait(10'000) != 0 || output.find("Velmoran") == std::string::npos) {
      return state.SkipWithError("gammu did not identify the phone");
    }
    Lap(state, exchange.start, times);
    answers = exchange.Commands().size();
    state.counters["wire_seconds"] = static_cast<double>(exchange.Bytes()) / kConnectBytesPerSecond;
    if (std::getenv("NUV_CONNECT_TIMELINE") != nullptr) exchange.Print("gammu identify");
  }
  const double gammuSeconds = Median(times);
  state.counters["seconds"] = gammuSeconds;
  state.counters["commands"] = static_cast<double>(answers);
  if (openAndIdentify.seconds > 0) state.counters["times_open_and_identify"] = gammuSeconds / openAndIdentify.seconds;
  if (profileConnection.seconds > 0) state.counters["times_profile_connection"] = gammuSeconds / profileConnection.seconds;
}

// A connection takes real time on the line; each case runs a few times and
// reports its median.
BENCHMARK(BM_OurDetectionOfOnePort)->Iterations(kConnectRepetitions)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OurConnectProfile)->Iterations(kConnectRepetitions)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OurOpenAndIdentify)->Iterations(kConnectRepetitions)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorOfDetection)->Iterations(kConnectRepetitions)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorOfOpenAndIdentify)->Iterations(kConnectRepetitions)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorOfProfileConnection)->Iterations(kConnectRepetitions)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GammuIdentify)->Iterations(kConnectRepetitions)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

NUV_BENCHMARK_MAIN();
