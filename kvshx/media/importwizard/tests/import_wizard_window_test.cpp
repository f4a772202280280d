// The import wizard as a person uses it: its dialog driven through the UI
// test driver on real files, the edit mode with the real picture editor and
// player panes, the parameter dialogs, and screenshots of each.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <string>

#include "kvshx/media/engine/MediaConvert.h"
#include "kvshx/media/importwizard/ImportParamDlgs.h"
#include "kvshx/media/importwizard/tests/ImportWizardFixture.h"
#include "kvshx/media/picture/editor/Pictures.h"
#include "kvshx/shell/window/NSDialog.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/QtConvert.h"
#include "platform/ui/UiTypes.h"
#include "testing/uidriver/UiDriver.h"

namespace {

using importtest::ImportWizardTest;
namespace it = kvshx::importtext;


// The wizard, the import list and the close codes are inherited from ImportWizardTest; this class
// adds the UI driver and the record of what the wizard shows. A test opens the dialog with Open,
// acts on its controls through ui_, runs the queues with RunUntilClosed, then checks closeCodes_
// and the items of list_.
class ImportWizardWindowTest : public ImportWizardTest {
 protected:
  void SetUp() override {
    ImportWizardTest::SetUp();
    plat::ui::EnsureQtApplication();
  }
  void TearDown() override {
    // The wizard must go here and not with the base class: ui_record_ and ui_ belong to this
    // class, so they are destroyed before the inherited wizard_ would be. The pump then handles
    // the Qt events its destruction left, and the two statics are cleared so that the next test
    // does not start with this one's hook or dialog handle.
    wizard_.reset();
    ui_.Pump();
    kvshx::CNSWindow::s_bHookInstalled = false;
    kvshx::CNSWindow::s_hCurrentDialog = {};
    ImportWizardTest::TearDown();
  }

  // The wizard's dialog shown on the list (its rows owner-drawn when asked).
  kvshx::NSWindowHandle Open(bool ownerDrawnRows = false) {
    // The new wizard is constructed before the assignment destroys a previous one, so a test may
    // call Open several times without resetting wizard_ itself.
    wizard_ = std::make_unique<kvshx::CDropWizard>();
    wizard_->SetOwnerDrawnRows(ownerDrawnRows);
    // The wizard reports into ui_record_ through this object. Tests read the record after a pass,
    // and may set its onStep after Open since it is looked up while the pass runs.
    wizard_->SetUi(std::make_unique<importtest::RecordingUi>(ui_record_));
    // The wizard gets the address of the fixture's own list, which is why the tests can read its
    // decisions (m_bAccepted, m_bPrepared) straight from list_.
    wizard_->SetImportList(&list_);
    wizard_->SetPhoneName(importtest::kPhone);
    wizard_->SetImages(app_->GetInterfaceImage(u"bandhaut.png"), app_->GetInterfaceImage(u"mat_fond.jpg"),
                       app_->GetInterfaceImage(u"teskor.png"));
    // Codes are appended, not overwritten, so comparing the whole vector with one code also proves
    // that the handler ran only once.
    wizard_->SetCloseHandler([this](int code) { closeCodes_.push_back(code); });
    const kvshx::NSWindowHandle hDlg = wizard_->Show({});
    // A function returning a value cannot use ASSERT, so a failed Show is only recorded here;
    // callers wrap Open in ASSERT_TRUE to stop before they touch a dialog that does not exist.
    EXPECT_TRUE(hDlg);
    ui_.Pump();
    return hDlg;
  }
  // "Modifier...": the dialog opened and its first edit copy shown.
  bool OpenOnTheFirstEditCopy() {
    if (!Open()) return false;
    // Entering the edit mode takes more than the click: the pump and the message dispatch after it
    // let the posted part run before ShownIndex is read.
    ui_.Click(kvshx::IDC_DW_MODIFY);
    ui_.Pump();
    (void)plat::DispatchPendingMessages();
    return wizard_->ShownIndex() == 0;
  }
  // Needs an open dialog, as the handle is followed without a check. Once the wizard has closed,
  // GetDialog is empty and neither this nor the helpers that look up a control may be used.
  QWidget& DialogWidget() const { return *kvshx::NSDialogOf(wizard_->GetDialog())->widget(); }
  QTreeWidget& List() const { return *qobject_cast<QTreeWidget*>(&ui_.Control(kvshx::IDC_DW_LIST)); }
  void SetRowCheck(int row, bool checked) {
    // Sets the state on the row itself, as a click on its box would end up doing, and leaves the
    // wizard free to undo it. Read the result back with RowChecked rather than assuming that the
    // row kept the state.
    List().topLevelItem(row)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    ui_.Pump();
  }
  bool RowChecked(int row) { return List().topLevelItem(row)->checkState(0) == Qt::Checked; }
  // Runs posted messages and Qt events until the wizard ended or nothing is left.
  void RunUntilClosed() {
    // The 2000 rounds bound the wait, so a wizard that never closes fails the test's check of
    // closeCodes_ instead of hanging it. A round that dispatches nothing does not end the loop, it
    // only pumps Qt again. Codes left from an earlier close end it at once, so clear closeCodes_
    // before closing a second time.
    for (int round = 0; round < 2000 && closeCodes_.empty(); ++round) {
      ui_.Pump();
      if (plat::DispatchPendingMessages().dispatched == 0) ui_.Pump();
    }
  }
  std::filesystem::path Picture(const std::string& name, int w, int h) {
    const std::filesystem::path file = dir_ / name;
    MakePicture(file, w, h);
    return file;
  }
  std::filesystem::path TextFile(const std::string& name) {
    const std::filesystem::path file = dir_ / name;
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is complete before the path is returned.
    std::ofstream(file) << "not a picture\n";
    return file;
  }

  importtest::UiRecord ui_record_;
  nuvtest::UiDriver ui_;
};

// One file for each state: the JPEG is allowed as it is, the text file is forbidden and the BMP
// must be converted. Rows and list_ share their order, so row 1 is list_[1] throughout.
TEST_F(ImportWizardWindowTest, TheListShowsEachFileWithItsStateAndAForbiddenRowNeverStaysChecked) {
  AddFile(Picture("beach.jpg", 320, 240));
  AddFile(TextFile("notes.txt"));
  AddFile(Picture("big.bmp", 200, 150));
  ASSERT_TRUE(Open());
  ASSERT_EQ(List().topLevelItemCount(), 3);
  EXPECT_EQ(plat::ui::ToUtf8(List().topLevelItem(0)->text(0)), "Beach.jpg");
  EXPECT_EQ(List().topLevelItem(0)->text(1).toStdU16String(), Text(it::kAllowed));
  EXPECT_EQ(List().topLevelItem(1)->text(1).toStdU16String(), Text(it::kForbidden));
  EXPECT_EQ(List().topLevelItem(2)->text(1).toStdU16String(), Text(it::kMustConvert));
  EXPECT_EQ(List().headerItem()->text(3).toStdU16String(), Text(it::kColumnRemarks));
  // Fichier, Etat, Taille, Remarques at their widths, the sizes on the right,
  // grid lines between the cells; the wizard's own small icon.
  const int widths[] = {250, 120, 80, 250};
  for (int c = 0; c < 4; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(List().columnWidth(c), widths[c]);
    const Qt::Alignment side = c == 2 ? Qt::AlignRight : Qt::AlignLeft;
    // The mask drops the vertical flags that an alignment may also carry, leaving only left or
    // right to compare.
    EXPECT_EQ(Qt::Alignment(List().headerItem()->textAlignment(c)) & Qt::AlignHorizontal_Mask, side);
    EXPECT_EQ(Qt::Alignment(List().topLevelItem(0)->textAlignment(c)) & Qt::AlignHorizontal_Mask, side);
  }
  EXPECT_NE(kvshx::NSListViewGetExtendedStyle(wizard_->GetDialog(), kvshx::IDC_DW_LIST) & kvshx::NS_LVS_EX_GRIDLINES, 0u);
  EXPECT_FALSE(DialogWidget().windowIcon().isNull());
  EXPECT_TRUE(RowChecked(0));
  EXPECT_FALSE(RowChecked(1));
  EXPECT_TRUE(RowChecked(2));
  EXPECT_FALSE(ui_.IsVisible(kvshx::IDC_DW_ADVANCED));
  EXPECT_FALSE(ui_.IsVisible(kvshx::IDC_DW_TABS));
  EXPECT_TRUE(ui_.IsEnabled(kvshx::IDC_DW_MODIFY));
  EXPECT_FALSE(ui_.IsEnabled(kvshx::IDC_DW_ADD_ALL));  // a file must be converted: edit first
  EXPECT_TRUE(kvshx::NSIsTopmost(wizard_->GetDialog()));
  EXPECT_TRUE(nuvtest::UiDriver::Screenshot(DialogWidget(), importtest::Shot("import_wizard_list")));

  // The wizard reverts the check as it arrives, and the item stays refused along with its row.
  SetRowCheck(1, true);
  EXPECT_FALSE(RowChecked(1));
  EXPECT_EQ(list_[1]->m_bAccepted, 0);

  // Unchecking the file to convert: what is left is added as it is.
  SetRowCheck(2, false);
  EXPECT_EQ(list_[2]->m_bAccepted, 0);
  EXPECT_TRUE(ui_.IsEnabled(kvshx::IDC_DW_ADD_ALL));
  // With the last checked row gone there is nothing to add or to edit, so both buttons go grey;
  // before this, row 0 alone kept them usable.
  SetRowCheck(0, false);
  EXPECT_FALSE(ui_.IsEnabled(kvshx::IDC_DW_ADD_ALL));
  EXPECT_FALSE(ui_.IsEnabled(kvshx::IDC_DW_MODIFY));
}

// Each side is held to 400 on its own: 300 x 500 becomes 400 x 500 and 700 x 380 becomes 700 x
// 400, the other side staying as asked.
TEST_F(ImportWizardWindowTest, ItKeepsAtLeastFourHundredPixelsAndLaysItsButtonsOutFromTheCorner) {
  AddFile(Picture("beach.jpg", 320, 240));
  const kvshx::NSWindowHandle hDlg = Open();
  ASSERT_TRUE(hDlg);
  DialogWidget().resize(300, 500);
  ui_.Pump();
  EXPECT_EQ(DialogWidget().width(), 400);
  EXPECT_EQ(DialogWidget().height(), 500);
  DialogWidget().resize(700, 380);
  ui_.Pump();
  EXPECT_EQ(DialogWidget().width(), 700);
  EXPECT_EQ(DialogWidget().height(), 400);
  // Both sides are above the minimum, so the window is exactly 720 x 520 and the positions can be
  // worked out from the corner: Cancel ends at 710 and 515, each button to its left ends 10 pixels
  // before the next one, and the list stops 10 pixels above the buttons with equal left and right
  // margins.
  DialogWidget().resize(720, 520);
  ui_.Pump();
  const plat::WindowRect cancel = kvshx::NSGetDlgItemRect(hDlg, kvshx::IDC_DW_CANCEL);
  const plat::WindowRect modify = kvshx::NSGetDlgItemRect(hDlg, kvshx::IDC_DW_MODIFY);
  const plat::WindowRect addAll = kvshx::NSGetDlgItemRect(hDlg, kvshx::IDC_DW_ADD_ALL);
  const plat::WindowRect list = kvshx::NSGetDlgItemRect(hDlg, kvshx::IDC_DW_LIST);
  EXPECT_EQ(cancel.right, 720 - 10);
  EXPECT_EQ(cancel.bottom, 520 - 5);
  EXPECT_EQ(modify.right, cancel.left - 10);
  EXPECT_EQ(addAll.right, modify.left - 10);
  EXPECT_EQ(addAll.top, cancel.top);
  EXPECT_EQ(list.right, 720 - list.left);
  EXPECT_EQ(list.bottom, cancel.top - 10);
}

TEST_F(ImportWizardWindowTest, ModifyWithNoCheckedRowClosesWithCodeTwoAndCancelToo) {
  AddFile(Picture("beach.jpg", 320, 240));
  ASSERT_TRUE(Open());
  SetRowCheck(0, false);
  // "Modifier..." stays usable only while a row is checked; pressed anyway (as
  // its command may come before its state changes), nothing is left to edit.
  kvshx::NSEnableDlgItem(wizard_->GetDialog(), kvshx::IDC_DW_MODIFY, true);
  ui_.Click(kvshx::IDC_DW_MODIFY);
  RunUntilClosed();
  EXPECT_EQ(closeCodes_, std::vector<int>{2});
  EXPECT_FALSE(wizard_->GetDialog());

  // Without this the code of the first close would still be there, and RunUntilClosed would return
  // before the second close had run.
  closeCodes_.clear();
  ASSERT_TRUE(Open());
  ui_.Click(kvshx::IDC_DW_CANCEL);
  RunUntilClosed();
  EXPECT_EQ(closeCodes_, std::vector<int>{2});
  EXPECT_EQ(list_[0]->m_bPrepared, 0);
}

// The unchecked second file shows that the pass follows the checks: code 1 comes although only the
// first item was prepared.
TEST_F(ImportWizardWindowTest, AddAllWithoutEditingPreparesTheCheckedFilesAndClosesWithCodeOne) {
  AddFile(Picture("beach.jpg", 320, 240));
  AddFile(Picture("sea.jpg", 200, 100));
  ASSERT_TRUE(Open());
  SetRowCheck(1, false);
  ui_.Click(kvshx::IDC_DW_ADD_ALL);
  RunUntilClosed();
  EXPECT_EQ(closeCodes_, std::vector<int>{1});
  EXPECT_EQ(list_[0]->m_bPrepared, 1);
  EXPECT_EQ(list_[1]->m_bPrepared, 0);
  EXPECT_TRUE(ui_record_.waitClosed);
  EXPECT_FALSE(wizard_->GetDialog());
}

// "Ajouter tout" puts up the wait cursor and takes the mouse for the whole
// pass, and gives both back however the pass ends: done, a file that
// cannot be prepared, or the wizard deleted in the middle of it.
TEST_F(ImportWizardWindowTest, AddAllHoldsTheWaitCursorAndTheMouseUntilThePassEndsHoweverItEnds) {
  enum class End { Done, FileGone, WizardDeleted };
  for (const End end : {End::Done, End::FileGone, End::WizardDeleted}) {
    SCOPED_TRACE(int(end));
    list_.clear();
    closeCodes_.clear();
    // A fresh record also drops the onStep of the round before, which holds references to that
    // round's local variables.
    ui_record_ = {};
    // The tag gives each round its own file names, for example beach0.jpg and then beach1.jpg, so
    // that no round meets the files of another.
    const std::string tag = std::to_string(int(end));
    AddFile(Picture("beach" + tag + ".jpg", 320, 240));
    AddFile(Picture("sea" + tag + ".jpg", 200, 100));
    const kvshx::NSWindowHandle hDlg = Open();
    ASSERT_TRUE(hDlg);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Removing the first item's work file after the dialog has opened makes its preparation fail
    // inside the pass, not when the list is built.
    if (end == End::FileGone) std::filesystem::remove(folder_ / plat::WideToUtf8(list_[0]->m_szWorkName));
    std::vector<std::pair<int, bool>> seen;  // cursor shape and whether the dialog holds the mouse, per step
    ui_record_.onStep = [&] {
      const QCursor* cursor = QApplication::overrideCursor();
      // The shape is -1 when no override cursor is set, a value no Qt cursor shape has, so a
      // missing wait cursor fails the comparison below instead of crashing here.
      seen.emplace_back(cursor != nullptr ? int(cursor->shape()) : -1, plat::GetCapture() == hDlg);
    };
    if (end == End::WizardDeleted) {
      // The wizard goes (its owner closing) after the first file, before the second.
      QWidget& addAll = ui_.Control(kvshx::IDC_DW_ADD_ALL);
      QTest::mouseClick(&addAll, Qt::LeftButton, Qt::NoModifier, addAll.rect().center());
      // The messages are dispatched in steps of one and the loop looks at seen after each, so it
      // stops as soon as the first file has reported and the wizard can be deleted with the second
      // still to come.
      for (int round = 0; round < 2000 && seen.empty(); ++round) (void)plat::DispatchPendingMessages(1);
      wizard_.reset();
    } else {
      ui_.Click(kvshx::IDC_DW_ADD_ALL);
    }
    RunUntilClosed();
    // With no step recorded the loop below would check nothing and pass.
    ASSERT_FALSE(seen.empty());
    for (const auto& [shape, captured] : seen) {
      EXPECT_EQ(shape, int(Qt::WaitCursor));
      EXPECT_TRUE(captured);
    }
    // A file that cannot be prepared does not stop the pass: the second one is still stepped
    // through, giving 2 as in the normal case. Only the deletion cuts it to 1.
    EXPECT_EQ(seen.size(), end == End::WizardDeleted ? 1u : 2u);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(plat::ui::GetCursor(), plat::ui::CursorShape::Arrow);
    EXPECT_FALSE(plat::GetCapture());
    // A deleted wizard never calls its close handler, and its pass did not finish, so the checks
    // on code, items and messages are for the other two endings.
    if (end == End::WizardDeleted) {
      EXPECT_TRUE(closeCodes_.empty());
      continue;
    }
    EXPECT_EQ(closeCodes_, std::vector<int>{1});
    EXPECT_EQ(list_[0]->m_bPrepared, end == End::Done ? 1 : 0);
    // The failed file is told to the user in one message, yet the pass still closes with code 1.
    EXPECT_EQ(ui_record_.messages.size(), end == End::Done ? 0u : 1u);
  }
}

// A list with owner-drawn rows: its rows as high as the font asks, every
// cell cut with "..." to its column less 4 pixels, the states as before.
TEST_F(ImportWizardWindowTest, OwnerDrawnRowsCutEachCellToItsColumnAndKeepTheirStates) {
  AddFile(Picture("une_tres_longue_photo_de_vacances_a_la_plage_de_bretagne.jpg", 320, 240));
  AddFile(TextFile("notes.txt"));
  AddFile(Picture("sea.bmp", 200, 100));
  ASSERT_TRUE(Open(true));
  QTreeWidget& list = List();
  list.setFocus();
  list.setCurrentItem(list.topLevelItem(2));
  ui_.Pump();
  const QFontMetrics metrics(list.font());
  EXPECT_EQ(list.visualItemRect(list.topLevelItem(0)).height(), kvshx::CDropWizard::OwnerDrawnRowHeight(metrics));
  EXPECT_EQ(list.visualItemRect(list.topLevelItem(0)).height(),
            metrics.height() + metrics.descent() + metrics.leading() + 1);

  // The cutting itself: a text that fits stays whole; one too wide loses
  // characters at its end until it and "..." fit the width.
  list.setColumnWidth(0, 90);  // narrower than the kept name
  ui_.Pump();
  const QString name = list.topLevelItem(0)->text(0);
  const int column = list.columnWidth(0);
  // The checks on the cut text mean something only if the name is really too wide for the cell.
  ASSERT_GT(metrics.horizontalAdvance(name), column - 4);
  const QString cut = kvshx::CDropWizard::FitCellText(name, metrics, column - 4);
  EXPECT_TRUE(cut.endsWith(QStringLiteral("...")));
  EXPECT_TRUE(name.startsWith(cut.chopped(3)));
  EXPECT_LE(metrics.horizontalAdvance(cut), column - 4);
  // The cut is also no shorter than needed. It holds k characters and three dots, so its size less
  // 2 is k + 1: a cut of 13 has 10 characters of the name, and 11 of them with the dots must be
  // too wide.
  EXPECT_GT(metrics.horizontalAdvance(name.left(cut.size() - 2) + QStringLiteral("...")), column - 4);
  EXPECT_EQ(kvshx::CDropWizard::FitCellText(QStringLiteral("Sea.bmp"), metrics, column - 4), QStringLiteral("Sea.bmp"));
  // The dots are the least that is returned, even for a width in which they do not fit themselves.
  EXPECT_EQ(kvshx::CDropWizard::FitCellText(QStringLiteral("abc"), metrics, 0), QStringLiteral("..."));

  // The forbidden row still never stays checked.
  EXPECT_EQ(plat::ui::ToUtf8(list.topLevelItem(1)->text(1)), "Interdit");
  SetRowCheck(1, true);
  EXPECT_FALSE(RowChecked(1));
  EXPECT_TRUE(nuvtest::UiDriver::Screenshot(DialogWidget(), importtest::Shot("import_wizard_owner_drawn_rows")));
}

TEST_F(ImportWizardWindowTest, TheEditModeGivesEachEditableFileATabAndThePanelsAnswerDecidesThePass) {
  // A button of the edit mode and what it must lead to: the close code, and whether the BMP item
  // ends up prepared.
  struct Case {
    int button;
    int code;
    int prepared;
  };
  for (const Case c : {Case{kvshx::IDC_DW_ADD_ALL, 1, 1}, Case{kvshx::IDC_DW_CANCEL, 2, 0}}) {
    SCOPED_TRACE(c.button);
    list_.clear();
    closeCodes_.clear();
    AddFile(Picture("beach" + std::to_string(c.button) + ".jpg", 320, 240));
    AddFile(TextFile("notes.txt"));
    AddFile(Picture("big" + std::to_string(c.button) + ".bmp", 200, 150));
    ASSERT_TRUE(Open());
    ui_.Click(kvshx::IDC_DW_MODIFY);
    ui_.Pump();
    (void)plat::DispatchPendingMessages();
    ui_.Pump();
    ASSERT_TRUE(wizard_->IsEditMode());
    EXPECT_FALSE(ui_.IsVisible(kvshx::IDC_DW_LIST));
    EXPECT_TRUE(ui_.IsVisible(kvshx::IDC_DW_TABS));
    EXPECT_TRUE(ui_.IsVisible(kvshx::IDC_DW_ADVANCED));
    auto* tabs = qobject_cast<QTabBar*>(&ui_.Control(kvshx::IDC_DW_TABS));
    // Three files but two tabs, as the forbidden text file gets no edit copy. From there on tab
    // and list positions differ: copy 1 stands for list_[2], which is what m_nSourceIndex records.
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(plat::ui::ToUtf8(tabs->tabText(1)), "Big" + std::to_string(c.button) + ".bmp");
    ASSERT_NE(wizard_->Panel(), nullptr);
    EXPECT_EQ(wizard_->PanelCategory(), kvshx::kImportPicture);
    EXPECT_EQ(wizard_->EditList().at(1)->m_nSourceIndex, 2);
    EXPECT_EQ(wizard_->GetItemCount(), 2);
    EXPECT_EQ(wizard_->IsItemExcluded(), 0);
    // In the list this button is grey while a checked file must be converted; here it is usable,
    // the same BMP being open for editing.
    EXPECT_TRUE(ui_.IsEnabled(kvshx::IDC_DW_ADD_ALL));
    ui_.Click(c.button);
    RunUntilClosed();
    EXPECT_EQ(closeCodes_, std::vector<int>{c.code});
    EXPECT_EQ(list_[2]->m_bPrepared, c.prepared);
  }
}

TEST_F(ImportWizardWindowTest, TheNameDialogRefusesEveryForbiddenCharacterAndStaysOpen) {
  // The dialog is created from its template, and this test never opens the wizard, so the
  // templates are registered by hand.
  kvshx::RegisterImportWizardTemplates();
  for (const char* name : {"a<b", "a>b", "a|b", "a\\b", "a/b", "a:b", "a;b", "a*b", "a?b", "a\"b"}) {
    SCOPED_TRACE(name);
    // The driver keeps its message boxes from one round to the next; clearing them lets each round
    // expect exactly one.
    ui_.ClearRecords();
    kvshx::CImportNameDlg dialog;
    dialog.SetName(u"Beach", 30);
    const int result = ui_.RunModal([&] { return int(dialog.DoModal({}, kvshx::IDD_IMPORT_NAME)); }, [&] {
      EXPECT_EQ(ui_.Text(kvshx::IDC_PARAM_NAME), "Beach");
      ui_.Retype(kvshx::IDC_PARAM_NAME, name);
      // The answer has to be queued before the click, because the message box opens and waits
      // inside it.
      ui_.AnswerNextMessageBox(plat::ui::IDOK);
      ui_.Click(1);
      ASSERT_EQ(ui_.MessageBoxes().size(), 1u);
      EXPECT_EQ(ui_.MessageBoxes()[0].text,
                "Un nom de fichier ne peut pas contenir les caractères suivants :\n/ : * ? \" < > |");
      EXPECT_EQ(ui_.MessageBoxes()[0].caption, "Dravinsel Multimedia");
      EXPECT_TRUE(ui_.MessageBoxes()[0].topmost);
      EXPECT_EQ(ui_.MessageBoxes()[0].style & 0xF0u, plat::ui::MB_ICONERROR);
      EXPECT_EQ(ui_.Active().templateId(), kvshx::IDD_IMPORT_NAME);  // still open, the name to correct
      // Control 2 leaves without accepting: DoModal gives 0 and Name still returns the text set
      // before, not the refused one.
      ui_.Click(2);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(dialog.Name(), u"Beach");
  }
}

// Only the last extension goes: "my.holiday.png" becomes "my.holiday", the earlier dot being part
// of the name. With an empty field the accept button is disabled, so no message is needed for it.
TEST_F(ImportWizardWindowTest, TheNameDialogDropsATypedExtensionAndNeedsAName) {
  kvshx::RegisterImportWizardTemplates();
  kvshx::CImportNameDlg dialog;
  dialog.SetName(u"Beach", 12);
  const int result = ui_.RunModal([&] { return int(dialog.DoModal({}, kvshx::IDD_IMPORT_NAME)); }, [&] {
    ui_.Retype(kvshx::IDC_PARAM_NAME, "");
    EXPECT_FALSE(ui_.IsEnabled(1));
    ui_.Retype(kvshx::IDC_PARAM_NAME, "my.holiday.png");
    EXPECT_TRUE(ui_.IsEnabled(1));
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*ui_.Active().widget(), importtest::Shot("import_name_588")));
    ui_.Click(1);
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(dialog.Name(), u"my.holiday");
  EXPECT_TRUE(ui_.MessageBoxes().empty());
}

TEST_F(ImportWizardWindowTest, EditModeShowsAPictureTabThenASoundTabAndTheirParameterDialogs) {
  AddFile(Picture("beach.bmp", 320, 240));
  const std::filesystem::path tone = dir_ / "tone.wav";
  MakeTone(tone, 22050, 16, 0.5);
  AddFile(tone);
  ASSERT_TRUE(Open());
  ASSERT_TRUE(ui_.IsEnabled(kvshx::IDC_DW_MODIFY));
  ui_.Click(kvshx::IDC_DW_MODIFY);
  // Switching panes takes several turns between the posted messages and the Qt events, so both are
  // run alternately five times rather than once.
  const auto settle = [&] {
    for (int i = 0; i < 5; ++i) {
      ui_.Pump();
      (void)plat::DispatchPendingMessages();
    }
    ui_.Pump();
  };
  settle();
  ASSERT_EQ(wizard_->PanelCategory(), kvshx::kImportPicture);
  DialogWidget().resize(760, 560);
  settle();

  // The picture's name dialog: a new name, the tab follows with the item's extension.
  ui_.RunModal([&] { ui_.Click(kvshx::IDC_DW_ADVANCED); return 0; }, [&] {
    EXPECT_EQ(ui_.Active().templateId(), kvshx::IDD_IMPORT_NAME);
    ui_.Retype(kvshx::IDC_PARAM_NAME, "Plage.jpeg");
    ui_.Click(1);
  });
  auto* tabs = qobject_cast<QTabBar*>(&ui_.Control(kvshx::IDC_DW_TABS));
  // The typed .jpeg is dropped and the item's own .bmp put back, since renaming must not change
  // what the file is; the title holds the bare name.
  EXPECT_EQ(plat::ui::ToUtf8(tabs->tabText(0)), "Plage.bmp");
  EXPECT_EQ(list_[0]->m_szTitle, u"Plage");
  EXPECT_TRUE(ui_.IsEnabled(kvshx::IDC_DW_ADVANCED));

  // The sound's tab: the picture editor leaves, the player comes.
  tabs->setCurrentIndex(1);
  settle();
  ASSERT_EQ(wizard_->PanelCategory(), kvshx::kImportSound);
  EXPECT_EQ(wizard_->ShownIndex(), 1);
  EXPECT_TRUE(nuvtest::UiDriver::Screenshot(DialogWidget(), importtest::Shot("import_wizard_edit_sound")));
  // Starting from 0, a value other than 0 after the dialog can only come from the choice made in
  // it.
  app_->m_nAudioEncoderId = 0;
  ui_.RunModal([&] { ui_.Click(kvshx::IDC_DW_ADVANCED); return 0; }, [&] {
    EXPECT_EQ(ui_.Active().templateId(), kvshx::IDD_IMPORT_ENCODING);
    EXPECT_FALSE(ui_.IsVisible(kvshx::IDC_DW_FORMAT));
    auto* encoders = qobject_cast<QComboBox*>(&ui_.Control(kvshx::IDC_DW_AUDIO_ENCODER));
    auto* attributes = qobject_cast<QComboBox*>(&ui_.Control(kvshx::IDC_DW_ATTRIBUTES));
    EXPECT_GT(encoders->count(), 0);
    EXPECT_GT(attributes->count(), 0);
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*ui_.Active().widget(), importtest::Shot("import_encoding_582")));
    ui_.Retype(kvshx::IDC_PARAM_NAME, "Bip");
    ui_.Click(1);
  });
  EXPECT_EQ(list_[1]->m_szTitle, u"Bip");
  EXPECT_EQ(plat::ui::ToUtf8(tabs->tabText(1)), "Bip.wav");
  EXPECT_NE(app_->m_nAudioEncoderId, 0u);  // the choice became the user's default
  EXPECT_TRUE(ui_.MessageBoxes().empty());
  ui_.Click(kvshx::IDC_DW_CANCEL);
  RunUntilClosed();
  EXPECT_EQ(closeCodes_, std::vector<int>{2});
}

// The source is only a sound while the dialog is told it is a video, so its video encoder box has
// nothing selected (-1). Accepting then brings the message, and the dialog has to be closed with
// control 2, giving 0.
TEST_F(ImportWizardWindowTest, TheEncodingDialogOfAVideoWithoutAVideoEncoderSays9805AndStays) {
  kvshx::RegisterImportWizardTemplates();
  const std::filesystem::path tone = dir_ / "tone.wav";
  MakeTone(tone, 8000, 16, 0.3);
  kvshx::CMediaConvert convert(kvshx::MediaConvertContext::FromApplication());
  convert.deviceKey = importtest::kPhone;
  convert.sourcePath = plat::Utf8ToWide(tone.string());
  kvshx::CImportEncodingDlg dialog(convert, kvshx::kImportVideo);
  dialog.SetName(u"clip", 30);
  const int result = ui_.RunModal([&] { return int(dialog.DoModal({}, kvshx::IDD_IMPORT_ENCODING)); }, [&] {
    EXPECT_EQ(qobject_cast<QComboBox*>(&ui_.Control(kvshx::IDC_DW_VIDEO_ENCODER))->currentIndex(), -1);
    ui_.AnswerNextMessageBox(plat::ui::IDOK);
    ui_.Click(1);
    ASSERT_EQ(ui_.MessageBoxes().size(), 1u);
    EXPECT_EQ(ui_.MessageBoxes()[0].text, "Paramètres d'encodage incorrects. Réessayez avec d'autres paramètres.");
    EXPECT_EQ(ui_.MessageBoxes()[0].style & 0xF0u, plat::ui::MB_ICONERROR);
    ui_.Click(2);
  });
  EXPECT_EQ(result, 0);
}

TEST_F(ImportWizardWindowTest, TheEditorStoresAPictureToConvertUnderTheLimitOfTheFormatItWrites) {
  // A 1600 x 1200 WBMP (234 KB) over the phone's 8 KB for WBMP goes to the phone as its JPEG.
  std::string wbmp("\x00\x00\x8C\x40\x89\x30", 6);
  // At one bit per pixel a row of 1600 takes 200 bytes, so 1200 rows make 240000 bytes after the 6
  // of the header. The header is built with its length because it begins with a zero byte, where a
  // plain C string would end.
  wbmp += std::string(200 * 1200, '\x55');
  std::ofstream(dir_ / "grand.wbmp", std::ios::binary) << wbmp;
  struct Case {
    const char* name;
    std::filesystem::path file;
    int limit;  // what the editor's store may write
  };
  const Case cases[] = {
      {"a WBMP to convert: the JPEG's limit", dir_ / "grand.wbmp", 200000},
      {"a JPEG the phone takes: its own", Picture("plage.jpg", 320, 240), 200000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto record = importtest::PhoneRecord();
    // The record gets a sixth format, index 5, so that the phone lists WBMP with a limit of 8192.
    // The limit expected from the wizard is 200000 all the same, which shows that it follows the
    // format written and not the source.
    record->FormatCount = 6;
    importtest::SetFormat(record->Formats[5], 107, 1, ".WBMP", 8192, 0, 0, 0);
    record->Formats[5].Convertible = 0;
    StartOverWith(*record);
    wizard_.reset();
    AddFile(c.file);
    ASSERT_TRUE(OpenOnTheFirstEditCopy());
    kvshx::CNSViewBase& host = *wizard_;
    EXPECT_EQ(host.GetMaxFileSize(), c.limit);
    // The editor's files are the JPEG it wrote: the item names them so.
    std::u16string key, folder;
    host.GetNewFileNames(-1, key, 64, folder, 520);
    host.UpdateItemFiles(key.c_str(), (u"W" + key + u".JPG").c_str(), (u"O" + key + u".JPG").c_str(), 1234, u".JPG",
                         1.0f, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(list_[0]->m_szExtension, u".JPG");
    EXPECT_EQ(FileOf(*list_[0], u'W').filename().string(), plat::WideToUtf8(u"W" + key + u".JPG"));
    // The wizard goes before the next round starts over with a new phone record.
    wizard_.reset();
    ui_.Pump();
  }
}

// The text file comes first on purpose: the only copy is number 0 but belongs to list_[1], so an
// operation that mixed up the two indexes would hit the wrong item.
TEST_F(ImportWizardWindowTest, TheHostOperationsWorkOnTheShownCopyAndItsItem) {
  AddFile(TextFile("notes.txt"));
  AddFile(Picture("beach.jpg", 320, 240));
  ASSERT_TRUE(OpenOnTheFirstEditCopy());
  kvshx::CNSViewBase& host = *wizard_;
  EXPECT_EQ(host.m_nKind, kvshx::CNSViewBase::kImportWizard);
  kvshx::CImportItem& item = *list_[1];
  const kvshx::CImportItem& copy = *wizard_->EditList().at(0);
  EXPECT_EQ(copy.m_nSourceIndex, 1);

  std::u16string key, folder;
  host.GetNewFileNames(-1, key, 64, folder, 520);
  EXPECT_EQ(key.size(), 12u);
  EXPECT_EQ(key[3], u'-');
  EXPECT_EQ(folder, item.m_szFolder);
  host.UpdateItemFiles(key.c_str(), (u"W" + key + u".JPG").c_str(), (u"O" + key + u".JPG").c_str(), 1234, u".JPG",
                       2.0f, 1, 2, 3, 4, 5, 6);
  // One call has to reach both objects, the item in the list and the copy being edited; the same
  // checks run on each.
  for (const kvshx::CImportItem* target : {static_cast<const kvshx::CImportItem*>(&item), &copy}) {
    EXPECT_EQ(target->m_szKey, key);
    EXPECT_EQ(target->m_szWorkName, u"W" + key + u".JPG");
    EXPECT_EQ(target->m_nFileSize, 1234);
    EXPECT_FLOAT_EQ(target->m_fZoom, 2.0f);
    EXPECT_EQ(target->m_PictureValues[5], 6);
    EXPECT_EQ(target->m_bEdited, 1);
    EXPECT_EQ(target->m_bPrepared, 1);
  }
  EXPECT_EQ(host.IsItemStored(), 1);
  // A change in the editor makes the stored files out of date, so the item counts as not stored
  // until it is written again.
  host.OnPictureModified();
  EXPECT_EQ(host.IsItemStored(), 0);
  // The arguments are start, end and whole length. Keeping 10 to 20 out of 30 means the file can
  // no longer go as it is, so the item must be converted and becomes pending.
  host.SetSelection(10, 20, 30);
  EXPECT_EQ(host.GetSelectionStart(), 10);
  EXPECT_EQ(host.GetSelectionEnd(), 20);
  EXPECT_EQ(item.m_llLength, 30);
  EXPECT_EQ(item.m_bMustConvert, 1);
  EXPECT_EQ(host.IsItemPending(), 1);
  const int max = host.GetMaxFileSize();
  EXPECT_EQ(max, item.m_nMaxSize);
  // Valid numbers run from 1 to the size limit, both included; 0 and limit + 1 are the nearest
  // refused values.
  EXPECT_EQ(host.IsValidItemNumber(0), 0);
  EXPECT_EQ(host.IsValidItemNumber(1), 1);
  EXPECT_EQ(host.IsValidItemNumber(max), 1);
  EXPECT_EQ(host.IsValidItemNumber(max + 1), 0);
  std::u16string phone;
  host.GetCurrentMobileName(phone, 520);
  EXPECT_EQ(phone, importtest::kPhone);
  std::u16string name;
  host.GetItemName(name);
  EXPECT_EQ(name, u"beach.JPG");
  EXPECT_EQ(host.GetViewWindow(), host.GetViewWindow());
  EXPECT_TRUE(host.GetViewWindow());

  // The hidden combo boxes: a reset disables, an added line enables.
  host.ResetAudioCombo();
  EXPECT_EQ(host.AudioComboGetCount(), 0);
  EXPECT_FALSE(ui_.IsEnabled(kvshx::IDC_DW_AUDIO_ENCODER));
  host.AudioComboAddString(u"PCM", 8);
  host.AudioComboAddString(u"ADPCM MARVO", 16);
  EXPECT_TRUE(ui_.IsEnabled(kvshx::IDC_DW_AUDIO_ENCODER));
  EXPECT_EQ(host.AudioComboFindExact(u"adpcm marvo"), 1);
  EXPECT_EQ(host.AudioComboGetItemData(1), 16);
  EXPECT_EQ(host.AudioComboGetItemData(7), -1);
  host.AudioComboSetSelection(1);
  EXPECT_EQ(host.AudioComboGetSelection(), 1);
  std::u16string line;
  host.AudioComboGetText(0, line);
  EXPECT_EQ(line, u"PCM");
  EXPECT_FALSE(ui_.IsVisible(kvshx::IDC_DW_AUDIO_ENCODER));

  host.SetItemAdded(0);
  EXPECT_EQ(item.m_bAccepted, 0);
  EXPECT_EQ(host.IsItemExcluded(), 1);
  // Accepted again, so that the 0 read after OnItemNotStored comes from that call and not from the
  // exclusion before it.
  host.SetItemAdded(1);
  host.OnItemNotStored();
  EXPECT_EQ(item.m_bAccepted, 0);
  EXPECT_EQ(item.m_bPrepared, 0);
  // Here item and copy part: the failure clears the item's prepared flag, while the copy keeps the
  // one set by UpdateItemFiles.
  EXPECT_EQ(copy.m_bPrepared, 1);
  EXPECT_EQ(host.IsItemStored(), 1);  // a copy no longer accepted needs nothing more
}

}  // namespace
