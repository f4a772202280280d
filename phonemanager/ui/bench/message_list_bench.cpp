// The received messages' list with 10 000 messages: a refill sorted by date
// (the rows made from the document with their texts and states, the
// memory counters, the sort), and a sort by another column on the rows
// there are.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/shell/settings/AppProfile.h"
#include "phonemanager/ui/messages/MessageRecList.h"
#include "platform/ui/MessagePump.h"
#include "testing/BenchmarkMain.h"
#include "testing/DataRootFixture.h"

namespace {

using namespace dravinsel;

constexpr int kMessages = 10000;

class MessageBenchView : public plat::ui::Window, public IDocumentView {
 public:
  explicit MessageBenchView(CGSMSyncDoc* document) : document_(document) {
    widget_ = std::make_unique<QWidget>();
    widget_->resize(760, 560);
    Attach(widget_.get());
  }
  [[nodiscard]] CGSMSyncDoc* GetViewDocument() const override { return document_; }

 private:
  CGSMSyncDoc* document_;
  std::unique_ptr<QWidget> widget_;
};

struct InboxOfTenThousand {
  InboxOfTenThousand() {
    (void)plat::ui::EnsureQtApplication();
    CAppProfile profile;
    (void)profile.WriteProfileInt("Settings", "SortRecMsg", 1);
    // Dates in an order the sort has to change.
    for (int i = 0; i < kMessages; ++i) {
      const int k = (i * 7919) % kMessages;
      auto m = std::make_unique<CMessageRecord>();
      const std::string number = "+33612" + std::to_string(100000 + k % 997);
      const std::string text = "Message number " + std::to_string(k) + ", about the meeting of the week";
      m->SetFields(i % 3, i, i % 2, 1700000000 + k * 60, 0, &number, &text, false, 12, 0, 0, "");
      document.AddMessage(std::move(m));
    }
    view = std::make_unique<MessageBenchView>(&document);
    list = std::make_unique<CMessageRecList>();
    (void)list->Create(*view, 0);
    list->MoveWindow(0, 0, 760, 560);
    view->widget()->show();
  }
  nuvtest::ScopedDataRoot root;
  CGSMSyncDoc document;
  std::unique_ptr<MessageBenchView> view;
  std::unique_ptr<CMessageRecList> list;
};

void BM_FillAndSortByDate(benchmark::State& state) {
  InboxOfTenThousand box;
  for (auto _ : state) {
    box.list->Refresh();
    if (box.list->GetItemCount() != kMessages) state.SkipWithError("not every message has its row");
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_FillAndSortByDate)->Unit(benchmark::kMillisecond);

void BM_SortByNumber(benchmark::State& state) {
  InboxOfTenThousand box;
  box.list->Refresh();
  int column = 2;
  for (auto _ : state) {
    box.list->SortByColumn(column);  // the number, then back to the date
    column = column == 2 ? 1 : 2;
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_SortByNumber)->Unit(benchmark::kMillisecond);

}  // namespace

NUV_BENCHMARK_MAIN();
