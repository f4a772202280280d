// Reading a phone book of 250 entries from a simulated phone behind a pty at
// 115200 bit/s, with 20 ms of phone latency per command: our block read
// (one "+CPBR=1,250", parsed as it arrives) side by side with the gammu
// command reading the same phone (one command per position). Both read the
// same phonesim program; the counters give both times, the ratio and the
// wire time of the bytes our read moved, which no reader can beat.
//
//   build/bin/phonebook_bench      (needs build/bin/phonesim and /usr/bin/gammu)
//
// Each benchmark runs once per repetition: a read takes real seconds on the
// line, and gammu's start is part of what it costs.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "phonemanager/access/phonebook/GSMPhoneBookGeneric.h"
#include "phonemanager/access/transport/SerialChannel.h"
#include "platform/serial/ComPortMap.h"
#include "testing/tests/ChildProcess.h"
#include "testing/BenchmarkMain.h"

namespace {

using namespace dravinsel;

constexpr int kEntries = 250;
constexpr std::uint32_t kLineSpeed = 115200;
constexpr double kBitsPerByte = 10.0;  // 8N1

// A folder of the benchmark's own, removed at the end.
class Workspace {
 public:
  Workspace() {
    char pattern[] = "/tmp/phonebook_bench.XXXXXX";
    if (char* made = ::mkdtemp(pattern)) path_ = made;
    std::filesystem::create_directories(path_ / "root");
    std::filesystem::create_directories(path_ / "sysfs");
    ::setenv("NUV_ROOT", (path_ / "root").c_str(), 1);
    ::setenv("NUV_SYSFS_ROOT", (path_ / "sysfs").c_str(), 1);
    std::ofstream scenario(path_ / "bench.phone");
    scenario << "[phone]\necho = off\n\n[timing]\nlatency-ms = 20\nbytes-per-second = " << kLineSpeed / 10 << "\n\n";
    scenario << "[phonebook SM]\nsize = " << kEntries << "\nnumber-length = 20\ntext-length = 14\n";
    for (int i = 1; i <= kEntries; ++i) {
      scenario << "entry = " << i << ", " << (i % 2 ? "+4930" : "030") << 100000 + i << ", \"Contact " << i << "\"\n";
    }
  }
  ~Workspace() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

Workspace& Space() {
  static Workspace space;
  return space;
}

// The phonesim program serving the scenario; its pty path.
struct Simulator {
  phonesimtest::ChildProcess process;
  std::string pty;
  Simulator()
      : process({(phonesimtest::ProgramDir() / "phonesim").string(), (Space().path() / "bench.phone").string()}) {
    pty = process.ReadLine(10000).value_or("");
  }
};

// The port under the AT channel, counting the bytes that cross it.
class CountingPort : public IPortChannel {
 public:
  explicit CountingPort(CSerialChannel& port) : port_(port) {}
  int WriteString(std::string_view text) override {
    bytes += text.size();
    return port_.WriteString(text);
  }
  int WriteBytes(const void* data, std::uint32_t length) override {
    bytes += length;
    return port_.WriteBytes(data, length);
  }
  // A text read (no count) stays a text read: the channel needs the
  // terminated text, so the bytes are counted from it.
  int Read(char* buffer, std::uint32_t size, std::uint32_t* count) override {
    const int result = port_.Read(buffer, size, count);
    if (count != nullptr) {
      bytes += *count;
    } else if (size != 0) {
      bytes += ::strnlen(buffer, size);
    }
    return result;
  }
  void ResetDefaults() override { port_.ResetDefaults(); }
  std::uint16_t SetReadTimeout(std::uint16_t ms) override { return port_.SetReadTimeout(ms); }
  int IsIrDA() override { return 0; }
  int IsSerial() override { return 0; }
  int IsOpen() override { return port_.IsOpen(); }
  nuvgprs::CLogClient* GetLogger() override { return nullptr; }

  std::uint64_t bytes = 0;

 private:
  CSerialChannel& port_;
};

int Count(const PhoneBookEntry& /*entry*/, void* context) {
  ++*static_cast<int*>(context);
  return 1;
}

double oursSeconds = 0;

void BM_OurBlockRead(benchmark::State& state) {
  Simulator sim;
  if (sim.pty.empty()) return state.SkipWithError("phonesim did not start");
  plat::ComPortMap map;
  std::uint16_t com = 0;
  if (map.AddDevice(sim.pty, &com) != plat::err::Success) return state.SkipWithError("no COM number for the pty");
  CSerialChannel serial(nullptr, com);
  if (!serial.IsOpen() || !serial.SetSpeed(kLineSpeed)) return state.SkipWithError("the pty did not open");
  CountingPort port(serial);
  int entries = 0;
  for (auto _ : state) {
    port.bytes = 0;
    entries = 0;
    const auto start = std::chrono::steady_clock::now();
    GSMPhoneBook_Generic book(&port);
    if (book.SelectStorage(phonebook::kStorageSim) != 1 || book.GetLimits(nullptr, nullptr, nullptr, nullptr) != 1 ||
        book.ReadAll(&Count, &entries, -1, -1) != 1) {
      return state.SkipWithError("the read failed");
    }
    oursSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(oursSeconds);
  }
  state.counters["entries"] = entries;
  state.counters["seconds"] = oursSeconds;
  state.counters["wire_seconds"] = static_cast<double>(port.bytes) * kBitsPerByte / kLineSpeed;
  state.counters["wire_bytes"] = static_cast<double>(port.bytes);
}

void BM_GammuOneByOne(benchmark::State& state) {
  if (::access("/usr/bin/gammu", X_OK) != 0) return state.SkipWithError("gammu is not installed");
  Simulator sim;
  if (sim.pty.empty()) return state.SkipWithError("phonesim did not start");
  const std::filesystem::path rc = Space().path() / "gammurc";
  std::ofstream(rc) << "[gammu]\ndevice = " << sim.pty << "\nconnection = at115200\n";
  double seconds = 0;
  std::size_t entries = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    phonesimtest::ChildProcess gammu({"/usr/bin/gammu", "-c", rc.string(), "getallmemory", "SM"},
                                     {"LC_ALL=C.UTF-8", "HOME=" + Space().path().string()});
    gammu.CloseInput();
    const std::string output = gammu.ReadAll(300'000);
    if (gammu.Wait(10'000) != 0) return state.SkipWithError("gammu failed");
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    entries = 0;
    for (std::size_t at = output.find("Memory SM, Location"); at != std::string::npos;
         at = output.find("Memory SM, Location", at + 1)) {
      ++entries;
    }
  }
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["seconds"] = seconds;
  if (oursSeconds > 0) state.counters["times_ours"] = seconds / oursSeconds;
}

BENCHMARK(BM_OurBlockRead)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GammuOneByOne)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

NUV_BENCHMARK_MAIN();
