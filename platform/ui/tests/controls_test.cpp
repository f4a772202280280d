/*
 * Exercises the wrapped controls of one sample dialog, mostly through their own calls and partly
 * as a user would. The fixture creates and shows a new dialog for each test, whose controls are
 * fetched by numeric id with Item<T>. Input goes through the UiDriver or QTest, which makes the
 * controls send notifications to handlers put in a message map beforehand, and the results are
 * read back from the wrapper or from the Qt widget beneath it. The driver also records beeps and
 * message boxes, so a test that counts them in a loop clears the records at the start of each
 * round.
 */
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/ui/Animation.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/DateTimePicker.h"
#include "platform/ui/Edit.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ProgressBar.h"
#include "platform/ui/ReportList.h"
#include "platform/ui/TabControl.h"
#include "platform/ui/TreeControl.h"
#include "platform/ui/tests/SampleDialog.h"
#include "testing/uidriver/UiDriver.h"

namespace uitest {
namespace {

using namespace plat::ui;
using plat::LParam;
using plat::LResult;
using plat::MessageId;
using plat::WParam;
using plat::WM_KEYDOWN;
using plat::WM_RBUTTONDOWN;

// GoogleTest builds a new fixture object for each test, so text, selections and handlers left by
// one test don't reach the next. The driver is declared before the dialog and is therefore
// constructed first and destroyed last.
class ControlsTest : public ::testing::Test {
 protected:
  // Create leaves the dialog hidden, hence the separate ShowWindow. A failed assertion here makes
  // GoogleTest skip the test's body, so the tests can use the controls without checking for a
  // window.
  void SetUp() override { ASSERT_TRUE(dlg.Create()); dlg.ShowWindow(SW_SHOW); }
  nuvtest::UiDriver ui;
  SampleDialog dlg{SampleTemplate()};
};

// Typing "4a2" into the digits-only field keeps "42", and the single refused "a" accounts for the
// single beep expected.
TEST_F(ControlsTest, DigitsOnlyFieldRefusesOtherKeysWithABeep) {
  auto& code = dlg.Item<Edit>(1003);
  EXPECT_TRUE(code.IsPassword());
  ui.Type(1003, "4a2");
  EXPECT_EQ(code.GetWindowText(), "42");
  EXPECT_EQ(ui.Beeps(), std::vector<unsigned>{kSimpleBeep});
}

TEST_F(ControlsTest, EditSelectionAndMultiLineText) {
  auto& edit = dlg.Item<Edit>(1001);
  edit.SetWindowText("abcdef");
  // A selection runs from its start up to but not including its end: 2 to 4 covers "cd", so
  // replacing it with "XY" turns "abcdef" into "abXYef".
  edit.SetSel(2, 4);
  int start = 0, end = 0;
  edit.GetSel(start, end);
  EXPECT_EQ(std::make_pair(start, end), std::make_pair(2, 4));
  edit.ReplaceSel("XY");
  EXPECT_EQ(edit.GetWindowText(), "abXYef");
  // An end of -1 stands for the end of the text, and GetSel reports it as the real position, 6 for
  // these six characters.
  edit.SetSel(0, -1);
  edit.GetSel(start, end);
  EXPECT_EQ(end, 6);

  auto& details = dlg.Item<Edit>(1020);
  // The last CR LF opens a further, empty line, which is why two words give a line count of three.
  details.SetWindowText("one\r\ntwo\r\n");
  EXPECT_EQ(details.GetWindowText(), "one\r\ntwo\r\n") << "CR LF in and out";
  EXPECT_EQ(details.GetLineCount(), 3);
}

// Lines, line starts and character positions of a multi-line edit, in the
// index the selections use (a line end counts one).
TEST_F(ControlsTest, EditLinesAndCharacterPositions) {
  auto& details = dlg.Item<Edit>(1020);
  // Counting each line end as one, "one" starts at 0, "two words" at 4, the blank line at 14 and
  // "end" at 15. The length is 3+1+9+1+0+1+3 = 18, although the string passed in holds 21
  // characters.
  details.SetWindowText("one\r\ntwo words\r\n\r\nend");
  ASSERT_EQ(details.GetTextLength(), 18);
  struct LineCase {
    int index;
    int line;
    int lineStart;
  };
  // Indexes 3 and 13 are line ends and belong to the line they close, while 14 is the blank line
  // itself. An index past the text, such as 99, counts as being on the last line.
  for (const LineCase& c : std::vector<LineCase>{{0, 0, 0}, {3, 0, 0}, {4, 1, 4}, {13, 1, 4}, {14, 2, 14},
                                                 {15, 3, 15}, {18, 3, 15}, {99, 3, 15}}) {
    EXPECT_EQ(details.LineFromChar(c.index), c.line) << c.index;
    EXPECT_EQ(details.LineIndex(c.line), c.lineStart) << c.index;
  }
  // The four lines are numbered 0 to 3, so 4 is the first number without a start.
  EXPECT_EQ(details.LineIndex(4), -1) << "no fifth line";
  // An empty selection just places the caret. At 6 it is inside "two words", and the two calls
  // without an argument then answer for that line: number 1, starting at 4.
  details.SetSel(6, 6);
  EXPECT_EQ(details.LineFromChar(), 1) << "the caret's line";
  EXPECT_EQ(details.LineIndex(), 4);

  // Index 4 is the "t" of "two" and 8 the "w" of "words": same line, so the same height, with the
  // later character further right.
  const Point o = details.PosFromChar(4);
  const Point w = details.PosFromChar(8);
  EXPECT_EQ(w.y, o.y);
  EXPECT_GT(w.x, o.x);
  EXPECT_GT(details.PosFromChar(15).y, o.y);
  EXPECT_EQ(details.PosFromChar(0).x, o.x) << "lines start at one margin";
  // Going from index to position and back must return the same index. The samples are characters
  // at the start, inside and at the end of words, on three different lines.
  for (int index : {0, 2, 5, 9, 16}) EXPECT_EQ(details.CharFromPos(details.PosFromChar(index)), index);
  // Index 18 equals the text length, one past the last character. Both this and a negative index
  // give -1 for a coordinate instead of a nearby position.
  EXPECT_EQ(details.PosFromChar(18).x, -1) << "after the last character there is none";
  EXPECT_EQ(details.PosFromChar(-1).y, -1);
}

// A replacement is one change of its own: Undo takes it away and keeps
// the typing before it, however close they are.
TEST_F(ControlsTest, EditReplacementIsOneUndoStep) {
  auto& details = dlg.Item<Edit>(1020);
  EXPECT_FALSE(details.CanUndo());
  ui.Type(1020, "abc");
  // With nothing selected, ReplaceSel inserts at the caret. Placing it right behind the typed
  // "abc" makes the two changes adjacent, the case in which an editor could merge them into one
  // undo step.
  details.SetSel(3, 3);
  details.ReplaceSel("XYZ");
  EXPECT_EQ(details.GetWindowText(), "abcXYZ");
  EXPECT_TRUE(details.CanUndo());
  EXPECT_TRUE(details.Undo());
  EXPECT_EQ(details.GetWindowText(), "abc");

  details.SetSel(0, 1);
  // The false argument makes the replacement without an undo record. It also drops the older
  // history: the typing of "abc" could still be undone before this call, yet CanUndo is false
  // after it.
  details.ReplaceSel("q", false);
  EXPECT_EQ(details.GetWindowText(), "qbc");
  EXPECT_FALSE(details.CanUndo()) << "a change without undo leaves nothing to undo";

  details.SetSel(1, 2);
  details.Clear();
  EXPECT_EQ(details.GetWindowText(), "qc");
  // An empty selection between "q" and "c": Clear must not fall back on deleting the character
  // next to the caret.
  details.SetSel(1, 1);
  details.Clear();
  EXPECT_EQ(details.GetWindowText(), "qc") << "nothing selected, nothing cleared";
}

// With context-menu input reported, a right press and the menu key reach
// the edit's map as window messages; without it, they do not.
TEST_F(ControlsTest, EditReportsRightPressesAndTheMenuKey) {
  auto& details = dlg.Item<Edit>(1020);
  // Both handlers write to one list so that the order of the messages is checked too. A right
  // press stores its LParam, the packed position, and a key stores its WParam, the key code.
  std::vector<std::pair<MessageId, LParam>> seen;
  // The handlers go into the edit's own message map, not the dialog's, and are in place before the
  // first input. The empty list after the first round therefore shows that reporting is off by
  // default.
  details.messageMap().OnMessage(WM_RBUTTONDOWN, [&](WParam, LParam l) -> LResult {
    seen.emplace_back(WM_RBUTTONDOWN, l);
    return 0;
  });
  details.messageMap().OnMessage(WM_KEYDOWN, [&](WParam w, LParam) -> LResult {
    seen.emplace_back(WM_KEYDOWN, static_cast<LParam>(w));
    return 0;
  });
  auto& plain = static_cast<QPlainTextEdit&>(ui.Control(1020));
  // QPlainTextEdit is a scroll area that receives mouse input on its viewport, so the click is
  // sent there, while keys go to the widget itself.
  QTest::mouseClick(plain.viewport(), Qt::RightButton, Qt::NoModifier, QPoint(5, 6));
  QTest::keyClick(&plain, Qt::Key_Menu);
  EXPECT_TRUE(seen.empty());

  // From here on the same click and key are expected in the list.
  details.ReportContextMenuInput();
  QTest::mouseClick(plain.viewport(), Qt::RightButton, Qt::NoModifier, QPoint(5, 6));
  QTest::keyClick(&plain, Qt::Key_Menu);
  QTest::keyClick(&plain, Qt::Key_F10, Qt::ShiftModifier);
  QTest::keyClick(&plain, Qt::Key_A);
  // The message carries the position within the whole edit, but the click was given in viewport
  // coordinates. mapTo adds the viewport's offset inside the edit.
  const QPoint inEdit = plain.viewport()->mapTo(&plain, QPoint(5, 6));
  // The position is packed with y in the high 16 bits and x in the low ones: a point (6, 7) would
  // be 7 * 65536 + 6 = 458758.
  const auto expectedPoint = static_cast<LParam>((inEdit.y() << 16) | inEdit.x());
  // Shift+F10 is reported as the menu key, hence VK_APPS twice. The "A" key leaves no entry and
  // simply types its letter.
  EXPECT_EQ(seen, (std::vector<std::pair<MessageId, LParam>>{
                      {WM_RBUTTONDOWN, expectedPoint}, {WM_KEYDOWN, VK_APPS}, {WM_KEYDOWN, VK_APPS}}));
  EXPECT_EQ(details.GetWindowText(), "a") << "other keys type as before";
}

TEST_F(ControlsTest, ComboAndListBoxes) {
  auto& combo = dlg.Item<ComboBox>(1009);
  combo.AddString("COM1");
  combo.AddString("COM3");
  // Inserting at 1 moves COM3 to 2, and the index 99 then lands at 3, giving COM1, COM2, COM3,
  // COM9. The lookups below rely on this order.
  EXPECT_EQ(combo.InsertString(1, "COM2"), 1);
  EXPECT_EQ(combo.InsertString(99, "COM9"), 3) << "beyond the end appends";
  EXPECT_TRUE(combo.SetItemData(2, 3));
  EXPECT_EQ(combo.FindStringExact(-1, "com3"), 2) << "without regard to case";
  // A prefix is not a match: every entry begins with "COM", but none equals it.
  EXPECT_EQ(combo.FindStringExact(-1, "COM"), CB_ERR);
  EXPECT_EQ(combo.GetItemData(2), 3u);
  EXPECT_EQ(combo.SetCurSel(7), CB_ERR);
  std::vector<std::string> events;
  dlg.messageMap().OnControl(CBN_SELCHANGE, 1009, [&] { events.push_back("combo"); });
  // A choice made through the driver counts as the user's and raises CBN_SELCHANGE once, which the
  // handler registered just before records.
  ui.SelectRow(1009, 1);
  EXPECT_EQ(combo.GetCurSel(), 1);
  EXPECT_EQ(events, std::vector<std::string>{"combo"});

  auto& list = dlg.Item<ListBox>(1010);
  list.AddString("b");
  list.AddString("a");
  // DeleteString returns the number of strings left, here 1. That "a" remains shows the list keeps
  // the order of insertion and doesn't sort.
  EXPECT_EQ(list.DeleteString(0), 1);
  EXPECT_EQ(list.GetText(0), "a");
  EXPECT_EQ(list.DeleteString(5), LB_ERR);
  QPixmap picture(21, 16);
  picture.fill(Qt::red);
  EXPECT_TRUE(list.SetItemPicture(0, picture));
  auto& widget = static_cast<QListWidget&>(dlg.Control(1010));
  EXPECT_FALSE(widget.item(0)->icon().isNull());
  // The view's icon size follows the picture, so a 21 by 16 image is not scaled into a square.
  EXPECT_EQ(widget.iconSize(), QSize(21, 16));
  EXPECT_TRUE(list.SetItemPicture(0, QPixmap()));
  EXPECT_TRUE(widget.item(0)->icon().isNull()) << "a null picture takes it away";
  EXPECT_FALSE(list.SetItemPicture(1, picture)) << "no such row";

  // The rules both controls share, on each of them.
  for (StringListControl* control : {static_cast<StringListControl*>(&combo), static_cast<StringListControl*>(&list)}) {
    SCOPED_TRACE(control == &combo ? "combo box" : "list box");
    // Empties what the first half of the test left behind, so both controls start the shared
    // checks from the same state.
    control->ResetContent();
    EXPECT_EQ(control->GetCount(), 0);
    EXPECT_EQ(control->FindStringExact(-1, "x"), -1) << "nothing to find";
    // The rows become 0 Maison, 1 Bureau, 2 maison, 3 Mobile. Two of them are equal apart from
    // case, so the index found tells where a search began.
    for (const char* text : {"Maison", "Bureau", "maison", "Mobile"}) control->AddString(text);
    EXPECT_EQ(control->FindStringExact(0, "MAISON"), 2) << "starts after the given index";
    // The search from 2 looks at 3 first, then goes on from the top and finds 0 before coming back
    // to its start.
    EXPECT_EQ(control->FindStringExact(2, "maison"), 0) << "wraps round";
    EXPECT_EQ(control->SetCurSel(3), 3);
    EXPECT_EQ(control->GetCurSel(), 3);
    EXPECT_EQ(control->SetCurSel(4), -1) << "past the end";
    EXPECT_EQ(control->GetCurSel(), 3) << "and nothing changed";
    EXPECT_EQ(control->SetCurSel(-5), -1) << "a negative index clears the selection";
    EXPECT_EQ(control->GetCurSel(), -1);
    EXPECT_FALSE(control->SetItemData(4, 1));
    EXPECT_FALSE(control->SetItemData(-1, 1));
    // A value with all 32 bits set must come back unchanged, although it would read as -1 if it
    // were treated as signed.
    EXPECT_TRUE(control->SetItemData(1, 0xFFFF'FFFFu));
    EXPECT_EQ(control->GetItemData(1), 0xFFFF'FFFFu);
    // An index without a row gives 0, the same as a stored zero, so the result alone doesn't tell
    // the two apart.
    EXPECT_EQ(control->GetItemData(9), 0u);
    // Three strings are left, and Bureau moves from row 1 to row 0 together with the value stored
    // on it.
    EXPECT_EQ(control->DeleteString(0), 3);
    EXPECT_EQ(control->GetItemData(0), 0xFFFF'FFFFu) << "the data moved with its string";
  }
  EXPECT_EQ(combo.GetLBText(0), "Bureau");
  EXPECT_EQ(list.GetText(2), "Mobile");
  EXPECT_EQ(list.GetText(3), "") << "out of range";
}

TEST_F(ControlsTest, ProgressTabsTreeAndDate) {
  auto& bar = dlg.Item<ProgressBar>(1012);
  bar.SetRange32(10, 20);
  bar.SetPos(50);
  EXPECT_EQ(bar.GetPos(), 20) << "held at the end";

  auto& tabs = dlg.Item<TabControl>(1014);
  tabs.InsertItem(0, "Address book");
  tabs.InsertItem(1, "Messages received");
  // An index beyond the last tab appends, and the return value is the place the tab really got: 2,
  // not 6.
  EXPECT_EQ(tabs.InsertItem(6, "Outgoing calls"), 2);
  EXPECT_EQ(tabs.GetItemText(2), "Outgoing calls");
  int changes = 0;
  dlg.messageMap().OnNotify(TCN_SELCHANGE, 1014, [&](NotifyHeader&, plat::LResult&) { ++changes; });
  // SetCurSel returns the tab selected before, 0, which shows that the first tab is selected
  // without any call asking for it.
  EXPECT_EQ(tabs.SetCurSel(1), 0);
  EXPECT_EQ(changes, 0) << "from code: no notification";

  auto& tree = dlg.Item<TreeControl>(1015);
  TreeItem phone = tree.InsertItem("Phone");
  TreeItem sim = tree.InsertItem("SIM", phone);
  tree.SetItemData(sim, 2);
  EXPECT_EQ(tree.GetChildItem(phone), sim);
  // The count includes nested items: "Phone" and the "SIM" below it.
  EXPECT_EQ(tree.GetCount(), 2);
  EXPECT_TRUE(tree.SelectItem(sim));
  EXPECT_EQ(tree.GetItemData(tree.GetSelectedItem()), 2u);

  auto& date = dlg.Item<DateTimePicker>(1016);
  // The third field is the day of the week, passed as 0. Reading back 4, with Sunday as 0, shows
  // that the control works it out from the date and ignores the value given.
  plat::SystemTime t{2024, 2, 0, 29, 13, 45, 0, 0};
  EXPECT_TRUE(date.SetTime(t));
  EXPECT_EQ(date.GetTime().day, 29);
  EXPECT_EQ(date.GetTime().dayOfWeek, 4) << "a Thursday";
  // A refused date leaves the earlier one in place, which the year read back afterwards confirms.
  EXPECT_FALSE(date.SetTime(plat::SystemTime{2023, 2, 0, 29, 0, 0, 0, 0})) << "no 29 February in 2023";
  EXPECT_EQ(date.GetTime().year, 2024);
}

TEST_F(ControlsTest, ImageListCutsTheStripAndMasksItsColour) {
  ImageList images;
  // The 16 is the width of one image, and the strip's width divided by it gives the count. The
  // last argument is the colour to be made transparent.
  ASSERT_TRUE(images.Create(900, 16, 1, RGB(255, 0, 255)));
  EXPECT_EQ(images.GetImageCount(), 3);
  EXPECT_EQ(images.ImageSize(), (Size{16, 16}));
  // Image 1 is the second one. Its corner pixel carries the mask colour and its middle one the
  // picture's green, so both the cutting and the masking are checked.
  const QImage second = images.Image(1).toImage();
  EXPECT_EQ(qAlpha(second.pixel(0, 0)), 0) << "magenta is transparent";
  EXPECT_EQ(QColor(second.pixel(8, 8)), QColor(0, 160, 0));
  EXPECT_TRUE(images.Image(3).isNull());
  EXPECT_FALSE(ImageList().Create(65000, 16, 1, 0)) << "missing bitmap";
  EXPECT_FALSE(ImageList().Create(900, 64, 1, 0)) << "wider than the strip";
}

TEST_F(ControlsTest, AnimationPlaysTheFramesOfItsStrip) {
  auto& animation = dlg.Item<Animation>(1019);
  ASSERT_TRUE(animation.Open(901));
  EXPECT_EQ(animation.FrameCount(), 4);
  EXPECT_FALSE(animation.IsPlaying()) << "no autoPlay in this template";
  EXPECT_TRUE(animation.Play());
  EXPECT_TRUE(animation.IsPlaying());
  // The wrapper can be asked to open again after Close, and an id without a strip is reported by
  // false.
  animation.Close();
  EXPECT_FALSE(animation.Open(65000));
}

// A multi-line button breaks its text at blanks to its width, from the
// template on and when its text is set; its window text is the text given.
TEST_F(ControlsTest, MultiLineButtonsBreakTheirTextToTheirWidth) {
  // The cast gives null if the control is not a radio button, and the assertion stops the test
  // before the lambdas below use the pointer.
  auto* radio = qobject_cast<QRadioButton*>(dlg.GetDlgItem(1021)->widget());
  ASSERT_NE(radio, nullptr);
  const auto lines = [&] { return radio->text().split('\n'); };
  // Checks that every displayed line is no wider than the button. The "&" only marks the shortcut
  // key and is not drawn, so it is removed before measuring.
  const auto fits = [&] {
    for (const QString& line : lines()) {
      if (radio->fontMetrics().horizontalAdvance(QString(line).remove('&')) > radio->width()) return false;
    }
    return true;
  };
  const std::string given = "&Replace the data: all the information of the profile will be lost.";
  EXPECT_GE(lines().size(), 3) << radio->text().toStdString();
  EXPECT_TRUE(fits());
  // Each break replaces exactly one blank, so joining the lines with blanks must give back the
  // original text.
  EXPECT_EQ(lines().join(' ').toStdString(), given) << "broken at blanks, nothing lost";
  EXPECT_EQ(dlg.GetDlgItemText(1021), given);

  // Breaks are made at blanks only. The long first word therefore stays whole on its own line even
  // though it is wider than the button, and "then more" moves below it.
  const std::string word = "Averyveryveryveryveryveryverylongnamewithoutanyblankinit then more";
  dlg.SetDlgItemText(1021, word);
  EXPECT_EQ(dlg.GetDlgItemText(1021), word);
  EXPECT_EQ(lines().front().toStdString(), "Averyveryveryveryveryveryverylongnamewithoutanyblankinit")
      << "a word wider than the button stands alone";
  // Line breaks already in the text are kept as they are, next to those made for the width.
  dlg.SetDlgItemText(1021, "Short\nand two lines");
  EXPECT_EQ(radio->text().toStdString(), "Short\nand two lines");
  // Qt's own text set past the window is taken as it is.
  radio->setText("Set by Qt");
  EXPECT_EQ(dlg.GetDlgItemText(1021), "Set by Qt");

  // A button without the property keeps its text on one line.
  dlg.SetDlgItemText(1005, given);
  EXPECT_FALSE(dlg.GetDlgItem(1005)->widget()->property("text").toString().contains('\n'));
  EXPECT_EQ(dlg.GetDlgItemText(1005), given);
}

TEST_F(ControlsTest, TextWidthsCountTrailingBlanks) {
  const Font font = dlg.GetFont();
  EXPECT_GT(font.TextWidth("Name   "), font.TextWidth("Name"));
  EXPECT_EQ(font.TextWidth(""), 0);
  Font bold = font.WithWeight(FW_BOLD);
  EXPECT_EQ(bold.weight(), FW_BOLD);
  // Not strictly greater, because a bold face may have the same advance widths as the regular one.
  EXPECT_GE(bold.TextWidth("Next caller"), font.TextWidth("Next caller"));
}

// Every button set and icon of the message boxes, answered through the driver.
TEST_F(ControlsTest, MessageBoxStylesAndResults) {
  // One row per button set: the style passed, the button to answer with, and the beep expected,
  // where 0 means none. A box with an icon beeps with the icon's own value.
  struct Case {
    unsigned style;
    int answer;
    unsigned beep;
  };
  const Case cases[] = {
      {MB_OK, IDOK, 0},
      {MB_OKCANCEL | MB_ICONQUESTION, IDCANCEL, MB_ICONQUESTION},
      {MB_ABORTRETRYIGNORE | MB_ICONHAND, IDIGNORE, MB_ICONHAND},
      {MB_YESNOCANCEL | MB_ICONEXCLAMATION, IDNO, MB_ICONEXCLAMATION},
      {MB_YESNO | MB_ICONASTERISK | MB_DEFBUTTON2, IDYES, MB_ICONASTERISK},
      {MB_RETRYCANCEL, IDRETRY, 0},
  };
  for (const Case& c : cases) {
    ui.ClearRecords();
    // The answer has to be queued before the call, since MessageBox returns only once the box has
    // been answered.
    ui.AnswerNextMessageBox(c.answer);
    EXPECT_EQ(MessageBox(&dlg, "Text", "Caption", c.style), c.answer) << c.style;
    ASSERT_EQ(ui.MessageBoxes().size(), 1u);
    EXPECT_EQ(ui.MessageBoxes()[0].style, c.style);
    EXPECT_FALSE(ui.MessageBoxes()[0].topmost);
    EXPECT_TRUE(ui.MessageBoxes()[0].owned);
    EXPECT_EQ(ui.Beeps(), c.beep == 0 ? std::vector<unsigned>{} : std::vector<unsigned>{c.beep}) << c.style;
  }
  // Either style alone puts the box on top of other windows. With a null owner the record must
  // also say that it isn't owned.
  for (unsigned style : {MB_TOPMOST, MB_SYSTEMMODAL}) {
    ui.ClearRecords();
    ui.AnswerNextMessageBox(IDOK);
    (void)MessageBox(nullptr, "Top", "Caption", style);
    EXPECT_TRUE(ui.MessageBoxes().at(0).topmost) << style;
    EXPECT_FALSE(ui.MessageBoxes().at(0).owned);
  }
}

// A box goes over the window the user sees: its owner's when that is on
// the screen; the active one when the owner hides (a classic frame behind
// the skinned window, a program in the tray), never the hidden owner's
// corner of the screen.
TEST_F(ControlsTest, AMessageBoxOrFileDialogIsCentredOverTheWindowOnTheScreen) {
  // This window is given a place in the top left corner but is never shown. A box centred on it
  // would miss the shown window by far more than the slack allows.
  QWidget hiddenOwner;
  hiddenOwner.setGeometry(0, 0, 100, 80);
  Window hidden(&hiddenOwner);
  QWidget shownWindow;
  shownWindow.setGeometry(300, 200, 400, 300);
  Window shown(&shownWindow);
  shownWindow.show();
  struct Case {
    const char* name;
    Window* owner;
  } const cases[] = {{"its owner on the screen", &shown}, {"its owner hidden", &hidden}, {"no owner", nullptr}};
  // Each kind of dialog, shown for an owner, and where it appeared.
  const struct Kind {
    const char* name;
    int slack;  // pixels off the centre that still count as centred
    std::function<QRect(Window*)> show;
  } kinds[] = {
      {"a message box", 2,
       [&](Window* owner) {
         ui.ClearRecords();
         ui.AnswerNextMessageBox(IDOK);
         (void)MessageBox(owner, "Change of the operator made successfully", "Caption", MB_OK);
         // Anything but exactly one recorded box gives a null rectangle, which the isValid check
         // in the loop reports.
         return ui.MessageBoxes().size() == 1 ? ui.MessageBoxes()[0].shownAt : QRect();
       }},
      // Over a visible owner Qt centres it before its layout's last growth.
      {"a file dialog", 16,
       [&](Window* owner) {
         SetFileDialogHook({});  // the real dialog, not the driver's answers
         FileDialog dialog(true, "Profiles (*.nuv)|*.nuv|", owner);
         QRect at;
         (void)ui.RunModal([&] { return dialog.DoModal(); }, [&] {
           // Runs while the file dialog is open. It notes the frame's place and then rejects the
           // dialog, which lets DoModal return; without a modal dialog the rectangle stays null
           // and fails the later check.
           if (auto* shown = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
             at = shown->frameGeometry();
             shown->reject();
           }
         });
         return at;
       }},
  };
  for (const Kind& kind : kinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind.name) + ", " + c.name);
      // Activated again in every round, because the dialog of the round before took the activation
      // away. The cases with a hidden owner or none depend on this window being the active one.
      shownWindow.activateWindow();  // the window the user works in
      ASSERT_TRUE(QTest::qWaitForWindowActive(&shownWindow));
      const QRect box = kind.show(c.owner);
      ASSERT_TRUE(box.isValid());
      // The expected centre is the same for all three owners: the shown window is either the owner
      // or the active window used in its place.
      const QPoint centre = shownWindow.frameGeometry().center();
      EXPECT_LE(std::abs(box.center().x() - centre.x()), kind.slack) << box.x() << "," << box.y();
      EXPECT_LE(std::abs(box.center().y() - centre.y()), kind.slack) << box.x() << "," << box.y();
    }
  }
  // The active window a small one in the screen's corner (a connection's
  // statistics): the box over it stays whole on the screen.
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget cornerWindow;
  // A window of 110 by 50 pixels close to the bottom right corner. A wider box centred on it would
  // run off the screen, so it has to be moved inwards.
  cornerWindow.setGeometry(area.right() - 120, area.bottom() - 60, 110, 50);
  cornerWindow.show();
  cornerWindow.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&cornerWindow));
  ui.ClearRecords();
  ui.AnswerNextMessageBox(IDYES);
  (void)MessageBox(nullptr, "The connection \"Office\" is currently open, do you wish to hang up now ?", "Caption",
                   MB_YESNO | MB_ICONQUESTION);
  ASSERT_EQ(ui.MessageBoxes().size(), 1u);
  const QRect shownAt = ui.MessageBoxes()[0].shownAt;
  // (Its layout's last growth may add a pixel or two after it was placed.)
  EXPECT_TRUE(area.adjusted(-2, -2, 2, 2).contains(shownAt)) << shownAt.x() << "," << shownAt.y() << " " << shownAt.width() << "x"
                                      << shownAt.height() << " on a screen of " << area.width() << "x" << area.height();
}

}  // namespace
}  // namespace uitest
