// The report list base: the shortened texts of owner drawing, the state
// helpers, the selection command update and the context menu's hit test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QTreeView>

#include "phonemanager/ui/tests/ListTestSupport.h"
#include "platform/ui/MessagePump.h"
#include "testing/DataRootFixture.h"

namespace dravinsel::uitest {
namespace {

using namespace plat::ui;

// One row of the table below. The text has to fit in width less margin, both in the units of
// kCharWidth; what is printed when a row fails, so that the row can be told from the others.
struct FitCase {
  const char* what;
  std::string text;
  int width;
  int margin;
  std::string expected;
};

TEST(FitTextToWidthTest, ShortensWithAnEllipsis) {
  const RecordingDC dc;
  const std::string long300(300, 'x');
  // "Dupont" at one unit under its full need has room for five whole characters, so two are kept
  // beside the three dots. "Élise René" has room for eight: five letters, six bytes, and the dots.
  // In the narrow column not even the dots fit, yet one letter still stays.
  const FitCase cases[] = {
      {"a text that fits comes back as it is", "Dupont", 6 * kCharWidth + 4, 4, "Dupont"},
      {"the empty text", "", 0, 4, ""},
      {"one character over", "Dupont", 6 * kCharWidth + 3, 4, "Du..."},
      {"a very narrow column keeps one character", "Dupont", 3, 12, "D..."},
      {"characters of several bytes are never split", "\xC3\x89lise Ren\xC3\xA9", 8 * kCharWidth + 12, 12,
       "\xC3\x89lise..."},
  };
  for (const FitCase& c : cases) EXPECT_EQ(FitTextToWidth(dc, c.text, c.width, c.margin), c.expected) << c.what;
  // 300 characters in a column wide enough for 280: at most 256 are kept.
  const std::string fitted = FitTextToWidth(dc, long300, 280 * kCharWidth, 4);
  // Without this stop a shorter result would wrap size() - 3 round to a huge position and substr
  // would throw.
  ASSERT_GE(fitted.size(), 3u);
  EXPECT_EQ(fitted.substr(fitted.size() - 3), "...");
  EXPECT_LE(fitted.size() - 3, 256u);
  // The column has room for far more than 255 characters and the dots, so here the length cap
  // decides and not the width.
  EXPECT_EQ(fitted.size() - 3, 255u) << "one less than the copy is the first length tried";
}

// Keeps each hit the base class works out instead of opening a menu, so a test can read row,
// column and point afterwards in call order.
class RecordingList : public CReportList {
 public:
  void ShowContextMenu(const ListHitTestInfo& hit) override { hits.push_back(hit); }
  std::vector<ListHitTestInfo> hits;
};

class ReportListBaseTest : public nuvtest::DataRootFixture {
 protected:
  void SetUp() override {
    DataRootFixture::SetUp();
    (void)EnsureQtApplication();
    // The application object has to exist before this first widget, and the host before the list
    // that is created inside it.
    host = std::make_unique<ListHostView>(nullptr, 400, 200);
    ASSERT_TRUE(list.Create(*host, 0));
    list.InsertColumn(0, "Name", LVCFMT_LEFT, 120);
    list.InsertColumn(1, "Number", LVCFMT_LEFT, 120);
    list.MoveWindow(0, 0, 400, 200);
    host->Widget().show();
  }
  void TearDown() override {
    // The list's window goes before the host that holds it.
    list.DestroyWindow();
    host.reset();
    DataRootFixture::TearDown();
  }
  void AddRows(int count) {
    // Each row is inserted at its own index, so on an empty list they stand in counting order; the
    // second column stays empty.
    for (int i = 0; i < count; ++i) list.InsertItem(i, "row " + std::to_string(i));
  }
  RecordingList list;
  std::unique_ptr<ListHostView> host;
};

TEST_F(ReportListBaseTest, AKeyboardMenuOnAnEmptyListGetsNoRowAndTheFirstColumn) {
  list.OnContextMenu(Point{-1, -1});
  ASSERT_EQ(list.hits.size(), 1u);
  EXPECT_EQ(list.hits[0].iItem, -1);
  EXPECT_EQ(list.hits[0].iSubItem, 0);
}

TEST_F(ReportListBaseTest, AMenuOffTheRowsGoesToTheFocusedRowAndAMenuOnARowToThatRow) {
  AddRows(3);
  list.SetItemState(2, LVIS_FOCUSED, LVIS_FOCUSED);
  auto* tree = qobject_cast<QTreeView*>(list.widget());
  // Three rows leave the bottom of the 200 high list empty, so y = 190 hits none. OnContextMenu
  // takes screen points, hence the mapping.
  const QPoint below = tree->viewport()->mapToGlobal(QPoint(10, 190));
  list.OnContextMenu(Point{below.x(), below.y()});
  Rect cell;
  ASSERT_TRUE(list.GetSubItemRect(1, 1, LVIR_BOUNDS, cell));
  const QPoint onRow = tree->viewport()->mapToGlobal(QPoint(cell.left + 5, cell.top + 2));
  list.OnContextMenu(Point{onRow.x(), onRow.y()});
  // The menu key, through the view's own event.
  QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0));
  // sendEvent delivers at once, so the third hit is already recorded when the next line counts
  // them.
  QApplication::sendEvent(tree, &key);
  ASSERT_EQ(list.hits.size(), 3u);
  EXPECT_EQ(list.hits[0].iItem, 2) << "no row under the point: the focused one";
  EXPECT_EQ(list.hits[1].iItem, 1);
  EXPECT_EQ(list.hits[1].iSubItem, 1);
  const QPoint cursor = tree->viewport()->mapFromGlobal(QCursor::pos());
  EXPECT_EQ(list.hits[2].pt.x, cursor.x()) << "a menu from the keyboard opens at the mouse";
  EXPECT_EQ(list.hits[2].pt.y, cursor.y());
}

TEST_F(ReportListBaseTest, FocusSelectionAndTheSelectionCommand) {
  EXPECT_EQ(list.GetFocusedItem(), -1) << "an empty list";
  list.SelectAll();
  EXPECT_EQ(list.GetSelectedCount(), 0);
  struct Recorder : CmdUI {
    using CmdUI::CmdUI;
    // The flag starts true, so the first check can pass only if the update really called
    // Enable(false); the second then needs a real Enable(true).
    void Enable(bool on) override { enabled = on; }
    bool enabled = true;
  } cmd(32827, nullptr, 0);
  list.OnUpdateSelectionCommand(cmd);
  EXPECT_FALSE(cmd.enabled) << "nothing selected";

  AddRows(5);
  list.SelectAll();
  EXPECT_EQ(list.GetSelectedCount(), 5);
  list.OnUpdateSelectionCommand(cmd);
  EXPECT_TRUE(cmd.enabled);
  list.SetItemState(3, LVIS_FOCUSED, LVIS_FOCUSED);
  EXPECT_EQ(list.GetFocusedItem(), 3);
  // Every selected row loses its marks, the last ones too.
  list.ClearStateOfSelected(LVIS_SELECTED | LVIS_FOCUSED);
  EXPECT_EQ(list.GetSelectedCount(), 0);
  // Row 3 had the focus and was selected too, so clearing both marks on the selected rows also
  // takes the focus away.
  EXPECT_EQ(list.GetFocusedItem(), -1);
}

// With no document attached these calls must return without using the null pointer; the test
// passes by getting through them with the list still empty.
TEST_F(ReportListBaseTest, WithoutADocumentTheHelpersDoNothing) {
  EXPECT_EQ(list.GetDocument(), nullptr);
  list.SetContactsModified(true);
  list.TakeUndoSnapshot(true);
  list.Fill();
  EXPECT_EQ(list.GetItemCount(), 0);
}

}  // namespace
}  // namespace dravinsel::uitest
