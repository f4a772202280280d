// A full synchronisation against the phone simulator behind a pty at
// 115200 bit/s (the phone paces its answers at the line's 11520 bytes per
// second): 250 SIM entries, 500 phone-memory entries and 200 messages (100
// on the SIM, 100 in the phone) are read, merged into the document and
// written back (the phone already holds what the document holds, so the
// write-back sends nothing), on the real clock. Each iteration opens the
// profile again on an emptied document. Reported with the wire time of
// every byte that crossed the line in both directions (ten bits a byte):
// `wire_s` and `x_wire`, the synchronisation's time over its wire time.
// With NUV_BENCH_TIMELINE=<file> every chunk that crossed the line is
// written there with its time (ms since the measure began), its side (H the
// host, P the phone) and its bytes escaped, for scripts/sync_timeline.py.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "phonemanager/access/connection/NUVLine.h"
#include "phonemanager/access/device/IMainFrame.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/sync/SyncManager.h"
#include "platform/serial/ComPortMap.h"
#include "testing/BenchmarkMain.h"
#include "testing/DataRootFixture.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneSim.h"
#include "testing/phonesim/SmsPdu.h"

namespace {

using namespace dravinsel;

constexpr std::uint32_t kBenchLineSpeed = 115200;
constexpr double kBenchBytesPerSecond = kBenchLineSpeed / 10.0;
constexpr int kSimEntries = 250;
constexpr int kPhoneEntries = 500;
constexpr int kMessagesPerMemory = 100;

// The wizards of a headless opening: a new profile on the pty's port, then
// the profile made.
class BenchSyncShell : public ISyncShell {
 public:
  explicit BenchSyncShell(std::uint16_t port) : port_(port) {}
  ProfileWizardChoice RunProfileWizard(CSyncManager&, bool) override {
    ProfileWizardChoice choice;
    if (created_) {
      choice.result = ProfileWizardChoice::kUseSelected;
      choice.selected = 0;
    } else {
      choice.result = ProfileWizardChoice::kNewRealProfile;
      choice.texts = {"Bench", "", "", ""};
      created_ = true;
    }
    return choice;
  }
  bool RunAddDeviceWizard(CNUVLine& line) override {
    line.SetTypeAndName(nuvline::kTypeCom, "Phone on COM" + std::to_string(port_));
    line.SetParameters(port_, kBenchLineSpeed);
    return true;
  }

 private:
  std::uint16_t port_;
  bool created_ = false;
};

class BenchDeviceFrame : public IMainFrame {
 public:
  int MessageBoxRes(std::uint32_t, std::uint32_t, int) override { return 1; }
};

nuvtest::PhoneState FullPhone() {
  nuvtest::PhoneState state;
  state.phoneBooks[0].size = kSimEntries;
  state.phoneBooks[1].size = kPhoneEntries;
  for (int i = 1; i <= kSimEntries; ++i) {
    state.phoneBooks[0].entries[i] = {"+49170" + std::to_string(1000000 + i), "Sim " + std::to_string(i)};
  }
  for (int i = 1; i <= kPhoneEntries; ++i) {
    state.phoneBooks[1].entries[i] = {"+49171" + std::to_string(2000000 + i), "Phone contact " + std::to_string(i)};
  }
  for (int m = 0; m < 2; ++m) {
    state.memories[m].size = kMessagesPerMemory;
    for (int i = 1; i <= kMessagesPerMemory; ++i) {
      nuvtest::SmsMessage message;
      message.smsc = "+491710760000";
      message.address = "+49172" + std::to_string(3000000 + i);
      message.text = "Message " + std::to_string(i) + " of memory " + std::to_string(m) + ": see you at eight";
      message.timestamp = {2024, 3, 1, 12, i / 60, i % 60, 0};
      state.memories[m].messages[i] = {nuvtest::MessageStatus::ReceivedRead, nuvtest::EncodePdu(message)->hex};
    }
  }
  return state;
}

void BM_FullSynchronisation(benchmark::State& state) {
  nuvtest::ScopedDataRoot root;
  setenv("NUV_SYSFS_ROOT", (root.root() / "sysfs").c_str(), 1);  // no machine ports in the map
  nuvtest::PhoneSettings settings;
  settings.timing.bytesPerSecond = static_cast<std::uint32_t>(kBenchBytesPerSecond);
  nuvtest::PhoneSim phone(FullPhone(), settings);
  nuvtest::PhonePty server(phone);
  plat::ComPortMap map;
  std::uint16_t port = 0;
  if (map.AddDevice(server.slavePath(), &port) != plat::err::Success) {
    state.SkipWithError("no pty in the port map");
    return;
  }
  BenchSyncShell shell(port);
  BenchDeviceFrame frame;
  CSyncManager manager(nullptr, &shell, &frame);
  CGSMSyncDoc document(&manager);
  document.SetDialListMaxDay(100000);
  manager.SetDocument(&document);
  // The profile is made and the phone read once before the measure.
  if (!manager.OpenProfile(&document, false) || !manager.IsPhoneDataAvailable()) {
    state.SkipWithError("the first opening failed");
    manager.SetDocument(nullptr);
    return;
  }
  std::size_t bytes = 0;
  std::ofstream timeline;
  if (const char* path = std::getenv("NUV_BENCH_TIMELINE")) timeline.open(path);
  auto origin = std::chrono::steady_clock::now();
  phone.SetTrace([&](char side, std::string_view data) {
    bytes += data.size();
    if (!timeline.is_open()) return;
    timeline << std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - origin).count() << ' '
             << side << ' ';
    for (const unsigned char c : data) {
      if (c >= 0x21 && c < 0x7f && c != '\\') {
        timeline << c;
      } else {
        static constexpr char kHex[] = "0123456789abcdef";
        timeline << "\\x" << kHex[c >> 4] << kHex[c & 15];
      }
    }
    timeline << '\n';
  });
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    origin = start;
    if (timeline.is_open()) timeline << "# iteration\n";
    document.DeleteContents();
    const bool opened = manager.OpenProfile(&document, false) && manager.IsPhoneDataAvailable();
    const bool written = opened && manager.Synchronize(false, synccat::kAll) == SyncOutcome::Synchronized;
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!written) {
      state.SkipWithError(opened ? "the write-back failed" : "the opening failed");
      break;
    }
    if (document.messages().size() != 2 * kMessagesPerMemory) {
      state.SkipWithError("not every message was read");
      break;
    }
  }
  phone.SetTrace({});
  const double iterations = static_cast<double>(state.iterations());
  const double wire = static_cast<double>(bytes) / kBenchBytesPerSecond / std::max(iterations, 1.0);
  state.counters["wire_s"] = wire;
  state.counters["line_kB"] = static_cast<double>(bytes) / 1000.0 / std::max(iterations, 1.0);
  state.counters["x_wire"] = wire > 0 ? seconds / std::max(iterations, 1.0) / wire : 0;
  manager.ResetPhoneData();
  manager.SetDocument(nullptr);
  unsetenv("NUV_SYSFS_ROOT");
}
BENCHMARK(BM_FullSynchronisation)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

}  // namespace

NUV_BENCHMARK_MAIN();
