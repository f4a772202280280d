/*
 * Defines the sample dialog with its three templates and tests a dialog's life: data exchange, the
 * ways to close it, validation, failures on opening, and the language of the standard boxes. The
 * dialog's constructor fills its message map with handlers that log to events, and DoDataExchange
 * ties the controls to its members. Modal tests hand RunModal the blocking DoModal call together
 * with the user's steps to perform while it is open, then examine the result and the members.
 * Modeless ones call Create and use the window directly.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QLocale>
#include <QTranslator>
#include <algorithm>
#include <cstdlib>
#include <QCloseEvent>
#include <QLineEdit>

#include <gtest/gtest.h>

#include "platform/ui/Edit.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/tests/SampleDialog.h"
#include "testing/uidriver/UiDriver.h"
#include "ui_MissingControlDlg.h"
#include "ui_SampleDlg.h"
#include "ui_WrongIdDlg.h"

namespace uitest {

using namespace plat::ui;

DialogTemplate SampleTemplate() { return UiTemplate<Ui::SampleDlg>(100); }
// All three templates are given the dialog id 100. This one lacks control 1003, and the next is
// refused as the wrong template when the dialog opens.
DialogTemplate MissingControlTemplate() { return UiTemplate<Ui::MissingControlDlg>(100); }
DialogTemplate WrongIdTemplate() { return UiTemplate<Ui::WrongIdDlg>(100); }

// The handlers are registered here, before a window exists, so they are in place for the first
// notification. Each adds a line to events in the order of arrival, which the tests search.
SampleDialog::SampleDialog(DialogTemplate dialogTemplate, Window* parent) : Dialog(std::move(dialogTemplate), parent) {
  messageMap().OnControl(EN_CHANGE, 1001, [this] { events.push_back("change 1001: " + GetDlgItemText(1001)); });
  messageMap().OnCommand(1004, [this] { events.push_back("click 1004"); });
  messageMap().OnCommandRange(1005, 1007, [this](unsigned id) { events.push_back("radio " + std::to_string(id)); });
}

// The call is counted before anything else, so it counts even if the base class throws. Ending the
// dialog here with 42 makes DoModal return 42 without showing it.
bool SampleDialog::OnInitDialog() {
  ++initCalls;
  Dialog::OnInitDialog();
  if (endInInit) EndDialog(42);
  return true;
}

// One list of fields serves both directions: members to controls when the dialog opens, controls
// to members on OK or UpdateData(true). A member left out here would be neither shown nor stored.
void SampleDialog::DoDataExchange(DataExchange& dx) {
  DDX_Text(dx, 1001, name);
  DDX_Text(dx, 1002, number);
  DDX_Check(dx, 1004, keep);
  // The member holds the position within the group that starts at 1005, not an id: 1006 is 1 and
  // 1007 is 2.
  DDX_Radio(dx, 1005, mode);
  // A local that is dropped on return: the exchange needs control 1003 to exist, but its text is
  // not kept in the dialog.
  std::string code;
  DDX_Text(dx, 1003, code);
}

namespace {

// Holds just the driver. Each test builds its own dialog, because the templates and the way of
// opening differ.
class DialogTest : public ::testing::Test {
 protected:
  nuvtest::UiDriver ui;
};

TEST_F(DialogTest, ExchangesDataBothWaysAndEndsWithOk) {
  SampleDialog dlg(SampleTemplate());
  // The second function runs while DoModal is blocking, and RunModal returns what DoModal
  // returned.
  const int result = ui.RunModal([&] { return dlg.DoModal(); }, [&] {
    EXPECT_EQ(ui.Text(1001), "initial");
    EXPECT_EQ(ui.Text(1002), "7");
    EXPECT_TRUE(ui.IsChecked(1004));
    EXPECT_TRUE(ui.IsChecked(1006));
    ui.Retype(1001, "Bob");
    ui.Retype(1002, "12");
    // The box starts checked, so one click clears it and keep ends as 0.
    ui.Click(1004);
    ui.ChooseRadio(1007);
    ui.Click(IDOK);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(dlg.name, "Bob");
  EXPECT_EQ(dlg.number, 12);
  EXPECT_EQ(dlg.keep, 0);
  EXPECT_EQ(dlg.mode, 2);
  EXPECT_FALSE(dlg.IsWindow()) << "the window goes when DoModal returns";
  ASSERT_FALSE(dlg.events.empty());
  // Clicking OK adds no line of its own, so the radio button chosen just before is the last event.
  EXPECT_EQ(dlg.events.back(), "radio 1007");
  // Retyping can raise several change events, so the one with the finished text is searched for
  // rather than expected at a fixed place.
  EXPECT_NE(std::find(dlg.events.begin(), dlg.events.end(), "change 1001: Bob"), dlg.events.end());
  EXPECT_NE(std::find(dlg.events.begin(), dlg.events.end(), "click 1004"), dlg.events.end());
}

TEST_F(DialogTest, EveryWayOfLeavingWithoutOkIsCancel) {
  struct Case {
    const char* what;
    std::function<void(nuvtest::UiDriver&, SampleDialog&)> leave;
  };
  const Case cases[] = {
      {"Cancel button", [](nuvtest::UiDriver& d, SampleDialog&) { d.Click(IDCANCEL); }},
      {"Escape", [](nuvtest::UiDriver& d, SampleDialog&) { d.PressKey(Qt::Key_Escape); }},
      {"close box", [](nuvtest::UiDriver&, SampleDialog& dlg) { dlg.widget()->close(); }},
      {"WM_CLOSE", [](nuvtest::UiDriver&, SampleDialog& dlg) { dlg.SendMessage(plat::WM_CLOSE); }},
  };
  for (const Case& c : cases) {
    SampleDialog dlg(SampleTemplate());
    const int result = ui.RunModal([&] { return dlg.DoModal(); }, [&] {
      // The field is changed first, so a wrongly stored value would show up as "changed" in name.
      ui.Retype(1001, "changed");
      c.leave(ui, dlg);
    });
    EXPECT_EQ(result, IDCANCEL) << c.what;
    EXPECT_EQ(dlg.name, "initial") << c.what << ": Cancel must not take the controls' values";
  }
}

TEST_F(DialogTest, EnterPressesTheDefaultButton) {
  SampleDialog dlg(SampleTemplate());
  const int result = ui.RunModal([&] { return dlg.DoModal(); }, [&] {
    ui.Retype(1001, "typed");
    ui.PressKey(Qt::Key_Return);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(dlg.name, "typed");
}

TEST_F(DialogTest, FailedValidationKeepsTheDialogOpen) {
  SampleDialog dlg(SampleTemplate());
  // Queued before the dialog runs, since the validation message opens inside the click on OK and
  // would otherwise wait for an answer.
  ui.AnswerNextMessageBox(IDOK);
  const int result = ui.RunModal([&] { return dlg.DoModal(); }, [&] {
    ui.Retype(1002, "twelve");
    ui.Click(IDOK);
    EXPECT_TRUE(dlg.IsWindowVisible());
    ui.Retype(1002, "12");
    ui.Click(IDOK);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(dlg.number, 12);
  // Exactly one box: the first OK was refused because "twelve" is no integer, and the second
  // passed with "12".
  ASSERT_EQ(ui.MessageBoxes().size(), 1u);
  EXPECT_EQ(ui.MessageBoxes()[0].text, "Please enter an integer.");
}

TEST_F(DialogTest, EndDialogDuringInitialisationNeverShowsIt) {
  SampleDialog dlg(SampleTemplate());
  dlg.endInInit = true;
  // Called without RunModal, as no user steps are needed: the dialog has ended before it could
  // wait for input.
  EXPECT_EQ(dlg.DoModal(), 42);
  EXPECT_EQ(dlg.initCalls, 1);
}

// A template that lacks a control the code uses is found by the first test
// that opens the dialog, with the dialog's and the control's ids.
TEST_F(DialogTest, TemplateWithoutAControlTheCodeUsesFailsLoudly) {
  SampleDialog dlg(MissingControlTemplate());
  try {
    (void)dlg.DoModal();
    // Reached only if DoModal returns normally; the expected exception jumps past it to the
    // handler.
    FAIL() << "opening the dialog must fail";
  } catch (const MissingControlError& e) {
    EXPECT_STREQ(e.what(), "dialog 100 has no control 1003");
  }
  // A failed opening must clean up after itself: no window remains, and the dialog is not left in
  // the list of open ones.
  EXPECT_FALSE(dlg.IsWindow());
  EXPECT_TRUE(Dialog::OpenDialogs().empty());
}

TEST_F(DialogTest, WrongTemplateOrWrongControlKindFailsLoudly) {
  SampleDialog wrong(WrongIdTemplate());
  EXPECT_THROW((void)wrong.DoModal(), std::logic_error);

  SampleDialog dlg(SampleTemplate());
  ASSERT_TRUE(dlg.Create());
  EXPECT_THROW((void)dlg.Item<Edit>(1004), std::logic_error) << "1004 is a check box";
  EXPECT_NO_THROW((void)dlg.Item<Edit>(1001));
  // Two ways to look up a control: FindControl answers null for an unknown id, while GetDlgItem
  // throws.
  EXPECT_EQ(dlg.FindControl(4242), nullptr);
  EXPECT_THROW((void)dlg.GetDlgItem(4242), MissingControlError);
}

TEST_F(DialogTest, ModelessDialogLivesUntilDestroyed) {
  SampleDialog dlg(SampleTemplate());
  ASSERT_TRUE(dlg.Create());
  EXPECT_FALSE(dlg.IsWindowVisible()) << "Create leaves showing to the caller";
  dlg.ShowWindow(SW_SHOW);
  EXPECT_EQ(ui.ActiveDialog(), &dlg);
  ui.Retype(1001, "modeless");
  // The argument true means from the controls to the members, so name takes the typed text while
  // the dialog stays open.
  EXPECT_TRUE(dlg.UpdateData(true));
  EXPECT_EQ(dlg.name, "modeless");
  ui.Click(IDOK);
  EXPECT_EQ(dlg.result(), IDOK);
  EXPECT_FALSE(dlg.IsWindowVisible());
  EXPECT_TRUE(dlg.IsWindow()) << "a modeless dialog is hidden by EndDialog, not destroyed";
  EXPECT_TRUE(dlg.DestroyWindow());
  EXPECT_EQ(ui.ActiveDialog(), nullptr);
}

TEST_F(DialogTest, WindowCallsOnControls) {
  SampleDialog dlg(SampleTemplate());
  ASSERT_TRUE(dlg.Create());
  Window* edit = dlg.GetDlgItem(1001);
  EXPECT_EQ(edit->GetDlgCtrlID(), 1001);
  // EnableWindow returns whether the window was disabled before the call, not whether the call
  // succeeded: false the first time, true when it is enabled again.
  EXPECT_FALSE(edit->EnableWindow(false)) << "it was enabled before";
  EXPECT_FALSE(edit->IsWindowEnabled());
  EXPECT_TRUE(edit->EnableWindow(true));
  // The arguments are left, top, width and height, while Rect holds edges: 20 + 100 gives right
  // 120 and 30 + 24 gives bottom 54.
  edit->MoveWindow(20, 30, 100, 24);
  EXPECT_EQ(edit->GetClientRect(), (Rect{0, 0, 100, 24}));
  const Rect onScreen = edit->GetWindowRect();
  EXPECT_EQ(dlg.ScreenToClient(onScreen), (Rect{20, 30, 120, 54}));
  dlg.CheckRadioButton(1005, 1007, 1005);
  EXPECT_EQ(dlg.GetCheckedRadioButton(1005, 1007), 1005);
  dlg.CheckRadioButton(1005, 1007, 0);
  EXPECT_EQ(dlg.GetCheckedRadioButton(1005, 1007), 0) << "radio buttons can all be cleared from code";
}

// A message box's buttons speak the desktop's language (the user's locale),
// as the system's own boxes do, whatever language the program's texts are in.
TEST_F(DialogTest, MessageBoxButtonsFollowTheUsersLocale) {
  struct Case {
    const char* locale;
    unsigned style;
    std::vector<std::string> buttons;
  };
  // The expected labels are in sorted order, where "&" comes before the letters, to match the
  // sorted list built below.
  const Case cases[] = {
      {"fr_FR.UTF-8", MB_YESNO, {"&Non", "&Oui"}},
      {"fr_CA", MB_RETRYCANCEL, {"&Recommencer", "Annuler"}},
      {"C.UTF-8", MB_YESNO, {"&No", "&Yes"}},
      {"en_GB.UTF-8", MB_OKCANCEL, {"Cancel", "OK"}},
      // A language without texts of its own: English.
      {"de_DE.UTF-8", MB_YESNOCANCEL, {"&No", "&Yes", "Cancel"}},
  };
  const char* kept = std::getenv("LC_ALL");
  // Copied at once, because the setenv calls below may overwrite the storage getenv points to. The
  // pointer itself is used later only to tell whether the variable was set.
  const std::string before = kept != nullptr ? kept : "";
  for (const Case& c : cases) {
    ::setenv("LC_ALL", c.locale, 1);
    // A yes/no box has no Cancel button, so it is answered with No; the other sets in the table
    // all have Cancel. The mask leaves just the button set of the style.
    ui.AnswerNextMessageBox((c.style & MB_TYPEMASK) == MB_YESNO ? IDNO : IDCANCEL);
    (void)MessageBox(nullptr, "Question ?", "Titre", c.style);
    ASSERT_FALSE(ui.MessageBoxes().empty());
    // The records are not cleared between rounds, so the newest box is the last one.
    std::vector<std::string> shown = ui.MessageBoxes().back().buttons;
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, c.buttons) << c.locale;
  }
  // An unset variable is removed again rather than set to an empty text.
  if (kept != nullptr) ::setenv("LC_ALL", before.c_str(), 1);
  else ::unsetenv("LC_ALL");
}

// The file dialogs speak the desktop's language through the system's Qt
// translations, as the system's own dialogs do.
TEST_F(DialogTest, TheFileDialogSpeaksTheLanguageOfTheQtTranslations) {
  QTranslator* french = InstallQtTranslations(QLocale(QLocale::French, QLocale::France));
  // A null translator means that the translations are not installed, which skips the test instead
  // of failing it.
  if (french == nullptr) GTEST_SKIP() << "no Qt translations here (scripts/setup.sh installs qt6-translations-l10n)";
  std::vector<std::string> texts;
  SetFileDialogHook({});  // the real dialog, not the driver's answers
  FileDialog dialog(true, "Sons (*.wav)|*.wav|");
  const int result = ui.RunModal([&] { return dialog.DoModal(); }, [&] {
    auto* shown = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(shown, nullptr);
    // The labels are copied while the dialog is open, since its buttons can't be relied on after
    // it closes.
    for (QAbstractButton* button : shown->findChildren<QAbstractButton*>()) texts.push_back(button->text().toStdString());
    shown->reject();
  });
  // Removed before the checks, so that later tests get their texts untranslated even if this one
  // fails.
  QCoreApplication::removeTranslator(french);
  delete french;
  EXPECT_EQ(result, IDCANCEL);
  std::string shown;
  // Joins all labels found, to be printed if "Annuler" is not among them.
  for (const std::string& text : texts) shown += "\"" + text + "\" ";
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Annuler"), texts.end()) << shown;
}

}  // namespace
}  // namespace uitest

namespace uitest {
namespace {

using namespace plat::ui;

// A box of a short text is still wide enough for its whole caption and the
// title bar's buttons.
TEST(MessageBoxCaptionTest, AShortTextStillLeavesRoomForTheWholeCaption) {
  nuvtest::UiDriver ui;
  const std::string caption = "NUV Phone Manager - Demonstration profile";
  ui.AnswerNextMessageBox(IDOK);
  (void)MessageBox(nullptr, "Done.", caption, MB_OK);
  ASSERT_FALSE(ui.MessageBoxes().empty());
  // Measures with the font Qt uses for a title bar, as the caption is not drawn in the font of the
  // box's text.
  const QFont title = QApplication::font("QMdiSubWindowTitleBar");
  EXPECT_GE(ui.MessageBoxes().back().shownAt.width(),
            QFontMetrics(title).horizontalAdvance(QString::fromStdString(caption)) + 100);
}

}  // namespace
}  // namespace uitest
