// The time from the library's start to event 101 for a phone on the maker's
// USB port among 20 silent COM ports (nothing answers, CTS off), against
// the same phone alone. Every port is probed once (about 100 ms each)
// before the identification passes, which take the maker's USB ports first,
// so the silent ports add their probes and nothing else.
//
// Counters (milliseconds of real time):
//   alone_ms    start to 101 with the phone's port only (its probe and
//               its identification)
//   found_ms    start to 101 among the 20 silent ports
//   target_ms   alone_ms + 20 probes of 100 ms, the time found_ms should
//               stay within 10 % of
//   ratio       found_ms / target_ms
// A run where a silent port's identification starts before the phone's
// 101, or where no 101 comes, ends with an error.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "commserver/frameworklib/FrameworkLib.h"
#include "commserver/frameworklib/Log.h"
#include "kvcomml/KvcLog.h"
#include "kvcomml/KvsSession.h"
#include "kvcomml/transport/DetectHelper.h"
#include "platform/registry/RegKey.h"
#include "platform/serial/ComPortMap.h"
#include "platform/serial/FakeComPortRegistration.h"
#include "platform/serial/FakeSerialDevice.h"
#include "platform/sync/Thread.h"
#include "testing/BenchmarkMain.h"
#include "testing/DataRootFixture.h"
#include "testing/FakeSysfsTree.h"
#include "testing/phonesim/PhoneSim.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSilentPorts = 20;
constexpr double kProbeMs = 100.0;

// The machine of one run: a data root, a faked sysfs with the maker's USB
// port, the phone on a fake device at that port's number, silent fakes.
struct DeviceBenchMachine {
  explicit DeviceBenchMachine(int silent) {
    ::setenv("NUV_SYSFS_ROOT", sysfs.root().c_str(), 1);
    ::setenv("NUV_DEV_ROOT", (sysfs.root() / "dev").c_str(), 1);
    (void)InitFramework();
    plat::RegKey kinds = plat::RegKey::Create(plat::HKeyLocalMachine, "Software\\Velmoran");
    (void)kinds.SetDword("ProbedPortKinds", 0xFFFFFFFFu);
    sysfs.AddUsbSerial("ttyACM0", {.interfaceText = "MARVO USB Modem"});
    plat::ComPortMap map;
    std::vector<plat::ComPortMap::Entry> entries;
    if (map.Refresh(&entries) == plat::err::Success) {
      for (const auto& entry : entries) {
        if (entry.device.ends_with("ttyACM0")) phoneCom = entry.number;
      }
    }
    if (phoneCom != 0) registrations.push_back(std::make_unique<plat::FakeComPortRegistration>(phoneCom, phoneDevice));
    plat::RegKey serial = plat::RegKey::Create(plat::HKeyLocalMachine, "HARDWARE\\DEVICEMAP\\SERIALCOMM");
    for (int i = 0; i < silent; ++i) {
      const std::uint32_t com = 100 + static_cast<std::uint32_t>(i);
      auto device = plat::FakeSerialDevice::Create("silent");
      device->SetModemStatus(0);
      registrations.push_back(std::make_unique<plat::FakeComPortRegistration>(com, device));
      silentDevices.push_back(device);
      (void)serial.SetString("\\Device\\Serial" + std::to_string(com), "COM" + std::to_string(com));
    }
    plat::FakeSerialDevice* device = phoneDevice.get();
    device->SetWriteHook([this, device](std::string_view bytes) {
      phone.SetHostLineSpeed(device->dcb().baudRate);
      phone.Receive(bytes);
    });
    pump = std::make_unique<plat::Thread>([this, device](plat::StopToken stop) -> std::uint32_t {
      char buffer[256];
      while (!stop.StopRequested()) {
        const std::size_t n = phone.Read(buffer, sizeof buffer, 10);
        if (n > 0) device->Feed(std::string_view(buffer, n));
      }
      return 0;
    });
  }
  ~DeviceBenchMachine() {
    pump.reset();
    phoneDevice->SetWriteHook({});
    registrations.clear();
    TransportLayer::CDetectHelper::Destroy();
    (void)ExitFramework();
    ::unsetenv("NUV_SYSFS_ROOT");
    ::unsetenv("NUV_DEV_ROOT");
  }
  static nuvtest::PhoneState State() {
    nuvtest::PhoneState state;
    state.identity.manufacturer = "MARVO";
    state.identity.model = "M09 GPRS";
    state.identity.serialNumber = "351234567890123";
    return state;
  }
  static nuvtest::PhoneSettings Settings() {
    nuvtest::PhoneSettings settings;
    settings.line.echo = false;
    return settings;
  }

  nuvtest::ScopedDataRoot root;
  nuvtest::FakeSysfsTree sysfs;
  nuvtest::PhoneSim phone{State(), Settings()};
  std::shared_ptr<plat::FakeSerialDevice> phoneDevice = plat::FakeSerialDevice::Create("phone");
  std::vector<std::shared_ptr<plat::FakeSerialDevice>> silentDevices;
  std::vector<std::unique_ptr<plat::FakeComPortRegistration>> registrations;
  std::unique_ptr<plat::Thread> pump;
  std::uint16_t phoneCom = 0;
};

struct DeviceBenchWatch {
  std::atomic<bool> found{false};
  std::atomic<bool> silentFirst{false};
  std::string phonePort;
  Clock::time_point at;
  std::mutex mutex;

  static void Callback(const void* user, std::uint32_t code, std::uintptr_t, std::uintptr_t, std::uintptr_t) {
    auto* self = const_cast<DeviceBenchWatch*>(static_cast<const DeviceBenchWatch*>(user));
    if (code != kKvsEvent_DeviceDiscovered || self->found.load()) return;
    std::lock_guard lock(self->mutex);
    self->at = Clock::now();
    self->found.store(true);
  }
  static void Log(void* user, std::uint32_t, std::uint64_t, const char*, std::uint32_t, std::int32_t, const char*,
                  const char* message) {
    auto* self = static_cast<DeviceBenchWatch*>(user);
    const std::string text = message;
    if (!self->found.load() && text.find("detection start for COM") != std::string::npos &&
        text.find(self->phonePort + " ") == std::string::npos) {
      self->silentFirst.store(true);
    }
  }
};

// Start to 101 in ms, or a negative number (no 101: -1, a silent port
// searched first: -2).
double StartToDiscovered(int silent) {
  DeviceBenchMachine machine(silent);
  if (machine.phoneCom == 0) return -1;
  DeviceBenchWatch watch;
  watch.phonePort = "COM" + std::to_string(machine.phoneCom);
  System::Diagnostics::FLog::SetSeverityLevel(kvcomml::kLogDetect, 3);
  System::Diagnostics::FLog::RegisterProc(&DeviceBenchWatch::Log, &watch);
  const Clock::time_point start = Clock::now();
  kvcomml::KvsSession::LibraryStart();
  KvsErrorRecord error{};
  const std::uint32_t ref = kvcomml::KvsSession::InitSession(&error);
  if (kvcomml::KvsSession* session = kvcomml::KvsSession::Find(ref)) {
    session->StartDetection(&DeviceBenchWatch::Callback, &watch, &error);
    session->Release();
  }
  const Clock::time_point limit = start + std::chrono::seconds(60);
  while (!watch.found.load() && Clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (kvcomml::KvsSession* session = kvcomml::KvsSession::Find(ref)) {
    session->StopDetection();
    session->Release();
  }
  kvcomml::KvsSession::TerminateSession(ref, &error);
  kvcomml::KvsSession::LibraryStop();
  (void)System::Diagnostics::FLog::UnregisterProc(&DeviceBenchWatch::Log, &watch);
  if (!watch.found.load()) return -1;
  if (watch.silentFirst.load()) return -2;
  std::lock_guard lock(watch.mutex);
  return std::chrono::duration<double, std::milli>(watch.at - start).count();
}

void BM_MakerUsbPhoneAmongSilentPorts(benchmark::State& state) {
  double alone = 0, found = 0;
  int runs = 0;
  for (auto _ : state) {
    const double a = StartToDiscovered(0);
    const double f = StartToDiscovered(kSilentPorts);
    if (a < 0 || f < 0) {
      state.SkipWithError(a == -2 || f == -2 ? "a silent port was searched before the phone" : "no event 101");
      return;
    }
    alone += a;
    found += f;
    ++runs;
    state.SetIterationTime(f / 1000.0);
  }
  const double target = alone / runs + kSilentPorts * kProbeMs;
  state.counters["alone_ms"] = alone / runs;
  state.counters["found_ms"] = found / runs;
  state.counters["target_ms"] = target;
  state.counters["ratio"] = found / runs / target;
}
BENCHMARK(BM_MakerUsbPhoneAmongSilentPorts)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

NUV_BENCHMARK_MAIN();
