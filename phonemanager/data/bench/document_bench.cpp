// Saving and loading a profile file of 5 000 contacts (three numbers each)
// and 10 000 messages: the whole replace-the-file path (staging folder,
// flush, rename) and the whole read (bounds scan, INI parse, records).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "phonemanager/data/document/GSMSyncDoc.h"
#include "platform/files/FileOperations.h"
#include "platform/files/TempNames.h"
#include "testing/BenchmarkMain.h"

namespace {

using namespace dravinsel;

constexpr int kContacts = 5000;
constexpr int kMessages = 10000;

// Everything is derived from the index, so the saving and the loading benchmark work on the same
// data.
void Fill(CGSMSyncDoc& doc) {
  for (int i = 0; i < kContacts; ++i) {
    auto c = std::make_unique<CContact>("Name" + std::to_string(i), "First", "Company " + std::to_string(i % 50));
    c->SetText(ContactField::Email, "person" + std::to_string(i) + "@example.org");
    c->SetText(ContactField::Street, std::to_string(i) + " rue de la Paix");
    c->SetText(ContactField::City, "Paris");
    // The added base keeps eight digits after the prefix: contact 42 gets "0610000042". The three
    // bases keep the numbers of all contacts distinct.
    c->AddNumber("", "06" + std::to_string(10000000 + i), storage::kComputer, -1, numtype::kMobile);
    c->AddNumber("", "01" + std::to_string(40000000 + i), storage::kComputer, -1, numtype::kMain);
    c->AddNumber("", "01" + std::to_string(50000000 + i), storage::kComputer, -1, numtype::kHomeFax);
    doc.AddUser(std::move(c));
  }
  for (int i = 0; i < kMessages; ++i) {
    auto m = std::make_unique<CMessageRecord>();
    // Numbers repeat after 997 messages: message 997 has the number of message 0.
    const std::string number = "+336" + std::to_string(10000000 + i % 997);
    // The semicolon and the equals sign have a meaning of their own in INI text, so the messages
    // are not just plain words.
    const std::string text = "Message " + std::to_string(i) + ": see you at 8; bring the keys = please";
    m->SetFields(i % 3, i % 3 == 0 ? -1 : i % 200, i % 4, 1700000000 + i, 0, &number, &text, false, i % 256, 0, 0,
                 "");
    doc.AddMessage(std::move(m));
  }
}

// Declared first in each benchmark, so it is destroyed last and the folder goes after the
// documents.
struct Folder {
  Folder() : path(*plat::CreateTempFolder("document_bench")) {}
  ~Folder() { (void)plat::RemoveFolderTree(path); }
  std::filesystem::path path;
};

void BM_SaveProfile(benchmark::State& state) {
  Folder folder;
  CGSMSyncDoc doc;
  Fill(doc);
  const auto file = folder.path / "Profile_0.dvz";
  // The document is filled once, outside the timing. The first iteration creates the file, the
  // later ones replace it.
  for (auto _ : state) {
    if (!doc.WriteExportFile(file, exportmode::kProfile, false)) state.SkipWithError("save failed");
  }
  std::uintmax_t size = std::filesystem::file_size(file);
  state.counters["file_MB"] = static_cast<double>(size) / (1 << 20);
}
BENCHMARK(BM_SaveProfile)->Unit(benchmark::kMillisecond);

void BM_LoadProfile(benchmark::State& state) {
  Folder folder;
  const auto file = folder.path / "Profile_0.dvz";
  {
    // This document lives only in the inner block, so it is gone before loading is timed.
    CGSMSyncDoc doc;
    Fill(doc);
    if (!doc.WriteExportFile(file, exportmode::kProfile, false)) state.SkipWithError("save failed");
  }
  for (auto _ : state) {
    // A new document each time keeps contacts from piling up; building and destroying it is part
    // of the measured time.
    CGSMSyncDoc doc;
    if (!doc.LoadExportFile(file, readtype::kAll, true)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(doc.contacts().size());
  }
}
BENCHMARK(BM_LoadProfile)->Unit(benchmark::kMillisecond);

}  // namespace

NUV_BENCHMARK_MAIN();
