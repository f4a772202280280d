// Calendar items as vCalendar objects: the exact lines of both variants,
// UTC and local times, the UTF-8 choice, reading back (our own objects field
// by field, and what gammu writes), independent parsers run as separate
// processes (libvformat, python3-gammu) on events and tasks with alarms and
// recurrence, malformed objects, and the temporary .vcs files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "phonemanager/data/calendar/CalendarPhoneSettings.h"
#include "phonemanager/data/tests/ContactTestSupport.h"
#include "phonemanager/data/tests/VersitOracles.h"
#include "phonemanager/data/versit/CalendarVCalendar.h"
#include "platform/clock/Clock.h"
#include "platform/files/TempNames.h"
#include "platform/text/CodePage.h"
#include "platform/text/Conversion.h"
#include "testing/DataRootFixture.h"

namespace dravinsel {
namespace {

// The casts are needed because brace initialisation refuses to narrow an int. The value between
// month and day stays 0, as do the seconds and milliseconds, so a time made here carries just the
// date, hour and minute.
plat::SystemTime VersitCalendarAt(int y, int mo, int d, int h, int mi) {
  return plat::SystemTime{static_cast<std::uint16_t>(y), static_cast<std::uint16_t>(mo), 0,
                          static_cast<std::uint16_t>(d), static_cast<std::uint16_t>(h),
                          static_cast<std::uint16_t>(mi), 0, 0};
}

// The interval sits in the hour and minute of an otherwise ordinary time: 5 gives 0:05 and 75
// would give 1:15. The date part is simply today's, which is why the tests compare the minute of a
// snooze and not the whole value.
plat::SystemTime VersitCalendarSnooze(int minutes) {
  plat::SystemTime t = plat::LocalNow();
  t.hour = static_cast<std::uint16_t>(minutes / 60);
  t.minute = static_cast<std::uint16_t>(minutes % 60);
  t.second = 0;
  t.milliseconds = 0;
  return t;
}

// An event with every field a vCalendar carries.
CCalendarItem FullEvent() {
  CCalendarItem e(CCalendarItem::kEvent);
  // The accents are single Western bytes, so the text means what it should only while such a page
  // is the process page.
  e.summary = "R\xE9union d'\xE9quipe";
  // Chosen to strain the encoder: ':', ';' and '=' have a meaning in the format, the text holds
  // its own line breaks, and the run of 100 characters is too long for one quoted-printable line.
  e.description = "Ordre du jour : budget; planning = urgent.\r\n" + std::string(100, 'd') + "\r\nFin.";
  e.location = "Salle 3, b\xE2timent B";
  e.status = "CONFIRMED";
  e.category = 4;  // MEETING
  e.created = VersitCalendarAt(2024, 2, 20, 8, 15);
  e.start = VersitCalendarAt(2024, 3, 1, 10, 30);
  e.end = VersitCalendarAt(2024, 3, 1, 11, 45);
  // Weekly on Friday, ten times. The start, 1 March 2024, is itself a Friday, so the rule and the
  // first occurrence agree.
  e.recurrenceRule = "W1 FR #10";
  e.alarmOn = true;
  e.alarmTime = VersitCalendarAt(2024, 3, 1, 10, 15);
  e.alarmRepeatCount = 3;
  e.snoozeInterval = VersitCalendarSnooze(5);
  // Comes last, once the alarm time, repeat count and snooze are in place.
  e.BuildAlarmValue();
  return e;
}

// The task counterpart of FullEvent: a due time instead of start and end, no recurrence, and an
// alarm one hour before the due time. hasDue must be set along with due, since the writer leaves
// DUE out without it.
CCalendarItem FullTask() {
  CCalendarItem t(CCalendarItem::kTask);
  t.summary = "Rapport \xE0 rendre";
  t.description = "Chapitres 1 \xE0 3";
  t.category = 1;  // BUSINESS
  t.created = VersitCalendarAt(2024, 2, 21, 9, 0);
  t.hasDue = true;
  t.due = VersitCalendarAt(2024, 3, 5, 17, 0);
  t.alarmOn = true;
  t.alarmTime = VersitCalendarAt(2024, 3, 5, 16, 0);
  t.alarmRepeatCount = 1;
  t.snoozeInterval = VersitCalendarSnooze(9);
  t.BuildAlarmValue();
  return t;
}

// Fixture for the vCalendar tests. The calendar phone settings are shared by the whole process, so
// they are reset both before and after a test; otherwise the UTC choice of one test would change
// the times written in the next.
class VCalendarTest : public test::ContactTest {
 protected:
  void SetUp() override {
    ContactTest::SetUp();
    ResetCalendarPhoneSettings();
  }
  void TearDown() override {
    ResetCalendarPhoneSettings();
    ContactTest::TearDown();
  }
  // Replaces the whole settings object: everything but the UTC flag goes back to its default.
  static void SetUtcCompatible(bool utc) {
    CalendarPhoneSettings s;
    s.utcCompatible = utc;
    SetCalendarPhoneSettings(s);
  }
  // Expected times depend on this zone. The dates used fall before the change to summer time, so
  // local time is UTC plus one hour: 10:30 in Paris is written 093000Z.
  test::ScopedTz tz_{"Europe/Paris"};
  nuvtest::TempDir dir_{"versit-calendar"};
};

// Expects each line, the last included, to end in CRLF. The breaks are left out of the result:
// "A\r\nB\r\n" gives A and B, and an empty text gives an empty list.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Compares the complete list of lines, so an extra property, a missing one or a changed order
// fails. Fields left empty, such as summary and status, must produce no line at all.
TEST_F(VCalendarTest, BareEventHasOnlyItsFrameAndTimes) {
  CCalendarItem e(CCalendarItem::kEvent);
  e.alarmOn = false;
  e.created = VersitCalendarAt(2024, 2, 20, 8, 15);
  e.start = VersitCalendarAt(2024, 3, 1, 10, 30);
  e.end = VersitCalendarAt(2024, 3, 1, 11, 0);
  const std::vector<std::string> expected{"BEGIN:VCALENDAR",         "VERSION:1.0",
                                          "BEGIN:VEVENT",            "DCREATED:20240220T071500Z",
                                          "DTSTART:20240301T093000Z", "DTEND:20240301T100000Z",
                                          "END:VEVENT",              "END:VCALENDAR"};
  EXPECT_EQ(Lines(CCalendarVCalendar::ToVCalendar(e, false)), expected);
  // The phone variant without UTC: local times, no Z.
  const std::vector<std::string> local{"BEGIN:VCALENDAR",        "VERSION:1.0",           "BEGIN:VEVENT",
                                       "DCREATED:20240220T081500", "DTSTART:20240301T103000", "DTEND:20240301T110000",
                                       "END:VEVENT",             "END:VCALENDAR"};
  // SetUp has reset the settings, so the phone is not marked as taking UTC and the clock times
  // appear exactly as set.
  EXPECT_EQ(Lines(CCalendarVCalendar::ToPhoneVCalendar(e, true)), local);
  // With the flag on, the phone variant of this item equals the computer variant line for line.
  SetUtcCompatible(true);
  EXPECT_EQ(Lines(CCalendarVCalendar::ToPhoneVCalendar(e, true)), expected);
}

TEST_F(VCalendarTest, TaskHasNoEventTimesAndDueOnlyWhenSet) {
  CCalendarItem t(CCalendarItem::kTask);
  t.alarmOn = false;
  // Start and rule are filled in on purpose: they must be missing from the output because the item
  // is a task, not because they are empty.
  t.start = VersitCalendarAt(2024, 3, 1, 10, 30);
  t.recurrenceRule = "D1 #2";
  const std::string text = CCalendarVCalendar::ToVCalendar(t, false);
  for (const char* absent : {"DTSTART", "DTEND", "RRULE", "DUE", "AALARM"}) {
    EXPECT_EQ(text.find(absent), std::string::npos) << absent << "\n" << text;
  }
  EXPECT_NE(text.find("BEGIN:VTODO\r\n"), std::string::npos);
  t.hasDue = true;
  t.due = VersitCalendarAt(2024, 3, 5, 17, 0);
  // Searching with the CRLF on both sides pins the whole line, so a parameter or trailing text
  // would not pass. 17:00 in Paris becomes 160000Z.
  EXPECT_NE(CCalendarVCalendar::ToVCalendar(t, false).find("\r\nDUE:20240305T160000Z\r\n"), std::string::npos);
}

TEST_F(VCalendarTest, TextPropertiesByVariant) {
  CCalendarItem e = FullEvent();
  e.description.clear();
  e.location.clear();
  e.summary = "Caf\xE9; bis";
  const std::string computer = CCalendarVCalendar::ToVCalendar(e, false);
  // Bytes outside plain letters become hex: 0xE9 is =E9, ';' is =3B and the space is =20.
  EXPECT_NE(computer.find("\r\nSUMMARY;ENCODING=QUOTED-PRINTABLE:Caf=E9=3B=20bis\r\n"), std::string::npos) << computer;
  // The second argument picks the phone's dialect. There ';' first becomes "\;" and is then
  // encoded, giving =5C=3B where the other form has =3B alone.
  EXPECT_NE(CCalendarVCalendar::ToVCalendar(e, true).find(":Caf=E9=5C=3B=20bis\r\n"), std::string::npos)
      << "the phone's dialect escapes ';' first";
  EXPECT_NE(computer.find("\r\nCATEGORIES:MEETING\r\n"), std::string::npos);
  EXPECT_NE(computer.find("\r\nSTATUS:CONFIRMED\r\n"), std::string::npos);
  EXPECT_NE(computer.find("\r\nRRULE:W1 FR #10\r\n"), std::string::npos);
  // The alarm is local time without Z although this variant writes start and end in UTC: it
  // follows the phone's UTC setting, which is off here. After it come the snooze of 5 minutes and
  // the repeat count of 3.
  EXPECT_NE(computer.find("\r\nAALARM:20240301T101500;PT5M;3\r\n"), std::string::npos) << computer;
  // On Western pages an accent fits the page: no UTF-8 for the phone.
  const std::string phone = CCalendarVCalendar::ToPhoneVCalendar(e, false);
  EXPECT_NE(phone.find("\r\nSUMMARY;ENCODING=QUOTED-PRINTABLE:Caf=E9=3B=20bis\r\n"), std::string::npos) << phone;
  // 0xE9 is the same letter on page 1250, so the text itself does not change. What changes is the
  // choice of encoding: the letter now travels as the two UTF-8 bytes C3 A9, with a label.
  test::ScopedAnsiPage page(1250);
  ASSERT_TRUE(page.ok());
  e.summary = "Caf\xE9";
  EXPECT_NE(CCalendarVCalendar::ToPhoneVCalendar(e, false).find("\r\nSUMMARY;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:Caf=C3=A9\r\n"),
            std::string::npos);
  // Pure ASCII reads the same either way, so no label is added even on this page.
  e.summary = "Cafe";
  EXPECT_EQ(CCalendarVCalendar::ToPhoneVCalendar(e, false).find("CHARSET"), std::string::npos);
}

// Status and rule are written without quoted-printable, so a line break inside them could start a
// new property or object. The CR and the LF each become a space, hence the two spaces in the
// status read back. A single item with its own summary shows that neither embedded line took
// effect.
TEST_F(VCalendarTest, StatusAndRuleStayOnTheirLine) {
  CCalendarItem e = FullEvent();
  e.status = "OK\r\nBEGIN:VEVENT";
  e.recurrenceRule = "D1\r\nSUMMARY:injected";
  const CCalendarVCalendar::ReadResult read = CCalendarVCalendar::ReadVCalendar(CCalendarVCalendar::ToVCalendar(e, false), false);
  ASSERT_EQ(read.items.size(), 1u);
  EXPECT_TRUE(read.errors.empty());
  EXPECT_EQ(read.items[0]->status, "OK  BEGIN:VEVENT");
  EXPECT_EQ(read.items[0]->summary, e.summary);
}

// Sixteen round trips: two dialects, two UTC settings, two items and two variants. Reader and
// writer must be given the same dialect flag, because the escaping of ';' depends on it. The UTC
// setting is chosen before the items are built.
TEST_F(VCalendarTest, OurObjectsReadBackAsTheSameItems) {
  for (bool marvo : {false, true}) {
    for (bool utc : {false, true}) {
      SetUtcCompatible(utc);
      for (const CCalendarItem& item : {FullEvent(), FullTask()}) {
        for (const std::string& text :
             {CCalendarVCalendar::ToVCalendar(item, marvo), CCalendarVCalendar::ToPhoneVCalendar(item, marvo)}) {
          const CCalendarVCalendar::ReadResult read = CCalendarVCalendar::ReadVCalendar(text, marvo);
          ASSERT_EQ(read.items.size(), 1u) << text;
          EXPECT_TRUE(read.errors.empty()) << text;
          const CCalendarItem& back = *read.items[0];
          // Zero means no difference. The fields that follow are also compared one by one, so a
          // failure names the field that was lost.
          EXPECT_EQ(back.IsDifferent(item, 0), 0) << text;
          EXPECT_EQ(back.summary, item.summary);
          EXPECT_EQ(back.description, item.description) << "folded and soft-broken lines come back whole";
          EXPECT_EQ(back.location, item.location);
          EXPECT_EQ(back.snoozeInterval.minute, item.snoozeInterval.minute);
          EXPECT_EQ(back.alarmRepeatCount, item.alarmRepeatCount);
          // An item read from text belongs to no phone yet, so it carries neither the flag nor an
          // id.
          EXPECT_FALSE(back.inPhone);
          EXPECT_EQ(back.phoneId, "");
        }
      }
    }
  }
}

TEST_F(VCalendarTest, ReadingAppliesTheDefaultsAndTheCategoryFilter) {
  // Two separate objects in one text. The event has no DTEND and an alarm with neither snooze nor
  // count, so the reader must fill these in; the task gives both, with its duration in the P9M
  // form.
  const std::string text =
      "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nSUMMARY:Only a start\r\nDTSTART:20240301T093000Z\r\n"
      "AALARM:20240301T091500Z\r\nCATEGORIES:MEETING\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"
      "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VTODO\r\nSUMMARY:Old snooze\r\nAALARM:20240301T091500;P9M;2\r\n"
      "CATEGORIES:holiday\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
  // The filter is asked with kind and category. A refusal removes the category and keeps the item:
  // the event comes back with -1 instead of 4, while the task's category passes.
  const auto noMeetings = [](int kind, int category) { return !(kind == CCalendarItem::kEvent && category == 4); };
  const CCalendarVCalendar::ReadResult read = CCalendarVCalendar::ReadVCalendar(text, false, noMeetings);
  ASSERT_EQ(read.items.size(), 2u);
  const CCalendarItem& event = *read.items[0];
  EXPECT_EQ(event.start.hour, 10) << "UTC read as local";
  EXPECT_EQ(event.end, event.start) << "an event without DTEND ends when it starts";
  EXPECT_TRUE(event.alarmOn);
  // The alarm line gave only a time, so the count falls back to 1 and the snooze to 9 minutes.
  EXPECT_EQ(event.alarmRepeatCount, 1);
  EXPECT_EQ(event.snoozeInterval.minute, 9);
  EXPECT_EQ(event.category, -1) << "the phone takes no meetings";
  const CCalendarItem& task = *read.items[1];
  EXPECT_EQ(task.kind, CCalendarItem::kTask);
  EXPECT_EQ(task.snoozeInterval.minute, 9) << "the older duration form, where M is minutes";
  EXPECT_EQ(task.alarmRepeatCount, 2);
  // The name was given in lower case and is still recognised.
  EXPECT_EQ(task.category, 3);
}

TEST_F(VCalendarTest, MalformedObjectsAreReportedAndTheOthersRead) {
  const std::string good = CCalendarVCalendar::ToVCalendar(FullEvent(), false);
  // Stops before END:VTODO, so the next BEGIN:VCALENDAR arrives while the task is still open. The
  // reader has to give up this object and pick up at the following one.
  const std::string cut = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VTODO\r\nSUMMARY:Cut\r\n";
  // The value alone is one byte over the limit, so the line is too long whatever its property name
  // adds.
  const std::string huge = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDESCRIPTION:" +
                           std::string(CVersitObject::kMaxLineBytes + 1, 'x') + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  const CCalendarVCalendar::ReadResult read =
      CCalendarVCalendar::ReadVCalendar(good + cut + huge + CCalendarVCalendar::ToVCalendar(FullTask(), false), false);
  // The sound objects stand first and last, around the two bad ones, so getting both shows that
  // reading resumed after each error. Items and errors each keep the order of the text.
  ASSERT_EQ(read.items.size(), 2u);
  EXPECT_EQ(read.items[0]->summary, FullEvent().summary);
  EXPECT_EQ(read.items[1]->summary, FullTask().summary);
  ASSERT_EQ(read.errors.size(), 2u);
  EXPECT_NE(read.errors[0].find("END:VTODO"), std::string::npos) << read.errors[0];
  EXPECT_NE(read.errors[1].find("longer"), std::string::npos) << read.errors[1];
}

std::string Field(const std::vector<test::GammuEntry>& e, const std::string& type) {
  const std::vector<std::string> v = test::GammuValues(e, type);
  return v.empty() ? "<none>" : v.front();
}

// Both callers turn the UTC setting on first; without it the phone variant would hold local times
// and the hours below would be one too high. The items are built in here, after that choice. The
// phone variant is written in the phone's dialect, the computer variant without it.
void ExpectGammuReads(const nuvtest::TempDir& dir, bool phone) {
  const CCalendarItem event = FullEvent();
  const std::string eventText =
      phone ? CCalendarVCalendar::ToPhoneVCalendar(event, true) : CCalendarVCalendar::ToVCalendar(event, false);
  std::string raw;
  const auto e = test::RunGammuDecode(dir, "vcs", eventText, phone ? "utf-8" : "ansi", &raw);
  EXPECT_EQ(Field(e, "Type"), "MEETING") << raw;
  EXPECT_EQ(Field(e, "TEXT"), event.summary) << raw;
  // The ';' and the line breaks must survive, in the phone variant through the extra backslash
  // escape as well.
  EXPECT_EQ(Field(e, "DESCRIPTION"), event.description) << raw;
  EXPECT_EQ(Field(e, "LOCATION"), event.location) << raw;
  EXPECT_EQ(Field(e, "START_DATETIME"), "20240301T093000") << raw;
  EXPECT_EQ(Field(e, "END_DATETIME"), "20240301T104500") << raw;
  // With the UTC setting on, the alarm is in UTC too: 10:15 in Paris reads 09:15.
  EXPECT_EQ(Field(e, "TONE_ALARM_DATETIME"), "20240301T091500") << raw;
  // The rule W1 FR #10 split into gammu's entries: every 1 week, weekday 5 for Friday, 10 times.
  EXPECT_EQ(Field(e, "REPEAT_FREQUENCY"), "1") << raw;
  EXPECT_EQ(Field(e, "REPEAT_DAYOFWEEK"), "5") << raw;
  EXPECT_EQ(Field(e, "REPEAT_COUNT"), "10") << raw;
  const CCalendarItem task = FullTask();
  const std::string taskText =
      phone ? CCalendarVCalendar::ToPhoneVCalendar(task, true) : CCalendarVCalendar::ToVCalendar(task, false);
  const auto t = test::RunGammuDecode(dir, "vcs", taskText, phone ? "utf-8" : "ansi", &raw);
  EXPECT_EQ(Field(t, "TEXT"), task.summary) << raw;
  // For a task, gammu reports the due time as its end: 17:00 in Paris is 16:00 in UTC.
  EXPECT_EQ(Field(t, "END_DATETIME"), "20240305T160000") << raw;
  EXPECT_EQ(Field(t, "ALARM_DATETIME"), "20240305T150000") << raw;
}

// gammu keeps the clock of the text: the phone takes UTC here, so both
// variants are compared in UTC.
TEST_F(VCalendarTest, GammuReadsTheComputerVariantFieldByField) {
  SetUtcCompatible(true);
  ExpectGammuReads(dir_, false);
}

TEST_F(VCalendarTest, GammuReadsThePhoneVariantFieldByField) {
  SetUtcCompatible(true);
  ExpectGammuReads(dir_, true);
}

TEST_F(VCalendarTest, GammuReadsTheUtf8QuotedPrintableOfThePhoneVariant) {
  test::ScopedAnsiPage page(1250);  // where any accent makes the phone variant UTF-8
  ASSERT_TRUE(page.ok());
  CCalendarItem event = FullEvent();
  event.summary = "Z\xE1pis \x9Akoly";  // "Zápis školy" on page 1250
  const std::string text = CCalendarVCalendar::ToPhoneVCalendar(event, true);
  // Checked before gammu runs, so that a wrong encoding is not mistaken for a decoding problem. On
  // page 1250, 0xE1 becomes C3 A1 and 0x9A becomes C5 A1.
  ASSERT_NE(text.find("SUMMARY;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:Z=C3=A1pis=20=C5=A1koly"), std::string::npos)
      << text;
  std::string raw;
  const auto e = test::RunGammuDecode(dir_, "vcs", text, "utf-8", &raw);
  // Latin-1 bytes of the answer: 'š' has none, so only "Z\xE1pis " is compared exactly.
  EXPECT_EQ(Field(e, "TEXT").substr(0, 6), "Z\xE1pis ") << raw;
  // The text has 11 characters, so 11 bytes mean that 'š' came back as one substitute byte and
  // nothing was dropped.
  EXPECT_EQ(Field(e, "TEXT").size(), 11u) << raw;
}

// The exported file on a UTF-8 page says so: a reader that takes an
// unlabelled value for Latin-1 (gammu does) reads the accents, not their
// bytes. An ASCII value stays unlabelled; on a Western page nothing is.
TEST_F(VCalendarTest, TheComputerVariantLabelsTheTextOfAUtf8Page) {
  CCalendarItem event = FullEvent();
  {
    // The inner block ends the UTF-8 page before the Western one is set, so the two scoped pages
    // never overlap.
    test::ScopedAnsiPage page(plat::kCodePageUtf8);
    ASSERT_TRUE(page.ok());
    event.summary = "\xC3\x9C" "berpr\xC3\xBC" "fung";  // "Überprüfung"
    event.description = "plain";
    const std::string text = CCalendarVCalendar::ToVCalendar(event, false);
    EXPECT_NE(text.find("\r\nSUMMARY;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nDESCRIPTION;ENCODING=QUOTED-PRINTABLE:plain\r\n"), std::string::npos) << text;
    std::string raw;
    const auto e = test::RunGammuDecode(dir_, "vcs", text, "latin-1", &raw, "utf-8");
    EXPECT_EQ(Field(e, "TEXT"), event.summary) << raw;
  }
  test::ScopedAnsiPage page(1252);
  ASSERT_TRUE(page.ok());
  // The same word in Windows bytes, one per letter: 0xDC and 0xFC instead of two UTF-8 bytes each.
  event.summary = "\xDC" "berpr\xFC" "fung";
  EXPECT_EQ(CCalendarVCalendar::ToVCalendar(event, false).find("CHARSET"), std::string::npos);
}

TEST_F(VCalendarTest, LibvformatReadsEventsAndTasksFieldByField) {
  const CCalendarItem event = FullEvent();
  const CCalendarItem task = FullTask();
  // Both calendars go to the parser as one text, so the lookups below name the enclosing VEVENT or
  // VTODO to tell equal property names apart.
  const test::VfDump dump = test::RunVformat(
      dir_, CCalendarVCalendar::ToVCalendar(event, false) + CCalendarVCalendar::ToVCalendar(task, false));
  ASSERT_TRUE(dump.parsed) << dump.raw;
  // Demands exactly one matching property. Otherwise it returns the count as text, such as "<0
  // properties>" or "<2 properties>", so a missing or doubled line shows up in the failed
  // comparison.
  const auto one = [&](const std::string& name, const std::string& type) -> std::vector<std::string> {
    const std::vector<const test::VfProperty*> found = dump.Find(name, type);
    if (found.size() != 1) return {"<" + std::to_string(found.size()) + " properties>"};
    return found[0]->values;
  };
  EXPECT_EQ(one("SUMMARY", "VEVENT"), std::vector<std::string>{event.summary}) << dump.raw;
  // libvformat splits a value at every ';', also inside a quoted-printable text.
  const std::vector<std::string> description = one("DESCRIPTION", "VEVENT");
  // The description contains one ';', so it arrives in two pieces; joining them with ';' restores
  // the text for comparison.
  std::string joined;
  for (std::size_t i = 0; i < description.size(); ++i) joined += (i > 0 ? ";" : "") + description[i];
  EXPECT_EQ(joined, event.description);
  EXPECT_EQ(one("LOCATION", "VEVENT"), std::vector<std::string>{event.location});
  EXPECT_EQ(one("DTSTART", "VEVENT"), std::vector<std::string>{"20240301T093000Z"});
  EXPECT_EQ(one("DTEND", "VEVENT"), std::vector<std::string>{"20240301T104500Z"});
  EXPECT_EQ(one("RRULE", "VEVENT"), std::vector<std::string>{"W1 FR #10"});
  EXPECT_EQ(one("CATEGORIES", "VEVENT"), std::vector<std::string>{"MEETING"});
  // Values come back as written, without conversion. The UTC setting is off here, so the alarm is
  // the local 10:15, while DTSTART above is in UTC.
  EXPECT_EQ(one("AALARM", "VEVENT"), (std::vector<std::string>{"20240301T101500", "PT5M", "3"}));
  EXPECT_EQ(one("DUE", "VTODO"), std::vector<std::string>{"20240305T160000Z"});
  // The digits match those of DUE but not the moment: the alarm is 16:00 local, the due time 16:00
  // UTC, one hour later.
  EXPECT_EQ(one("AALARM", "VTODO"), (std::vector<std::string>{"20240305T160000", "PT9M", "1"}));
  EXPECT_EQ(one("SUMMARY", "VTODO"), std::vector<std::string>{task.summary});
}

TEST_F(VCalendarTest, WeReadWhatGammuWrites) {
  const std::string script = R"PY(
import sys, gammu, datetime
d = datetime.datetime
ev = {'Type': 'MEETING', 'Location': 1, 'Entries': [
  {'Type': 'TEXT', 'Value': 'R\u00e9union'}, {'Type': 'LOCATION', 'Value': 'Salle 3'},
  {'Type': 'DESCRIPTION', 'Value': 'Budget et planning'},
  {'Type': 'START_DATETIME', 'Value': d(2024, 3, 1, 9, 30)}, {'Type': 'END_DATETIME', 'Value': d(2024, 3, 1, 10, 45)},
  {'Type': 'TONE_ALARM_DATETIME', 'Value': d(2024, 3, 1, 9, 15)},
  {'Type': 'REPEAT_FREQUENCY', 'Value': 1}, {'Type': 'REPEAT_DAYOFWEEK', 'Value': 5}]}
todo = {'Type': 'MEMO', 'Location': 2, 'Priority': 'High', 'Entries': [
  {'Type': 'TEXT', 'Value': 'Rapport'}, {'Type': 'END_DATETIME', 'Value': d(2024, 3, 5, 16, 0)},
  {'Type': 'ALARM_DATETIME', 'Value': d(2024, 3, 5, 15, 0)}]}
sys.stdout.buffer.write((gammu.EncodeVCALENDAR(ev) + gammu.EncodeVTODO(todo)).encode('utf-8'))
)PY";
  const std::string text = test::RunPython(dir_, script, "");
  // Stops here with the output shown if Python or gammu produced no event; the checks below would
  // only hide the cause.
  ASSERT_NE(text.find("BEGIN:VEVENT"), std::string::npos) << text;
  const CCalendarVCalendar::ReadResult read = CCalendarVCalendar::ReadVCalendar(text, false);
  ASSERT_EQ(read.items.size(), 2u) << text;
  EXPECT_TRUE(read.errors.empty()) << text;
  const CCalendarItem& event = *read.items[0];
  EXPECT_EQ(event.kind, CCalendarItem::kEvent);
  // The accent must come back as the single byte of the process page, however gammu encoded it.
  EXPECT_EQ(event.summary, "R\xE9union") << text;
  EXPECT_EQ(event.location, "Salle 3") << text;
  EXPECT_EQ(event.description, "Budget et planning") << text;
  EXPECT_EQ(event.category, 4) << text;
  EXPECT_EQ(CCalendarItem::CompareMinuteTime(event.start, VersitCalendarAt(2024, 3, 1, 10, 30)), 0) << "UTC 09:30 is 10:30 in Paris\n" << text;
  EXPECT_EQ(CCalendarItem::CompareMinuteTime(event.end, VersitCalendarAt(2024, 3, 1, 11, 45)), 0) << text;
  EXPECT_TRUE(event.alarmOn);
  EXPECT_EQ(CCalendarItem::CompareMinuteTime(event.alarmTime, VersitCalendarAt(2024, 3, 1, 10, 15)), 0) << text;
  // The script gives no repeat count, so the rule must end after the weekday, without a "#" part.
  EXPECT_EQ(event.recurrenceRule, "W1 FR") << text;
  const CCalendarItem& task = *read.items[1];
  EXPECT_EQ(task.kind, CCalendarItem::kTask);
  EXPECT_EQ(task.summary, "Rapport");
  EXPECT_TRUE(task.hasDue);
  EXPECT_EQ(CCalendarItem::CompareMinuteTime(task.due, VersitCalendarAt(2024, 3, 5, 17, 0)), 0) << text;
}

class VcsFileTest : public nuvtest::DataRootFixture {};

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, which fails the
// comparisons with expected content.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(VcsFileTest, NamesAreUniqueAndPrivate) {
  std::filesystem::path first;
  std::filesystem::path second;
  // An empty path asks the writer to choose a name from the summary and hand it back through the
  // same argument. ':' and '/' are dropped, so the name is "Lunch teamall"; the second call finds
  // it taken and adds _1.
  ASSERT_TRUE(CCalendarVCalendar::WriteVcsFile("one", "Lunch: team/all", first, "dvz_ole"));
  ASSERT_TRUE(CCalendarVCalendar::WriteVcsFile("two", "Lunch: team/all", second, "dvz_ole"));
  const std::filesystem::path folder = std::filesystem::path(plat::TempFolderPath()) / "dvz_ole";
  EXPECT_EQ(first, folder / "Lunch teamall.vcs");
  EXPECT_EQ(second, folder / "Lunch teamall_1.vcs");
  EXPECT_EQ(ReadAll(first), "one");
  EXPECT_EQ(ReadAll(second), "two");
  struct stat st {};
  ASSERT_EQ(::stat(first.c_str(), &st), 0);
  // Only the owner may read or write the file, and only the owner may enter the folder.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A given name is written again in place.
  ASSERT_TRUE(CCalendarVCalendar::WriteVcsFile("three", "ignored", first));
  EXPECT_EQ(ReadAll(first), "three");
}

TEST_F(VcsFileTest, BaseNames) {
  // A name with nothing usable left falls back to a fixed one, as an empty summary does. Dots,
  // dashes, underscores, spaces and accents are kept, and the length stops at 100: 150 letters
  // become 100.
  EXPECT_EQ(CCalendarVCalendar::VcsBaseName("::::"), "untitled");
  EXPECT_EQ(CCalendarVCalendar::VcsBaseName(""), "untitled");
  EXPECT_EQ(CCalendarVCalendar::VcsBaseName("a.b-c_d e\xE9"), "a.b-c_d e\xE9");
  EXPECT_EQ(CCalendarVCalendar::VcsBaseName(std::string(150, 'x')), std::string(100, 'x'));
  std::filesystem::path name;
  ASSERT_TRUE(CCalendarVCalendar::WriteVcsFile("x", "\xC9t\xE9", name));
  EXPECT_EQ(name.filename(), "\xC3\x89t\xC3\xA9.vcs") << "the file name is UTF-8";
}

TEST_F(VcsFileTest, NumberingGoesOnPastAThousand) {
  const std::filesystem::path folder = plat::TempFolderPath();
  // Each temporary stream closes at the end of its statement, so the files exist before the writer
  // looks. "Same" and _1 to _999 are all taken, which makes _1000 the first free name.
  std::ofstream(folder / "Same.vcs") << "kept";
  for (int i = 1; i <= 999; ++i) std::ofstream(folder / ("Same_" + std::to_string(i) + ".vcs")) << "kept";
  std::filesystem::path name;
  ASSERT_TRUE(CCalendarVCalendar::WriteVcsFile("new", "Same", name));
  EXPECT_EQ(name, folder / "Same_1000.vcs");
  EXPECT_EQ(ReadAll(folder / "Same_999.vcs"), "kept");
}

TEST_F(VcsFileTest, PlantedLinksAreNotFollowed) {
  const std::filesystem::path folder = plat::TempFolderPath();
  // The target lies outside the temporary folder; its content is checked after both writes to show
  // that neither went through the link.
  const std::filesystem::path outside = dataRoot() / "outside.txt";
  std::ofstream(outside) << "precious";
  std::filesystem::create_symlink(outside, folder / "Trap.vcs");
  std::filesystem::create_directory(dataRoot() / "elsewhere");
  std::filesystem::create_directory_symlink(dataRoot() / "elsewhere", folder / "dvz_ole");
  std::filesystem::path name;
  ASSERT_TRUE(CCalendarVCalendar::WriteVcsFile("new", "Trap", name, "dvz_ole"));
  EXPECT_EQ(name, folder / "Trap_1.vcs") << "a linked subfolder is not used, a linked name not written";
  EXPECT_EQ(ReadAll(outside), "precious");
  // A given path leaves no other name to turn to, so a link there makes the write fail, and the
  // path is cleared so the caller cannot go on using it.
  std::filesystem::path given = folder / "Trap.vcs";
  EXPECT_FALSE(CCalendarVCalendar::WriteVcsFile("new", "", given));
  EXPECT_TRUE(given.empty());
  EXPECT_EQ(ReadAll(outside), "precious");
}

}  // namespace
}  // namespace dravinsel
