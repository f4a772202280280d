// The event list with 5 000 events: a refill sorted by start (the rows made
// from the document, their texts set, the counters updated, sorted), the
// work the list does each time the calendar changes.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "phonemanager/data/calendar/CalendarItem.h"
#include "phonemanager/data/calendarui/EventList.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/shell/settings/AppProfile.h"
#include "platform/ui/MessagePump.h"
#include "testing/BenchmarkMain.h"
#include "testing/DataRootFixture.h"

namespace {

using namespace dravinsel;

// Fills an event list of 5 000 rows again and again and times the refill alone. A CalendarBook
// builds the document, a view on it and the list; the benchmark body then calls Refresh in its
// loop, so the setup stays outside the measured time. Sort column and direction go into the
// profile before the list is made.
constexpr int kBenchEvents = 5000;

// Holds the document only as a plain pointer, so the document has to outlive the view.
class CalendarBenchView : public plat::ui::Window, public IDocumentView {
 public:
  explicit CalendarBenchView(CGSMSyncDoc* document) : document_(document) {
    widget_ = std::make_unique<QWidget>();
    widget_->resize(760, 560);
    Attach(widget_.get());
  }
  [[nodiscard]] CGSMSyncDoc* GetViewDocument() const override { return document_; }

 private:
  CGSMSyncDoc* document_;
  std::unique_ptr<QWidget> widget_;
};

struct CalendarBook {
  // 3 is the start date column and 0 means ascending.
  CalendarBook() {
    (void)plat::ui::EnsureQtApplication();
    CAppProfile profile;
    (void)profile.WriteProfileInt("Settings", "SortVEvent", 3);
    (void)profile.WriteProfileInt("Settings", "SortTypeVEvent", 0);
    // Starts in an order the sort has to change, over two years.
    for (int i = 0; i < kBenchEvents; ++i) {
      // 7919 shares no factor with 5000, so k takes each value from 0 to 4999 once, in a mixed
      // order: 0, 2919, 838 and so on. The largest product, about 39.6 million, fits an int.
      const int k = (i * 7919) % kBenchEvents;
      auto e = std::make_unique<CCalendarItem>(CCalendarItem::kEvent);
      e->summary = "Meeting " + std::to_string(k);
      e->category = k % 17;
      e->inPhone = k % 3 != 0;
      plat::SystemTime start{};
      start.year = static_cast<std::uint16_t>(2026 + k % 2);
      start.month = static_cast<std::uint16_t>(1 + k % 12);
      // Days stop at 28, so that the date exists in whichever month k gives.
      start.day = static_cast<std::uint16_t>(1 + k % 28);
      start.hour = static_cast<std::uint16_t>(k % 24);
      e->start = start;
      e->end = start;
      e->end.hour = static_cast<std::uint16_t>((k + 1) % 24);
      e->alarmTime = start;
      (void)document.AddCalendarItem(std::move(e));
    }
    view = std::make_unique<CalendarBenchView>(&document);
    list = std::make_unique<CEventList>();
    (void)list->Create(*view, 0);
    list->MoveWindow(0, 0, 760, 560);
    view->widget()->show();
  }
  // The order of the members matters: they go in reverse, the list first, then its view, then the
  // document the view points to, and the data root last.
  nuvtest::ScopedDataRoot root;
  CGSMSyncDoc document;
  std::unique_ptr<CalendarBenchView> view;
  std::unique_ptr<CEventList> list;
};

void BM_FillAndSortByStart(benchmark::State& state) {
  CalendarBook book;
  for (auto _ : state) {
    book.list->Refresh();
    // A refill that lost rows would look fast, so the run is marked as failed instead.
    if (book.list->GetItemCount() != kBenchEvents) state.SkipWithError("not every event has its row");
  }
  // Counts events rather than refills, so the rate shown is events per second.
  state.SetItemsProcessed(state.iterations() * kBenchEvents);
}
BENCHMARK(BM_FillAndSortByStart)->Unit(benchmark::kMillisecond);

}  // namespace

NUV_BENCHMARK_MAIN();
