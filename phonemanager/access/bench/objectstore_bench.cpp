// Reading the contacts of a maker's object store from the phone simulator
// behind a pty at 115200 bit/s, with 20 ms of phone latency per command:
// 500 vCard objects in full (one listing, then one "+KPSR" per object), then,
// after the anchors were set and 10 of them changed on the phone, only the
// changes (one "+KPSA" change log, then one "+KPSR" per changed object).
//
// Counters: the time of each read, their ratio, and the floors no reader
// can beat: the wire time of the bytes each read moved, that plus the
// phone's latency once per command, and that plus the serial channel's own
// pauses per command (the delay between commands and the quiet time that
// ends a read).
//
//   build/bin/objectstore_bench
//
// One iteration per repetition: the full read alone takes seconds on the
// line.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>

#include "phonemanager/access/device/PhoneProfile.h"
#include "phonemanager/access/models/ObjectStoreCommands.h"
#include "phonemanager/access/transport/SerialChannel.h"
#include "platform/registry/RegKey.h"
#include "testing/BenchmarkMain.h"
#include "testing/phonesim/PtyComPort.h"

namespace {

using namespace dravinsel;

constexpr int kObjects = 500;
constexpr int kChanged = 10;
constexpr int kLatencyMs = 20;
constexpr std::uint32_t kLineSpeed = 115200;
constexpr double kBytesPerSecond = kLineSpeed / 10.0;  // 8N1: ten bits a byte
constexpr int kProfile = 1;

std::string BenchVCard(int i, std::string_view note) {
  return "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Person " + std::to_string(i) + ";Given\r\nTEL;CELL:+49170" +
         std::to_string(1000000 + i) + "\r\nNOTE:" + std::string(note) + "\r\nEND:VCARD\r\n";
}

nuvtest::PhoneState StoreOf500() {
  nuvtest::PhoneState state;
  state.identity.manufacturer = "MARVO";
  state.objectStore.version = "2.04";
  for (int i = 1; i <= kObjects; ++i) (void)state.objectStore.Add(4, BenchVCard(i, "as it was"));
  state.objectStore.changes.clear();  // what the phone held before anyone looked
  return state;
}

struct ReadResult {
  int result = 0;
  int objects = 0;
  double ms = 0;
  std::size_t bytes = 0;
  std::size_t commands = 0;
};

void BM_FullThenChanges(benchmark::State& state) {
  nuvtest::PhoneSettings settings;
  settings.line.echo = false;
  settings.timing.latencyMs = kLatencyMs;
  settings.timing.bytesPerSecond = static_cast<std::uint32_t>(kBytesPerSecond);
  nuvtest::PtyComPort line(StoreOf500(), settings);
  if (!line.ok()) {
    state.SkipWithError("no pty in the port map");
    return;
  }
  // The anchors live under the application key of the line's data root.
  (void)plat::RegKey::Create(plat::HKeyCurrentUser, CPhoneProfile::kApplicationKey);
  nuvtest::PhoneSim& phone = line.phone();
  CSerialChannel serial(nullptr, line.com());
  (void)serial.SetSpeed(kLineSpeed);
  CObjectStoreCommands store(2.04f, kProfile, &serial, nullptr);
  std::atomic<std::size_t> bytes{0};
  std::atomic<std::size_t> commands{0};
  phone.SetTrace([&](char direction, std::string_view data) {
    bytes += data.size();
    if (direction == 'H') commands += static_cast<std::size_t>(std::count(data.begin(), data.end(), '\r'));
  });
  const auto read = [&](bool full) {
    bytes = 0;
    commands = 0;
    ReadResult r;
    const auto start = std::chrono::steady_clock::now();
    r.result = store.ReadObjects(
        [&r](int, const std::string*, std::string_view) {
          ++r.objects;
          return 1;
        },
        CObjectStore::kCategoryVCards, full, -1);
    r.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    r.bytes = bytes;
    r.commands = commands;
    return r;
  };
  ReadResult full;
  ReadResult changes;
  for (auto _ : state) {
    full = read(true);
    if (full.result != 1 || full.objects != kObjects) {
      state.SkipWithError("the full read failed");
      break;
    }
    if (store.UpdateSyncAnchors(1, 1, 0, 0) != 1) {
      state.SkipWithError("the anchors were not set");
      break;
    }
    phone.WithState([](nuvtest::PhoneState& s) {
      for (int i = 0; i < kChanged; ++i) {
        (void)s.objectStore.Modify(s.objectStore.objects[static_cast<std::size_t>(i * 37)].id,
                                   BenchVCard(i * 37 + 1, "changed on the phone"));
      }
      return 0;
    });
    changes = read(false);
    if (changes.result != 1 || changes.objects != kChanged || store.WasIncrementalRead() != 1) {
      state.SkipWithError("the read of the changes failed");
      break;
    }
  }
  phone.SetTrace({});
  const auto wireMs = [](const ReadResult& r) { return 1000.0 * static_cast<double>(r.bytes) / kBytesPerSecond; };
  const auto floorMs = [&](const ReadResult& r) { return wireMs(r) + kLatencyMs * static_cast<double>(r.commands); };
  // The serial channel's own pauses per command too: its delay between two
  // commands and the quiet time that ends a read.
  const double channelPauseMs = serial.settings().interCommandDelay + serial.settings().readInterval;
  const auto channelFloorMs = [&](const ReadResult& r) {
    return floorMs(r) + channelPauseMs * static_cast<double>(r.commands);
  };
  state.counters["full_ms"] = full.ms;
  state.counters["full_wire_ms"] = wireMs(full);
  state.counters["full_wire_latency_ms"] = floorMs(full);
  state.counters["full_commands"] = static_cast<double>(full.commands);
  state.counters["full_over_wire"] = wireMs(full) > 0 ? full.ms / wireMs(full) : 0;
  state.counters["full_over_floor"] = floorMs(full) > 0 ? full.ms / floorMs(full) : 0;
  state.counters["full_over_channel_floor"] = channelFloorMs(full) > 0 ? full.ms / channelFloorMs(full) : 0;
  state.counters["changes_ms"] = changes.ms;
  state.counters["changes_commands"] = static_cast<double>(changes.commands);
  state.counters["changes_over_full"] = full.ms > 0 ? changes.ms / full.ms : 0;
}

BENCHMARK(BM_FullThenChanges)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(1);

}  // namespace

NUV_BENCHMARK_MAIN();
