// A full synchronisation downloading 200 pictures of 20 KB through the real
// device communication library from the phone simulator behind a pty whose
// phone side sends at 115200 bit/s (10 bits a byte, in chunks of 64 bytes)
// and answers each command after 20 ms. The library finds the phone with
// its own discovery; the synchroniser finds the library's exports by name.
//
// Counters:
//   wire_s   the wire time of every byte both sides sent during the run,
//            plus the phone's latency per command line the host sent
//   ratio    the run's real time over wire_s (1.0: the wire and the phone
//            are the only limits; target: within 1.2)
//   cpu_ms   the process's processor time during the run
// Real time throughout (no virtual clock): these are measurements.
#include <stdlib.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "cache/kvcachl/Cache.h"
#include "cache/kvcachl/CacheManager.h"
#include "cache/kvcachl/CacheRoot.h"
#include "cache/kvsyncl/KvsObjectFunctions.h"
#include "cache/kvsyncl/SyncExports.h"
#include "commserver/frameworklib/FrameworkLib.h"
#include "kvcomml/KvsExports.h"
#include "kvcomml/transport/DetectHelper.h"
#include "platform/registry/RegKey.h"
#include "platform/serial/ComPortMap.h"
#include "testing/BenchmarkMain.h"
#include "testing/DataRootFixture.h"
#include "testing/FakeSysfsTree.h"
#include "testing/TempDir.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneSim.h"

namespace {

using Clock = std::chrono::steady_clock;

// 115200 bits a second / 10 bits a byte = 11520. The simulated line is paced with this value and
// WireSeconds divides by it, so the two must stay the same for the ratio to mean anything.
constexpr std::uint32_t kPtyBenchBytesPerSecond = 11520;
constexpr std::uint32_t kPtyBenchLatencyMs = 20;
constexpr int kPtyBenchPictures = 200;
// 200 pictures of 20480 bytes are 4096000 bytes, so the payload alone takes about 356 s at 11520
// bytes a second.
constexpr std::size_t kPtyBenchPictureBytes = 20 * 1024;

double ProcessCpuMs() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Bytes both ways and the host's command lines.
struct PtyBenchWire {
  // The trace captures `this`, so the counter must stay in place for as long as the phone may
  // report traffic.
  void Attach(nuvtest::PhoneSim& phone) {
    phone.SetTrace([this](char direction, std::string_view bytes) {
      bytes_ += bytes.size();
      if (direction == 'H') {
        // A command is counted by its closing carriage return, so one split over several calls
        // counts once and two in one call count twice. Only bytes from the host are looked at,
        // since picture data contains the same value.
        for (char c : bytes) commands_ += c == '\r' ? 1 : 0;
      }
    });
  }
  [[nodiscard]] double WireSeconds() const {
    // For example 1152000 bytes take 100 s and 50 commands at 20 ms add 1 s, giving 101 s.
    return static_cast<double>(bytes_.load()) / kPtyBenchBytesPerSecond +
           static_cast<double>(commands_.load()) * kPtyBenchLatencyMs / 1000.0;
  }
  void Reset() {
    bytes_ = 0;
    commands_ = 0;
  }
  std::atomic<std::uint64_t> bytes_{0};
  std::atomic<std::uint64_t> commands_{0};
};

// Both callbacks write to atomics that the bench thread polls; 0 in `device` and `result` means
// nothing has come yet.
struct PtyBenchEvents {
  static void Device(const void* user, std::uint32_t code, std::uintptr_t a1, std::uintptr_t, std::uintptr_t) {
    auto* self = static_cast<PtyBenchEvents*>(const_cast<void*>(user));
    // The first phone found is kept; later discoveries do not replace it.
    if (code == kKvsEvent_DeviceDiscovered && self->device.load() == 0) self->device = static_cast<unsigned>(a1);
  }
  static void Sync(const void* user, std::uint32_t code, std::uintptr_t a1, std::uintptr_t, std::uintptr_t,
                   std::uintptr_t) {
    auto* self = static_cast<PtyBenchEvents*>(const_cast<void*>(user));
    if (code == kvcache::kbKvcCmd_Progress_FileSyncDone) ++self->reads;
    // A conflict waits for an answer that nobody gives here, so it ends the run like a failure.
    if (code == kvcache::kbKvcCmd_SyncFail || code == kvcache::kbKvcCmd_Conflict) self->failed = true;
    if (code == kvcache::kbKvcCmd_SyncDone) self->result = static_cast<std::uint32_t>(a1);
  }
  std::atomic<unsigned> device{0};
  std::atomic<int> reads{0};
  std::atomic<bool> failed{false};
  std::atomic<std::uint32_t> result{0};
};

nuvtest::PhoneState PtyBenchPhone() {
  nuvtest::PhoneState state;
  state.identity.manufacturer = "MARVO";
  state.identity.model = "M09 GPRS";
  state.identity.serialNumber = "351234567890123";
  state.objectStore.version = "2.04";
  state.objectStore.protocol = nuvtest::ObjectProtocolSettings::DeviceLibraryModel(true, false);
  for (int i = 0; i < kPtyBenchPictures; ++i) {
    std::string data(kPtyBenchPictureBytes, '\0');
    // The bytes depend on the picture's number: picture 0 starts 0, 31, 62 and picture 1 starts 1,
    // 32, 63. The number shifts every byte, so 200 pictures (fewer than 256) all have different
    // content.
    for (std::size_t b = 0; b < data.size(); ++b) data[b] = static_cast<char>((b * 31 + static_cast<std::size_t>(i)) & 0xFF);
    (void)state.objectStore.Add(0, std::move(data), "Picture " + std::to_string(i), "JPEG");
  }
  // Emptied after the adds, so the phone starts with the pictures but with no changes listed.
  state.objectStore.changes.clear();
  return state;
}

nuvtest::PhoneSettings PtyBenchLine() {
  nuvtest::PhoneSettings settings;
  settings.line.echo = false;
  settings.timing.bytesPerSecond = kPtyBenchBytesPerSecond;
  settings.timing.latencyMs = kPtyBenchLatencyMs;
  settings.timing.chunkSize = 64;
  return settings;
}

// Brings the parts up in order of need (framework, phone and port, device library, channel, cache,
// synchroniser) and takes them down again whether or not a run was possible. The iteration time is
// set by hand, so only the synchronisation between the two clock readings counts.
void BM_FullSynchronisationOverAPty(benchmark::State& state) {
  double ratio = 0, wireSeconds = 0, cpuMs = 0;
  for (auto _ : state) {
    nuvtest::ScopedDataRoot root;
    nuvtest::FakeSysfsTree sysfs;
    nuvtest::TempDir folder{"kvsyncl-pty-bench"};
    ::setenv("NUV_SYSFS_ROOT", sysfs.root().c_str(), 1);
    ::setenv("NUV_DEV_ROOT", (sysfs.root() / "dev").c_str(), 1);
    (void)InitFramework();
    plat::RegKey kinds = plat::RegKey::Create(plat::HKeyLocalMachine, "Software\\Velmoran");
    (void)kinds.SetDword("ProbedPortKinds", 0xFFFFFFFFu);
    nuvtest::PhoneSim phone(PtyBenchPhone(), PtyBenchLine());
    PtyBenchWire wire;
    wire.Attach(phone);
    nuvtest::PhonePty pty(phone);
    plat::ComPortMap map;
    std::uint16_t com = 0;
    (void)map.AddDevice(pty.slavePath(), &com);

    PtyBenchEvents events;
    KvsErrorRecord error{};
    (void)KvsInit(nullptr, &error);
    const unsigned session = KvsInitSession(&error);
    (void)KvsStartDetection(session, &PtyBenchEvents::Device, &events, &error);
    // Waits at most 6000 x 10 ms, about a minute, for the detection to report the phone.
    for (int i = 0; i < 6000 && events.device.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    unsigned channel = 0;
    for (int i = 0; i < 600 && channel == 0 && events.device.load() != 0; ++i) {
      channel = KvsGetFreeChannel(session, events.device.load(), &error);
      if (channel == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Asks for a listing until the library no longer answers busy, for about a minute of pauses at
    // most, so that the measured run does not begin while the library is still occupied.
    for (int i = 0; i < 6000 && channel != 0; ++i) {
      if (KvsListObjects(channel, 0x4000, "", nullptr, nullptr, &error) == 0 && error.Error != kKvsError_Busy) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    (void)InitCache();
    auto* manager = kvcache::CCacheManager::Instance();
    const std::filesystem::path cacheFolder = folder.path() / "cache";
    kvcache::ICacheDevice* device = nullptr;
    if (manager->CreateRoot(cacheFolder.string(), "root.xml", "Temp")) {
      auto* cacheRoot = static_cast<kvcache::CCacheRoot*>(manager->GetActiveRoot());
      cacheRoot->put_ConfigFileName((cacheFolder / "root.xml").string());
      cacheRoot->put_RootRepository(cacheFolder.string());
      if (cacheRoot->LoadConfig()) (void)cacheRoot->AddDevice("351234567890123", "MARVO", "M09 GPRS", "Phone", 0x1, device);
    }
    std::uint32_t reference = 0;
    const bool made = channel != 0 && device != nullptr &&
                      SycCreateSynchronizer(channel, device, &PtyBenchEvents::Sync, &events, &reference);
    if (made) {
      // Drops what discovery and the listing have put on the line, so the wire time covers the
      // synchronisation only.
      wire.Reset();
      const double cpuStart = ProcessCpuMs();
      const Clock::time_point start = Clock::now();
      (void)SycBeginSync(reference, 0x1, 0);
      const Clock::time_point limit = start + std::chrono::minutes(20);
      // Polling every 5 ms adds little to a run of about six minutes. The limit of 20 minutes is
      // over three times the payload's wire time.
      while (events.result.load() == 0 && !events.failed.load() && Clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
      cpuMs = ProcessCpuMs() - cpuStart;
      // Read before the synchroniser is disposed of, so traffic from closing down is not counted.
      wireSeconds = wire.WireSeconds();
      ratio = seconds / wireSeconds;
      state.SetIterationTime(seconds);
      (void)SycDisposeSynchronizer(reference);
    }
    if (channel != 0) (void)KvsReleaseChannel(channel, &error);
    (void)KvsStopDetection(session, &error);
    KvsTerminateSession(session, &error);
    KvsDispose();
    (void)ExitCache();
    TransportLayer::CDetectHelper::Destroy();
    (void)ExitFramework();
    ::unsetenv("NUV_SYSFS_ROOT");
    ::unsetenv("NUV_DEV_ROOT");
    if (!made) {
      state.SkipWithError("no channel, cache or synchroniser");
      return;
    }
    // After a time-out `result` is still 0 and fails this test; the number of pictures read must
    // match as well.
    if (events.result.load() != kvcache::kSycResult_Done || events.reads.load() != kPtyBenchPictures) {
      state.SkipWithError("the synchronisation did not download every picture");
      return;
    }
  }
  // These hold the values of the last pass, which with Iterations(1) is the only one.
  state.counters["wire_s"] = wireSeconds;
  state.counters["ratio"] = ratio;
  state.counters["cpu_ms"] = cpuMs;
}
BENCHMARK(BM_FullSynchronisationOverAPty)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

NUV_BENCHMARK_MAIN();
