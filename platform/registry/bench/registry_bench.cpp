// Speed of the registry on a real hive file: reads of an open key, writes
// (one transaction each), enumeration, and opening keys by path, in a hive
// of 10 000 values under a temporary NUV_ROOT.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "platform/files/Locations.h"
#include "platform/registry/RegKey.h"
#include "platform/registry/Registry.h"
#include "testing/TempDir.h"
#include "testing/BenchmarkMain.h"

namespace {

// Also the number of items per pass that BM_EnumerateAllValues reports, and the range RandomNames
// draws from, so names picked there always exist.
constexpr int kValues = 10000;
constexpr int kSubKeys = 100;
constexpr const char* kFlat = "Software\\NUV\\Bench\\Flat";

// One hive for the whole program: 10 000 values in one key, and 100
// subkeys of another key.
class BenchHive {
 public:
  // root_ comes first, so the temporary folder exists when NUV_ROOT is pointed at it. The variable
  // is set before the locations are reset and the backend is selected, and the first key is
  // created after all three, so that the hive lands in that folder.
  BenchHive() : root_("nuvbench") {
    setenv("NUV_ROOT", root_.path().c_str(), 1);
    plat::ResetLocations();
    plat::SelectRegistryBackend(plat::RegistryBackend::Files);
    auto flat = plat::RegKey::Create(plat::HKeyCurrentUser, kFlat);
    for (int i = 0; i < kValues; ++i) {
      // A hive filled halfway would give timings that mean nothing, so a failed set-up ends the
      // program.
      if (flat.SetString(Name(i), "value number " + std::to_string(i)) != plat::err::Success) std::abort();
    }
    for (int i = 0; i < kSubKeys; ++i) {
      if (!plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\Bench\\Tree\\Profile_" + std::to_string(i))) std::abort();
    }
  }
  // The body runs before root_ is destroyed, so the backend is selected anew while the folder
  // still exists.
  ~BenchHive() { plat::SelectRegistryBackend(plat::RegistryBackend::Files); }
  static std::string Name(int i) { return "Value" + std::to_string(i); }

 private:
  nuvtest::TempDir root_;
};

// Built on the first call and kept until the program ends. Each benchmark calls this before its
// timing loop, so filling the hive is not measured, whichever benchmark runs first.
BenchHive& Hive() {
  static BenchHive hive;
  return hive;
}

// The fixed seed gives the same names in each run, so results can be compared; a name may occur
// twice. Callers ask for 1024, a power of two, so that "& 1023" wraps the index: 1023 is followed
// by 0.
std::vector<std::string> RandomNames(int count) {
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> pick(0, kValues - 1);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(BenchHive::Name(pick(rng)));
  return names;
}

void BM_QueryValueOfOpenKey(benchmark::State& state) {
  Hive();
  auto key = plat::RegKey::Open(plat::HKeyCurrentUser, kFlat);
  const auto names = RandomNames(1024);
  char buf[64];
  std::size_t i = 0;
  for (auto _ : state) {
    // Passed by pointer as the buffer size, so it is set afresh for each call. The longest text,
    // "value number 9999", has 17 characters and fits easily.
    std::uint32_t size = sizeof buf;
    if (plat::RegQueryValue(key.handle(), names[i++ & 1023].c_str(), nullptr, buf, &size) != plat::err::Success) {
      state.SkipWithError("query failed");
    }
    benchmark::DoNotOptimize(buf);
  }
}
BENCHMARK(BM_QueryValueOfOpenKey);

// Draws the same names as BM_QueryValueOfOpenKey, so the two differ in how the value is fetched,
// not in which values are read.
void BM_TypedGetString(benchmark::State& state) {
  Hive();
  auto key = plat::RegKey::Open(plat::HKeyCurrentUser, kFlat);
  const auto names = RandomNames(1024);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(key.GetString(names[i++ & 1023]));
}
BENCHMARK(BM_TypedGetString);

void BM_OpenKeyByPath(benchmark::State& state) {
  Hive();
  for (auto _ : state) {
    // Profile_42 is one of the subkeys 0 to 99 made in the set-up. The key is closed at the end of
    // each pass, so its closing is timed too.
    auto key = plat::RegKey::Open(plat::HKeyCurrentUser, "Software\\NUV\\Bench\\Tree\\Profile_42");
    if (!key) state.SkipWithError("open failed");
  }
}
BENCHMARK(BM_OpenKeyByPath);

void BM_SetValue(benchmark::State& state) {
  Hive();
  auto key = plat::RegKey::Open(plat::HKeyCurrentUser, kFlat, plat::regaccess::AllAccess);
  const auto names = RandomNames(1024);
  std::size_t i = 0;
  for (auto _ : state) {
    const auto value = static_cast<std::uint32_t>(i);
    // The suffix keeps these numbers apart from the strings the reading benchmarks use: "Value7"
    // stays a string while "Value7_n" takes the number.
    if (key.SetDword(names[i++ & 1023] + "_n", value) != plat::err::Success) {
      state.SkipWithError("set failed");
    }
  }
}
BENCHMARK(BM_SetValue);

// All 10 000 values by index, as a caller listing a key does.
void BM_EnumerateAllValues(benchmark::State& state) {
  Hive();
  auto key = plat::RegKey::Open(plat::HKeyCurrentUser, kFlat);
  char name[64];
  char data[64];
  for (auto _ : state) {
    std::uint32_t count = 0;
    // The loop has no bound of its own; NoMoreItems ends it.
    for (std::uint32_t i = 0;; ++i) {
      // Both sizes are handed over by pointer and must hold the full buffer sizes again before
      // each call.
      std::uint32_t nameSize = sizeof name, dataSize = sizeof data;
      const auto rc = plat::RegEnumValue(key.handle(), i, name, &nameSize, nullptr, data, &dataSize);
      if (rc == plat::err::NoMoreItems) break;
      if (rc != plat::err::Success) {
        state.SkipWithError("enumeration failed");
        break;
      }
      ++count;
    }
    benchmark::DoNotOptimize(count);
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_EnumerateAllValues)->Unit(benchmark::kMillisecond);

void BM_EnumerateSubKeys(benchmark::State& state) {
  Hive();
  auto key = plat::RegKey::Open(plat::HKeyCurrentUser, "Software\\NUV\\Bench\\Tree");
  for (auto _ : state) benchmark::DoNotOptimize(key.SubKeyNames());
  state.SetItemsProcessed(state.iterations() * kSubKeys);
}
BENCHMARK(BM_EnumerateSubKeys);

}  // namespace

NUV_BENCHMARK_MAIN();
