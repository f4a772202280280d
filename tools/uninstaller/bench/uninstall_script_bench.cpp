// A 10,000-record uninstall script (files, folders, keys and values of an
// installation, a fifth of them repeated in other letter case) loaded from
// the install folder, unified and undone on a fresh tree and registry each
// round: the time of the three together, against the one second a user
// waits at most for the removal of a large installation.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "connect/app/tracelog/LogSink.h"
#include "platform/files/Locations.h"
#include "platform/registry/RegKey.h"
#include "platform/text/Format.h"
#include "testing/BenchmarkMain.h"
#include "testing/DataRootFixture.h"
#include "tools/uninstaller/Script.h"

namespace {

namespace fs = std::filesystem;
using uninstaller::SCRIPTRECORD;

// The four counts add up to the 10,000 records: 4000 + 400 + 3600 + 2000. The repeats must not
// exceed the files, or a repeated record would name a file that was never made.
constexpr int kBenchFiles = 4000;
constexpr int kBenchFolders = 400;
constexpr int kBenchValues = 3600;
constexpr int kBenchRepeats = 2000;

SCRIPTRECORD BenchPathRecord(std::uint16_t kind, const fs::path& path) {
  SCRIPTRECORD record;
  record.SetKind(kind);
  record.SetPath(path.string(), 327);
  return record;
}

// The installation and its journal of 10,000 records.
void InstallForBench(const fs::path& install) {
  std::vector<SCRIPTRECORD> journal;
  // Folders come first, because opening a file for writing does not create the folder it lies in.
  for (int f = 0; f < kBenchFolders; ++f) {
    const fs::path folder = install / plat::Format("folder%03d", f);
    fs::create_directory(folder);
    journal.push_back(BenchPathRecord(uninstaller::kScriptCreateDir, folder));
  }
  for (int i = 0; i < kBenchFiles; ++i) {
    // The remainder spreads the files evenly, ten to a folder: file 405 goes to folder005.
    const fs::path file = install / plat::Format("folder%03d", i % kBenchFolders) / plat::Format("File%04d.dat", i);
    std::ofstream(file) << i;
    journal.push_back(BenchPathRecord(uninstaller::kScriptCreateFile, file));
  }
  // All values share one key, which gets no record of its own, so the total stays at 10,000.
  auto values = plat::RegKey::Create(plat::HKeyLocalMachine, "SOFTWARE\\NUV\\Dravinsel\\Bench");
  for (int v = 0; v < kBenchValues; ++v) {
    (void)values.SetDword(plat::Format("Value%04d", v), static_cast<std::uint32_t>(v));
    SCRIPTRECORD record;
    record.SetKind(uninstaller::kScriptCreateRegValue);
    record.SetRoot(uninstaller::kScriptRootMachine);
    record.SetSubKey("SOFTWARE\\NUV\\Dravinsel\\Bench");
    record.SetValueName(plat::Format("Value%04d", v));
    journal.push_back(record);
  }
  // Only records are added here, no files. Record r repeats file r, since both loops take the
  // folder from the same remainder: r = 405 gives "FOLDER005/file0405.DAT", which differs from the
  // first record in letter case alone.
  for (int r = 0; r < kBenchRepeats; ++r) {
    const fs::path file = install / plat::Format("FOLDER%03d", r % kBenchFolders) / plat::Format("file%04d.DAT", r);
    journal.push_back(BenchPathRecord(uninstaller::kScriptCreateFile, file));
  }
  const fs::path script = install / uninstaller::kScriptFileName;
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before its mode is set and before it is loaded. Opening it also empties the script of an
  // earlier round.
  std::ofstream(script, std::ios::binary) << uninstaller::WriteScriptBytes(journal);
  ::chmod(script.c_str(), 0644);
  ::chmod(install.c_str(), 0755);
}

void BM_LoadUnifyUndo10000(benchmark::State& state) {
  nuvtest::ScopedDataRoot root;
  const fs::path install = plat::LocationPath(plat::Location::Install) / "bin";
  fs::create_directories(install);
  uninstaller::UninstallSystem system;
  system.tempFolder = plat::LocationPath(plat::Location::Temp);
  system.windowsFolder = plat::LocationPath(plat::Location::MachineConfig);
  system.scope = uninstaller::CRemovalScope::ForSuite(install);
  auto sink = nuvgprs::CLogSink::Start(nuvgprs::kRotatedLogFlags, system.tempFolder / "bench.rlg", {},
                                       nuvgprs::kRotatedLogUnits);
  std::size_t records = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Undo takes the installation away, so each round needs a new one; building it is kept out of
    // the measured time.
    InstallForBench(install);
    state.ResumeTiming();
    // Made anew inside the loop, so its construction and destruction count towards the time as
    // well.
    uninstaller::CScript script(sink.get(), system);
    if (!script.Load(install)) state.SkipWithError("the script did not load");
    // Taken before Unify, so the counter reports the records loaded, not those left after the
    // repeats are dropped.
    records = script.records().size();
    (void)script.Unify();
    int restart = 0;
    (void)script.Undo(restart);
  }
  state.counters["records"] = static_cast<double>(records);
  sink->Stop();
}
// The fixed count keeps the library from choosing its own number of rounds, each of which would
// rebuild the whole installation untimed.
BENCHMARK(BM_LoadUnifyUndo10000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

NUV_BENCHMARK_MAIN();
