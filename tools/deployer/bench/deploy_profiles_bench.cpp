// Fifty connection profiles deployed to the simulated handheld: the
// connection, the copies into its connection manager's folder and the
// device library's warning, against the second a user waits at most.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/rapi/SimulatedHandheld.h"
#include "platform/text/Format.h"
#include "testing/BenchmarkMain.h"
#include "testing/TrustedDataRoot.h"
#include "testing/VirtualTime.h"
#include "tools/deployer/DeploymentRun.h"

namespace {

namespace fs = std::filesystem;

// The progress calls do nothing, so no display work is timed. AskRetryConnection answers false, so
// a failed connection ends the run rather than starting another attempt.
class QuietDeploymentUi : public deployer::IDeploymentUi {
 public:
  void SetStatusText(std::string_view) override {}
  void SetRange(int, int) override {}
  void SetPos(int) override {}
  bool Cancelled() override { return false; }
  void ShowProgress(bool) override {}
  bool AskRetryConnection() override { return false; }
};

void BM_Deploy50Profiles(benchmark::State& state) {
  nuvtest::TrustedDataRoot root(fs::path(RAPI_PROVIDER).parent_path(), "nuvbench-deploy");
  if (!root.trusted()) {
    state.SkipWithError(root.why().c_str());
    return;
  }
  // The provider is put in place before CCeRAPI is built below, as that object depends on it.
  root.Provide(RAPI_PROVIDER, "rapi.so");
  const fs::path device = root.root() / "device";
  fs::create_directories(device / "windows");
  fs::create_directories(device / "Program files" / "NUVGPRS");
  std::ofstream(device / "Program files" / "NUVGPRS" / "NUVGPRS.exe") << "ce";
  ::chmod(device.c_str(), 0755);
  ::chmod((device / "windows").c_str(), 0755);
  std::vector<fs::path> files;
  for (int i = 0; i < 50; ++i) {
    files.push_back(root.root() / plat::Format("Profile%02d.nuvgprs", i));
    // Each file has 4 + 5032 = 5036 bytes, filled with its own index: Profile07 is "NUVG" and 5032
    // bytes of value 7. One pass therefore copies 50 * 5036 = 251800 bytes.
    std::ofstream(files.back(), std::ios::binary) << "NUVG" << std::string(5032, static_cast<char>(i));
  }
  plat::rapi::SimulatedHandheld handheld(device, plat::rapi::kProcessorStrongArm);
  (void)handheld.AddWindow("WCE_NUVGPRS", "", 1);
  nuvtest::VirtualTimeScope time;
  deployer::CCeRAPI rapi(nullptr);
  deployer::CDeploymentRun run(rapi, nullptr, deployer::DeviceBuilds::InFolder(NUVRAPI_BUILDS));
  QuietDeploymentUi ui;
  // The handheld, `rapi` and `run` serve all passes, so from the second pass on the fifty targets
  // already exist on the device.
  for (auto _ : state) {
    // The flags are new in each pass: pocketDeployed has to start false, or an earlier success
    // would hide a later failure. pocketNotified starts true, so the check below sees it false
    // only when the run cleared it.
    deployer::DeploymentFlags flags;
    flags.pocketChosen = true;
    (void)run.Run(files, ui, flags);
    if (!flags.pocketDeployed || !flags.pocketNotified) state.SkipWithError("the deployment failed");
  }
}
BENCHMARK(BM_Deploy50Profiles)->Unit(benchmark::kMillisecond);

}  // namespace

NUV_BENCHMARK_MAIN();
