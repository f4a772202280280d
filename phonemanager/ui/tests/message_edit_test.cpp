// The message editor: its context menu (greyed items, the commands, the
// menu key, the place it opens), the fields it inserts in place of the
// selection, and, in EMS mode, text dropped at the mouse in place of the
// main window's drop target.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>

#include <functional>
#include <set>

#include "phonemanager/ui/messages/MessageEdit.h"
#include "platform/ui/PopupMenuWidget.h"
#include "testing/uidriver/UiDriver.h"

namespace dravinsel {
namespace {

using namespace plat::ui;

// Stands in for the page that owns the editor. With `target` left null the page names no other
// edit, and the tests then expect the field in the editor itself.
class FakeEditOwner : public IMessageEditOwner {
 public:
  Edit* InsertionTarget(bool emsMode) override {
    targetAsked.push_back(emsMode);
    return target;
  }
  // An empty `answer` plays a cancelled dialog: the result is false and both out parameters stay
  // untouched. `runs` is counted before that check, so cancelled runs count too.
  bool ChooseInsertionField(std::string& text, int& kind) override {
    ++runs;
    if (!answer) return false;
    text = answer->first;
    kind = answer->second;
    return true;
  }
  Edit* target = nullptr;
  std::optional<std::pair<std::string, int>> answer;
  std::vector<bool> targetAsked;
  int runs = 0;
};

// Logs the calls in order, so a test can tell that the main window's target was revoked before it
// was registered again. Registering here succeeds each time.
class FakeMainDropHolder : public IMainDropTargetHolder {
 public:
  void RevokeMainDropTarget() override { calls.push_back("revoke"); }
  bool RegisterMainDropTarget() override {
    calls.push_back("register");
    return true;
  }
  std::vector<std::string> calls;
};

// Member order matters: `editor` and `elsewhere` are children of `page` but also members declared
// after it. They are destroyed first and detach themselves, so the page's destructor does not try
// to delete them; `edit`, declared last, goes before the widget it is attached to.
class MessageEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    editor.setParent(&page);
    elsewhere.setParent(&page);
    editor.setGeometry(0, 0, 300, 120);
    elsewhere.setGeometry(0, 130, 300, 20);
    page.resize(300, 160);
    page.show();
    edit.Attach(&editor);
    edit.SetOwnerPage(&owner);
    // The clipboard belongs to the whole process, so text left by an earlier test could otherwise
    // enable Paste here.
    QApplication::clipboard()->clear();
  }
  // The menu's greyed commands after a right press at the mouse.
  std::set<unsigned> GreyedOnRightPress() {
    std::set<unsigned> greyed;
    // The menu opens at the cursor and not at the event's point, so the cursor is put inside the
    // editor separately from the press at (10, 10).
    QCursor::setPos(editor.mapToGlobal(QPoint(20, 20)));
    // The first callable opens the menu, the second works on it while it is up. The second must
    // close the popup, or the first would not come back.
    ui.RunModal(
        [&] {
          QTest::mousePress(editor.viewport(), Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
          return 0;
        },
        [&] {
          PopupMenuWidget* popup = ui.ActivePopup();
          // A fatal assertion inside a lambda leaves only the lambda: the caller goes on and gets
          // an empty set.
          ASSERT_NE(popup, nullptr);
          // Walks the ids numerically, so the menu's commands have to lie between these two for
          // the check to see them.
          for (unsigned id = kMessageEditInsertFields; id <= kMessageEditSelectAll; ++id) {
            if (popup->menu().GetMenuState(id, MF_BYCOMMAND) & MF_GRAYED) greyed.insert(id);
          }
          popup->Dismiss();
        });
    return greyed;
  }
  // Opens the menu with the menu key and hands it to `act`.
  void WithMenuFromKey(const std::function<void(PopupMenuWidget&)>& act) {
    // `act` has to end the menu itself, with Choose or Dismiss.
    ui.RunModal(
        [&] {
          QTest::keyClick(&editor, Qt::Key_Menu);
          return 0;
        },
        [&] {
          PopupMenuWidget* popup = ui.ActivePopup();
          ASSERT_NE(popup, nullptr);
          act(*popup);
        });
  }
  // Opens the menu and chooses `command`; the posted command then runs.
  void ChooseFromMenu(unsigned command) {
    WithMenuFromKey([&](PopupMenuWidget& popup) { EXPECT_TRUE(popup.Choose(command)) << command; });
    ui.Pump();
  }
  std::string Text() const { return editor.toPlainText().toStdString(); }
  QPoint PointOfChar(int index) {
    // A separate cursor on the same document measures the place without moving the editor's own
    // caret or selection.
    QTextCursor at(editor.document());
    at.setPosition(index);
    // cursorRect answers in the viewport's coordinates while the drags are given in the editor's,
    // hence the mapping. The point is the middle of the caret standing before character `index`.
    return editor.viewport()->mapTo(&editor, editor.cursorRect(at).center());
  }

  nuvtest::UiDriver ui;
  QWidget page;
  QPlainTextEdit editor;
  QLineEdit elsewhere;
  FakeEditOwner owner;
  CMessageEdit edit;
};

TEST_F(MessageEditTest, MenuGreysWhatWouldDoNothing) {
  struct GreyCase {
    const char* name;
    const char* text;
    int start;
    int end;
    bool clipboardText;
    std::set<unsigned> greyed;
  };
  // No row lists the insert command, so it has to stay enabled even in an empty editor. In the
  // last row the line break counts as one position: 5 + 1 + 5 = 11 selects everything, although
  // the literal has 12 characters.
  const std::vector<GreyCase> cases = {
      {"empty editor", "", 0, 0, false,
       {kMessageEditUndo, kMessageEditCut, kMessageEditCopy, kMessageEditDelete, kMessageEditPaste,
        kMessageEditSelectAll}},
      {"caret only", "Hello", 2, 2, true, {kMessageEditUndo, kMessageEditCut, kMessageEditCopy, kMessageEditDelete}},
      {"part selected", "Hello", 1, 3, false, {kMessageEditUndo, kMessageEditPaste}},
      {"all selected", "Hello\r\nworld", 0, 11, true, {kMessageEditUndo, kMessageEditSelectAll}},
  };
  for (const GreyCase& c : cases) {
    SCOPED_TRACE(c.name);
    edit.SetWindowText(c.text);
    // Removes any undo step left by setting the text, since every row expects Undo greyed.
    editor.document()->clearUndoRedoStacks();
    if (c.clipboardText) QApplication::clipboard()->setText("x");
    else QApplication::clipboard()->clear();
    edit.SetSel(c.start, c.end);
    EXPECT_EQ(GreyedOnRightPress(), c.greyed);
  }
  edit.SetWindowText("abc");
  edit.SetSel(3, 3);
  // Makes "abcd" as an undoable change. The caret then moves to 1, and Undo must still be offered.
  edit.ReplaceSel("d");
  edit.SetSel(1, 1);
  EXPECT_EQ(GreyedOnRightPress().count(kMessageEditUndo), 0u) << "a change to undo";
}

TEST_F(MessageEditTest, MenuOpensAtTheMouseClampedIntoTheEditor) {
  const Rect rect = edit.GetWindowRect();
  struct PlaceCase {
    QPoint cursor;
    QPoint expected;
  };
  // The rectangle's right and bottom are exclusive, so the clamp ends one pixel before them. A
  // cursor 50 left of and 70 below the editor gives (left, bottom - 1); one 9 right of and 9 above
  // it gives (right - 1, top).
  for (const PlaceCase& c : std::vector<PlaceCase>{{{rect.left + 30, rect.top + 40}, {rect.left + 30, rect.top + 40}},
                                                   {{rect.left - 50, rect.bottom + 70}, {rect.left, rect.bottom - 1}},
                                                   {{rect.right + 9, rect.top - 9}, {rect.right - 1, rect.top}}}) {
    QCursor::setPos(c.cursor);
    QPoint shownAt;
    WithMenuFromKey([&](PopupMenuWidget& popup) {
      shownAt = popup.geometry().topLeft();
      popup.Dismiss();
    });
    EXPECT_EQ(shownAt, c.expected) << c.cursor.x() << "," << c.cursor.y();
  }
}

// The steps build on each other: each command starts from the text, selection and clipboard that
// the one before left.
TEST_F(MessageEditTest, MenuCommandsEditTheText) {
  edit.SetWindowText("Hello world");
  QCursor::setPos(editor.mapToGlobal(QPoint(20, 20)));
  // Six characters, so the space after "Hello" is cut as well and comes back with the paste.
  edit.SetSel(0, 6);
  ChooseFromMenu(kMessageEditCut);
  EXPECT_EQ(Text(), "world");
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "Hello ");
  edit.SetSel(5, 5);
  ChooseFromMenu(kMessageEditPaste);
  EXPECT_EQ(Text(), "worldHello ");
  ChooseFromMenu(kMessageEditUndo);
  // Only the paste is taken back; the cut before it is a step of its own and stays.
  EXPECT_EQ(Text(), "world");
  ChooseFromMenu(kMessageEditSelectAll);
  int start = -1;
  int end = -1;
  edit.GetSel(start, end);
  EXPECT_EQ(std::make_pair(start, end), std::make_pair(0, 5));
  // GetSel gives the ends in ascending order and cannot tell where the caret is. Position 0 with 0
  // to 5 selected means the anchor is at the end.
  EXPECT_EQ(editor.textCursor().position(), 0) << "the caret at the start, in view";
  ChooseFromMenu(kMessageEditCopy);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "world");
  ChooseFromMenu(kMessageEditDelete);
  EXPECT_EQ(Text(), "");
}

// A field chosen in the dialog replaces the selection as one change to
// undo; nothing chosen leaves the text and the selection as they were.
TEST_F(MessageEditTest, InsertFieldsReplacesTheSelection) {
  struct FieldCase {
    std::optional<std::pair<std::string, int>> answer;
    const char* after;
  };
  // A calculated field goes in as its name in brackets, the other two kinds as the plain text. An
  // empty text counts like a cancelled dialog: "you" is not deleted.
  const std::vector<FieldCase> cases = {
      {std::make_pair("Recipient", kFieldKindCalculated), "Dear [Recipient], see you"},
      {std::make_pair("John", kFieldKindText), "Dear John, see you"},
      {std::make_pair("Paris", kFieldKindListValue), "Dear Paris, see you"},
      {std::make_pair("", kFieldKindText), "Dear you, see you"},
      {std::nullopt, "Dear you, see you"},
  };
  QCursor::setPos(editor.mapToGlobal(QPoint(20, 20)));
  for (const FieldCase& c : cases) {
    edit.SetWindowText("Dear you, see you");
    editor.document()->clearUndoRedoStacks();
    edit.SetSel(5, 8);
    // Takes the focus off the editor first, so the check at the end of the loop proves that the
    // command brings it back.
    elsewhere.setFocus();
    owner.answer = c.answer;
    ChooseFromMenu(kMessageEditInsertFields);
    EXPECT_EQ(Text(), c.after);
    // The expected text itself tells the two outcomes apart: changed rows must be undone in one
    // step, unchanged ones must have kept positions 5 to 8 selected.
    if (std::string(c.after) != "Dear you, see you") {
      EXPECT_TRUE(edit.Undo());
      EXPECT_EQ(Text(), "Dear you, see you") << "one Undo takes the field away";
    } else {
      int start = 0;
      int end = 0;
      edit.GetSel(start, end);
      EXPECT_EQ(std::make_pair(start, end), std::make_pair(5, 8)) << "the selection comes back";
    }
    EXPECT_EQ(page.focusWidget(), &editor) << "the editor gets the focus back";
  }
  // The dialog runs once per row, the cancelled one included, and the page is asked for its target
  // each time with EMS mode off.
  EXPECT_EQ(owner.runs, static_cast<int>(cases.size()));
  EXPECT_EQ(owner.targetAsked, std::vector<bool>(cases.size(), false));
}

// An EMS page's editor: inserts go to the target the page names.
TEST_F(MessageEditTest, InsertFieldsGoesToThePagesTarget) {
  QPlainTextEdit other;
  Edit otherEdit(&other);
  other.setPlainText("abc");
  // Selects the "b", so the calculated field makes "a[Time]c" in the other edit.
  otherEdit.SetSel(1, 2);
  owner.target = &otherEdit;
  owner.answer = std::make_pair("Time", kFieldKindCalculated);
  edit.SetEmsMode(true);
  edit.SetWindowText("untouched");
  QCursor::setPos(editor.mapToGlobal(QPoint(20, 20)));
  ChooseFromMenu(kMessageEditInsertFields);
  EXPECT_EQ(other.toPlainText().toStdString(), "a[Time]c");
  EXPECT_EQ(Text(), "untouched");
  EXPECT_EQ(owner.targetAsked, std::vector<bool>{true});
}

TEST_F(MessageEditTest, OnlyTheEmsEditorTakesTheMainWindowsDrops) {
  FakeMainDropHolder main;
  // Outside EMS mode registering reports success without touching the main window's target, and
  // revoking gives nothing back.
  EXPECT_TRUE(edit.RegisterDropTarget(&main));
  edit.RevokeDropTarget();
  EXPECT_TRUE(main.calls.empty()) << "an SMS editor leaves the main window's target alone";

  edit.SetEmsMode(true);
  ASSERT_TRUE(edit.RegisterDropTarget(&main));
  // Taking over the drops means revoking the main window's target; it is registered again only
  // when the editor gives up its own.
  EXPECT_EQ(main.calls, std::vector<std::string>{"revoke"});

  edit.SetWindowText("Happy birthday to you");
  edit.SetSel(0, 5);
  QMimeData tag;
  tag.setText("<anim:3>");
  // Character 6 is the "b" of "birthday", just after the six characters of "Happy ".
  const QPoint at = PointOfChar(6);
  // Escape during the drag ends it as a leave: the selection comes back.
  (void)ui.Drag(editor, tag, {QPoint(at.x() + 30, at.y()), at}, Qt::NoModifier, Qt::CopyAction | Qt::MoveAction,
                false);
  int start = 0;
  int end = 0;
  edit.GetSel(start, end);
  EXPECT_EQ(std::make_pair(start, end), std::make_pair(0, 5));
  EXPECT_EQ(Text(), "Happy birthday to you");

  // The drag passes 30 pixels to the right before it reaches `at`, so the text must land at the
  // last point. "Happy" is selected all the while and must survive: a drop goes in at the mouse,
  // not over the selection.
  const auto dropped = ui.Drag(editor, tag, {QPoint(at.x() + 30, at.y()), at});
  EXPECT_TRUE(dropped.dropAccepted);
  EXPECT_EQ(dropped.dropAction, Qt::MoveAction);
  EXPECT_EQ(Text(), "Happy <anim:3>birthday to you");
  EXPECT_TRUE(edit.Undo());
  EXPECT_EQ(Text(), "Happy birthday to you") << "one Undo takes the drop away";

  // Data without text is refused, and the message stays as it was.
  QMimeData picture;
  picture.setData("image/png", QByteArray("\x89PNG", 4));
  EXPECT_FALSE(ui.Drag(editor, picture, {at}).dropAccepted);
  EXPECT_EQ(Text(), "Happy birthday to you");

  edit.RevokeDropTarget();
  EXPECT_EQ(main.calls, (std::vector<std::string>{"revoke", "register"}));
}

}  // namespace
}  // namespace dravinsel
