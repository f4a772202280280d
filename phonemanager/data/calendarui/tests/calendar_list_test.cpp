// The event and task lists on a real document: each column's text and
// order (a table per list), the task list's overdue order, the settings
// the lists keep, store in and remove from the phone, delete after the
// question, copy to the real clipboard, the drag's .vcs files read back by
// python3-gammu, what a row draws, and the detail windows.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "phonemanager/data/calendar/CalendarPhoneSettings.h"
#include "phonemanager/data/calendarui/CalendarListRows.h"
#include "phonemanager/data/calendarui/EventDetailDlg.h"
#include "phonemanager/data/calendarui/EventList.h"
#include "phonemanager/data/calendarui/TaskDetailDlg.h"
#include "phonemanager/data/exchange/OwnDrag.h"
#include "phonemanager/data/calendarui/TaskList.h"
#include "phonemanager/data/calendarui/tests/CalendarUiTestSupport.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/exchangeui/ExchangeClipboard.h"
#include "phonemanager/data/tests/DocumentFakes.h"
#include "phonemanager/data/tests/VersitOracles.h"
#include "phonemanager/data/versit/CalendarVCalendar.h"
#include "phonemanager/shell/settings/AppProfile.h"
#include "phonemanager/ui/tests/ListTestSupport.h"
#include "platform/files/DropFileList.h"
#include "platform/files/TempNames.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/PopupMenuWidget.h"
#include "testing/DataRootFixture.h"
#include "testing/OracleProcess.h"
#include "testing/TempDir.h"
#include "testing/uidriver/UiDriver.h"

namespace dravinsel {
namespace {

using calendartest::CalendarAt;
using namespace plat::ui;

class RecordingCmdUI : public CmdUI {
 public:
  RecordingCmdUI() : CmdUI(0, nullptr, 0) {}
  void Enable(bool on) override { enabled = on; }
  bool enabled = false;
};

// Without an alarm the alarm time keeps its default and only alarmOn says that there is none.
CCalendarItem SampleCalendarEvent(const char* summary, bool inPhone, int category, plat::SystemTime start,
                                  plat::SystemTime end, std::optional<plat::SystemTime> alarm) {
  CCalendarItem e(CCalendarItem::kEvent);
  e.summary = summary;
  e.inPhone = inPhone;
  e.category = category;
  e.start = start;
  e.end = end;
  e.alarmOn = alarm.has_value();
  if (alarm) e.alarmTime = *alarm;
  return e;
}

// The overdue mark is what the caller passes; it is not worked out here from the due time. A
// missing due time clears hasDue and leaves due at its default. The category is left at its
// default too, which the list shows as "< None >".
CCalendarItem SampleCalendarTask(const char* summary, bool inPhone, std::optional<plat::SystemTime> due, bool overdue,
                                 std::optional<plat::SystemTime> alarm) {
  CCalendarItem t(CCalendarItem::kTask);
  t.summary = summary;
  t.inPhone = inPhone;
  t.hasDue = due.has_value();
  if (due) t.due = *due;
  t.overdue = overdue;
  t.alarmOn = alarm.has_value();
  if (alarm) t.alarmTime = *alarm;
  return t;
}

// The items, the host view and the lists form a chain: the lists are created on the host and the
// host is made on the document. SetUp builds it from the document up and TearDown takes it down
// from the lists.
class CalendarListTest : public nuvtest::DataRootFixture {
 protected:
  void SetUp() override {
    DataRootFixture::SetUp();
    (void)EnsureQtApplication();
    // Reset before and after a test, so that phone settings left by one test do not reach the
    // next.
    ResetCalendarPhoneSettings();
    document = std::make_unique<CGSMSyncDoc>(&sync);
    // Start order is Bravo (18th), charlie (19th), alpha (20th), but end order is charlie (19th),
    // alpha (20th), Bravo (25th), so a sort that takes the wrong one of the two dates shows.
    Add(SampleCalendarEvent("alpha", true, 2, CalendarAt(2026, 12, 20, 10), CalendarAt(2026, 12, 20, 11),
                            CalendarAt(2026, 12, 20, 9, 45)));
    // The capital B matters: a plain byte comparison would put "Bravo" before "alpha", while the
    // summary sort expects alpha, Bravo, charlie.
    Add(SampleCalendarEvent("Bravo", false, -1, CalendarAt(2026, 12, 18, 8), CalendarAt(2026, 12, 25, 8), std::nullopt));
    Add(SampleCalendarEvent("charlie", true, 0, CalendarAt(2026, 12, 19, 9), CalendarAt(2026, 12, 19, 12),
                            CalendarAt(2026, 12, 17, 9)));
    // Of the four tasks this is the only overdue one, "read" the only one without due time and
    // alarm, and "sell" the only one on the computer.
    Add(SampleCalendarTask("pay", true, CalendarAt(2026, 12, 10, 8), true, CalendarAt(2026, 12, 10, 8)));
    Add(SampleCalendarTask("read", true, std::nullopt, false, std::nullopt));
    Add(SampleCalendarTask("sell", false, CalendarAt(2026, 12, 30, 12), false, CalendarAt(2026, 12, 29, 12)));
    Add(SampleCalendarTask("wash", true, CalendarAt(2026, 12, 20, 18), false, CalendarAt(2026, 12, 19, 18)));
    host = std::make_unique<uitest::ListHostView>(document.get());
  }
  void TearDown() override {
    // The lists go first because they were created on the host, and the host before the document
    // it was given. All are gone before the base fixture cleans up.
    events.reset();
    tasks.reset();
    host.reset();
    document.reset();
    ResetCalendarPhoneSettings();
    DataRootFixture::TearDown();
  }
  // The document takes ownership of a copy of the item. A failed assertion leaves only Add, not
  // the SetUp that called it.
  void Add(const CCalendarItem& item) { ASSERT_NE(document->AddCalendarItem(std::make_unique<CCalendarItem>(item)), nullptr); }
  // Creates the list on the host, gives it the host's size, fills it and delivers the waiting
  // messages, so that a caller finds finished rows. An older list in the same pointer is destroyed
  // only after the new one is constructed; tests that read what a list stored reset the pointer
  // themselves.
  template <class List>
  List& Make(std::unique_ptr<List>& list) {
    list = std::make_unique<List>();
    EXPECT_TRUE(list->Create(*host, 0));
    list->MoveWindow(0, 0, host->Widget().width(), host->Widget().height());
    host->Widget().show();
    list->Fill();
    PumpWaitingMessages();
    return *list;
  }
  // Joins the summaries in row order. The fixture's summaries hold no blanks, so the expected text
  // names one order only.
  static std::string Rows(const CCalendarList& list) {
    std::string out;
    for (int row = 0; row < list.GetItemCount(); ++row) out += (out.empty() ? "" : " ") + list.GetItem(row)->summary;
    return out;
  }
  // The rows' places and overdue marks: "c" computer, "p" phone, "!" overdue.
  static std::string Places(const CCalendarList& list) {
    std::string out;
    for (int row = 0; row < list.GetItemCount(); ++row) {
      const CCalendarItem* item = list.GetItem(row);
      out += (out.empty() ? "" : " ") + std::string(item->inPhone ? "p" : "c") + (item->overdue ? "!" : "");
    }
    return out;
  }
  // Sets or clears the selection on each row, so a call replaces the former selection and an empty
  // list of names clears it. The mask leaves the focus as it was.
  static void Select(CCalendarList& list, std::initializer_list<const char*> summaries) {
    for (int row = 0; row < list.GetItemCount(); ++row) {
      bool chosen = false;
      for (const char* s : summaries) chosen = chosen || list.GetItem(row)->summary == s;
      (void)list.SetItemState(row, chosen ? LVIS_SELECTED : 0, LVIS_SELECTED);
    }
  }
  // Gives the document's own order with events and tasks together, which a sorted list does not
  // change.
  [[nodiscard]] std::string Summaries() const {
    std::string out;
    for (const auto& item : document->calendar()) out += (out.empty() ? "" : " ") + item->summary;
    return out;
  }

  // Set up before the other members and undone after them, so that the document works with this
  // time zone for its whole life.
  test::ScopedTz utc{"UTC"};
  calendartest::ScopedCalendarDateForm dates;
  // The document gets the address of this object, so it has to be declared before the document.
  test::FakeDocumentSync sync;
  CAppProfile profile;
  std::unique_ptr<CGSMSyncDoc> document;
  std::unique_ptr<uitest::ListHostView> host;
  std::unique_ptr<CEventList> events;
  std::unique_ptr<CTaskList> tasks;
};

TEST_F(CalendarListTest, EachListShowsItsKindWithItsColumns) {
  CEventList& e = Make(events);
  CTaskList& t = Make(tasks);
  std::string headings;
  for (int c = 0; c < e.GetColumnCount(); ++c) headings += (c == 0 ? "" : "|") + e.GetColumnText(c);
  EXPECT_EQ(headings, "Type|Object|Category|Start date|End date|Date of alarm");
  headings.clear();
  for (int c = 0; c < t.GetColumnCount(); ++c) headings += (c == 0 ? "" : "|") + t.GetColumnText(c);
  EXPECT_EQ(headings, "Type|Object|Category|Expires|Date of alarm");
  EXPECT_EQ(e.GetItemCount(), 3);
  EXPECT_EQ(t.GetItemCount(), 4);
  // The widths of a list that finds none stored in the profile.
  const std::vector<int> eventWidths{30, 100, 120, 100, 100, 100};
  for (int c = 0; c < e.GetColumnCount(); ++c) EXPECT_EQ(e.GetColumnWidth(c), eventWidths[static_cast<std::size_t>(c)]);
  // Texts of the rows of a missing date and alarm.
  for (int row = 0; row < t.GetItemCount(); ++row) {
    // The row is found by its summary, since its number depends on the sort.
    if (t.GetItem(row)->summary != "read") continue;
    EXPECT_EQ(t.GetItemText(row, 2), "< None >");
    EXPECT_EQ(t.GetItemText(row, 3), "No expiry date");
    EXPECT_EQ(t.GetItemText(row, 4), "No alarm");
  }
  for (int row = 0; row < e.GetItemCount(); ++row) {
    if (e.GetItem(row)->summary != "alpha") continue;
    EXPECT_EQ(e.GetItemText(row, 2), "Education");
    // A position of 0 means that the text starts with the date. The time after the blank is left
    // open.
    EXPECT_EQ(e.GetItemText(row, 3).rfind("20/12/2026 ", 0), 0u) << e.GetItemText(row, 3);
    EXPECT_EQ(e.GetItemText(row, 5).rfind("20/12/2026 ", 0), 0u) << e.GetItemText(row, 5);
  }
}

// One sort setting and the row order it must give; eventList chooses the list and with it the
// names of the profile entries.
struct CalendarSortCase {
  bool eventList;
  int column;
  bool descending;
  const char* rows;
};

TEST_F(CalendarListTest, EveryColumnSortsBothWays) {
  // The category numbers -1, 0 and 2 and their names give the same order, so these cases do not
  // tell which of the two is compared. The descending rows are the exact reverse of the ascending
  // ones, rows without a date or an alarm included.
  const CalendarSortCase cases[] = {
      {true, 1, false, "alpha Bravo charlie"},
      {true, 1, true, "charlie Bravo alpha"},
      {true, 2, false, "Bravo charlie alpha"},  // < None >, Date, Education
      {true, 2, true, "alpha charlie Bravo"},
      {true, 3, false, "Bravo charlie alpha"},
      {true, 3, true, "alpha charlie Bravo"},
      {true, 4, false, "charlie alpha Bravo"},
      {true, 5, false, "charlie alpha Bravo"},  // without alarm last
      {true, 5, true, "Bravo alpha charlie"},
      {false, 1, false, "pay read sell wash"},
      {false, 3, false, "pay wash sell read"},  // without expiry after the dated rows
      {false, 3, true, "read sell wash pay"},
      {false, 4, false, "pay wash sell read"},
      {false, 4, true, "read sell wash pay"},
  };
  for (const CalendarSortCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.column) + (c.descending ? " descending" : " ascending") +
                 (c.eventList ? " events" : " tasks"));
    (void)profile.WriteProfileInt("Settings", c.eventList ? "SortVEvent" : "SortVTodo", c.column);
    (void)profile.WriteProfileInt("Settings", c.eventList ? "SortTypeVEvent" : "SortTypeVTodo", c.descending ? 1 : 0);
    // Make returns two different types here; the cast gives both branches the common base, so that
    // the reference binds to the list itself.
    const CCalendarList& list = c.eventList ? static_cast<CCalendarList&>(Make(events)) : Make(tasks);
    EXPECT_EQ(Rows(list), c.rows);
    // The heading of the sorted column carries image 0 for ascending and 6 for descending.
    EXPECT_EQ(list.GetColumnImage(c.column), c.descending ? 6 : 0);
    // Dropped before the next case writes its settings, so that nothing an old list may store on
    // its way out can overwrite them.
    events.reset();
    tasks.reset();
  }
}

// Clicks on the type column walk through four states: ascending, ascending with overdue first,
// descending, descending with overdue first. Their images are 0, 3, 6 and 7. The place is the
// outer order and the overdue mark only orders rows within one place.
TEST_F(CalendarListTest, TypeColumnOrdersPlacesThenOverdueTasks) {
  (void)profile.WriteProfileInt("Settings", "SortVTodo", 0);
  CTaskList& t = Make(tasks);
  // Ascending, overdue last: the computer's, then the phone's, overdue at the end.
  EXPECT_EQ(Places(t), "c p p p!");
  EXPECT_EQ(t.GetColumnImage(0), 0);
  t.ClickColumn(0);  // overdue first
  EXPECT_TRUE(t.GetOverdueOrder());
  EXPECT_FALSE(t.IsDescending());
  // The computer's task stays in front; "pay" moves to the head of the phone's tasks only.
  EXPECT_EQ(Places(t), "c p! p p");
  EXPECT_EQ(t.GetColumnImage(0), 3);
  t.ClickColumn(0);  // turned round, overdue last again
  EXPECT_FALSE(t.GetOverdueOrder());
  EXPECT_TRUE(t.IsDescending());
  // Turning the direction round swaps the places but not the overdue rule: "p!" still comes last
  // among the phone's rows instead of first, as a plain reversal would have it.
  EXPECT_EQ(Places(t), "p p p! c");
  EXPECT_EQ(t.GetColumnImage(0), 6);
  t.ClickColumn(0);
  EXPECT_EQ(t.GetColumnImage(0), 7);
  EXPECT_EQ(Places(t), "p! p p c");
  // Another column keeps the direction and takes the mark.
  t.ClickColumn(3);
  // -1 is no image: the column that was sorted before loses its mark.
  EXPECT_EQ(t.GetColumnImage(0), -1);
  EXPECT_EQ(t.GetColumnImage(3), 6);
  EXPECT_EQ(Rows(t), "read sell wash pay");
  // An event list's type column: the computer's first.
  (void)profile.WriteProfileInt("Settings", "SortVEvent", 0);
  EXPECT_EQ(Places(Make(events)), "c p p");
}

// Shows when a list's settings reach the profile: the sort is there once the list is gone, a
// changed width only if a header click follows the change.
TEST_F(CalendarListTest, SortAndWidthsAreKeptWidthsOnlyFromAHeaderClick) {
  CEventList& e = Make(events);
  e.ClickColumn(3);
  // The second click on the same column turns the direction, which is why the stored type is 1.
  e.ClickColumn(3);
  (void)e.SetColumnWidth(1, 222);
  events.reset();
  EXPECT_EQ(profile.GetProfileInt("Settings", "SortVEvent", -1), 3);
  EXPECT_EQ(profile.GetProfileInt("Settings", "SortTypeVEvent", -1), 1);
  // The fallback here is -1, so 100 is a value really stored. The width of 222 was set after the
  // clicks, and neither setting it nor destroying the list wrote it.
  EXPECT_EQ(profile.GetProfileInt("Settings", "dxVEventSummary", -1), 100);  // resized, never clicked
  CEventList& again = Make(events);
  // The new list takes column 3 descending from the profile: starts on the 20th, 19th and 18th.
  EXPECT_EQ(Rows(again), "alpha charlie Bravo");
  (void)again.SetColumnWidth(1, 222);
  // This click comes after the resize, so it takes the new width into the profile, whatever column
  // is clicked.
  again.ClickColumn(2);
  events.reset();
  EXPECT_EQ(profile.GetProfileInt("Settings", "dxVEventSummary", -1), 222);
  EXPECT_EQ(Make(events).GetColumnWidth(1), 222);
}

// Storing is offered when the selection holds an event that is not in the phone, removing when it
// holds one that is. A mixed selection therefore offers both, an empty one neither.
TEST_F(CalendarListTest, StoreAndRemoveFollowTheSelectionAndCanBeUndone) {
  CEventList& e = Make(events);
  RecordingCmdUI store;
  RecordingCmdUI remove;
  const auto update = [&] {
    // Both start as true, so a false below proves that the handler switched the command off. A
    // true may also mean that the handler left it alone.
    store.enabled = remove.enabled = true;
    e.OnUpdateStoreInPhone(store);
    e.OnUpdateRemoveFromPhone(remove);
  };
  Select(e, {});
  update();
  EXPECT_FALSE(store.enabled);
  EXPECT_FALSE(remove.enabled);
  Select(e, {"alpha"});
  update();
  EXPECT_FALSE(store.enabled);
  EXPECT_TRUE(remove.enabled);
  Select(e, {"alpha", "Bravo"});
  update();
  EXPECT_TRUE(store.enabled);
  EXPECT_TRUE(remove.enabled);

  // Both selected events are in the phone and Bravo is not, so after the removal no event is left
  // in it.
  Select(e, {"alpha", "charlie"});
  e.RemoveFromPhone();
  EXPECT_TRUE(document->IsCalendarModified());
  EXPECT_TRUE(document->HasUndoSnapshot());
  for (const auto& item : document->calendar()) {
    // The tasks "pay", "read" and "wash" are still in the phone, so the check has to look at
    // events only.
    if (item->kind == CCalendarItem::kEvent) EXPECT_FALSE(item->inPhone) << item->summary;
  }
  // The selection came back with the refill.
  EXPECT_EQ(e.GetSelectedCount(), 2);
  update();
  EXPECT_TRUE(store.enabled);
  EXPECT_FALSE(remove.enabled);
  ASSERT_TRUE(document->Undo(true));
  // The undo is made on the document directly, so the list is refilled before its rows are read.
  e.Refresh();
  EXPECT_EQ(Places(e), "p c p");  // alpha, Bravo, charlie

  // Nothing to change: no snapshot, no change mark.
  document->SetCalendarModified(false);
  document->TakeUndoSnapshot(false);
  // Bravo is already on the computer only, so the removal has nothing to do and must leave the
  // document unmarked. Storing the same event does change it.
  Select(e, {"Bravo"});
  e.RemoveFromPhone();
  EXPECT_FALSE(document->IsCalendarModified());
  e.StoreInPhone();
  EXPECT_TRUE(document->IsCalendarModified());
  EXPECT_EQ(Places(e), "p p p");
}

// An item with the id 0 is a separator and is written as "-".
std::string CalendarMenuText(const std::vector<CalendarMenuItem>& items) {
  std::string out;
  for (const CalendarMenuItem& item : items) out += (out.empty() ? "" : " ") + (item.id == 0 ? std::string("-") : std::to_string(item.id));
  return out;
}

// The first argument changes only the first command, 32912 or 32913. Messages-only mode keeps one
// command of three groups and drops that first one, so both lists get the same menu, with single
// separators between the commands.
TEST_F(CalendarListTest, ContextMenuKeepsOnlyLookingInMessagesOnlyMode) {
  EXPECT_EQ(CalendarMenuText(CalendarContextMenuItems(true, false)),
            "32912 - 32916 32917 - 32938 32924 - 57634 57637 - 32812");
  EXPECT_EQ(CalendarMenuText(CalendarContextMenuItems(false, false)),
            "32913 - 32916 32917 - 32938 32924 - 57634 57637 - 32812");
  EXPECT_EQ(CalendarMenuText(CalendarContextMenuItems(true, true)), "32916 - 57634 - 32812");
  EXPECT_EQ(CalendarMenuText(CalendarContextMenuItems(false, true)), "32916 - 57634 - 32812");

  // The shown menu runs its command on the list; what the list cannot do
  // now is greyed.
  CEventList& e = Make(events);
  nuvtest::UiDriver ui;
  Select(e, {"alpha"});
  ListHitTestInfo hit;
  hit.pt = {20, 10};
  // ShowContextMenu does not return while the menu is open, so the driver runs the second function
  // during that time.
  ui.RunModal([&] { e.ShowContextMenu(hit); return 0; }, [&] {
    PopupMenuWidget* popup = ui.ActivePopup();
    ASSERT_NE(popup, nullptr);
    (void)std::filesystem::create_directories(uitest::ScreenshotFolder());
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*popup, uitest::ScreenshotFolder() / "calendar_event_menu.png"));
    EXPECT_FALSE(popup->Choose(calendarcmd::kStoreInPhone)) << "alpha is in the phone already";
    // The refused choice before left the menu open; this one is accepted and takes alpha out of
    // the phone, which the places below show.
    EXPECT_TRUE(popup->Choose(calendarcmd::kRemoveFromPhone));
  });
  EXPECT_EQ(Places(e), "c c p");
  // A point outside the list shows nothing.
  hit.pt = {-5, 10};
  e.ShowContextMenu(hit);
  EXPECT_EQ(ui.ActivePopup(), nullptr);
}

// The question comes before any change: No leaves rows and document alone and takes no undo
// snapshot, Yes deletes and can be undone.
TEST_F(CalendarListTest, DeleteAsksWithTheCountAndKeepsItemsOnNo) {
  CTaskList& t = Make(tasks);
  nuvtest::UiDriver ui;
  Select(t, {"pay", "wash"});
  // The answer has to be given before OnDelete, which waits in the message box.
  ui.AnswerNextMessageBox(IDNO);
  t.OnDelete();
  ASSERT_EQ(ui.MessageBoxes().size(), 1u);
  EXPECT_EQ(ui.MessageBoxes()[0].text, "You have selected 2 elements(s).\nAre you sure you want to delete them?");
  // The mask picks the two flags out of the style, so other flags may be set as well.
  EXPECT_EQ(ui.MessageBoxes()[0].style & (MB_YESNO | MB_ICONQUESTION), MB_YESNO | MB_ICONQUESTION);
  EXPECT_EQ(t.GetItemCount(), 4);
  EXPECT_FALSE(document->HasUndoSnapshot());
  ui.AnswerNextMessageBox(IDYES);
  t.OnDelete();
  EXPECT_EQ(Rows(t), "read sell");
  // The list shows tasks only, but the document must still hold the three events.
  EXPECT_EQ(Summaries(), "alpha Bravo charlie read sell");
  EXPECT_TRUE(document->IsCalendarModified());
  ASSERT_TRUE(document->Undo(true));
  // The undo puts both tasks back at their old places, not at the end.
  EXPECT_EQ(Summaries(), "alpha Bravo charlie pay read sell wash");
  // Nothing selected: no question.
  t.Refresh();
  Select(t, {});
  t.OnDelete();
  // The records add up over the test: two boxes from the questions before and none for the empty
  // selection.
  EXPECT_EQ(ui.MessageBoxes().size(), 2u);
}

TEST_F(CalendarListTest, CopyPutsTheComputerVCalendarOnTheClipboard) {
  document->SetClipboardWriter(SystemClipboardWriter());
  CEventList& e = Make(events);
  // A known text on the clipboard shows that a copy without selection does not even empty it.
  QGuiApplication::clipboard()->setText("before");
  Select(e, {});
  e.OnCopy();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "before");
  Select(e, {"alpha", "charlie"});
  e.OnCopy();
  const std::string text = QGuiApplication::clipboard()->text().toStdString();
  // The copied text is read back by the program's own reader, so the check covers the items and
  // their order rather than the exact text.
  const CCalendarVCalendar::ReadResult read = CCalendarVCalendar::ReadVCalendar(text, false);
  ASSERT_EQ(read.items.size(), 2u) << text;
  EXPECT_EQ(read.items[0]->summary, "alpha");
  EXPECT_EQ(read.items[1]->summary, "charlie");
  // The computer's variant: times in UTC.
  EXPECT_NE(text.find("DTSTART:20261220T100000Z"), std::string::npos) << text;
}

// The selected tasks leave as one .vcs file each, listed in a CF_HDROP block. The block is parsed
// back into paths and gammu decodes the files, so a reader other than the program's own confirms
// them.
TEST_F(CalendarListTest, DragOffersVcsFilesThatGammuReads) {
  CTaskList& t = Make(tasks);
  Select(t, {"pay", "sell"});
  const DataObject data = t.MakeDragData();
  const std::optional<DataBlock> block = data.GetData(CF_HDROP);
  ASSERT_TRUE(block.has_value());
  const std::optional<plat::DropFileList> files = plat::ParseDropFileBlock(*block);
  ASSERT_TRUE(files.has_value());
  ASSERT_EQ(files->paths.size(), 2u);
  nuvtest::TempDir dir;
  std::vector<std::string> seen;
  for (const std::string& path : files->paths) {
    const std::filesystem::path file(path);
    EXPECT_EQ(file.extension(), ".vcs");
    EXPECT_EQ(file.parent_path().filename(), "dvz_ole");
    // The group must not be able to read the files, as they hold calendar entries in a folder for
    // temporary files.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::group_read,
              std::filesystem::perms::none);
    const auto entries = test::RunGammuDecode(dir, "vcs", nuvtest::ReadWholeFile(file), "ansi");
    const std::vector<std::string> summary = test::GammuValues(entries, "TEXT");
    // Exactly one summary per file shows that the two tasks were not written together.
    ASSERT_EQ(summary.size(), 1u) << path;
    seen.push_back(summary[0]);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"pay", "sell"}));
  // The next drag takes the files of this one away.
  Select(t, {"wash"});
  (void)t.MakeDragData();
  // The paths come from the first drag; making the data for "wash" must have removed both files.
  for (const std::string& path : files->paths) EXPECT_FALSE(std::filesystem::exists(path)) << path;
}

// While the list's drag runs it is marked as the program's own, so the
// main window's drop target leaves it alone; the mark goes with the drag.
TEST_F(CalendarListTest, ADragIsMarkedAsTheProgramsOwnWhileItRuns) {
  CTaskList& t = Make(tasks);
  // Stays empty if no drag starts, which a plain bool could not tell from a drag that ran without
  // the mark.
  std::optional<bool> ownWhileDragging;
  CalendarUiEnvironment environment = t.GetEnvironment();
  // Takes the place of the real drag and reads the mark at the one moment it matters, while the
  // list is inside its drag call.
  environment.startDrag = [&](plat::ui::Window&, const DataObject& data) {
    EXPECT_TRUE(data.GetData(CF_HDROP).has_value());
    ownWhileDragging = COwnDrag::Instance().IsActive();
  };
  // The environment was a copy, so the changed one has to be handed back before the drag begins.
  t.SetEnvironment(environment);
  Select(t, {"pay"});
  (void)t.OnBeginDrag(plat::ui::ListViewNotify{});
  ASSERT_TRUE(ownWhileDragging.has_value()) << "the drag ran";
  EXPECT_TRUE(*ownWhileDragging);
  EXPECT_FALSE(COwnDrag::Instance().IsActive());
}

TEST_F(CalendarListTest, RowsDrawPlacesOverdueGreyAndOneLineSummaries) {
  CTaskList& t = Make(tasks);
  for (const auto& item : document->calendar()) {
    // The text is changed in the document, behind the list's back; the Refresh after the loop
    // brings the rows up to date.
    if (item->summary == "read") item->summary = "two\r\nlines";
  }
  t.Refresh();
  for (int row = 0; row < t.GetItemCount(); ++row) {
    uitest::RecordingDC dc;
    Rect bounds;
    ASSERT_TRUE(t.GetItemRect(row, bounds, LVIR_BOUNDS));
    // The state 0 draws the row as not selected, whatever the list says.
    DrawItemStruct draw{dc, row, 0, bounds, t.GetItemData(row)};
    t.DrawItem(draw);
    const CCalendarItem* item = t.GetItem(row);
    ASSERT_EQ(dc.pictures.size(), 2u) << item->summary;  // place and state
    EXPECT_EQ(dc.pictures[1].x - dc.pictures[0].x, CCalendarList::kIconStep);
    ASSERT_FALSE(dc.texts.empty());
    // A summary of several lines is cut at its first line break and marked: "two\r\nlines" is
    // drawn as "two [...]".
    const std::string expected = item->summary == "two\r\nlines" ? "two [...]" : item->summary;
    EXPECT_EQ(dc.texts[0].text, expected);
    // Only an overdue row is tested here, for the grey of 153 in all three parts; the line after
    // it checks that the other rows are not grey.
    EXPECT_EQ(dc.texts[0].color, item->overdue ? RGB(153, 153, 153) : dc.texts[0].color) << item->summary;
    if (!item->overdue) EXPECT_NE(dc.texts[0].color, RGB(153, 153, 153)) << item->summary;
  }
  // A selected row's icons are blended with the highlight.
  const auto firstIcon = [&](int row) {
    uitest::RecordingDC dc;
    Rect bounds;
    EXPECT_TRUE(t.GetItemRect(row, bounds, LVIR_BOUNDS));
    DrawItemStruct draw{dc, row, t.GetItemState(row, LVIS_SELECTED) != 0 ? ODS_SELECTED : 0u, bounds, t.GetItemData(row)};
    t.DrawItem(draw);
    return dc.pictures.empty() ? QImage() : dc.pictures[0].image;
  };
  // The same row is drawn before and after it is selected, so the selection is the only difference
  // between the two pictures.
  const QImage plain = firstIcon(1);
  (void)t.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  const QImage blended = firstIcon(1);
  ASSERT_FALSE(plain.isNull());
  // Pictures of different sizes would count as different too, so the size is checked before the
  // pixels.
  ASSERT_EQ(plain.size(), blended.size());
  EXPECT_NE(plain, blended);
  // The flattening itself: CR LF becomes one blank; a leading CR goes.
  EXPECT_EQ(FlattenCalendarText("a\r\nb"), "a b");
  EXPECT_EQ(FlattenCalendarText("\r\nb"), "b");
  // Without summaries in the phone the description shows.
  CCalendarItem described(CCalendarItem::kEvent);
  described.summary = "kept";
  described.description = "said\r\nhere";
  // The mask names the fields the phone lacks. With the summary among them the flattened
  // description is shown; with 0 the summary is.
  EXPECT_EQ(CalendarObjectText(described, CalendarFieldMask::kSummary), "said here");
  EXPECT_EQ(CalendarObjectText(described, 0), "kept");
}

// Ties a detail window to its list and moves the focus from row to row. Both lists run on the same
// host, so the test also shows that the two windows are filled independently.
TEST_F(CalendarListTest, DetailWindowsFollowTheFocusedRow) {
  CEventDetailDlg eventDetail;
  ASSERT_TRUE(eventDetail.Create(*host));
  CTaskDetailDlg taskDetail;
  ASSERT_TRUE(taskDetail.Create(*host));
  for (const auto& item : document->calendar()) {
    if (item->summary == "alpha") {
      // Read by the window as: W1 every 1 weeks, MO FR on Monday and Friday, #5 for 5 occurrences.
      item->recurrenceRule = "W1 MO FR #5";
      item->description = "bring cake";
    }
  }
  CEventList& e = Make(events);
  e.SetDetailPane(&eventDetail);
  CTaskList& t = Make(tasks);
  t.SetDetailPane(&taskDetail);
  for (int row = 0; row < e.GetItemCount(); ++row) {
    // Selection and focus are set together on alpha.
    if (e.GetItem(row)->summary == "alpha") (void)e.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  }
  // The window is read only after the waiting messages have been delivered.
  PumpWaitingMessages();
  EXPECT_EQ(eventDetail.GetDlgItemText(eventdetail::kSummary), "alpha");
  EXPECT_EQ(eventDetail.GetDlgItemText(eventdetail::kCategory), "Education");
  EXPECT_EQ(eventDetail.GetDlgItemText(eventdetail::kDescription), "bring cake");
  EXPECT_EQ(eventDetail.GetDlgItemText(eventdetail::kRecurrence), "Every 1 weeks the Monday, Friday, for 5 occurrences");
  EXPECT_EQ(eventDetail.GetDlgItemText(eventdetail::kAlarm).rfind("20/12/2026 ", 0), 0u);
  // A row's item is marked selected in the document.
  for (const auto& item : document->calendar()) EXPECT_EQ(item->selected, item->summary == "alpha") << item->summary;
  e.Refresh();
  (void)std::filesystem::create_directories(uitest::ScreenshotFolder());
  host->Widget().resize(720, 360);
  // From here to the screenshot only the layout changes: the list on top, its detail window below,
  // the task windows hidden.
  e.MoveWindow(0, 0, 720, 160);
  tasks->ShowWindow(SW_HIDE);
  taskDetail.ShowWindow(SW_HIDE);
  eventDetail.MoveWindow(0, 164, 620, 96);
  PumpWaitingMessages();
  (void)nuvtest::UiDriver::Screenshot(host->Widget(), uitest::ScreenshotFolder() / "calendar_event_list.png");
  Select(e, {});
  PumpWaitingMessages();
  // Clearing the selection empties the window, though Select does not touch the focus.
  EXPECT_EQ(eventDetail.GetDlgItemText(eventdetail::kSummary), "");

  for (int row = 0; row < t.GetItemCount(); ++row) {
    // The chosen row gets both states and the others lose both, so one task is current at a time.
    // The two loops below do the same for "wash" and "read".
    const std::string& s = t.GetItem(row)->summary;
    (void)t.SetItemState(row, s == "pay" ? LVIS_SELECTED | LVIS_FOCUSED : 0, LVIS_SELECTED | LVIS_FOCUSED);
  }
  PumpWaitingMessages();
  EXPECT_EQ(taskDetail.GetDlgItemText(taskdetail::kSummary), "pay");
  // The three tasks cover the three status texts: "pay" is marked overdue, "wash" has a due time
  // and is not overdue, and "read" has no due time and so no status.
  EXPECT_EQ(taskDetail.GetStatusText(), "Outstanding task");
  EXPECT_EQ(taskDetail.GetDlgItemText(taskdetail::kStatus), "Outstanding task");
  events->ShowWindow(SW_HIDE);
  eventDetail.ShowWindow(SW_HIDE);
  tasks->ShowWindow(SW_SHOW);
  t.MoveWindow(0, 0, 720, 160);
  taskDetail.ShowWindow(SW_SHOW);
  taskDetail.MoveWindow(0, 164, 620, 96);
  PumpWaitingMessages();
  (void)nuvtest::UiDriver::Screenshot(host->Widget(), uitest::ScreenshotFolder() / "calendar_task_list.png");
  for (int row = 0; row < t.GetItemCount(); ++row) {
    const std::string& s = t.GetItem(row)->summary;
    (void)t.SetItemState(row, s == "wash" ? LVIS_SELECTED | LVIS_FOCUSED : 0, LVIS_SELECTED | LVIS_FOCUSED);
  }
  PumpWaitingMessages();
  EXPECT_EQ(taskDetail.GetStatusText(), "Future task");
  for (int row = 0; row < t.GetItemCount(); ++row) {
    const std::string& s = t.GetItem(row)->summary;
    (void)t.SetItemState(row, s == "read" ? LVIS_SELECTED | LVIS_FOCUSED : 0, LVIS_SELECTED | LVIS_FOCUSED);
  }
  PumpWaitingMessages();
  EXPECT_EQ(taskDetail.GetStatusText(), "");
  // The missing dates appear with the same words as in the list's columns.
  EXPECT_EQ(taskDetail.GetDlgItemText(taskdetail::kDue), "No expiry date");
  EXPECT_EQ(taskDetail.GetDlgItemText(taskdetail::kAlarm), "No alarm");
}

}  // namespace
}  // namespace dravinsel
