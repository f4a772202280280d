// The received calls' list with 10 000 journal records: a refill (the rows
// made from the document's call array, the status bar's counters, the sort
// by the default newest-first order) and a sort by comment, whose ties go
// by date, as a header click runs it; and a full page of owner-drawn rows
// painted as the view paints them on the screen.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QTreeView>
#include <memory>
#include <string>

#include "phonemanager/data/document/CallJournalRecord.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/ui/calls/DialList.h"
#include "platform/ui/MessagePump.h"
#include "testing/BenchmarkMain.h"
#include "testing/DataRootFixture.h"

namespace {

using namespace dravinsel;

constexpr int kCalls = 10000;

class CallBenchView : public plat::ui::Window, public IDocumentView {
 public:
  explicit CallBenchView(CGSMSyncDoc* document) : document_(document) {
    widget_ = std::make_unique<QWidget>();
    widget_->resize(760, 560);
    Attach(widget_.get());
  }
  [[nodiscard]] CGSMSyncDoc* GetViewDocument() const override { return document_; }

 private:
  CGSMSyncDoc* document_;
  std::unique_ptr<QWidget> widget_;
};

struct CallJournal {
  CallJournal() {
    (void)plat::ui::EnsureQtApplication();
    // Times within the last five days (older calls leave the journal),
    // numbers and comments in an order the sort has to change; numbers and
    // comments repeat, so ties go to the dates.
    const std::time_t now = std::time(nullptr);
    for (int i = 0; i < kCalls; ++i) {
      const int k = (i * 7919) % kCalls;
      const std::string comment = k % 3 == 0 ? "" : "call " + std::to_string(k % 997) + "\r\nsecond line";
      document.AddCallRecord(std::make_unique<CCallJournalRecord>(0, 0, k % 2, now - k * 37,
                                                                  "+33612" + std::to_string(100000 + k % 9000), comment));
    }
    view = std::make_unique<CallBenchView>(&document);
    list = std::make_unique<CDialRecList>();
    (void)list->Create(*view, 0);
    list->MoveWindow(0, 0, 760, 560);
    view->widget()->show();
  }
  nuvtest::ScopedDataRoot root;
  CGSMSyncDoc document;
  std::unique_ptr<CallBenchView> view;
  std::unique_ptr<CDialRecList> list;
};

void BM_FillAndSortNewestFirst(benchmark::State& state) {
  CallJournal journal;
  for (auto _ : state) {
    journal.list->Refresh();
    if (journal.list->GetItemCount() != kCalls) state.SkipWithError("not every call has its row");
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_FillAndSortNewestFirst)->Unit(benchmark::kMillisecond);

void BM_SortByComment(benchmark::State& state) {
  CallJournal journal;
  journal.list->Refresh();
  for (auto _ : state) {
    // A click on another column, then back: two full sorts.
    journal.list->SortByColumn(3);
    journal.list->SortByColumn(1);
  }
  state.SetItemsProcessed(state.iterations() * kCalls * 2);
}
BENCHMARK(BM_SortByComment)->Unit(benchmark::kMillisecond);

void BM_RepaintACallPage(benchmark::State& state) {
  CallJournal journal;
  journal.list->Refresh();
  auto* tree = qobject_cast<QTreeView*>(journal.list->widget());
  QWidget* viewport = tree->viewport();
  QImage image(viewport->size(), QImage::Format_ARGB32);
  for (auto _ : state) {
    viewport->render(&image);
    benchmark::DoNotOptimize(image.bits());
  }
  state.counters["rows"] = journal.list->GetCountPerPage();
}
BENCHMARK(BM_RepaintACallPage)->Unit(benchmark::kMillisecond);

}  // namespace

NUV_BENCHMARK_MAIN();
