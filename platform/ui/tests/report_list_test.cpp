/*
 * Exercises a report-style list control from several sides: what the list answers to its caller,
 * what the QTreeView behind it offers through its model or paints, and which notifications reach
 * the dialog that holds it. The fixture tests share a sample dialog whose list gets two columns
 * and a change log before the body runs, while the owner-drawing and focus tests build their own
 * list. Row numbers shift with insertions, deletions and sorts, so the expected values depend on
 * the exact order of calls. Item data travels with its row and is what the sort comparisons and
 * the display callback receive.
 */
#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include "platform/ui/ImageList.h"
#include "platform/ui/OwnerDrawnRows.h"
#include "platform/ui/ReportList.h"
#include "platform/ui/tests/SampleDialog.h"
#include "testing/uidriver/UiDriver.h"

namespace uitest {
namespace {

using namespace plat::ui;

// Control 1011 is the list under test. The columns are inserted before the change handler is
// registered, and rows are left to each test, so the change log starts with what the test itself
// does.
class ReportListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dlg.Create());
    dlg.ShowWindow(SW_SHOW);
    list().InsertColumn(0, "Name", LVCFMT_LEFT, 80);
    list().InsertColumn(1, "Number", LVCFMT_RIGHT, 60);
    // The handler is registered for this one notification code and control, which is what lets it
    // treat the plain header as a ListViewNotify.
    dlg.messageMap().OnNotify(LVN_ITEMCHANGED, 1011, [this](NotifyHeader& header, plat::LResult&) {
      const auto& info = reinterpret_cast<ListViewNotify&>(header);
      changes.push_back({info.iItem, info.uNewState, info.uOldState});
    });
  }
  // Looks the control up by its id at each call, so the dialog must have been created first.
  ReportList& list() { return dlg.Item<ReportList>(1011); }

  // One reported state change. The defaulted comparison lets a test compare whole vectors, which
  // checks the number and order of notifications as well as their contents.
  struct Change {
    int item;
    unsigned newState;
    unsigned oldState;
    friend bool operator==(const Change&, const Change&) = default;
  };
  // Declared before the dialog, so the driver is constructed first and destroyed last.
  nuvtest::UiDriver ui;
  SampleDialog dlg{SampleTemplate()};
  std::vector<Change> changes;
};

// Item data serves as an index into names: column 0 gives names[data] and column 1 gives data *
// 10. Rows inserted as callback rows carry only that number, and one plain row stands beside them
// to show that both kinds can share a list.
TEST_F(ReportListTest, CallbackRowsAskTheDisplayCallbackForEveryCellAsTheViewShowsIt) {
  std::vector<std::string> names{"Carol", "alice", "Bob"};
  int asked = 0;
  list().SetDisplayCallback([&](std::uint64_t data, int column, std::string& text, int& image) {
    ++asked;
    text = column == 0 ? names.at(data) : std::to_string(data * 10);
    // The image is set for column 0 only; for column 1 the callback leaves the value as it came
    // in.
    if (column == 0) image = static_cast<int>(data);
  });
  list().SetItemCount(3);
  // Each row is appended at the current count, so row i gets data i and the returned index must
  // equal i.
  for (std::uint64_t i = 0; i < names.size(); ++i) EXPECT_EQ(list().InsertCallbackItem(list().GetItemCount(), i), static_cast<int>(i));
  EXPECT_EQ(list().InsertItem(3, "Plain"), 3) << "rows with their own texts beside them";
  EXPECT_EQ(list().GetItemText(0, 0), "Carol");
  // Row 2 carries data 2, and column 1 multiplies it by 10.
  EXPECT_EQ(list().GetItemText(2, 1), "20");
  EXPECT_EQ(list().GetItemImage(1), 1);
  EXPECT_EQ(list().GetItemText(3, 0), "Plain");
  EXPECT_EQ(list().GetItemImage(3), -1);
  auto* view = qobject_cast<QTreeView*>(&dlg.Control(1011));
  // Reads the cell through the Qt model as well, since the view takes its text from there and not
  // from GetItemText.
  EXPECT_EQ(view->model()->data(view->model()->index(1, 0), Qt::DisplayRole).toString(), "alice");
  // The texts are not kept: a change behind the rows shows at once.
  names[1] = "Alicia";
  EXPECT_EQ(list().GetItemText(1, 0), "Alicia");
  EXPECT_GT(asked, 0);
  // Sorting by item data moves callback rows with their data.
  list().DeleteItem(3);
  // The plain row is deleted beforehand because this comparison uses item data as an index into
  // names, and that row was never given any. Names are now Carol, Alicia, Bob, so the data order
  // becomes 1, 2, 0.
  list().SortItems([&](std::uint64_t a, std::uint64_t b, std::uint64_t) { return names.at(a).compare(names.at(b)); }, 0);
  EXPECT_EQ(list().GetItemText(0, 0), "Alicia");
  EXPECT_EQ(list().GetItemText(1, 0), "Bob");
  EXPECT_EQ(list().GetItemText(2, 0), "Carol");
  // Without a callback the rows are blank (and nothing asks for `names` once it is gone).
  list().SetDisplayCallback(nullptr);
  EXPECT_EQ(list().GetItemText(0, 0), "");
}

TEST_F(ReportListTest, RowsColumnsAndData) {
  EXPECT_EQ(list().InsertItem(0, "Bob"), 0);
  // Inserting at 0 pushes Bob down to row 1, which is the row the following calls address.
  EXPECT_EQ(list().InsertItem(0, "Alice"), 0);
  EXPECT_TRUE(list().SetItemText(1, 1, "0612"));
  EXPECT_FALSE(list().SetItemText(1, 5, "x")) << "no such column";
  EXPECT_FALSE(list().SetItemText(7, 0, "x")) << "no such row";
  EXPECT_TRUE(list().SetItemData(1, 42));
  EXPECT_EQ(list().GetItemText(1, 0), "Bob");
  EXPECT_EQ(list().GetItemText(1, 1), "0612");
  EXPECT_EQ(list().GetItemData(1), 42u);
  EXPECT_EQ(list().GetColumnCount(), 2);
  EXPECT_EQ(list().GetColumnWidth(1), 60);
  auto* view = qobject_cast<QTreeView*>(&dlg.Control(1011));
  // Column 1 was inserted with LVCFMT_RIGHT in SetUp; the model must hand that on for its cells as
  // a Qt alignment.
  const QVariant alignment = view->model()->data(view->model()->index(1, 1), Qt::TextAlignmentRole);
  EXPECT_TRUE(alignment.value<Qt::Alignment>().testFlag(Qt::AlignRight));
  EXPECT_TRUE(list().DeleteItem(0));
  EXPECT_EQ(list().GetItemText(0, 0), "Bob");
  EXPECT_TRUE(list().DeleteAllItems());
  EXPECT_EQ(list().GetItemCount(), 0);
}

// Moving the selection must produce two notifications in a fixed order: the old row losing its
// state, then the new row gaining it.
TEST_F(ReportListTest, SelectionNotifiesEveryChangeAndStaysSingle) {
  for (const char* name : {"A", "B", "C"}) list().InsertItem(list().GetItemCount(), name);
  ui.SelectRow(1011, 1);
  EXPECT_EQ(changes, (std::vector<Change>{{1, LVIS_SELECTED, 0}}));
  changes.clear();
  ui.SelectRow(1011, 2);
  EXPECT_EQ(changes, (std::vector<Change>{{1, 0, LVIS_SELECTED}, {2, LVIS_SELECTED, 0}}));
  EXPECT_EQ(list().GetSelectedCount(), 1);
  // A start of -1 begins the search before the first row, so row 0 is included.
  EXPECT_EQ(list().GetNextItem(-1, LVNI_SELECTED), 2);
  changes.clear();
  list().SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  // Looks only at the last record, which leaves room for row 2's deselection being logged ahead of
  // it.
  EXPECT_EQ(changes.back(), (Change{0, LVIS_SELECTED, 0})) << "from code too";
  // Row -1 addresses all rows at once; state 0 under the LVIS_SELECTED mask clears just that bit.
  list().SetItemState(-1, 0, LVIS_SELECTED);
  EXPECT_EQ(list().GetSelectedCount(), 0);
}

TEST_F(ReportListTest, SortingKeepsTheSelectionOnItsRow) {
  const std::uint64_t data[] = {30, 10, 20};
  for (int i = 0; i < 3; ++i) {
    list().InsertItem(i, std::to_string(data[i]));
    list().SetItemData(i, data[i]);
  }
  list().SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);  // "30"
  // The comparison spells out -1, 1 and 0 because the values are unsigned 64-bit: a - b would wrap
  // for a < b. The order goes from 30, 10, 20 to 10, 20, 30, so the selected "30" moves from row 0
  // to row 2.
  ASSERT_TRUE(list().SortItems([](std::uint64_t a, std::uint64_t b, std::uint64_t) { return a < b ? -1 : a > b ? 1 : 0; }, 0));
  EXPECT_EQ(list().GetItemText(0, 0), "10");
  EXPECT_EQ(list().GetItemText(2, 0), "30");
  EXPECT_EQ(list().GetNextItem(-1, LVNI_SELECTED), 2);
}

// A refill with redrawing off: whatever the fill did (rows appended, texts
// set, rows sorted, one selected, one taken away) is what the view shows
// once redrawing is back, and the list answers for its rows all along.
TEST_F(ReportListTest, ARefillWithRedrawingOffReachesTheViewWhole) {
  for (const char* name : {"old 1", "old 2"}) list().InsertItem(list().GetItemCount(), name);
  auto* view = qobject_cast<QTreeView*>(&dlg.Control(1011));
  list().SetRedraw(false);
  list().DeleteAllItems();
  // Traced: the sort gives 10, 20, 30, 40; "50" is appended as row 4; deleting row 3 removes "40";
  // appending "60" leaves 10, 20, 30, 50, 60.
  const std::uint64_t data[] = {30, 10, 20, 40};
  for (int i = 0; i < 4; ++i) {
    const int at = list().InsertItem(list().GetItemCount(), std::to_string(data[i]));
    list().SetItemData(at, data[i]);
    list().SetItemText(at, 1, "n" + std::to_string(data[i]));
  }
  // Asked while redrawing is still off, so the answers cannot depend on the view having caught up.
  EXPECT_EQ(list().GetItemCount(), 4);
  EXPECT_EQ(list().GetItemText(3, 1), "n40");
  ASSERT_TRUE(list().SortItems([](std::uint64_t a, std::uint64_t b, std::uint64_t) { return a < b ? -1 : a > b ? 1 : 0; }, 0));
  list().SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);  // "20"
  list().InsertItem(list().GetItemCount(), "50");
  list().SetItemText(0, 1, "first");
  EXPECT_TRUE(list().DeleteItem(3));  // "40"
  list().InsertItem(list().GetItemCount(), "60");
  list().SetRedraw(true);
  QAbstractItemModel* model = view->model();
  ASSERT_EQ(model->rowCount(), 5);
  const char* shown[] = {"10", "20", "30", "50", "60"};
  for (int row = 0; row < 5; ++row) EXPECT_EQ(model->data(model->index(row, 0)).toString().toStdString(), shown[row]) << row;
  EXPECT_EQ(model->data(model->index(0, 1)).toString().toStdString(), "first");
  // Row 2 is "30", inserted first as row 0. Its second column reading "n30" shows that sorting
  // moved the whole row and not just the first text.
  EXPECT_EQ(model->data(model->index(2, 1)).toString().toStdString(), "n30");
  EXPECT_EQ(list().GetNextItem(-1, LVNI_SELECTED), 1);
  // Checks the view's own selection model too, because the list could answer correctly while the
  // view highlights another row.
  EXPECT_TRUE(view->selectionModel()->isRowSelected(1, QModelIndex()));
}

TEST_F(ReportListTest, SortedListPlacesRowsByTextWithoutRegardToCase) {
  dlg.Control(1011).setProperty("sortAscending", true);
  // All five names ask for row 0, so the resulting order comes from the sorting alone. "bravo"
  // arrives after "Bravo", compares equal without case and lands behind it.
  for (const char* name : {"delta", "Bravo", "alpha", "Charlie", "bravo"}) list().InsertItem(0, name);
  std::vector<std::string> order;
  for (int row = 0; row < list().GetItemCount(); ++row) order.push_back(list().GetItemText(row, 0));
  EXPECT_EQ(order, (std::vector<std::string>{"alpha", "Bravo", "bravo", "Charlie", "delta"}));
  // Turned off again, rows go where they are asked to.
  dlg.Control(1011).setProperty("sortAscending", false);
  // Sorted placement would put "zulu" last, so finding it in row 0 shows that the requested index
  // counts again.
  list().InsertItem(0, "zulu");
  EXPECT_EQ(list().GetItemText(0, 0), "zulu");
}

TEST_F(ReportListTest, SmallImagesComeFromTheImageList) {
  {
    ImageList images;
    ASSERT_TRUE(images.Create(900, 16, 1, RGB(255, 0, 255)));
    list().SetImageList(&images);
  }  // the list keeps its own copy of the pictures
  // The rows go in after the local image list has been destroyed. Row 0 names picture 2 and row 1
  // names none, so only the first may have a decoration.
  list().InsertItem(0, "with picture", 2);
  list().InsertItem(1, "without");
  auto* view = qobject_cast<QTreeView*>(&dlg.Control(1011));
  EXPECT_FALSE(view->model()->data(view->model()->index(0, 0), Qt::DecorationRole).isNull());
  EXPECT_TRUE(view->model()->data(view->model()->index(1, 0), Qt::DecorationRole).isNull());
  EXPECT_TRUE(view->model()->data(view->model()->index(0, 1), Qt::DecorationRole).isNull()) << "first column only";
}

}  // namespace
}  // namespace uitest

namespace uitest {
namespace {

using namespace plat::ui;

// A list that records the rows it is asked to draw.
class DrawnRowRecorder : public ReportList {
 public:
  // Records the call and paints nothing. The state bits are reduced to the one flag that the test
  // compares.
  void DrawItem(DrawItemStruct& item) override {
    drawn.push_back({item.itemID, item.itemData, (item.itemState & ODS_SELECTED) != 0, item.rcItem});
  }
  struct Drawn {
    int row;
    std::uint64_t data;
    bool selected;
    Rect rect;
  };
  std::vector<Drawn> drawn;
};

// Connects a recording list to the template's existing control, then attaches owner drawing for
// the length of an inner scope. grab() renders the view on the spot, so what was drawn can be
// counted without waiting for a paint event.
TEST(OwnerDrawnRowsTest, ATemplatesListDrawsEveryRowItShowsThroughItsOwnerUntilDetached) {
  nuvtest::UiDriver ui;
  SampleDialog dlg{SampleTemplate()};
  ASSERT_TRUE(dlg.Create());
  dlg.ShowWindow(SW_SHOW);
  DrawnRowRecorder list;
  list.SetParentWindow(&dlg);
  // Has to come before OwnerDrawnRows::Attach, which returns false for a list that has no view.
  list.Attach(&dlg.Control(1011));
  (void)list.InsertColumn(0, "Name", LVCFMT_LEFT, 80);
  (void)list.InsertColumn(1, "Number", LVCFMT_LEFT, 60);
  for (int i = 0; i < 2; ++i) {
    (void)list.InsertItem(i, "row");
    (void)list.SetItemData(i, 100 + i);
  }
  (void)list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  auto* view = qobject_cast<QTreeView*>(&dlg.Control(1011));
  ASSERT_NE(view, nullptr);
  // Wide enough for both columns, 80 + 60 = 140, so the expected row width is not cut off by the
  // view.
  view->resize(200, 120);
  {
    OwnerDrawnRows rows;
    ASSERT_TRUE(rows.Attach(list));
    (void)view->grab();
    ASSERT_EQ(list.drawn.size(), 2u);
    EXPECT_EQ(list.drawn[0].data, 100u);
    EXPECT_FALSE(list.drawn[0].selected);
    EXPECT_EQ(list.drawn[1].data, 101u);
    EXPECT_TRUE(list.drawn[1].selected);
    EXPECT_EQ(list.drawn[1].rect.Width(), 140) << "the row spans both columns";
    EXPECT_GT(list.drawn[1].rect.top, list.drawn[0].rect.top);
    // Emptied while the owner drawing is still attached, so that anything found after the second
    // grab was drawn after the detach.
    list.drawn.clear();
  }
  // Gone with its owner-drawn rows: the view paints its own rows again.
  (void)view->grab();
  EXPECT_TRUE(list.drawn.empty());
  ReportList plain;
  OwnerDrawnRows none;
  EXPECT_FALSE(none.Attach(plain)) << "a list without a view";
}

}  // namespace
}  // namespace uitest

namespace uitest {
namespace {

using namespace plat::ui;

// Types into the open label editor of the list and confirms or cancels it.
void TypeInLabelEditor(QTreeView& view, const QString& text, Qt::Key key) {
  QLineEdit* editor = nullptr;
  // An editor from an earlier edit may still exist as a hidden child, so the visible one is taken.
  for (QLineEdit* e : view.viewport()->findChildren<QLineEdit*>()) {
    if (e->isVisible()) editor = e;
  }
  // A failed ASSERT returns from this helper only; the calling test carries on with its next
  // statement.
  ASSERT_NE(editor, nullptr) << "no label editor open";
  editor->selectAll();
  QTest::keyClicks(editor, text);
  QTest::keyClick(editor, key);
  QCoreApplication::processEvents();  // the view commits from its queue
  // processEvents does not necessarily deliver deferred deletions, so they are sent explicitly;
  // the closed editor is then gone before the next edit looks for one.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(ReportListTest, ALabelEditSendsTheConfirmedTextAndTheHolderDecides) {
  (void)list().InsertItem(0, "old");
  std::vector<std::pair<int, std::string>> edits;
  // Captured by reference, so the test changes the handler's reply between edits: 1 accepts the
  // new text, 0 refuses it.
  plat::LResult answer = 1;
  dlg.messageMap().OnNotify(LVN_ENDLABELEDIT, 1011, [&](NotifyHeader& header, plat::LResult& result) {
    const auto& info = reinterpret_cast<LabelEditNotify&>(header);
    edits.emplace_back(info.iItem, info.text);
    result = answer;
  });
  auto& view = *qobject_cast<QTreeView*>(&dlg.Control(1011));
  ASSERT_TRUE(list().EditLabel(0));
  TypeInLabelEditor(view, "new", Qt::Key_Return);
  EXPECT_EQ(edits, (std::vector<std::pair<int, std::string>>{{0, "new"}}));
  EXPECT_EQ(list().GetItemText(0, 0), "new") << "accepted";
  answer = 0;
  ASSERT_TRUE(list().EditLabel(0));
  TypeInLabelEditor(view, "refused", Qt::Key_Return);
  // The refused edit was still reported, raising the count to 2; only the row's text stays as it
  // was.
  EXPECT_EQ(edits.size(), 2u);
  EXPECT_EQ(list().GetItemText(0, 0), "new") << "the holder said no";
  ASSERT_TRUE(list().EditLabel(0));
  TypeInLabelEditor(view, "dropped", Qt::Key_Escape);
  EXPECT_EQ(edits.size(), 2u) << "Escape sends nothing";
  EXPECT_FALSE(list().EditLabel(3)) << "no such row";
  EXPECT_FALSE(view.model()->flags(view.model()->index(0, 0)).testFlag(Qt::ItemIsEditable)) << "only while asked";
}

}  // namespace
}  // namespace uitest

namespace uitest {
namespace {

using namespace plat::ui;

// The keyboard focus coming to a list focuses no row of its own; the first
// arrow key then focuses the first row.
TEST(ReportListFocusTest, TheFocusComingToTheListFocusesNoRow) {
  nuvtest::UiDriver ui;
  QWidget parent;
  parent.resize(200, 150);
  ReportList list;
  // Here the list creates its own view inside a plain widget, with no dialog or template involved.
  ASSERT_TRUE(list.CreateView(&parent, LVS_REPORT, 1012));
  list.InsertColumn(0, "Name", LVCFMT_LEFT, 80);
  for (const char* name : {"A", "B", "C"}) list.InsertItem(list.GetItemCount(), name);
  parent.show();
  auto* found = parent.findChild<QTreeView*>();
  ASSERT_NE(found, nullptr);
  QTreeView& view = *found;
  view.setGeometry(0, 0, 200, 150);
  parent.activateWindow();
  view.setFocus(Qt::TabFocusReason);
  QCoreApplication::processEvents();
  // Without the focus the next two checks would pass for the wrong reason, so the test stops here
  // if the view did not get it.
  ASSERT_TRUE(view.hasFocus());
  EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), -1);
  EXPECT_EQ(list.GetSelectedCount(), 0);
  QTest::keyClick(&view, Qt::Key_Down);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 0);
}

}  // namespace
}  // namespace uitest
