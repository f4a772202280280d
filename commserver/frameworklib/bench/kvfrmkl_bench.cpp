// What the framework log costs its callers: a message whose severity is
// switched off (the stack logs everywhere, so that must be a few
// nanoseconds), and a message written to an .rlg file and to a .cr_log file
// (lines per second, each line one append).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "commserver/frameworklib/FrameworkLib.h"
#include "commserver/frameworklib/Log.h"
#include "commserver/frameworklib/NuvCompLog.h"
#include "commserver/frameworklib/TolviLog.h"
#include "platform/text/Unicode.h"
#include "testing/BenchmarkMain.h"

namespace {

using System::Diagnostics::FLog;

class BenchFolder {
 public:
  BenchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kvfrmkl-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~BenchFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  [[nodiscard]] std::u16string Wide(const std::string& name) const { return plat::Utf8ToWide((path_ / name).string()); }
  [[nodiscard]] bool ok() const { return !path_.empty(); }

 private:
  std::filesystem::path path_;
};

// A message of the size the device communication library writes.
const char* const kMessage = "ATAnal: +CPBR: 12,\"0612345678\",129,\"Marie Dupont\" -> OK (state 0x0000000000000400)";

void BM_DisabledPut(benchmark::State& state) {
  InitFramework();
  for (auto _ : state) {
    FLog::Put(3, 0x100000, "ATANAL", "ATAnal", kMessage);  // verbose: off by default
  }
  ExitFramework();
}
BENCHMARK(BM_DisabledPut);

template <class Writer>
void PutToFile(benchmark::State& state, const char* name) {
  BenchFolder folder;
  if (!folder.ok()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  InitFramework();
  {
    const std::u16string path = folder.Wide(name);
    Writer writer(path.c_str(), static_cast<std::uint32_t>(path.size()));
    if (!writer.IsOpen()) {
      state.SkipWithError("the log file did not open");
    } else {
      for (auto _ : state) FLog::Put(2, 0x100000, "ATANAL", "ATAnal", kMessage);
      state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    }
  }
  ExitFramework();
}

void BM_PutToRlg(benchmark::State& state) { PutToFile<System::Diagnostics::FNuvCompLog>(state, "bench"); }
BENCHMARK(BM_PutToRlg);

void BM_PutToCrLog(benchmark::State& state) { PutToFile<System::Diagnostics::FTolviLog>(state, "bench"); }
BENCHMARK(BM_PutToCrLog);

}  // namespace

NUV_BENCHMARK_MAIN();
