// The address book's list with 10 000 contacts: a refill sorted by name
// (the rows made from the document, their states given back, sorted, the
// type-ahead keys set), and the repaint of a full page of owner-drawn rows
// as the view paints it on the screen; and a copy of 1 000 of them.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QTreeView>
#include <memory>
#include <string>

#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/shell/settings/AppProfile.h"
#include "phonemanager/ui/lists/AddressList.h"
#include "platform/ui/MessagePump.h"
#include "testing/BenchmarkMain.h"
#include "testing/DataRootFixture.h"

namespace {

using namespace dravinsel;

constexpr int kContacts = 10000;

class BenchView : public plat::ui::Window, public IDocumentView {
 public:
  explicit BenchView(CGSMSyncDoc* document) : document_(document) {
    widget_ = std::make_unique<QWidget>();
    widget_->resize(760, 560);
    Attach(widget_.get());
  }
  [[nodiscard]] CGSMSyncDoc* GetViewDocument() const override { return document_; }

 private:
  CGSMSyncDoc* document_;
  std::unique_ptr<QWidget> widget_;
};

struct Book {
  Book() {
    (void)plat::ui::EnsureQtApplication();
    CAppProfile profile;
    (void)profile.WriteProfileInt("Settings", "SortAddress", 1);
    (void)profile.WriteProfileInt("Settings", "ManageUsers", 1);
    // Names in an order the sort has to change.
    for (int i = 0; i < kContacts; ++i) {
      const int k = (i * 7919) % kContacts;
      auto c = std::make_unique<CContact>("Name" + std::to_string(k), "First", "Company " + std::to_string(k % 50));
      c->AddNumber("Name" + std::to_string(k), "+33612" + std::to_string(100000 + k), storage::kComputer, -1,
                   numtype::kMobile);
      document.AddUser(std::move(c));
    }
    view = std::make_unique<BenchView>(&document);
    list = std::make_unique<CAddressList>();
    (void)list->Create(*view, 0);
    list->MoveWindow(0, 0, 760, 560);
    view->widget()->show();
  }
  nuvtest::ScopedDataRoot root;
  CGSMSyncDoc document;
  std::unique_ptr<BenchView> view;
  std::unique_ptr<CAddressList> list;
};

void BM_FillAndSortByName(benchmark::State& state) {
  Book book;
  for (auto _ : state) {
    book.list->Refresh();
    if (book.list->GetItemCount() != kContacts) state.SkipWithError("not every contact has its row");
  }
  state.SetItemsProcessed(state.iterations() * kContacts);
}
BENCHMARK(BM_FillAndSortByName)->Unit(benchmark::kMillisecond);

void BM_RepaintAPage(benchmark::State& state) {
  Book book;
  book.list->Refresh();
  auto* tree = qobject_cast<QTreeView*>(book.list->widget());
  QWidget* viewport = tree->viewport();
  QImage image(viewport->size(), QImage::Format_ARGB32);
  for (auto _ : state) {
    viewport->render(&image);
    benchmark::DoNotOptimize(image.bits());
  }
  state.counters["rows"] = book.list->GetCountPerPage();
}
BENCHMARK(BM_RepaintAPage)->Unit(benchmark::kMillisecond);

// Copy with 1 000 contacts selected: the vCard files written into the
// private temporary folder and the dropped-file list kept for the
// clipboard (the previous copy's files deleted first, as each copy does).
void BM_Copy1000Contacts(benchmark::State& state) {
  constexpr int kSelected = 1000;
  Book book;
  book.document.SetClipboardWriter([](std::uint32_t, const CDropDataKeeper::Block&) { return true; });
  book.list->Refresh();
  for (int row = 0; row < kSelected; ++row) {
    (void)book.list->SetItemState(row, plat::ui::LVIS_SELECTED, plat::ui::LVIS_SELECTED);
  }
  for (auto _ : state) {
    book.list->OnCopy();
    const auto& kept = book.document.GetDropDataKeeper().KeptClipboard();
    if (!kept || kept->size() < kSelected * 10) state.SkipWithError("the copy kept no list of the files");
  }
  book.document.ReleaseClipboardData();
  state.SetItemsProcessed(state.iterations() * kSelected);
}
BENCHMARK(BM_Copy1000Contacts)->Unit(benchmark::kMillisecond);

}  // namespace

NUV_BENCHMARK_MAIN();
