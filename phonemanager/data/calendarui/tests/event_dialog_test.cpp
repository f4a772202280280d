// The event and task dialog and the recurrence dialog, run headless through
// the test driver on virtual time (now: 16/12/2026 14:37:25, local time
// UTC): the times a new event gets and keeps consistent, the phone memory's
// room, the expired task's warning, the summary or description OK needs,
// the import sequence's buttons, messages-only mode, the category choice,
// the recurrence rule built through the dialog, and screenshots.
#include <gtest/gtest.h>

#include <QComboBox>
#include <filesystem>

#include "phonemanager/data/calendar/CalendarItem.h"
#include "phonemanager/data/calendarui/CalendarImportDialog.h"
#include "phonemanager/data/calendarui/RecurrenceDlg.h"
#include "phonemanager/data/calendarui/VCalendarDlg.h"
#include "phonemanager/data/calendarui/tests/CalendarUiTestSupport.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/exchange/ExchangeImport.h"
#include "phonemanager/data/exchange/ImportDialogs.h"
#include "phonemanager/data/tests/DocumentFakes.h"
#include "phonemanager/data/tests/VersitOracles.h"
#include "platform/clock/VirtualClock.h"
#include "platform/ui/DateTimePicker.h"
#include "platform/ui/MessagePump.h"
#include "testing/DataRootFixture.h"
#include "testing/uidriver/UiDriver.h"

namespace dravinsel {
namespace {

using calendartest::CalendarAt;
using namespace plat::ui;
using namespace eventdlg;

// Runs the event and task dialog, the recurrence dialog and the import of vCalendar text without a
// user. RunModal takes two functions: the first opens a window and waits in it, the second works
// its controls meanwhile, and what was accepted is then checked in the document or the result
// item. The virtual clock starts from this moment, so the times a new item is offered are fixed.
// Answers to message boxes have to be given before the step that raises them, and the beep and
// message records add up until they are cleared.
const plat::SystemTime kDialogNow = CalendarAt(2026, 12, 16, 14, 37, 25);

// The build may name the folder through NUV_SCREENSHOT_DIR; otherwise the system's temporary
// folder serves. The tests create the folder before they write to it.
std::filesystem::path DialogScreenshotFolder() {
#ifdef NUV_SCREENSHOT_DIR
  return NUV_SCREENSHOT_DIR;
#else
  return std::filesystem::temp_directory_path();
#endif
}

// "dd/mm/yyyy hh:mm" of what a date picker and a time picker show.
std::string ShownPair(Dialog& dlg, int dateId, int timeId) {
  // Day and time sit in two separate pickers, so the date part is taken from one and the hour and
  // minute from the other.
  const plat::SystemTime d = dlg.Item<DateTimePicker>(dateId).GetTime();
  const plat::SystemTime t = dlg.Item<DateTimePicker>(timeId).GetTime();
  // Five 16-bit numbers of at most five digits, four separators and the closing zero need 30
  // characters, so the text fits.
  char text[40];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d", d.day, d.month, d.year, t.hour, t.minute);
  return text;
}

// A test gets an empty document on a clock that stands at the fixed moment. Tests change the
// environment before they construct a dialog with it.
class EventDialogTest : public nuvtest::DataRootFixture {
 protected:
  void SetUp() override {
    DataRootFixture::SetUp();
    (void)EnsureQtApplication();
    // The clock is set before the document is made and let go after it, so that the document does
    // not meet the real time.
    clock_.emplace(plat::VirtualClock::Options{3'600'000, plat::ToFileTime(kDialogNow)});
    document = std::make_unique<CGSMSyncDoc>(&sync);
  }
  void TearDown() override {
    document.reset();
    clock_.reset();
    DataRootFixture::TearDown();
  }
  // Gives the document an event on 20/12/2026 from 09:00 to 10:30 with the alarm time at 08:50,
  // ten minutes before. The document owns the item; the returned pointer lets a test look at it
  // after the dialog has changed it.
  CCalendarItem* AddEvent(const char* summary, bool inPhone) {
    auto item = std::make_unique<CCalendarItem>(CCalendarItem::kEvent);
    item->summary = summary;
    item->inPhone = inPhone;
    item->start = CalendarAt(2026, 12, 20, 9, 0);
    item->end = CalendarAt(2026, 12, 20, 10, 30);
    item->alarmTime = CalendarAt(2026, 12, 20, 8, 50);
    return document->AddCalendarItem(std::move(item));
  }
  [[nodiscard]] std::size_t CalendarCount() const { return document->calendar().size(); }

  test::ScopedTz utc{"UTC"};
  calendartest::ScopedCalendarDateForm dates;
  std::optional<plat::VirtualClock> clock_;
  test::FakeDocumentSync sync;
  std::unique_ptr<CGSMSyncDoc> document;
  CalendarUiEnvironment environment;
  nuvtest::UiDriver ui;
};

// A new event starts now, lasts an hour and rings 15 minutes before: 14:37, 15:37 and 14:22.
// Moving the start moves end and alarm by the same amount, so length and lead time stay. Changing
// the end changes the length and leaves the start alone.
TEST_F(EventDialogTest, NewEventTakesTheHourAndKeepsEndAndAlarmWithTheStart) {
  CVCalendarDlg dlg(CCalendarItem::kEvent, *document, environment);
  // None of the dialog's buttons gives -1, so the 0 checked below must have been set by OK.
  int action = -1;
  // The first argument 0 opens the dialog for a single item, without the buttons for the following
  // ones.
  const int result = ui.RunModal([&] { return dlg.DoModalEx(0, &action); }, [&] {
    EXPECT_EQ(ui.Active().GetWindowText(), "New event");
    EXPECT_EQ(ShownPair(dlg, kStartDate, kStartTime), "16/12/2026 14:37");
    EXPECT_EQ(ShownPair(dlg, kEndDate, kEndTime), "16/12/2026 15:37");
    EXPECT_EQ(ShownPair(dlg, kAlarmDate, kAlarmTime), "16/12/2026 14:22");
    EXPECT_FALSE(ui.IsVisible(kAcceptFollowing));
    EXPECT_FALSE(ui.IsVisible(kPastWarning));
    EXPECT_TRUE(ui.IsVisible(kLocation));
    EXPECT_EQ(ui.Text(kRecurrenceText), "Not repeated");
    EXPECT_EQ(ui.Text(kPropertyGroup), "Event property");
    // A day later: end and alarm go along.
    ui.SetDateTime(kStartDate, CalendarAt(2026, 12, 17));
    EXPECT_EQ(ShownPair(dlg, kEndDate, kEndTime), "17/12/2026 15:37");
    EXPECT_EQ(ShownPair(dlg, kAlarmDate, kAlarmTime), "17/12/2026 14:22");
    // An end before the start: a beep and the end it had.
    ui.SetDateTime(kEndTime, CalendarAt(2026, 12, 17, 12, 0));
    // 12:00 lies before the start at 14:37, so the new end is refused and 15:37 comes back.
    EXPECT_EQ(ui.Beeps().size(), 1u);
    EXPECT_EQ(ShownPair(dlg, kEndDate, kEndTime), "17/12/2026 15:37");
    // A longer event keeps its length when the start moves again.
    ui.SetDateTime(kEndTime, CalendarAt(2026, 12, 17, 16, 37));
    // The end at 16:37 made the event two hours long. With the start at 09:00 the end becomes
    // 11:00 and the alarm 08:45.
    ui.SetDateTime(kStartTime, CalendarAt(2026, 12, 17, 9, 0));
    EXPECT_EQ(ShownPair(dlg, kEndDate, kEndTime), "17/12/2026 11:00");
    EXPECT_EQ(ShownPair(dlg, kAlarmDate, kAlarmTime), "17/12/2026 08:45");
    ui.Type(kSummary, "Dentist");
    ui.Click(IDOK);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(action, 0);
  ASSERT_EQ(CalendarCount(), 1u);
  const CCalendarItem& item = *document->calendar().front();
  EXPECT_EQ(item.summary, "Dentist");
  EXPECT_EQ(item.kind, CCalendarItem::kEvent);
  // The first 13 characters end with the minutes, so the seconds of start and alarm are left open
  // here.
  EXPECT_EQ(CCalendarItem::FormatCalendarTime(item.start, false).substr(0, 13), "20261217T0900");
  EXPECT_EQ(CCalendarItem::FormatCalendarTime(item.end, false), "20261217T110000");
  EXPECT_EQ(CCalendarItem::FormatCalendarTime(item.alarmTime, false).substr(0, 13), "20261217T0845");
  EXPECT_TRUE(item.alarmOn);
  // The dialog's own defaults, as the script did not touch them: ten repeats, nine minutes apart.
  EXPECT_EQ(item.alarmRepeatCount, 10);
  EXPECT_EQ(item.snoozeInterval.minute, 9);
}

// A new item taken as the dialog offers it starts, ends and falls due on
// the minutes the pickers show: the vCalendar times carry no seconds of the
// moment the dialog opened.
TEST_F(EventDialogTest, ANewItemTakenAsOfferedHasNoSecondsOfItsCreation) {
  for (const int kind : {CCalendarItem::kEvent, CCalendarItem::kTask}) {
    SCOPED_TRACE(kind);
    // Empties the document between the two kinds, so that the count of one and the front item
    // belong to this pass.
    document->DeleteContents();
    CVCalendarDlg dlg(kind, *document, environment);
    ui.RunModal([&] { return dlg.DoModalEx(0, nullptr); }, [&] {
      ui.Type(kSummary, "As offered");
      ui.Click(IDOK);
    });
    ASSERT_EQ(CalendarCount(), 1u);
    const CCalendarItem& item = *document->calendar().front();
    if (kind == CCalendarItem::kEvent) {
      // The dialog opened at 14:37:25. The start is cut to the minute, and the end one hour later
      // is cut as well.
      EXPECT_EQ(CCalendarItem::FormatCalendarTime(item.start, false), "20261216T143700");
      EXPECT_EQ(CCalendarItem::FormatCalendarTime(item.end, false), "20261216T153700");
    } else {
      EXPECT_EQ(CCalendarItem::FormatCalendarTime(item.due, false), "20261216T143700");
    }
    EXPECT_EQ(CCalendarItem::FormatCalendarTime(item.created, false), "20261216T143725") << "the creation keeps its time";
  }
}

TEST_F(EventDialogTest, MovingAnExistingEventMovesItsEndAndAlarm) {
  CCalendarItem* item = AddEvent("Review", true);
  CVCalendarDlg dlg(CCalendarItem::kEvent, *document, environment);
  // Has to come before the dialog opens. The dialog then works on the document's own item, so OK
  // changes it and adds none.
  dlg.LoadItem(*item);
  ui.RunModal([&] { return dlg.DoModalEx(0, nullptr); }, [&] {
    EXPECT_EQ(ui.Active().GetWindowText(), "Event: Review");
    EXPECT_EQ(ShownPair(dlg, kEndDate, kEndTime), "20/12/2026 10:30");
    ui.SetDateTime(kStartDate, CalendarAt(2026, 12, 21));
    EXPECT_EQ(ShownPair(dlg, kEndDate, kEndTime), "21/12/2026 10:30");
    // The start goes one day on, from the 20th to the 21st; the end keeps 10:30 and the alarm
    // 08:50.
    EXPECT_EQ(ShownPair(dlg, kAlarmDate, kAlarmTime), "21/12/2026 08:50");
    ui.Click(IDOK);
  });
  ASSERT_EQ(CalendarCount(), 1u);  // edited in place
  EXPECT_EQ(CCalendarItem::FormatCalendarTime(item->end, false), "20261221T103000");
  EXPECT_EQ(CCalendarItem::FormatCalendarTime(item->alarmTime, false), "20261221T085000");
}

// With the event memory full, a new event cannot be marked for the phone, but an event already
// stored there can be taken out and put back, because its own position counts as free for it.
TEST_F(EventDialogTest, StoringNeedsAFreePositionTheItemsOwnCounts) {
  ASSERT_TRUE(document->GetEventMap().Init(1, false, 1));
  CCalendarItem* stored = AddEvent("Stored", true);
  // Called after the event is added, so that the memory status takes it into account.
  document->UpdateEventMemoryStatus();
  {
    CVCalendarDlg dlg(CCalendarItem::kEvent, *document, environment);
    ui.RunModal([&] { return dlg.DoModalEx(0, nullptr); }, [&] {
      EXPECT_FALSE(ui.IsChecked(kInPhone));
      ui.Click(kInPhone);
      // The click is refused with a beep and the box stays empty.
      EXPECT_FALSE(ui.IsChecked(kInPhone));
      EXPECT_EQ(ui.Beeps().size(), 1u);
      ui.Click(IDCANCEL);
    });
  }
  EXPECT_EQ(CalendarCount(), 1u);
  // The beep of the first dialog would otherwise still be on record when the second one is
  // expected to be silent.
  ui.ClearRecords();
  CVCalendarDlg dlg(CCalendarItem::kEvent, *document, environment);
  dlg.LoadItem(*stored);
  ui.RunModal([&] { return dlg.DoModalEx(0, nullptr); }, [&] {
    EXPECT_TRUE(ui.IsChecked(kInPhone));
    ui.Click(kInPhone);
    // The first click gives the position up, the second takes it again.
    ui.Click(kInPhone);
    EXPECT_TRUE(ui.IsChecked(kInPhone));
    EXPECT_TRUE(ui.Beeps().empty());
    ui.Click(IDOK);
  });
  EXPECT_TRUE(stored->inPhone);
}

// For a task the alarm time equals the expiry, without the 15 minutes an event gets. Changing the
// expiry moves the alarm and decides anew whether the warning shows.
TEST_F(EventDialogTest, AnExpiredTaskShowsTheWarningAndItsAlarmFollowsTheExpiry) {
  CVCalendarDlg dlg(CCalendarItem::kTask, *document, environment);
  ui.RunModal([&] { return dlg.DoModalEx(0, nullptr); }, [&] {
    EXPECT_EQ(ui.Active().GetWindowText(), "New task");
    EXPECT_FALSE(ui.IsVisible(kLocation));
    EXPECT_FALSE(ui.IsVisible(kStartDate));
    EXPECT_EQ(ui.Text(kPropertyGroup), "Task property");
    // The text is in the control from the start; only its visibility tells whether the task is
    // past.
    EXPECT_EQ(ui.Text(kPastWarning), "This task is in the past");
    // Due now: not yet past.
    EXPECT_FALSE(ui.IsVisible(kPastWarning));
    // One minute before the current 14:37, which is enough to count as past.
    ui.SetDateTime(kDueTime, CalendarAt(2026, 12, 16, 14, 36));
    EXPECT_TRUE(ui.IsVisible(kPastWarning));
    EXPECT_EQ(ShownPair(dlg, kAlarmDate, kAlarmTime), "16/12/2026 14:36");
    ui.SetDateTime(kDueDate, CalendarAt(2026, 12, 18));
    EXPECT_FALSE(ui.IsVisible(kPastWarning));
    EXPECT_EQ(ShownPair(dlg, kAlarmDate, kAlarmTime), "18/12/2026 14:36");
    (void)std::filesystem::create_directories(DialogScreenshotFolder());
    ui.Type(kSummary, "Pay the rent");
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*ui.Active().widget(), DialogScreenshotFolder() / "calendar_task_dialog.png"));
    // Without an expiry date nothing is past.
    ui.ChooseRadio(kNoExpiry);
    EXPECT_FALSE(ui.IsEnabled(kDueDate));
    ui.Click(IDOK);
  });
  ASSERT_EQ(CalendarCount(), 1u);
  const CCalendarItem& task = *document->calendar().front();
  EXPECT_EQ(task.kind, CCalendarItem::kTask);
  EXPECT_FALSE(task.hasDue);
  EXPECT_FALSE(task.overdue);
}

TEST_F(EventDialogTest, EmptySummaryAndDescriptionKeepTheDialogOpen) {
  CVCalendarDlg dlg(CCalendarItem::kEvent, *document, environment);
  ui.RunModal([&] { return dlg.DoModalEx(0, nullptr); }, [&] {
    // With both texts empty OK only beeps and puts the focus on the summary; the document gets
    // nothing.
    ui.Click(IDOK);
    ASSERT_NE(ui.ActiveDialog(), nullptr);
    EXPECT_EQ(ui.Beeps().size(), 1u);
    EXPECT_TRUE(ui.HasFocus(kSummary));
    EXPECT_EQ(CalendarCount(), 0u);
    ui.Type(kDescription, "Only a");
    // Enter in the description is a line break, not OK.
    ui.Control(kDescription).setFocus();
    ui.PressKey(Qt::Key_Return);
    ASSERT_NE(ui.ActiveDialog(), nullptr);
    // Type adds to what is there, so this lands on the line the Enter key began.
    ui.Type(kDescription, "description");
    ui.Click(IDOK);
  });
  ASSERT_EQ(CalendarCount(), 1u);
  // A description alone is enough for OK. The line break is stored as CR LF.
  EXPECT_EQ(document->calendar().front()->description, "Only a\r\ndescription");
}

TEST_F(EventDialogTest, ImportSequenceButtonsGiveTheirActions) {
  // A button, the action number it must report and the number of items it adds to the document.
  struct SequenceCase {
    int button;
    int action;
    std::size_t added;
  };
  // Both accepting buttons store the item on show, both cancelling ones drop it. Whether the rest
  // of the sequence follows the same way is told by the action alone: 2 and 3 against 0 and 1.
  const SequenceCase cases[] = {{kAcceptFollowing, 2, 1}, {kCancelFollowing, 3, 0}, {IDOK, 0, 1}, {IDCANCEL, 1, 0}};
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.button);
    document->DeleteContents();
    CVCalendarDlg dlg(CCalendarItem::kEvent, *document, environment);
    int action = -1;
    // The argument 1 opens the dialog as part of a sequence, which makes the two buttons for the
    // following items visible.
    ui.RunModal([&] { return dlg.DoModalEx(1, &action); }, [&] {
      EXPECT_TRUE(ui.IsVisible(kAcceptFollowing));
      EXPECT_TRUE(ui.IsVisible(kCancelFollowing));
      ui.Type(kSummary, "Imported");
      ui.Click(c.button);
    });
    EXPECT_EQ(action, c.action);
    EXPECT_EQ(CalendarCount(), c.added);
  }
}

TEST_F(EventDialogTest, MessagesOnlyModeOnlyCloses) {
  // Set before the dialog is constructed with this environment.
  environment.messagesOnly = true;
  CCalendarItem* item = AddEvent("Look only", true);
  CVCalendarDlg dlg(CCalendarItem::kEvent, *document, environment);
  dlg.LoadItem(*item);
  const int result = ui.RunModal([&] { return dlg.DoModalEx(0, nullptr); }, [&] {
    // The description is not in this list; it is tested below by typing into it, which must change
    // nothing.
    for (const int id : {kSummary, kCategory, kInPhone, kStartDate, kEndTime, kAlarm, kFrequency, kRepeat, kLocation}) {
      EXPECT_FALSE(ui.IsEnabled(id)) << id;
    }
    EXPECT_FALSE(ui.IsVisible(IDOK));
    // With OK hidden, the cancel button is the only one of the two left and is labelled as
    // closing.
    EXPECT_EQ(ui.Text(IDCANCEL), "&Close");
    ui.Type(kDescription, "changed");
    EXPECT_EQ(ui.Text(kDescription), "");
    ui.Click(IDCANCEL);
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(item->description, "");
}

TEST_F(EventDialogTest, CategoriesAreThoseThePhoneTakes) {
  // Only the categories 1 and 4 are taken, and only for events. They fill the two rows of the box,
  // so a row's number is not its category's number.
  environment.acceptsCategory = [](int kind, int category) {
    return kind == CCalendarItem::kEvent && (category == 1 || category == 4);
  };
  CCalendarItem* none = AddEvent("No category", false);
  // The three events cover the choices: one with no category set, one with a category the phone
  // takes, one with a category it refuses.
  CCalendarItem* meeting = AddEvent("Meeting one", false);
  meeting->category = 4;
  CCalendarItem* refused = AddEvent("Holiday", false);
  refused->category = 7;  // one the phone does not take
  for (CCalendarItem* item : {none, meeting, refused}) {
    CVCalendarDlg dlg(CCalendarItem::kEvent, *document, environment);
    dlg.LoadItem(*item);
    ui.RunModal([&] { return dlg.DoModalEx(0, nullptr); }, [&] {
      const auto& combo = *qobject_cast<QComboBox*>(&ui.Control(kCategory));
      ASSERT_EQ(combo.count(), 2);
      EXPECT_EQ(combo.itemText(0).toStdString(), "Work");
      EXPECT_EQ(combo.itemText(1).toStdString(), "Meeting");
      // An item whose category the phone does not take shows what OK stores:
      // the first one offered.
      EXPECT_EQ(ui.Text(kCategory), item == meeting ? "Meeting" : "Work");
      // OK stores what the box shows, so the first and the third event get category 1 although
      // nobody chose it.
      ui.Click(IDOK);
    });
  }
  EXPECT_EQ(none->category, 1);
  EXPECT_EQ(meeting->category, 4);
  EXPECT_EQ(refused->category, 1);
  CVCalendarDlg fresh(CCalendarItem::kEvent, *document, environment);
  ui.RunModal([&] { return fresh.DoModalEx(0, nullptr); }, [&] {
    EXPECT_EQ(ui.Text(kCategory), "Work");
    // Row 1 is "Meeting", so the new event must get category 4, not 1.
    ui.SelectRow(kCategory, 1);
    ui.Type(kSummary, "New meeting");
    ui.Click(IDOK);
  });
  ASSERT_NE(fresh.GetResultItem(), nullptr);
  EXPECT_EQ(fresh.GetResultItem()->category, 4);
}

TEST_F(EventDialogTest, RepeatCountStaysInItsRange) {
  CVCalendarDlg dlg(CCalendarItem::kEvent, *document, environment);
  ui.RunModal([&] { return dlg.DoModalEx(0, nullptr); }, [&] {
    EXPECT_EQ(ui.Text(kRepeat), "10");
    ui.Spin(kRepeatSpin, 1);
    EXPECT_EQ(ui.Text(kRepeat), "11");
    // From the lower limit a step down changes nothing and beeps, while a value typed too large
    // brings a message box.
    ui.Retype(kRepeat, "0");
    ui.Spin(kRepeatSpin, -1);
    EXPECT_EQ(ui.Text(kRepeat), "0");
    EXPECT_EQ(ui.Beeps().size(), 1u);
    ui.AnswerNextMessageBox(IDOK);
    // The digits arrive one by one: 6 is accepted, 60 is above 50 and raises the message, and the
    // field goes back to 6.
    ui.Retype(kRepeat, "60");
    EXPECT_EQ(ui.Text(kRepeat), "6");
    ASSERT_EQ(ui.MessageBoxes().size(), 1u);
    EXPECT_EQ(ui.MessageBoxes()[0].text, "Please enter an integer between 0 and 50.");
    ui.SetCheck(kAlarm, false);
    EXPECT_FALSE(ui.IsEnabled(kRepeat));
    EXPECT_FALSE(ui.IsEnabled(kAlarmDate));
    // Switching the alarm off and on again keeps the typed count, which the stored item shows.
    ui.SetCheck(kAlarm, true);
    ui.Type(kSummary, "Counted");
    ui.Click(IDOK);
  });
  ASSERT_NE(dlg.GetResultItem(), nullptr);
  EXPECT_EQ(dlg.GetResultItem()->alarmRepeatCount, 6);
}

// Builds a weekly rule, turns it into a monthly one and cancels it, with the recurrence dialog
// opened three times from the event dialog. A rule is taken over with OK and read back into the
// controls at the next opening.
TEST_F(EventDialogTest, TheRecurrenceDialogBuildsTellsAndCancelsTheRule) {
  CVCalendarDlg dlg(CCalendarItem::kEvent, *document, environment);
  ui.RunModal([&] { return dlg.DoModalEx(0, nullptr); }, [&] {
    // The click on the button waits until the inner dialog closes, so a second RunModal is needed
    // inside the first script.
    ui.RunModal([&] { ui.Click(kFrequency); return 0; }, [&] {
      EXPECT_EQ(ui.Active().GetWindowText(), "Frequency of the event");
      EXPECT_FALSE(ui.IsEnabled(recurrencedlg::kCancelFrequency));
      EXPECT_TRUE(ui.IsChecked(recurrencedlg::kWeekly));
      EXPECT_TRUE(ui.IsChecked(recurrencedlg::kWeekdayBoxes[2]));  // today, a Wednesday
      EXPECT_FALSE(ui.IsVisible(recurrencedlg::kMonthBoxes[0]));
      EXPECT_FALSE(ui.IsVisible(recurrencedlg::kPosition));
      // Clears the only day that was chosen. A weekly rule without a day is refused and the dialog
      // stays open for the next steps.
      ui.SetCheck(recurrencedlg::kWeekdayBoxes[2], false);
      // No day: the rule says nothing.
      ui.AnswerNextMessageBox(IDOK);
      ui.Click(IDOK);
      ASSERT_EQ(ui.MessageBoxes().size(), 1u);
      EXPECT_EQ(ui.MessageBoxes()[0].text, "Frequency invalid");
      // The boxes count from Monday as 0, so 0 and 4 are Monday and Friday, just as 2 was
      // Wednesday.
      ui.SetCheck(recurrencedlg::kWeekdayBoxes[0], true);
      ui.SetCheck(recurrencedlg::kWeekdayBoxes[4], true);
      // Typing a number of occurrences also chooses the "ends after" button.
      ui.Retype(recurrencedlg::kOccurrences, "5");
      EXPECT_TRUE(ui.IsChecked(recurrencedlg::kEndsAfter));
      (void)std::filesystem::create_directories(DialogScreenshotFolder());
      EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*ui.Active().widget(),
                                                DialogScreenshotFolder() / "calendar_recurrence_dialog.png"));
      ui.Click(IDOK);
    });
    EXPECT_EQ(ui.Text(kRecurrenceText), "Every 1 weeks the Monday, Friday, for 5 occurrences");
    // Monthly on "the first day": refused as well.
    ui.ClearRecords();
    ui.RunModal([&] { ui.Click(kFrequency); return 0; }, [&] {
      EXPECT_TRUE(ui.IsEnabled(recurrencedlg::kCancelFrequency));
      EXPECT_TRUE(ui.IsChecked(recurrencedlg::kWeekdayBoxes[0]));
      EXPECT_EQ(ui.Text(recurrencedlg::kOccurrences), "5");
      ui.ChooseRadio(recurrencedlg::kMonthly);
      EXPECT_TRUE(ui.IsVisible(recurrencedlg::kPosition));
      EXPECT_FALSE(ui.IsVisible(recurrencedlg::kWeekdayBoxes[0]));
      EXPECT_EQ(ui.Text(recurrencedlg::kUnitLabel), "months");
      // Row 0 stands for "day" and not for a weekday. Choosing it switches to the rule by
      // position, which OK refuses in this form.
      ui.SelectRow(recurrencedlg::kWeekday, 0);
      EXPECT_TRUE(ui.IsChecked(recurrencedlg::kByPosition));
      ui.AnswerNextMessageBox(IDOK);
      ui.Click(IDOK);
      EXPECT_EQ(ui.MessageBoxes().size(), 1u);
      ui.SelectRow(recurrencedlg::kWeekday, 1);  // Sunday
      // Row 4 is the last one of the month, written as 1- in the rule.
      ui.SelectRow(recurrencedlg::kPosition, 4);
      ui.Click(IDOK);
    });
    EXPECT_EQ(ui.Text(kRecurrenceText), "Every 1 months the last Sunday, for 5 occurrences");
    (void)std::filesystem::create_directories(DialogScreenshotFolder());
    ui.Type(kSummary, "Club evening");
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*ui.Active().widget(), DialogScreenshotFolder() / "calendar_event_dialog.png"));
    ui.Click(IDOK);
  });
  ASSERT_NE(dlg.GetResultItem(), nullptr);
  // Reads as monthly by position, every 1 months, the last (1-) Sunday, five times.
  EXPECT_EQ(dlg.GetResultItem()->recurrenceRule, "MP1 1- SU #5");

  CVCalendarDlg again(CCalendarItem::kEvent, *document, environment);
  // The first dialog's result is the item in the document. The second dialog edits that same item,
  // so the emptied rule can be read through the first one.
  again.LoadItem(*dlg.GetResultItem());
  ui.RunModal([&] { return again.DoModalEx(0, nullptr); }, [&] {
    // Cancelling the frequency closes the inner dialog as well, so no other click is needed.
    ui.RunModal([&] { ui.Click(kFrequency); return 0; }, [&] { ui.Click(recurrencedlg::kCancelFrequency); });
    EXPECT_EQ(ui.Text(kRecurrenceText), "Not repeated");
    ui.Click(IDOK);
  });
  EXPECT_EQ(dlg.GetResultItem()->recurrenceRule, "");
}

TEST_F(EventDialogTest, RecurrenceFieldsChooseTheirModeAndStayInRange) {
  // The dialog reports through these two variables, which must therefore outlive it.
  bool hasRule = false;
  std::string rule;
  CRecurrenceDlg dlg(hasRule, rule, kDialogNow, nullptr);
  ui.RunModal([&] { return dlg.DoModal(); }, [&] {
    ui.AnswerNextMessageBox(IDOK);
    // 6 is accepted, 60 is above the limit of 52, so the message appears and 6 stays.
    ui.Retype(recurrencedlg::kInterval, "60");  // 52 weeks at most
    ASSERT_EQ(ui.MessageBoxes().size(), 1u);
    EXPECT_EQ(ui.MessageBoxes()[0].text, "Please enter an integer between 1 and 52.");
    EXPECT_EQ(ui.Text(recurrencedlg::kInterval), "6");
    // Setting a date chooses the "ends on" button by itself, as typing a day of the month below
    // chooses "by day".
    ui.SetDateTime(recurrencedlg::kEndDate, CalendarAt(2027, 1, 31));
    EXPECT_TRUE(ui.IsChecked(recurrencedlg::kEndsOn));
    ui.ChooseRadio(recurrencedlg::kMonthly);
    EXPECT_TRUE(ui.IsChecked(recurrencedlg::kMonthly));
    ui.ChooseRadio(recurrencedlg::kByPosition);
    // Unit, kind of monthly rule and end are three separate groups: choosing in one must not clear
    // the others.
    EXPECT_TRUE(ui.IsChecked(recurrencedlg::kMonthly));
    EXPECT_TRUE(ui.IsChecked(recurrencedlg::kEndsOn));
    ui.Retype(recurrencedlg::kDayOfMonth, "9");
    EXPECT_TRUE(ui.IsChecked(recurrencedlg::kMonthly));
    EXPECT_TRUE(ui.IsChecked(recurrencedlg::kByDay));
    ui.Click(IDOK);
  });
  EXPECT_TRUE(hasRule);
  // The interval 6, typed while the rule was weekly, is kept for the months. The rule reads: by
  // day of the month, every 6 months, on the 9th, until 31/01/2027.
  EXPECT_EQ(rule, "MD6 9+ 20270131T000000");
}

TEST_F(EventDialogTest, ImportsConfirmItemsThroughTheDialog) {
  CCalendarImportDialog importer(*document, environment);
  // Used through the interface, as the imports do.
  IImportCalendarDialog& dialog = importer;
  CCalendarItem item(CCalendarItem::kTask);
  item.summary = "From the mail";
  int answer = -1;
  // Edit changes the item it is given and reports the button as an answer. The flag true says that
  // more items follow and shows the buttons for them.
  ui.RunModal([&] { return answer = dialog.Edit(item, true); }, [&] {
    EXPECT_EQ(ui.Active().GetWindowText(), "Task: From the mail");
    EXPECT_TRUE(ui.IsVisible(kAcceptFollowing));
    ui.Retype(kSummary, "From the mail, checked");
    ui.Click(kAcceptFollowing);
  });
  EXPECT_EQ(answer, importanswer::kAcceptAll);
  EXPECT_EQ(item.summary, "From the mail, checked");
  // The item stays the importer's: the document holds nothing new.
  EXPECT_EQ(CalendarCount(), 0u);
  ui.RunModal([&] { return answer = dialog.Edit(item, false); }, [&] {
    EXPECT_FALSE(ui.IsVisible(kAcceptFollowing));
    ui.Click(IDCANCEL);
  });
  EXPECT_EQ(answer, importanswer::kCancelled);
}

// The imports of pasted or dropped vCalendars confirm each item through the
// dialog: "Accept the following" takes the rest without asking, "Cancel the
// following" takes none.
class CalendarImportHost : public IImportHost {
 public:
  explicit CalendarImportHost(IImportCalendarDialog& dialog) : dialog_(dialog) {}
  // Only events are imported here, so the host offers no contact editor and no dialog for new
  // numbers.
  IImportContactEditor* ContactEditor() override { return nullptr; }
  IImportNewNumbers* NewNumbers() override { return nullptr; }
  IImportCalendarDialog* CalendarDialog() override { return &dialog_; }
  // Keeps the tab numbers in the order of the calls, so that a test can count the refreshes.
  void RefreshCalendarList(int tab) override { refreshed.push_back(tab); }
  std::vector<int> refreshed;

 private:
  IImportCalendarDialog& dialog_;
};

// Three vCalendars one after the other in a single text, told apart by their summaries.
std::string ImportedEvents() {
  std::string text;
  for (const char* summary : {"First", "Second", "Third"}) {
    CCalendarItem e(CCalendarItem::kEvent);
    e.summary = summary;
    e.start = CalendarAt(2026, 12, 18, 9);
    e.end = CalendarAt(2026, 12, 18, 10);
    text += CCalendarItem(e).ToVCalendar(false);
  }
  return text;
}

TEST_F(EventDialogTest, PastedEventsAreConfirmedOneByOne) {
  CCalendarImportDialog dialog(*document, environment);
  CalendarImportHost host(dialog);
  {
    // The import gets the document and the host, which hands it the dialog for the confirmation.
    CExchangeImport import(*document, host, ImportSettings{true, true});
    // The scripts stack: the second dialog's is given first.
    const auto importAll = [&] { return import.ImportVCalendarText(ImportedEvents(), 3) ? 1 : 0; };
    const auto first = [&] {
      EXPECT_EQ(ui.Text(kSummary), "First");
      ui.Click(IDOK);
    };
    const auto second = [&] {
      EXPECT_EQ(ui.Text(kSummary), "Second");
      ui.Retype(kSummary, "Second, renamed");
      // The renamed second event is accepted and the third comes in without a dialog, so no script
      // is needed for it.
      ui.Click(kAcceptFollowing);
    };
    // The outer call puts "second" on the stack and then runs the inner call, which puts "first"
    // on top. The first dialog therefore meets "first" and the next one "second".
    EXPECT_EQ(ui.RunModal([&] { return ui.RunModal(importAll, first); }, second), 1);
  }
  EXPECT_EQ(document->calendar().size(), 3u);
  EXPECT_EQ(document->calendar()[1]->summary, "Second, renamed");
  // One refresh for each of the three events, with the tab number 3 that was given to the import.
  EXPECT_EQ(host.refreshed, (std::vector<int>{3, 3, 3}));
  document->DeleteContents();
  CExchangeImport stopped(*document, host, ImportSettings{true, true});
  // One script is enough: the first dialog ends the import, and not even the first event is added.
  ui.RunModal([&] { return stopped.ImportVCalendarText(ImportedEvents(), 3) ? 1 : 0; },
              [&] { ui.Click(kCancelFollowing); });
  EXPECT_TRUE(document->calendar().empty());
}

}  // namespace
}  // namespace dravinsel
