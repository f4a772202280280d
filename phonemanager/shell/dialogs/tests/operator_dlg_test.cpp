/*
 * Drives the operator selection dialog over a small array of records and checks what it lists,
 * when OK is enabled and which record it hands back. Op builds the records, RunModal opens the
 * dialog, and the second function passed to it acts as the user while it is open. Radio 1201 is
 * the automatic mode, 1202 the manual one that enables list 1010. The result is read from m_result
 * after the dialog has closed.
 */
#include <cstring>

#include "phonemanager/shell/dialogs/OperatorDlg.h"
#include "phonemanager/shell/dialogs/tests/DialogFixture.h"
#include "platform/ui/ReportList.h"

namespace dialogtest {
namespace {

using namespace dravinsel;
using plat::ui::IDCANCEL;
using plat::ui::IDOK;

OperatorRecord Op(std::int32_t status, const char* name, const char* shortName, const char* code = "20801") {
  OperatorRecord op;
  op.status = status;
  // strncpy leaves the last byte of each field untouched, so a text that fills the rest is
  // terminated just if OperatorRecord starts out zeroed.
  std::strncpy(op.name, name, sizeof op.name - 1);
  std::strncpy(op.shortName, shortName, sizeof op.shortName - 1);
  std::strncpy(op.numericCode, code, sizeof op.numericCode - 1);
  return op;
}

class OperatorDlgTest : public DialogFixture {
 protected:
  // Covers each kind of row: status 1 can be chosen, 3 is forbidden, 2 is current, 0 is unknown
  // and 9 lies outside the known values. The third record has just a short name, the fourth no
  // name at all.
  std::vector<OperatorRecord> ops = {Op(1, "Zeta Mobile", "ZETA"), Op(3, "Alpha Net", "ALPHA"), Op(2, "", "MID"),
                                     Op(0, "", ""), Op(9, "Odd", "ODD")};
  // Finds a row by the text of its first column, as sorting makes row numbers differ from array
  // indexes. It gives -1 when there is no match and needs the dialog to be the active window.
  int Row(const char* name) {
    auto& list = ui.Active().Item<plat::ui::ReportList>(1010);
    for (int row = 0; row < list.GetItemCount(); ++row) {
      if (list.GetItemText(row, 0) == name) return row;
    }
    return -1;
  }
};

TEST_F(OperatorDlgTest, ListsTheOperatorsSortedWithTheirStatus) {
  COperatorDlg dlg(ops.data(), static_cast<int>(ops.size()), frame.EditionTexts(), frame.MainWindow());
  ui.RunModal([&] { return dlg.DoModal(); }, [&] {
    auto& list = ui.Active().Item<plat::ui::ReportList>(1010);
    ASSERT_EQ(list.GetItemCount(), 5);
    const std::vector<std::string> names = {list.GetItemText(0, 0), list.GetItemText(1, 0), list.GetItemText(2, 0),
                                            list.GetItemText(3, 0), list.GetItemText(4, 0)};
    // The record without any name shows as "?", which sorts before the letters, and the one
    // without a long name shows its short name "MID".
    EXPECT_EQ(names, (std::vector<std::string>{"?", "Alpha Net", "MID", "Odd", "Zeta Mobile"}));
    const int alpha = Row("Alpha Net");
    EXPECT_EQ(list.GetItemText(alpha, 1), "ALPHA");
    EXPECT_EQ(list.GetItemText(alpha, 2), "Forbidden");
    EXPECT_EQ(list.GetItemImage(alpha), 3);
    // Sorting moves the rows, so this index is the way back from a row to its record.
    EXPECT_EQ(list.GetItemData(alpha), 1u) << "item data is the index in the array";
    EXPECT_EQ(list.GetItemText(Row("Odd"), 2), "Unknown") << "a status the phone made up counts as unknown";
    EXPECT_EQ(list.GetColumnCount(), 3);
    EXPECT_EQ(list.GetColumnWidth(1), list.GetFont().TextWidth("Short name   ")) << "width of the text, blanks included";
    EXPECT_EQ(list.GetColumnWidth(0), list.GetFont().TextWidth("Operator name     ") + 16 + 8) << "and the picture";
    EXPECT_FALSE(ui.IsEnabled(1010)) << "automatic mode first";
    EXPECT_TRUE(ui.IsEnabled(IDOK));
    ui.Click(IDCANCEL);
  });
}

TEST_F(OperatorDlgTest, ForbiddenOperatorCannotBeSelectedManually) {
  COperatorDlg dlg(ops.data(), static_cast<int>(ops.size()), frame.EditionTexts(), frame.MainWindow());
  const int result = ui.RunModal([&] { return dlg.DoModal(); }, [&] {
    ui.ChooseRadio(1202);
    EXPECT_TRUE(ui.IsEnabled(1010));
    EXPECT_FALSE(ui.IsEnabled(IDOK)) << "no row selected";
    ui.SelectRow(1010, Row("Alpha Net"));
    EXPECT_FALSE(ui.IsEnabled(IDOK)) << "forbidden";
    // A click on the disabled OK must do nothing, which the next line proves by the dialog still
    // being open.
    ui.Click(IDOK);
    EXPECT_TRUE(dlg.IsWindowVisible());
    ui.SelectRow(1010, Row("?"));
    EXPECT_FALSE(ui.IsEnabled(IDOK)) << "unknown";
    ui.SelectRow(1010, Row("MID"));
    EXPECT_TRUE(ui.IsEnabled(IDOK)) << "current";
    ui.SelectRow(1010, Row("Alpha Net"));
    EXPECT_FALSE(ui.IsEnabled(IDOK)) << "follows every change of the selection";
    ui.SelectRow(1010, Row("Zeta Mobile"));
    ui.Click(IDOK);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(dlg.m_result.Name(), "Zeta Mobile");
  EXPECT_EQ(dlg.m_result.status, 1);
  EXPECT_EQ(dlg.m_result.NumericCode(), "20801");
}

TEST_F(OperatorDlgTest, AutomaticSelectionIsEnabledAtOnce) {
  COperatorDlg dlg(ops.data(), static_cast<int>(ops.size()), frame.EditionTexts(), frame.MainWindow());
  ui.RunModal([&] { return dlg.DoModal(); }, [&] {
    ui.ChooseRadio(1202);
    ui.SelectRow(1010, Row("Alpha Net"));
    // The forbidden row stays selected when the mode changes below, which shows that automatic
    // mode ignores the list's selection.
    ASSERT_FALSE(ui.IsEnabled(IDOK));
    ui.ChooseRadio(1201);
    EXPECT_TRUE(ui.IsEnabled(IDOK));
    EXPECT_FALSE(ui.IsEnabled(1010));
    ui.Click(IDOK);
  });
  // Automatic mode matches no record of the array; the dialog fills in a result of its own, marked
  // by status -1.
  EXPECT_EQ(dlg.m_result.status, -1);
  EXPECT_EQ(dlg.m_result.Name(), "< AUTOMATIC >");
  EXPECT_EQ(dlg.m_result.ShortName(), "AUTO");
}

TEST_F(OperatorDlgTest, UnterminatedNamesAndLongListsStayInBounds) {
  // More records than the dialog takes: 20 go in and 16 rows are expected.
  std::vector<OperatorRecord> many(20, Op(1, "x", "y"));
  std::memset(many[0].name, 'N', sizeof many[0].name);  // no terminator at all
  COperatorDlg dlg(many.data(), static_cast<int>(many.size()), frame.EditionTexts(), frame.MainWindow());
  ui.RunModal([&] { return dlg.DoModal(); }, [&] {
    auto& list = ui.Active().Item<plat::ui::ReportList>(1010);
    EXPECT_EQ(list.GetItemCount(), 16);
    // The name must be cut at 20 characters; a read up to a terminator would run on into the bytes
    // behind the field. Record 0 also has to be among the 16 that are kept.
    EXPECT_NE(Row(std::string(20, 'N').c_str()), -1);
    ui.Click(IDCANCEL);
  });
}

}  // namespace
}  // namespace dialogtest
