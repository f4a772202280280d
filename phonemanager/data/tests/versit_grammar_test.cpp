// The versit reader on the grammars of other writers: property names
// compared whole (a parameter value is never a property), parameters as
// parameters (quoted values, TYPE lists, groups), the escapes and charsets
// of each VERSION, empty and missing dates, iCalendar alarms and time zones,
// and recurrence rules turned into the basic grammar or dropped, never
// written in the wrong one.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "phonemanager/data/calendar/CalendarPhoneSettings.h"
#include "phonemanager/data/tests/ContactTestSupport.h"
#include "phonemanager/data/tests/VersitOracles.h"
#include "phonemanager/data/versit/CalendarVCalendar.h"
#include "phonemanager/data/versit/PhoneVersitObject.h"
#include "phonemanager/data/versit/VersitObject.h"
#include "phonemanager/data/versit/VersitRecurrence.h"
#include "phonemanager/data/versit/VersitTimeZone.h"
#include "platform/text/Format.h"

namespace dravinsel {
namespace {

// Feeds cards of versions 2.1 to 4.0 and calendars of versions 1.0 and 2.0 to the reader and
// checks the contact fields, calendar records and finished items that come out. Small helpers wrap
// a few property lines in their BEGIN, VERSION and END lines, so a table row holds just the lines
// under test. Some calendar tests stop at the raw record of CVersitObject; others go through
// CCalendarVCalendar to see items, notes and the text written back. The fixture fixes the ANSI
// page and the time zone, on which the expected bytes and local times depend. Times are compared
// as compact text, which keeps a failure readable.
std::string GrammarTimeText(const plat::SystemTime& t) {
  return plat::Format("%.4d%.2d%.2dT%.2d%.2d%.2d", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

// The body must end in CR LF, since END:VCARD follows it directly. The contact is taken out of the
// parser object, which dies on return. A wrong result does not stop the test here, so callers with
// a doubtful body check for null.
std::unique_ptr<CContact> GrammarContact(const std::string& version, const std::string& body) {
  CVersitObject object("BEGIN:VCARD\r\nVERSION:" + version + "\r\n" + body + "END:VCARD\r\n");
  EXPECT_EQ(object.Parse(), versitobject::kContact) << body;
  return object.TakeContact();
}

// The text in "before" goes between VERSION and the item's BEGIN, the place for time zone blocks.
// Each call gives a whole VCALENDAR, so several results can be joined into one text.
std::string GrammarCalendar(const std::string& version, const std::string& kind, const std::string& body,
                            const std::string& before = {}) {
  return "BEGIN:VCALENDAR\r\nVERSION:" + version + "\r\n" + before + "BEGIN:" + kind + "\r\n" + body + "END:" + kind +
         "\r\nEND:VCALENDAR\r\n";
}

// Also demands an empty error text, so a body used here must be read without complaint. The record
// is returned by value and outlives the parser object.
VersitCalendarRecord GrammarRecord(const std::string& text) {
  CVersitObject object(text);
  EXPECT_EQ(object.Parse(), versitobject::kCalendar) << text;
  EXPECT_EQ(object.GetError(), "") << text;
  return object.GetCalendarRecord();
}

class VersitGrammarTest : public test::ContactTest {
 protected:
  void SetUp() override {
    ContactTest::SetUp();
    // The expected bytes, such as \xE9 for "é", hold only on page 1252; without that page the test
    // stops here.
    ASSERT_TRUE(page_.ok());
    ResetCalendarPhoneSettings();
  }
  // Both scopes are members, so they are in force before SetUp runs and last until the fixture of
  // the single test is destroyed.
  test::ScopedAnsiPage page_{1252};
  test::ScopedTz tz_{"Europe/Paris"};
};

// --- names and parameters --------------------------------------------------

struct GrammarFieldCase {
  const char* name;
  const char* version;
  std::string body;
  ContactField field;
  std::string expected;
};

TEST_F(VersitGrammarTest, PropertyNamesAreComparedWholeAndParametersReadAsParameters) {
  // The value starts at the first colon outside quotes, after the whole property name and its
  // parameters. A search for "N:" anywhere would take "x" out of X-ORIGIN=N:x as the last name,
  // and a search for UTF-8 anywhere would convert the bytes of the X-HINT note. In the URL row the
  // 3.0 escape "\:" is undone to a plain colon.
  const GrammarFieldCase cases[] = {
      {"a parameter value ending in N is no name", "2.1", "N:Real;Name\r\nX-SKYPE;TYPE=WORK;X-ORIGIN=N:x\r\n",
       ContactField::LastName, "Real"},
      {"an extension ending in N is no name", "3.0", "N:Real;Name\r\nX-PHONETIC-N:Other;One\r\n",
       ContactField::LastName, "Real"},
      {"a group before the name", "3.0", "item1.ORG:Acme\r\n", ContactField::Company, "Acme"},
      {"a group before the URL", "3.0", "item2.URL:http\\://a.example\r\n", ContactField::Url, "http://a.example"},
      {"lower-case name and parameters", "3.0", "note;language=fr:bonjour\r\n", ContactField::Comment, "bonjour"},
      {"a quoted parameter value may hold ':' and ';'", "3.0",
       "NOTE;X-LABEL=\"Work: main; desk\":the note\r\n", ContactField::Comment, "the note"},
      {"encoding as a bare word of 2.1", "2.1", "NOTE;QUOTED-PRINTABLE:a=3Db\r\n", ContactField::Comment, "a=b"},
      {"a charset only in a parameter value is none", "2.1", "NOTE;X-HINT=UTF-8:caf\xE9\r\n", ContactField::Comment,
       "caf\xE9"},
      {"base64 of 3.0 is dropped from a text", "3.0", "NOTE;ENCODING=b:QUJD\r\n", ContactField::Comment, ""},
      {"a picture by address is no picture", "3.0", "PHOTO;VALUE=URI:http://a.example/p.jpg\r\n",
       ContactField::Photo, ""},
  };
  for (const GrammarFieldCase& c : cases) {
    const auto contact = GrammarContact(c.version, c.body);
    ASSERT_NE(contact, nullptr) << c.name;
    EXPECT_EQ(contact->GetText(c.field), c.expected) << c.name;
  }
}

struct GrammarTelCase {
  const char* version;
  const char* line;
  int type;
};

TEST_F(VersitGrammarTest, NumberTypesComeFromTypeWordsOnly) {
  // TYPE words may come as a comma list, as repeated parameters, inside quotes, or bare as in 2.1;
  // all of them add up, so HOME and FAX in two parameters give kHomeFax. The X-LABEL row has no
  // TYPE at all and falls back to kMain.
  const GrammarTelCase cases[] = {
      {"3.0", "TEL;TYPE=cell,voice:1", numtype::kMobile},
      {"3.0", "item1.TEL;type=HOME;type=FAX:1", numtype::kHomeFax},
      {"4.0", "TEL;VALUE=uri;TYPE=\"voice,home\":1", numtype::kHome},
      // The label's "Car" and "Home" are words of a value, not types.
      {"3.0", "TEL;X-LABEL=\"Carla at Home\":1", numtype::kMain},
      {"2.1", "TEL;WORK;FAX:1", numtype::kMainFax},
  };
  for (const GrammarTelCase& c : cases) {
    const auto contact = GrammarContact(c.version, std::string(c.line) + "\r\n");
    // Makes sure a number was really read before the first entry is looked at.
    ASSERT_FALSE(contact->HasOnlyPlaceholder()) << c.line;
    EXPECT_EQ(contact->GetNumber(0).GetNumberType(), c.type) << c.line;
  }
  // The phone's dialect picks its kind codes by the same words.
  CPhoneVersitObject phone({0, 4, 3, -1, 1, 2, -1}, "BEGIN:VCARD\r\nVERSION:3.0\r\nTEL;TYPE=cell:1\r\nEND:VCARD\r\n");
  ASSERT_EQ(phone.Parse(), versitobject::kContact);
  EXPECT_EQ(phone.GetContact()->GetNumber(0).GetNumberType(), numtype::kMobile);
}

TEST_F(VersitGrammarTest, EmailTypesAndPreferenceOfEveryVersion) {
  // The mode is set before any card is read, because it decides what happens to a second address.
  PhonebookLimits limits;
  limits.emailMode = 1;
  SetLimits(limits);
  // Mode 1 keeps the first address unless a later one is preferred.
  EXPECT_EQ(GrammarContact("4.0", "EMAIL:a@x\r\nEMAIL;PREF=1:b@x\r\n")->GetEmail(), "b@x");
  EXPECT_EQ(GrammarContact("3.0", "EMAIL;TYPE=INTERNET:a@x\r\nEMAIL;TYPE=INTERNET,PREF:b@x\r\n")->GetEmail(), "b@x");
  // PREF is the value of an unrelated parameter here, so the first address stays. The X400 line
  // after it names another mail system and leaves the address empty.
  EXPECT_EQ(GrammarContact("3.0", "EMAIL;TYPE=INTERNET:a@x\r\nEMAIL;X-NOTE=PREF:b@x\r\n")->GetEmail(), "a@x");
  EXPECT_EQ(GrammarContact("3.0", "EMAIL;TYPE=X400:a@x\r\n")->GetEmail(), "");
}

// --- escapes and charsets by version -----------------------------------------

struct GrammarEscapeCase {
  const char* name;
  const char* version;
  std::string body;
  ContactField field;
  std::string expected;
};

TEST_F(VersitGrammarTest, EscapesOfTheObjectsOwnVersionAreUndone) {
  // The literals double each backslash: "a\\," stands for a\, in the card. Escapes have to be read
  // from left to right in pairs: in Dup\\;Jean the two backslashes make one, which leaves the
  // semicolon free to end the field. Undoing "\;" first would join both names. \n and \N both give
  // CR LF, and the separator before an empty organisation unit goes away with it.
  const GrammarEscapeCase cases[] = {
      {"3.0 note", "3.0", "NOTE:a\\, b\\; c\\nd\\Ne\\\\f\r\n", ContactField::Comment, "a, b; c\r\nd\r\ne\\f"},
      {"2.1 knows only the semicolon", "2.1", "NOTE:a\\, b\\; c\\nd\r\n", ContactField::Comment, "a\\, b; c\\nd"},
      {"3.0 name field ends after an escaped backslash", "3.0", "N:Dup\\\\;Jean\r\n", ContactField::LastName, "Dup\\"},
      {"3.0 name field keeps an escaped semicolon", "3.0", "N:Du\\;pont;Jean\r\n", ContactField::LastName, "Du;pont"},
      {"3.0 address field with an escaped comma", "3.0", "ADR:;;1\\, rue Haute;Paris\r\n", ContactField::Street,
       "1, rue Haute"},
      {"a backslash before another letter stays", "3.0", "NOTE:C:\\temp\r\n", ContactField::Comment, "C:\\temp"},
      {"3.0 organisation without its empty unit", "3.0", "ORG:Acme\\, Inc.;\r\n", ContactField::Company, "Acme, Inc."},
      {"3.0 organisation with its unit", "3.0", "ORG:Acme;Sales\r\n", ContactField::Company, "Acme;Sales"},
  };
  for (const GrammarEscapeCase& c : cases) {
    EXPECT_EQ(GrammarContact(c.version, c.body)->GetText(c.field), c.expected) << c.name;
  }
}

struct GrammarCharsetCase {
  const char* name;
  plat::CodePageId page;
  const char* version;
  std::string line;
  std::string expected;
};

TEST_F(VersitGrammarTest, CharsetsOfEveryVersionReachTheAnsiPage) {
  // Without a CHARSET, 3.0 is tried as UTF-8 and kept byte for byte when it is not valid, while
  // 2.1 is always taken as bytes of the page. A named charset is converted to whatever page is
  // set: byte 0x80 of Windows-1252 is the euro sign, three bytes on a UTF-8 page.
  const GrammarCharsetCase cases[] = {
      {"3.0 is UTF-8 without saying so", 1252, "3.0", "FN:Ren\xC3\xA9\r\n", "Ren\xE9"},
      {"3.0 bytes that are not UTF-8 stand as they are", 1252, "3.0", "FN:Ren\xE9\r\n", "Ren\xE9"},
      {"2.1 without a charset is the page's bytes", 1252, "2.1", "FN:Ren\xC3\xA9\r\n", "Ren\xC3\xA9"},
      {"a Latin-1 charset on a UTF-8 page", plat::kCodePageUtf8, "2.1", "FN;CHARSET=ISO-8859-1:Ren\xE9\r\n",
       "Ren\xC3\xA9"},
      {"a Windows page on a UTF-8 page", plat::kCodePageUtf8, "2.1", "FN;CHARSET=WINDOWS-1252:\x80 5\r\n",
       "\xE2\x82\xAC 5"},
      {"quoted-printable UTF-8 of 2.1", 1252, "2.1", "FN;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:Ren=C3=A9\r\n",
       "Ren\xE9"},
  };
  for (const GrammarCharsetCase& c : cases) {
    // Takes the place of the fixture's 1252 page for one pass of the loop.
    test::ScopedAnsiPage page(c.page);
    ASSERT_TRUE(page.ok()) << c.name;
    EXPECT_EQ(GrammarContact(c.version, c.line)->GetFullName(), c.expected) << c.name;
  }
}

TEST_F(VersitGrammarTest, EveryEventOfAnICalendarKeepsItsVersion) {
  // The version is given once per VCALENDAR but must hold for each event in it. The second event
  // shows that 2.0 is not forgotten after the first END:VEVENT, the third that the next calendar's
  // 1.0 replaces it: its "\," stays as written.
  const std::string text =
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nSUMMARY:One\\, first\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nSUMMARY:Two\\, second\\nline\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"
      "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nSUMMARY:Three\\, as written\r\nEND:VEVENT\r\n"
      "END:VCALENDAR\r\n";
  const CCalendarVCalendar::ReadResult read = CCalendarVCalendar::ReadVCalendar(text, false);
  ASSERT_EQ(read.items.size(), 3u);
  EXPECT_EQ(read.items[0]->summary, "One, first");
  EXPECT_EQ(read.items[1]->summary, "Two, second\r\nline");
  EXPECT_EQ(read.items[2]->summary, "Three\\, as written");
}

// --- dates -----------------------------------------------------------------

TEST_F(VersitGrammarTest, MissingAndEmptyDatesAreNoDates) {
  // The AALARM value starts with a semicolon, so its time field is empty though snooze and count
  // are given. The third DUE has text that is not a date and must end up just like the empty one.
  const std::string text =
      GrammarCalendar("1.0", "VTODO", "SUMMARY:Empty due\r\nDUE:\r\nAALARM:;PT5M;2\r\n") +
      GrammarCalendar("1.0", "VEVENT", "SUMMARY:No dates at all\r\nDCREATED:\r\n") +
      GrammarCalendar("1.0", "VTODO", "SUMMARY:Unreadable due\r\nDUE:2024-13-45\r\n");
  const CCalendarVCalendar::ReadResult read = CCalendarVCalendar::ReadVCalendar(text, false);
  ASSERT_EQ(read.items.size(), 3u);
  for (const auto& item : read.items) {
    SCOPED_TRACE(item->summary);
    EXPECT_FALSE(item->hasDue);
    EXPECT_FALSE(item->alarmOn) << "an alarm without its time is none";
    EXPECT_NE(item->created, plat::SystemTime{}) << "the item's default creation date";
    const std::string written = CCalendarVCalendar::ToVCalendar(*item, false);
    // This is how an all-zero time would look in the text, so it must not be written for a date
    // that was never read.
    EXPECT_EQ(written.find("00000000T000000"), std::string::npos) << written;
    EXPECT_EQ(written.find("DUE"), std::string::npos) << written;
  }
  // An event without dates still gets a start of its own, and its end is set equal to it.
  EXPECT_NE(read.items[1]->start, plat::SystemTime{});
  EXPECT_EQ(read.items[1]->end, read.items[1]->start);
}

TEST_F(VersitGrammarTest, DatesAloneAndDurationsOfICalendar) {
  // A value of DATE only is read as midnight local time. The end date is kept as given, at
  // midnight of 2 May, and not moved back to the last moment of 1 May.
  const VersitCalendarRecord day = GrammarRecord(GrammarCalendar(
      "2.0", "VEVENT", "DTSTART;VALUE=DATE:20240501\r\nDTEND;VALUE=DATE:20240502\r\nSUMMARY:Day\r\n"));
  EXPECT_EQ(GrammarTimeText(day.start), "20240501T000000");
  EXPECT_EQ(GrammarTimeText(day.end), "20240502T000000");
  // 10:00 plus 1 h 30 min gives 11:30.
  const VersitCalendarRecord lasting =
      GrammarRecord(GrammarCalendar("2.0", "VEVENT", "DTSTART:20240501T100000\r\nDURATION:PT1H30M\r\n"));
  EXPECT_EQ(GrammarTimeText(lasting.end), "20240501T113000");
  // DTEND wins over DURATION.
  const VersitCalendarRecord both = GrammarRecord(
      GrammarCalendar("2.0", "VEVENT", "DURATION:PT1H\r\nDTSTART:20240501T100000\r\nDTEND:20240501T103000\r\n"));
  EXPECT_EQ(GrammarTimeText(both.end), "20240501T103000");
}

// --- alarms ----------------------------------------------------------------

struct GrammarAlarmCase {
  const char* name;
  const char* kind;
  std::string body;
  // When false, the time, count and snooze of the row are not compared.
  bool on;
  std::string time;  // local
  int repeat;
  std::string snooze;
};

TEST_F(VersitGrammarTest, AlarmsOfICalendar) {
  const std::string start = "DTSTART:20240501T100000\r\nDTEND:20240501T120000\r\n";
  // The event runs from 10:00 to 12:00. A trigger counts from the start unless RELATED=END: -PT15M
  // gives 09:45, -PT10M from the end gives 11:50. 07:00Z is 09:00 in Paris in May. A trigger may
  // come before DTSTART, so its offset has to wait until the start is known. Of two alarms the
  // first in the text counts, 09:55, though the other would ring earlier. The count is 1 without
  // REPEAT.
  const GrammarAlarmCase cases[] = {
      {"before the start", "VEVENT", start + "BEGIN:VALARM\r\nTRIGGER:-PT15M\r\nACTION:DISPLAY\r\nEND:VALARM\r\n", true,
       "20240501T094500", 1, ""},
      {"before the end", "VEVENT",
       start + "BEGIN:VALARM\r\nACTION:AUDIO\r\nTRIGGER;RELATED=END:-PT10M\r\nREPEAT:3\r\nDURATION:PT5M\r\n"
               "END:VALARM\r\n",
       true, "20240501T115000", 3, "PT5M"},
      {"at an absolute time", "VEVENT",
       start + "BEGIN:VALARM\r\nTRIGGER;VALUE=DATE-TIME:20240501T070000Z\r\nEND:VALARM\r\n", true, "20240501T090000",
       1, ""},
      {"the trigger read before the start", "VEVENT",
       "BEGIN:VALARM\r\nTRIGGER:-P1D\r\nEND:VALARM\r\n" + start, true, "20240430T100000", 1, ""},
      {"the first of two alarms", "VEVENT",
       start + "BEGIN:VALARM\r\nTRIGGER:-PT5M\r\nEND:VALARM\r\nBEGIN:VALARM\r\nTRIGGER:-PT1H\r\nEND:VALARM\r\n", true,
       "20240501T095500", 1, ""},
      {"without a trigger", "VEVENT", start + "BEGIN:VALARM\r\nACTION:DISPLAY\r\nEND:VALARM\r\n", false, "", 0, ""},
      {"a task's alarm before its due date", "VTODO",
       "DUE:20240501T180000\r\nBEGIN:VALARM\r\nTRIGGER;RELATED=END:-PT30M\r\nEND:VALARM\r\n", true,
       "20240501T173000", 1, ""},
      {"the alarm's description is not the event's", "VEVENT",
       start + "DESCRIPTION:Event\r\nBEGIN:VALARM\r\nTRIGGER:PT0S\r\nDESCRIPTION:Alarm\r\nEND:VALARM\r\n", true,
       "20240501T100000", 1, ""},
  };
  for (const GrammarAlarmCase& c : cases) {
    SCOPED_TRACE(c.name);
    const VersitCalendarRecord r = GrammarRecord(GrammarCalendar("2.0", c.kind, c.body));
    EXPECT_EQ(r.alarmOn, c.on);
    if (!c.on) continue;
    EXPECT_EQ(GrammarTimeText(r.alarmTime), c.time);
    EXPECT_EQ(r.alarmRepeatCount, c.repeat);
    EXPECT_EQ(r.snoozeText, c.snooze);
    // The row is picked by its name, so a change to the name in the table must be made here too,
    // or the check silently stops running.
    if (std::string(c.name) == "the alarm's description is not the event's") EXPECT_EQ(r.description, "Event");
  }
}

// --- time zones --------------------------------------------------------------

// Sydney's daylight time lies across the new year: October to April.
const char* const kGrammarSydneyZone =
    "BEGIN:VTIMEZONE\r\nTZID:AUS Eastern Standard Time\r\nBEGIN:STANDARD\r\nDTSTART:16010101T030000\r\n"
    "TZOFFSETFROM:+1100\r\nTZOFFSETTO:+1000\r\nRRULE:FREQ=YEARLY;BYDAY=1SU;BYMONTH=4\r\nEND:STANDARD\r\n"
    "BEGIN:DAYLIGHT\r\nDTSTART:16010101T020000\r\nTZOFFSETFROM:+1000\r\nTZOFFSETTO:+1100\r\n"
    "RRULE:FREQ=YEARLY;BYDAY=1SU;BYMONTH=10\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";

struct GrammarZoneCase {
  const char* name;
  std::string zones;
  std::string start;  // the DTSTART line
  std::string local;  // in Paris
};

TEST_F(VersitGrammarTest, TimesOfAZoneBecomeLocalTimes) {
  // This zone has one offset and no rule: 12:00 at +0530 is 06:30 UTC, which is 07:30 in Paris in
  // winter.
  const std::string fixed = "BEGIN:VTIMEZONE\r\nTZID:India\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
                            "TZOFFSETTO:+0530\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
  // Here the changes are listed as dates. June 2024 comes after the onset of 31 March, so 12:00 at
  // -0200 is 14:00 UTC and 16:00 in Paris in summer. January 2023 lies before all onsets and takes
  // the earliest one's -0300: 15:00 UTC, 16:00 in Paris in winter.
  const std::string byDates = "BEGIN:VTIMEZONE\r\nTZID:Dated\r\nBEGIN:STANDARD\r\nDTSTART:20231029T030000\r\n"
                              "TZOFFSETTO:-0300\r\nEND:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:20240331T020000\r\n"
                              "RDATE:20240331T020000,20250330T020000\r\nTZOFFSETTO:-0200\r\nEND:DAYLIGHT\r\n"
                              "END:VTIMEZONE\r\n";
  // For January in Sydney the change that counts is October of the year before: 09:00 at +1100 is
  // 22:00 UTC on the 14th, 23:00 in Paris. An id without a block is looked up in the system's
  // zones, so 12:00 in Tokyo is 03:00 UTC and 04:00 here. An id found in neither place, a path
  // included, leaves the time as written. A closing Z overrides the TZID.
  const GrammarZoneCase cases[] = {
      {"southern summer", kGrammarSydneyZone, "DTSTART;TZID=AUS Eastern Standard Time:20240115T090000",
       "20240114T230000"},
      {"southern winter", kGrammarSydneyZone, "DTSTART;TZID=\"AUS Eastern Standard Time\":20240715T090000",
       "20240715T010000"},
      {"a fixed offset with minutes", fixed, "DTSTART;TZID=India:20240115T120000", "20240115T073000"},
      {"onsets by date", byDates, "DTSTART;TZID=Dated:20240601T120000", "20240601T160000"},
      {"before every onset the earliest offset", byDates, "DTSTART;TZID=Dated:20230101T120000", "20230101T160000"},
      {"a zone id in another case", fixed, "DTSTART;TZID=india:20240115T120000", "20240115T073000"},
      {"a zone of the system's files without its block", fixed, "DTSTART;TZID=Asia/Tokyo:20240115T120000",
       "20240115T040000"},
      {"a zone nobody defines is local", fixed, "DTSTART;TZID=Nowhere/Unknown:20240115T120000", "20240115T120000"},
      {"a zone name that is a path is local", fixed, "DTSTART;TZID=../../../etc/passwd:20240115T120000",
       "20240115T120000"},
      {"UTC stays UTC", fixed, "DTSTART;TZID=India:20240115T120000Z", "20240115T130000"},
  };
  for (const GrammarZoneCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The zone blocks stand ahead of the event, so they have been read when DTSTART names one of
    // them.
    const VersitCalendarRecord r =
        GrammarRecord(GrammarCalendar("2.0", "VEVENT", c.start + "\r\nSUMMARY:Zoned\r\n", c.zones));
    EXPECT_EQ(GrammarTimeText(r.start), c.local);
    EXPECT_EQ(r.summary, "Zoned");
  }
}

TEST_F(VersitGrammarTest, ZoneRulesFindTheirDays) {
  // The zone is put together by hand, so the rule reader and the conversion are tested without the
  // object parser. Offset and offsetRead are set here because ReadVersitZoneRule is given just the
  // text of the rule.
  VersitTimeZone zone;
  zone.id = "Europe";
  VersitZoneObservance standard;
  // The start gives the clock time of the change; the rule then finds the Sunday for each year.
  standard.start = plat::SystemTime{1970, 10, 0, 25, 3, 0, 0, 0};
  standard.offsetSeconds = 3600;
  standard.offsetRead = true;
  ASSERT_TRUE(ReadVersitZoneRule("FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10", standard));
  VersitZoneObservance daylight;
  daylight.start = plat::SystemTime{1970, 3, 0, 29, 2, 0, 0, 0};
  daylight.offsetSeconds = 7200;
  daylight.offsetRead = true;
  // The same parts as above in the other order, which must make no difference.
  ASSERT_TRUE(ReadVersitZoneRule("FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU", daylight));
  zone.observances = {standard, daylight};
  // Wall times are those of the zone itself. On 31 March 2024, 01:59 at +1 h is 00:59 UTC, and
  // 03:00 at +2 h is 01:00 UTC. On 1 January no change of 2024 has happened yet, so October 2023
  // decides and 00:30 becomes 23:30 of the day before. No row falls in the hour skipped in March
  // or the one repeated in October.
  struct {
    plat::SystemTime wall;
    const char* utc;
  } const cases[] = {
      {{2024, 3, 0, 31, 1, 59, 0, 0}, "20240331T005900"},   // the last hour of winter time
      {{2024, 3, 0, 31, 3, 0, 0, 0}, "20240331T010000"},    // summer time from the last Sunday of March
      {{2024, 10, 0, 27, 1, 0, 0, 0}, "20241026T230000"},   // still summer time
      {{2024, 10, 0, 27, 4, 0, 0, 0}, "20241027T030000"},   // winter time again
      {{2024, 1, 0, 1, 0, 30, 0, 0}, "20231231T233000"},    // winter across the new year
  };
  for (const auto& c : cases) {
    const std::optional<plat::SystemTime> utc = VersitZoneTimeToUtc(zone, c.wall);
    ASSERT_TRUE(utc.has_value()) << c.utc;
    EXPECT_EQ(GrammarTimeText(*utc), c.utc);
  }
  EXPECT_FALSE(ReadVersitZoneRule("FREQ=MONTHLY;BYDAY=1SU", standard)) << "not a yearly rule";
  // A zone without observances gives no value, so a caller can tell it from an offset of zero.
  EXPECT_FALSE(VersitZoneTimeToUtc(VersitTimeZone{}, cases[0].wall).has_value());
  // 5 * 3600 + 30 * 60 = 19800 seconds; the minutes take the sign of the hours, and the third pair
  // of digits counts as seconds. An offset without a sign, or of 25 hours, is refused.
  EXPECT_EQ(ParseVersitUtcOffset("+0530"), 19800);
  EXPECT_EQ(ParseVersitUtcOffset("-0330"), -12600);
  EXPECT_EQ(ParseVersitUtcOffset("+013045"), 5445);
  EXPECT_FALSE(ParseVersitUtcOffset("0100").has_value());
  EXPECT_FALSE(ParseVersitUtcOffset("+2500").has_value());
}

// --- recurrence rules ----------------------------------------------------------

struct GrammarRuleCase {
  const char* icalendar;
  // Holds no value when the rule has no equal in the basic grammar; that is not the same as an
  // empty string.
  std::optional<std::string> basic;
};

TEST_F(VersitGrammarTest, ICalendarRulesBecomeBasicRulesOrNothing) {
  // What a rule leaves open is filled in from this date: weekly gives TU, monthly gives day 24+,
  // yearly gives month 12.
  const plat::SystemTime start{2024, 12, 2, 24, 18, 0, 0, 0};  // a Tuesday
  // "#0" stands where no COUNT was given. Daily on Monday to Friday has to become a weekly rule,
  // and days and months are put in order: FR,MO gives MO FR, and 6,1 gives 1 6. An UNTIL with a
  // date alone runs to 23:59:59 of that day; one in UTC is made local, so 23:00Z on the 10th is
  // midnight on the 11th in Paris.
  const GrammarRuleCase cases[] = {
      {"FREQ=DAILY", "D1 #0"},
      {"FREQ=DAILY;INTERVAL=3;COUNT=5", "D3 #5"},
      {"FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR", "W1 MO TU WE TH FR #0"},
      {"FREQ=WEEKLY", "W1 TU #0"},
      {"FREQ=WEEKLY;INTERVAL=2;BYDAY=FR,MO;WKST=SU", "W2 MO FR #0"},
      {"freq=weekly;byday=sa;count=3", "W1 SA #3"},
      {"FREQ=MONTHLY", "MD1 24+ #0"},
      {"FREQ=MONTHLY;BYMONTHDAY=-1", "MD1 1- #0"},
      {"FREQ=MONTHLY;BYMONTHDAY=1,15", "MD1 1+ 15+ #0"},
      {"FREQ=MONTHLY;BYDAY=-1SU", "MP1 1- SU #0"},
      {"FREQ=MONTHLY;INTERVAL=2;BYDAY=2TU", "MP2 2+ TU #0"},
      {"FREQ=MONTHLY;BYDAY=TH;BYSETPOS=3", "MP1 3+ TH #0"},
      {"FREQ=YEARLY", "YM1 12 #0"},
      {"FREQ=YEARLY;INTERVAL=1;BYMONTH=12", "YM1 12 #0"},
      {"FREQ=YEARLY;BYMONTH=6,1", "YM1 1 6 #0"},
      {"FREQ=YEARLY;BYMONTH=12;BYMONTHDAY=24", "YM1 12 #0"},
      {"FREQ=DAILY;UNTIL=20250110", "D1 20250110T235959"},
      {"FREQ=DAILY;UNTIL=20250110T230000Z", "D1 20250111T000000"},
      {"FREQ=HOURLY", std::nullopt},
      {"FREQ=MONTHLY;BYDAY=MO,WE", std::nullopt},
      {"FREQ=MONTHLY;BYDAY=1MO,3MO", std::nullopt},
      {"FREQ=YEARLY;BYMONTH=11;BYDAY=4TH", std::nullopt},
      {"FREQ=YEARLY;BYYEARDAY=100", std::nullopt},
      {"FREQ=WEEKLY;BYDAY=MO;BYHOUR=9,17", std::nullopt},
      {"FREQ=DAILY;COUNT=2;UNTIL=20250110", std::nullopt},
      {"FREQ=DAILY;INTERVAL=0", std::nullopt},
      {"FREQ=DAILY;UNTIL=soon", std::nullopt},
      {"INTERVAL=2", std::nullopt},
  };
  for (const GrammarRuleCase& c : cases) {
    // Rules with hours, several weekdays in a month, a weekday within a named month, or COUNT
    // together with UNTIL must give no value. An approximate rule would put events on wrong days,
    // which is worse than none. An interval of 0 and a missing FREQ are refused as well.
    EXPECT_EQ(BasicRecurrenceRule(c.icalendar, start), c.basic) << c.icalendar;
  }
  // Because of this, a caller can pass any stored rule through without knowing which grammar it is
  // in.
  EXPECT_EQ(BasicRecurrenceRule("W1 FR #10", start), "W1 FR #10") << "a basic rule stays as it is";
}

TEST_F(VersitGrammarTest, RulesAreWrittenOnlyInTheBasicGrammar) {
  // An item that still holds a rule of iCalendar (read by an earlier
  // version, kept in a profile) is written with the basic rule or none.
  CCalendarItem e(CCalendarItem::kEvent);
  e.start = plat::SystemTime{2024, 12, 0, 24, 18, 0, 0, 0};
  e.end = e.start;
  e.recurrenceRule = "FREQ=YEARLY;INTERVAL=1;BYMONTH=12";
  // The line breaks on both sides make sure that the whole line matches, with nothing left over
  // from the old rule.
  EXPECT_NE(CCalendarVCalendar::ToVCalendar(e, false).find("\r\nRRULE:YM1 12 #0\r\n"), std::string::npos);
  e.recurrenceRule = "FREQ=MINUTELY;INTERVAL=15";
  // Both writers are checked, the plain one and the one for phones. FREQ is looked for as well, in
  // case the rule slips out under another property.
  for (const std::string& text : {CCalendarVCalendar::ToVCalendar(e, false), CCalendarVCalendar::ToPhoneVCalendar(e, true)}) {
    EXPECT_EQ(text.find("RRULE"), std::string::npos) << text;
    EXPECT_EQ(text.find("FREQ"), std::string::npos) << text;
  }
  // Reading drops such a rule and says so.
  const CCalendarVCalendar::ReadResult read = CCalendarVCalendar::ReadVCalendar(
      GrammarCalendar("2.0", "VEVENT", "SUMMARY:Often\r\nDTSTART:20240501T100000\r\nRRULE:FREQ=MINUTELY\r\n"), false);
  // The event itself is kept; it just loses its repetition. The single note must name both the
  // rule and the event, so that the user can find the entry again.
  ASSERT_EQ(read.items.size(), 1u);
  EXPECT_EQ(read.items[0]->recurrenceRule, "");
  ASSERT_EQ(read.notes.size(), 1u);
  EXPECT_NE(read.notes[0].find("FREQ=MINUTELY"), std::string::npos) << read.notes[0];
  EXPECT_NE(read.notes[0].find("Often"), std::string::npos) << read.notes[0];
}

TEST_F(VersitGrammarTest, CategoriesOfAList) {
  // The list is split at commas in 2.0 and at semicolons in 1.0, and the first name the program
  // knows is taken: Family is unknown, so Meeting counts. A list with no known name gives
  // kNoCategory.
  const CCalendarVCalendar::ReadResult read = CCalendarVCalendar::ReadVCalendar(
      GrammarCalendar("2.0", "VEVENT", "SUMMARY:A\r\nCATEGORIES:Family,Meeting\r\n") +
          GrammarCalendar("1.0", "VEVENT", "SUMMARY:B\r\nCATEGORIES:PERSONAL;BUSINESS\r\n") +
          GrammarCalendar("2.0", "VEVENT", "SUMMARY:C\r\nCATEGORIES:Family\r\n"),
      false);
  ASSERT_EQ(read.items.size(), 3u);
  EXPECT_EQ(read.items[0]->category, CCalendarItem::ParseCategoryName("MEETING"));
  EXPECT_EQ(read.items[1]->category, CCalendarItem::ParseCategoryName("PERSONAL"));
  EXPECT_EQ(read.items[2]->category, CCalendarItem::kNoCategory);
}

}  // namespace
}  // namespace dravinsel
