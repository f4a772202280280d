// The insertion fields' dialogs on the registry: "New field" (223) writes a
// Text field at the next index or starts a list of choices, whose values the
// list-of-choices dialog (224) edits in place, deletes after its question,
// or lets the user pick.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>

#include "phonemanager/ui/messages/InsertionFieldKeys.h"
#include "phonemanager/ui/messages/ListOfChoicesDlg.h"
#include "phonemanager/ui/messages/NewFieldDlg.h"
#include "phonemanager/ui/tests/RowEditorSupport.h"
#include "platform/registry/RegKey.h"
#include "platform/ui/UiTypes.h"
#include "testing/DataRootFixture.h"
#include "testing/uidriver/UiDriver.h"

namespace dravinsel {
namespace {

using namespace plat::ui;

// Plays the user in dialogs 223 and 224 and checks the controls on screen together with the values
// left in the registry. A test seeds values, starts a dialog in RunModal's first callback, acts in
// the second, and reads the registry back during the run or after it. When a click opens another
// modal dialog, that click is itself run in a nested RunModal, as it returns only once the inner
// dialog has closed. Answers to message boxes are queued before the run that raises them.
std::filesystem::path FieldDialogScreenshot(const std::string& name) {
#ifdef NUV_SCREENSHOT_DIR
  return std::filesystem::path(NUV_SCREENSHOT_DIR) / (name + ".png");
#else
  return std::filesystem::temp_directory_path() / (name + ".png");
#endif
}

class InsertionFieldDialogsTest : public nuvtest::DataRootFixture {
 protected:
  static void SetField(const char* key, const std::string& name, const std::string& value) {
    ASSERT_EQ(plat::RegKey::Create(plat::HKeyCurrentUser, key).SetString(name, value), plat::err::Success);
  }
  static std::string Field(const char* key, const std::string& name) {
    const plat::RegKey k = plat::RegKey::Open(plat::HKeyCurrentUser, key);
    return k.valid() && k.HasValue(name) ? k.GetString(name) : "<none>";
  }
  // The rows of the values list, one a line.
  std::string ValueRows() {
    // The cast is unchecked, so call this only while 224 is in front: there 1054 is the values
    // list, while in 223 the same id is a radio button.
    auto& view = static_cast<QTreeView&>(ui.Control(1054));
    std::string out;
    for (int r = 0; r < view.model()->rowCount(); ++r) out += view.model()->index(r, 0).data().toString().toStdString() + "\n";
    return out;
  }
  // Types into the values list's open editor and confirms with Enter.
  void TypeInChoiceEditor(const char* text) {
    uitest::TypeInRowEditor(static_cast<QTreeView&>(ui.Control(1054)), text);
  }
  nuvtest::UiDriver ui;
};

TEST_F(InsertionFieldDialogsTest, ANewTextFieldTakesTheNextIndexAndAnEmptyOneNothing) {
  SetField(kMessageTextKey, "str[1]", "Hello");
  // Index 2 is left free on purpose: the new field must take 3 + 1 = 4 and not fill the gap.
  SetField(kMessageTextKey, "str[3]", "See you");
  CNewFieldDlg dlg;
  EXPECT_EQ(ui.RunModal([&] { return dlg.DoModal(); }, [&] {
    EXPECT_TRUE(ui.IsChecked(1000));
    EXPECT_EQ(ui.Text(1179), "Value of text field");
    ui.Click(IDOK);  // nothing typed: stays
    EXPECT_EQ(ui.Active().templateId(), 223u);
    ui.Type(1096, "Bonjour");
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*ui.Active().widget(), FieldDialogScreenshot("new_field_dlg")));
    ui.Click(IDOK);
  }), IDOK);
  EXPECT_EQ(Field(kMessageTextKey, "str[4]"), "Bonjour");
  EXPECT_EQ(Field(kMessageTextKey, "str[1]"), "Hello");
}

TEST_F(InsertionFieldDialogsTest, ANewListIsFilledEditedAndPrunedInItsOwnDialog) {
  CNewFieldDlg dlg;
  // Queued here because the question comes up deep inside the nested run, where the Delete click
  // waits for its answer.
  ui.AnswerNextMessageBox(IDYES);
  EXPECT_EQ(ui.RunModal([&] { return dlg.DoModal(); }, [&] {
    ui.ChooseRadio(1054);
    EXPECT_EQ(ui.Text(1179), "Name of list of choices field");
    ui.Type(1096, "Towns");
    // OK in 223 opens 224 for the new list, so the click runs as the body of an inner modal loop.
    ui.RunModal([&] { ui.Click(IDOK); return 0; }, [&] {
      EXPECT_EQ(ui.Active().GetWindowText(), "Edit List of choices: Towns");
      EXPECT_EQ(Field(kMessageListKey, "Towns[1]"), "") << "the list starts with one empty value";
      TypeInChoiceEditor("Paris");  // its editor opened at once
      EXPECT_EQ(Field(kMessageListKey, "Towns[1]"), "Paris");
      ui.Click(4);  // New: the next index, first row, editor open
      TypeInChoiceEditor("Lyon");
      EXPECT_EQ(Field(kMessageListKey, "Towns[2]"), "Lyon");
      EXPECT_EQ(ValueRows(), "Lyon\nParis\n");
      // Rows run from the highest index down, so row 1 is "Paris", stored as Towns[1]; the edit
      // must rewrite that value and add no index.
      ui.SelectRow(1054, 1);
      ui.Click(3);  // Edit
      TypeInChoiceEditor("Nice");
      EXPECT_EQ(Field(kMessageListKey, "Towns[1]"), "Nice");
      EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*ui.Active().widget(), FieldDialogScreenshot("list_of_choices_dlg")));
      ui.SelectRow(1054, 0);
      ui.Click(5);  // Delete, after the question
      EXPECT_EQ(ValueRows(), "Nice\n");
      // Closes 224; 223 then ends with IDOK by itself, with no second click.
      ui.Click(IDOK);
    });
  }), IDOK);
  ASSERT_EQ(ui.MessageBoxes().size(), 1u);
  EXPECT_EQ(ui.MessageBoxes()[0].text, "Delete value 'Lyon' for List of choices 'Towns' ?");
  EXPECT_EQ(Field(kMessageListKey, "Towns[2]"), "<none>");
  // Read afresh from the registry: of Towns[1] and Towns[2] only the first is left.
  EXPECT_EQ(CListOfChoicesDlg::LoadValues("Towns").size(), 1u);
}

TEST_F(InsertionFieldDialogsTest, DeleteAnsweredNoAndSelectModesChoice) {
  SetField(kMessageListKey, "Days[1]", "Monday");
  SetField(kMessageListKey, "Days[3]", "Friday");
  // Lists share one key and differ only in the name before the bracket, so this value must not
  // show up under "Days".
  SetField(kMessageListKey, "Towns[2]", "Paris");
  std::string chosen = "untouched";
  // With a string to fill, the dialog is in its select mode: the caption asks for a value and OK
  // writes the selected row's text into it.
  CListOfChoicesDlg dlg("Days", &chosen);
  ui.AnswerNextMessageBox(IDNO);
  EXPECT_EQ(ui.RunModal([&] { return dlg.DoModal(); }, [&] {
    EXPECT_EQ(ui.Active().GetWindowText(), "Select a value from the list: Days");
    EXPECT_EQ(ValueRows(), "Friday\nMonday\n") << "only that list's values, the newest first";
    ui.SelectRow(1054, 1);
    ui.Click(5);
    EXPECT_EQ(ValueRows(), "Friday\nMonday\n") << "No keeps it";
    // Row 1 is still selected after the refused delete, so OK hands back "Monday".
    ui.Click(IDOK);
  }), IDOK);
  EXPECT_EQ(chosen, "Monday");
  EXPECT_EQ(Field(kMessageListKey, "Days[1]"), "Monday");
}

// The Delete key on the values list asks as the Delete button does; keys
// other than Delete change nothing.
TEST_F(InsertionFieldDialogsTest, DeleteKeyOfTheValuesList) {
  SetField(kMessageListKey, "Days[1]", "Monday");
  SetField(kMessageListKey, "Days[2]", "Friday");
  CListOfChoicesDlg dlg("Days", nullptr);
  ui.AnswerNextMessageBox(IDYES);
  EXPECT_EQ(ui.RunModal([&] { return dlg.DoModal(); }, [&] {
    ui.SelectRow(1054, 1);
    QTest::keyClick(&ui.Control(1054), Qt::Key_M);
    EXPECT_TRUE(ui.MessageBoxes().empty());
    // Qt's item views search by typed letters, so the row is selected again to make sure that
    // Delete meets "Monday" wherever the letter key left the selection.
    ui.SelectRow(1054, 1);
    QTest::keyClick(&ui.Control(1054), Qt::Key_Delete);
    EXPECT_EQ(ValueRows(), "Friday\n");
    ui.Click(IDOK);
  }), IDOK);
  ASSERT_EQ(ui.MessageBoxes().size(), 1u);
  EXPECT_EQ(ui.MessageBoxes()[0].text, "Delete value 'Monday' for List of choices 'Days' ?");
  EXPECT_EQ(Field(kMessageListKey, "Days[1]"), "<none>");
}

}  // namespace
}  // namespace dravinsel
