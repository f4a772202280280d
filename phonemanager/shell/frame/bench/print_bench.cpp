// Printing 1 000 contacts in table style to a PDF file: the job's layout
// and drawing and Qt's PDF writer, from the list's items to the closed file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/shell/frame/PrintJob.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/PrinterContext.h"
#include "testing/BenchmarkMain.h"
#include "testing/TempDir.h"

namespace {

// Contacts and print items are built once, before the timed loop, so their cost stays out of the
// result.
void BM_PrintContactsTableToPdf(benchmark::State& state) {
  (void)plat::ui::EnsureQtApplication();
  const int contacts = static_cast<int>(state.range(0));
  dravinsel::CGSMSyncDoc doc;
  dravinsel::PrintItems items;
  items.profileName = "Benchmark";
  for (int i = 0; i < contacts; ++i) {
    auto c = std::make_unique<dravinsel::CContact>("Name" + std::to_string(i), "First", "Company " + std::to_string(i % 50));
    c->SetText(dravinsel::ContactField::Email, "n" + std::to_string(i) + "@example.org");
    // The item keeps the address of the number inside the contact. Moving the unique_ptr into the
    // document below hands over ownership without moving the contact itself, so the address stays
    // good; doc must outlive the loop.
    items.entries.push_back(&c->AddNumber("First Name" + std::to_string(i), "06" + std::to_string(10000000 + i),
                                          dravinsel::storage::kComputer, -1, dravinsel::numtype::kMobile));
    doc.AddUser(std::move(c));
  }
  nuvtest::TempDir dir;
  int pages = 0;
  // Each pass opens the same path, lays out and draws the job, and ends the document, all within
  // the measured time.
  for (auto _ : state) {
    auto output = plat::ui::PrinterDocument::OpenPdf(dir.path() / "contacts.pdf");
    if (!output) {
      state.SkipWithError("the PDF file could not be made");
      break;
    }
    dravinsel::CPrintJob job(output->dc(), items, output->dc().PageRect());
    job.Print();
    pages = job.GetPageCount();
    if (!output->End()) state.SkipWithError("the PDF file is incomplete");
  }
  // The page count of the last completed job, reported beside the time; it stays 0 if no file
  // could be opened.
  state.counters["pages"] = pages;
}
BENCHMARK(BM_PrintContactsTableToPdf)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

NUV_BENCHMARK_MAIN();
