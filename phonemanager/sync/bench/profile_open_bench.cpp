// Opening a profile of 1 000, 10 000 and 100 000 contacts (three numbers
// each) and half as many messages from its file, and saving it: the
// manager's whole opening on the demonstration phone (wizard skipped by
// automatic selection, the phone read and merged, the file loaded and saved
// again; the demonstration phone's pauses run on virtual time, so only our
// own work is measured), the file reading alone, the profile file's save,
// and beside them the file read and cut into its pairs with nothing else
// done (the floor). `first_ms` is the first opening of the run, made on
// memory fresh from the system as at a start.
#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/sync/SyncManager.h"
#include "platform/registry/RegKey.h"
#include "testing/DataRootFixture.h"
#include "testing/ForkedSetup.h"
#include "testing/VirtualTime.h"
#include "testing/BenchmarkMain.h"

namespace {

using namespace dravinsel;

// Half as many messages as contacts, as in 10 000 contacts and 5 000
// messages; run at 1 000, 10 000 and 100 000 contacts to show the cost grows
// in proportion.
void Fill(CGSMSyncDoc& doc, int contacts) {
  const int messages = contacts / 2;
  for (int i = 0; i < contacts; ++i) {
    auto c = std::make_unique<CContact>("Name" + std::to_string(i), "First", "Company " + std::to_string(i % 50));
    c->SetText(ContactField::Email, "person" + std::to_string(i) + "@example.org");
    c->SetText(ContactField::City, "Paris");
    c->AddNumber("", "06" + std::to_string(10000000 + i), storage::kComputer, -1, numtype::kMobile);
    c->AddNumber("", "01" + std::to_string(40000000 + i), storage::kComputer, -1, numtype::kMain);
    c->AddNumber("", "01" + std::to_string(50000000 + i), storage::kComputer, -1, numtype::kHomeFax);
    doc.AddUser(std::move(c));
  }
  for (int i = 0; i < messages; ++i) {
    auto m = std::make_unique<CMessageRecord>();
    const std::string number = "+336" + std::to_string(10000000 + i % 997);
    const std::string text = "Message " + std::to_string(i) + ": see you at 8; bring the keys = please";
    m->SetFields(0, -1, 1, 1700000000 + i, 0, &number, &text, false, i % 256, 0, 0, "");
    doc.AddMessage(std::move(m));
  }
}

// A data root with one demonstration profile (small phone memories) whose
// profile file holds the large document, selected automatically.
struct Profile {
  explicit Profile(int contacts) {
    (void)manager.CreateVirtualProfile();
    plat::RegKey settings = plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\Dravinsel\\Settings");
    (void)settings.SetDword("ManualSelectProfile", 0);
    // The document is made and saved in a child process: freed here, it
    // would leave this process's heap in pieces no program start has.
    ok = nuvtest::RunInChildProcess([&] {
      CGSMSyncDoc doc(&manager);
      doc.SetDialListMaxDay(100000);
      manager.SetDocument(&doc);
      Fill(doc, contacts);
      const bool saved = manager.SaveProfileFile();
      manager.SetDocument(nullptr);
      return saved;
    });
  }
  nuvtest::ScopedDataRoot root;
  CSyncManager manager{nullptr, nullptr};
  bool ok = false;
};

void BM_OpenProfile(benchmark::State& state) {
  const int contacts = static_cast<int>(state.range(0));
  Profile profile(contacts);
  if (!profile.ok) state.SkipWithError("save failed");
  nuvtest::VirtualTimeScope clock;
  // The first opening in the process is the one a program's start makes:
  // its memory comes fresh from the system, where later ones reuse it.
  double firstMs = -1;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    CSyncManager manager(nullptr, nullptr);
    CGSMSyncDoc doc(&manager);
    doc.SetDialListMaxDay(100000);
    manager.SetDocument(&doc);
    if (!manager.OpenProfile(&doc, false) || doc.contacts().size() != static_cast<std::size_t>(contacts) + 1) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(doc.messages().size());
    manager.SetDocument(nullptr);
    if (firstMs < 0) firstMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["first_ms"] = firstMs;
}
BENCHMARK(BM_OpenProfile)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);


void BM_LoadProfileFile(benchmark::State& state) {
  Profile profile(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    CSyncManager manager(nullptr, nullptr);
    (void)manager.LoadProfileList();
    CGSMSyncDoc doc(&manager);
    manager.SetDocument(&doc);
    if (!manager.LoadProfileData(profilepart::kAll)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(doc.contacts().size());
    manager.SetDocument(nullptr);
  }
}
// The floor the opening is set against, on the same machine in the same
// run: the profile file read in one piece and cut into its lines and each
// key line into its key and value (views of the text), with nothing done
// with them.
void BM_ReadAndSplitFile(benchmark::State& state) {
  Profile profile(static_cast<int>(state.range(0)));
  CSyncManager manager(nullptr, nullptr);
  (void)manager.LoadProfileList();
  const std::filesystem::path path = manager.GetProfileFilePath(-1);
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    std::string text(static_cast<std::size_t>(std::filesystem::file_size(path)), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    std::vector<std::pair<std::string_view, std::string_view>> pairs;
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t end = text.find_first_of("\r\n", at);
      if (end == std::string::npos) end = text.size();
      const std::string_view line(text.data() + at, end - at);
      if (const std::size_t equals = line.find('='); equals != std::string_view::npos && line[0] != '[') {
        pairs.emplace_back(line.substr(0, equals), line.substr(equals + 1));
      }
      at = end + 1;
    }
    benchmark::DoNotOptimize(pairs.data());
    bytes += text.size();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
// What memory fresh from the system costs on this machine, set beside the
// first opening (whose memory all comes so): 64 MiB mapped and one byte
// written in each of its pages; "us_per_page" is the cost of one page.
void BM_TouchFreshMemory(benchmark::State& state) {
  constexpr std::size_t kBytes = std::size_t{64} << 20;
  constexpr std::size_t kPage = 4096;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    void* block = ::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) {
      state.SkipWithError("no memory");
      break;
    }
    auto* bytes = static_cast<volatile char*>(block);
    for (std::size_t at = 0; at < kBytes; at += kPage) bytes[at] = 1;
    ::munmap(block, kBytes);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double pages = static_cast<double>(state.iterations()) * static_cast<double>(kBytes / kPage);
  state.counters["us_per_page"] = pages > 0 ? seconds * 1e6 / pages : 0;
}
BENCHMARK(BM_TouchFreshMemory)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ReadAndSplitFile)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_LoadProfileFile)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SaveProfileFile(benchmark::State& state) {
  const int contacts = static_cast<int>(state.range(0));
  Profile profile(contacts);
  CSyncManager manager(nullptr, nullptr);
  (void)manager.LoadProfileList();
  CGSMSyncDoc doc(&manager);
  doc.SetDialListMaxDay(100000);
  manager.SetDocument(&doc);
  Fill(doc, contacts);
  for (auto _ : state) {
    if (!manager.SaveProfileFile()) state.SkipWithError("save failed");
  }
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(manager.GetProfileFilePath(-1))) / (1 << 20);
  manager.SetDocument(nullptr);
}
BENCHMARK(BM_SaveProfileFile)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

NUV_BENCHMARK_MAIN();
