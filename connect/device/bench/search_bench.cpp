// "Detect the mobile phone" over COM ports in real time: one phone
// simulator behind a pty alone (the single identification), against three
// phones among twenty ports whose seventeen others are ptys where nothing
// answers, and against three phones alone. The jobs of one pass run side by
// side, so a search should take about as long as its slowest job: the aim is
// the twenty-port search within 1.5 times the single one. A silent port
// without modem lines is left after one round of "AT" at each speed of the
// quick probe; the counter "found" tells that every phone was found.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "connect/device/DeviceDetector.h"
#include "connect/device/tests/LayerServices.h"
#include "platform/serial/ComPortMap.h"
#include "testing/BenchmarkMain.h"
#include "testing/DataRootFixture.h"
#include "testing/SilentPty.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneSim.h"

namespace {

using namespace nuvgprs;

constexpr std::array<int, 4> kBenchCaptions = {1026, 1004, 1003, 1005};
constexpr int kBenchStatus = 1007;

class QuietView : public IDetectView {
 public:
  void SetItemText(int, std::string_view) override {}
  void EnableItem(int, bool) override {}
  bool HandleDialogMessage(const plat::Message&) override { return false; }
};

class QuietProgress : public IDetectProgress {
 public:
  void SetRange(int, int) override {}
  void SetPos(int) override {}
  void Show() override {}
};

// `phones` phone simulators and `silent` silent ptys, in that order on
// consecutive COM numbers, searched as the add-device wizard searches COM ports.
void SearchPorts(benchmark::State& state, int phones, int silent) {
  nuvtest::ScopedDataRoot root;
  setenv("NUV_SYSFS_ROOT", (root.root() / "sysfs").c_str(), 1);  // no machine ports in the map
  devicetest::TestLayerServices services;
  std::vector<std::unique_ptr<nuvtest::PhoneSim>> sims;
  std::vector<std::unique_ptr<nuvtest::PhonePty>> ptys;
  std::vector<std::unique_ptr<nuvtest::SilentPty>> quiet;
  plat::ComPortMap map;
  std::uint16_t first = 0xFFFF;
  std::uint16_t last = 0;
  const auto add = [&](const std::string& path) {
    std::uint16_t number = 0;
    if (map.AddDevice(path, &number) != plat::err::Success) return false;
    first = std::min(first, number);
    last = std::max(last, number);
    return true;
  };
  for (int i = 0; i < phones; ++i) {
    nuvtest::PhoneSettings settings;
    settings.line.echo = false;
    sims.push_back(std::make_unique<nuvtest::PhoneSim>(nuvtest::PhoneState{}, settings));
    ptys.push_back(std::make_unique<nuvtest::PhonePty>(*sims.back()));
    if (!add(ptys.back()->slavePath())) {
      state.SkipWithError("no pty in the port map");
      return;
    }
  }
  for (int i = 0; i < silent; ++i) {
    quiet.push_back(std::make_unique<nuvtest::SilentPty>());
    if (quiet.back()->slavePath().empty() || !add(quiet.back()->slavePath())) {
      state.SkipWithError("no silent pty");
      return;
    }
  }
  std::vector<std::uint8_t> kinds = {CDeviceDetector::kKindCom};
  std::vector<std::uint32_t> enabled = {1};
  QuietView view;
  QuietProgress progress;
  std::size_t found = 0;
  for (auto _ : state) {
    CDeviceDetector detector(nullptr, enabled.data(), kinds.data(), kinds.size(), first, last, &view, &progress);
    std::string tapi, com, irda, wifi;
    detector.DetectDevices(&tapi, &com, &irda, &wifi, kBenchCaptions, kBenchStatus);
    found = detector.comResults().size();
  }
  unsetenv("NUV_SYSFS_ROOT");
  state.counters["found"] = static_cast<double>(found);
  state.counters["phones"] = phones;
  state.counters["ports"] = phones + silent;
}

void BM_DetectOnePhone(benchmark::State& state) { SearchPorts(state, 1, 0); }
void BM_DetectThreePhones(benchmark::State& state) { SearchPorts(state, 3, 0); }
void BM_DetectThreePhonesAmongTwentyPorts(benchmark::State& state) { SearchPorts(state, 3, 17); }
// A machine's empty COM1 beside the phone: the aim is well under 3 s.
void BM_DetectOnePhoneBesideAnEmptyPort(benchmark::State& state) { SearchPorts(state, 1, 1); }

BENCHMARK(BM_DetectOnePhone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DetectThreePhones)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DetectThreePhonesAmongTwentyPorts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DetectOnePhoneBesideAnEmptyPort)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

NUV_BENCHMARK_MAIN();
