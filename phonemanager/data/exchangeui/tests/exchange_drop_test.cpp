// The main window's drop target and Edit > Paste on the real Qt clipboard
// (offscreen) and Qt's drag events: copies of contacts and events pasted
// into another document, a Linux mail client's vCard and vCalendar drags,
// the own-drag format with its token, and the message editor's text drop.
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QUrl>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "phonemanager/data/calendar/CalendarItem.h"
#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/exchange/ExchangeFormats.h"
#include "phonemanager/data/exchange/OwnDrag.h"
#include "phonemanager/data/exchangeui/ExchangeClipboard.h"
#include "phonemanager/data/exchangeui/ExchangeFormatIds.h"
#include "phonemanager/data/exchangeui/MainDropTarget.h"
#include "phonemanager/data/exchangeui/TextDropTarget.h"
#include "phonemanager/data/tests/DocumentFakes.h"
#include "phonemanager/data/tests/ExchangeFakes.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Window.h"
#include "testing/DataRootFixture.h"
#include "testing/uidriver/UiDriver.h"

namespace dravinsel {
namespace {

using test::FakeDocumentSync;
using test::FakeImportHost;

// The frame around the drop target: a document, the tab, and an address
// list whose only contact lies under the point (10, 10).
class FakeDropFrame : public IMainDropFrame {
 public:
  // Null when a test clears the document; the fixture points this at its target document, so
  // whatever is pasted lands there.
  CGSMSyncDoc* ActiveDocument() override { return document; }
  [[nodiscard]] int CurrentTab() const override { return tab; }
  [[nodiscard]] bool IsBusy() const override { return busy; }
  // Both coordinates have to be below 20: (10, 10) hits, (100, 100) misses. While
  // contactUnderMouse is null, hits find nothing either.
  CContact* ContactAt(plat::ui::Point point) override {
    return point.x < 20 && point.y < 20 ? contactUnderMouse : nullptr;
  }
  // Nothing is moved here. The call is only recorded, so that a test can compare by pointer which
  // entries arrived and on which contact; both are borrowed.
  plat::ui::DropEffect DropEntriesOnContact(const std::vector<CContactNumber*>& entries, CContact& contact) override {
    droppedEntries = entries;
    droppedOn = &contact;
    return plat::ui::DROPEFFECT_MOVE;
  }
  [[nodiscard]] ImportSettings Settings() const override { return settings; }
  IImportHost& Host() override { return host; }

  CGSMSyncDoc* document = nullptr;
  int tab = exchangetab::kAddressBook;
  bool busy = false;
  CContact* contactUnderMouse = nullptr;
  std::vector<CContactNumber*> droppedEntries;
  CContact* droppedOn = nullptr;
  ImportSettings settings;
  FakeImportHost host;
};

// Copies are made from source_ and imports go to target_, with one fake sync behind both. The
// order of the members matters: they are destroyed in reverse, so drop_ goes before the frame_ and
// mapi_ it was built with, and the documents before the sync_ whose address they were given.
class ExchangeDropTest : public nuvtest::DataRootFixture {
 protected:
  ExchangeDropTest() {
    frame_.document = &target_;
    // Large enough to hold the points the tests use, both the one over the contact at (10, 10) and
    // those away from it, such as (120, 110).
    widget_.resize(300, 200);
    window_.Attach(&widget_);
    (void)drop_.Register(window_);
    // Only source_ gets the writer, because no test copies from target_.
    source_.SetClipboardWriter(SystemClipboardWriter());
  }

  // Adds a contact with one selected number to source_. The returned reference is borrowed: the
  // contact, and with it the number, belongs to the document.
  CContactNumber& AddSourceContact(const std::string& last, const std::string& number) {
    CContact& c = source_.AddUser(std::make_unique<CContact>(last, "Ann"));
    CContactNumber& entry = c.AddNumber(last, number, 0, -1, 1);
    entry.SetSelected(true);
    return entry;
  }

  nuvtest::UiDriver ui_;
  FakeDocumentSync sync_;
  CGSMSyncDoc source_{&sync_};
  CGSMSyncDoc target_{&sync_};
  FakeDropFrame frame_;
  CMapiLoader mapi_;
  CMainDropTarget drop_{frame_, &mapi_};
  QWidget widget_;
  plat::ui::Window window_;
};

TEST_F(ExchangeDropTest, CopiedContactsPasteIntoAnotherDocumentThroughTheClipboard) {
  CContactNumber& ann = AddSourceContact("Dupont", "+33611111111");
  CContactNumber& bob = AddSourceContact("Martin", "+33622222222");
  ASSERT_TRUE(CopyContactsToClipboard(source_.GetDropDataKeeper(), {&ann, &bob}));
  // Other programs see the files.
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  // Two entries of two contacts give two files, one URL each.
  ASSERT_EQ(mime->urls().size(), 2);
  const std::filesystem::path first = mime->urls()[0].toLocalFile().toStdString();
  EXPECT_EQ(first.parent_path().filename(), "dvz_clp");
  EXPECT_TRUE(std::filesystem::exists(first));

  EXPECT_TRUE(drop_.CanPaste());
  EXPECT_EQ(drop_.Paste(), plat::ui::DROPEFFECT_COPY);
  // The import is checked at the fake host's review, which collects what was applied, and not in
  // target_.
  ASSERT_EQ(frame_.host.review.applied.size(), 2u);
  EXPECT_EQ(frame_.host.review.applied[0]->GetLastName(), "Dupont");
  EXPECT_EQ(frame_.host.review.applied[1]->GetNumber(0).GetNumber(), "+33622222222");

  // A new copy lets go of the old one's files.
  ASSERT_TRUE(CopyContactsToClipboard(source_.GetDropDataKeeper(), {&ann}));
  // The path was copied out as a value, so it can still be checked although the second copy has
  // replaced the clipboard data it came from.
  EXPECT_FALSE(std::filesystem::exists(first));
}

TEST_F(ExchangeDropTest, CopiedEventsPasteOnTheirTabAndPasteFollowsTheTab) {
  auto meeting = std::make_unique<CCalendarItem>(CCalendarItem::kEvent);
  meeting->summary = "Meeting";
  // The event never joins source_; the document only lends its keeper for the dropped data.
  ASSERT_TRUE(CopyCalendarToClipboard(source_.GetDropDataKeeper(), {meeting.get()}, false));
  EXPECT_NE(QGuiApplication::clipboard()->text().toStdString().find("BEGIN:VEVENT"), std::string::npos);
  struct PasteTabCase {
    int tab;
    bool allowed;
  };
  // The clipboard holds the same event throughout, so only the tab can change the answer. A
  // failing case prints its tab number.
  for (const PasteTabCase& c : std::vector<PasteTabCase>{{0, true}, {1, false}, {2, true}, {3, true}, {4, true}}) {
    frame_.tab = c.tab;
    EXPECT_EQ(drop_.CanPaste(), c.allowed) << c.tab;
  }
  // The loop left the tab at 4, so it has to be set again before pasting.
  frame_.tab = exchangetab::kEvents;
  EXPECT_EQ(drop_.Paste(), plat::ui::DROPEFFECT_COPY);
  ASSERT_EQ(target_.calendar().size(), 1u);
  EXPECT_EQ(target_.calendar()[0]->summary, "Meeting");

  // Received messages and a busy program take nothing.
  frame_.tab = exchangetab::kReceived;
  EXPECT_EQ(drop_.Paste(), plat::ui::DROPEFFECT_NONE);
  // Back on a tab that just accepted the event, so that only the busy flag can cause the next
  // refusal.
  frame_.tab = exchangetab::kEvents;
  frame_.busy = true;
  EXPECT_EQ(drop_.Paste(), plat::ui::DROPEFFECT_NONE);
  // Still the one event of the first paste: neither refused paste added another.
  EXPECT_EQ(target_.calendar().size(), 1u);
}

TEST_F(ExchangeDropTest, AMailClientsDragsOfVCardsAndCalendarsImport) {
  QMimeData card;
  card.setData("text/x-vcard", "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Roux;Zoe\r\nTEL;CELL:+33633333333\r\nEND:VCARD\r\n");
  auto result = ui_.Drag(widget_, card, {QPoint(100, 100), QPoint(120, 110)});
  EXPECT_TRUE(result.dropAccepted);
  ASSERT_EQ(frame_.host.review.applied.size(), 1u);
  EXPECT_EQ(frame_.host.review.applied[0]->GetLastName(), "Roux");

  // An appointment dropped on the task tab becomes a task.
  frame_.tab = exchangetab::kTasks;
  QMimeData calendar;
  calendar.setData("text/calendar",
                   "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VTODO\r\nSUMMARY:Report\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
  result = ui_.Drag(widget_, calendar, {QPoint(100, 100)});
  EXPECT_TRUE(result.dropAccepted);
  ASSERT_EQ(target_.calendar().size(), 1u);
  EXPECT_EQ(target_.calendar()[0]->kind, CCalendarItem::kTask);

  // Dragging over the received messages is refused at once.
  frame_.tab = exchangetab::kReceived;
  // This is the card accepted at the start of the test, so the refusal comes from the tab and not
  // from the data.
  result = ui_.Drag(widget_, card, {QPoint(100, 100)});
  EXPECT_FALSE(result.dropAccepted);
}

TEST_F(ExchangeDropTest, TheOwnDragFormatNamesEntriesOnlyWithTheRunningDragsToken) {
  sync_.caps.vCardEnabled = true;
  CContactNumber& ann = AddSourceContact("Dupont", "+33611111111");
  CContact target("Target", "T");
  frame_.contactUnderMouse = &target;
  // One set of drag data serves three drags below. What differs between them is first the point
  // and then whether the drag is still running.
  const plat::ui::DataObject own = ContactDragData(source_.GetDropDataKeeper(), {&ann});
  std::unique_ptr<QMimeData> mime(own.ToMimeData());

  // Over the contact: the dragged entry goes to it.
  auto result = ui_.Drag(widget_, *mime, {QPoint(10, 10)});
  EXPECT_TRUE(result.dropAccepted);
  EXPECT_EQ(frame_.droppedEntries, (std::vector<CContactNumber*>{&ann}));
  EXPECT_EQ(frame_.droppedOn, &target);
  // Not over a contact: the running drag's entries are not imported again.
  result = ui_.Drag(widget_, *mime, {QPoint(100, 100)});
  EXPECT_FALSE(result.dropAccepted);
  EXPECT_TRUE(frame_.host.review.applied.empty());

  // The same bytes once the drag ended, and forged ones, name nothing.
  COwnDrag::Instance().End();
  // The first drag filled this list; without clearing it the check below would see the old entry.
  frame_.droppedEntries.clear();
  result = ui_.Drag(widget_, *mime, {QPoint(10, 10)});
  EXPECT_TRUE(frame_.droppedEntries.empty());
  // The type name is looked up from the registered format, so the forged bytes arrive under the
  // same type as a real drag.
  const std::string privateMime = plat::ui::MimeTypesOfFormat(ExchangeFormats().privateDrag).front();
  QMimeData forged;
  // The length is passed because the bytes contain zeros, where a plain C string would end.
  forged.setData(QString::fromStdString(privateMime), QByteArray("\x01\x00\x00\x00\xef\xbe\xad\xde\xef\xbe\xad\xde", 12));
  (void)COwnDrag::Instance().Begin({&ann});
  // A drag is running again by now, so the refusal is due to the bytes and not to the lack of a
  // drag.
  result = ui_.Drag(widget_, forged, {QPoint(10, 10)});
  EXPECT_TRUE(frame_.droppedEntries.empty());
  EXPECT_FALSE(result.dropAccepted);
  // The instance is shared by the whole process. A drag left running would reach later tests and
  // name an entry that dies with this fixture.
  COwnDrag::Instance().End();
}

TEST(TextDropTarget, DroppedTextGoesInAtTheMouseAndCanBeUndone) {
  nuvtest::UiDriver ui;
  QPlainTextEdit editor;
  editor.resize(400, 200);
  editor.setPlainText("Hello world");
  editor.show();
  plat::ui::Edit edit(&editor);
  CTextDropTarget target;
  ASSERT_TRUE(target.Register(edit));
  // Selects "Hello". The word still survives the drop, because the drag moves the caret to the
  // mouse and the text goes in there.
  edit.SetSel(0, 5);

  // The point of the character after "Hello " in the editor's coordinates.
  QTextCursor at(editor.document());
  // Position 6 is just before the "w": five letters and a space come first. Inserting "big " there
  // gives "Hello big world".
  at.setPosition(6);
  const QRect caret = editor.cursorRect(at);
  // cursorRect answers in viewport coordinates, but the drag is sent to the editor, whose frame
  // shifts the two against each other.
  const QPoint point = editor.viewport()->mapTo(&editor, caret.center());
  QMimeData text;
  text.setText("big ");
  // The drag enters 40 pixels further right and ends at the point, so the text must follow the
  // last position and not the first.
  const auto result = ui.Drag(editor, text, {QPoint(point.x() + 40, point.y()), point}, Qt::ControlModifier);
  EXPECT_TRUE(result.dropAccepted);
  EXPECT_EQ(result.dropAction, Qt::CopyAction);
  EXPECT_EQ(editor.toPlainText().toStdString(), "Hello big world");
  // A single undo has to take back the whole insertion.
  EXPECT_TRUE(edit.Undo());
  EXPECT_EQ(editor.toPlainText().toStdString(), "Hello world");

  // A drag that leaves puts the selection back.
  edit.SetSel(0, 5);
  (void)ui.Drag(editor, text, {point, QPoint(point.x() + 30, point.y())}, Qt::NoModifier,
                Qt::CopyAction | Qt::MoveAction, false);
  // Both start at 0, so an end of 5 can only come from the restored selection.
  int start = 0;
  int end = 0;
  edit.GetSel(start, end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 5);
  EXPECT_EQ(editor.toPlainText().toStdString(), "Hello world");
}

}  // namespace
}  // namespace dravinsel
