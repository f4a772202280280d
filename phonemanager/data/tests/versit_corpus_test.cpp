// vCards and calendar objects as phones and other programs write them
// (Thunderbird, Evolution, Google, Apple, Android, Outlook, phones): vCard
// 2.1, 3.0 and 4.0 with groups, quoted-printable, charsets and backslash
// escapes; vCalendar 1.0 and iCalendar 2.0 with time zones, dates alone,
// recurrence rules, alarms, and empty and missing dates. Each is read into
// the fields it must give, then written back in both of our forms and read
// again by python3-gammu run as a separate process: the fields are equal.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "phonemanager/data/calendar/CalendarPhoneSettings.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/tests/ContactTestSupport.h"
#include "phonemanager/data/tests/DocumentFakes.h"
#include "phonemanager/data/tests/DocumentTestSupport.h"
#include "phonemanager/data/tests/VersitOracles.h"
#include "phonemanager/data/versit/CalendarVCalendar.h"
#include "phonemanager/data/versit/ContactVCardWriter.h"
#include "phonemanager/data/versit/VersitObject.h"
#include "platform/clock/TimeZone.h"
#include "platform/files/FileContent.h"
#include "platform/text/Format.h"

namespace dravinsel {
namespace {

// Runs a table of realistic contact cards and calendar texts through our readers and writers.
// CorpusCards holds each card with its expected fields, while CorpusCalendars holds the texts and
// CorpusItems the entries they must give, tied together by the source name. The first two tests
// read each entry, compare it with the table, write it in both forms and let gammu decode the
// result. The last test takes the same data through a CGSMSyncDoc, its profile and its exports.
// Expected values are code page 1252 bytes and Paris local times, so the fixture fixes both
// settings.
constexpr NumberTypeMap kCorpusTypeMap{0, 4, 3, -1, 1, 2, -1};

// Puts a CR before each LF, so the tables can use plain "\n" while the readers get the CRLF line
// ends of real cards: "A\nB" becomes "A\r\nB". Text that already has CRLF would end up with a
// doubled CR.
std::string CorpusCrlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Gives fixed-width text such as 20241225T000000. Day of the week and milliseconds are left out,
// so they play no part in comparisons made through it.
std::string CorpusTimeText(const plat::SystemTime& t) {
  return plat::Format("%.4d%.2d%.2dT%.2d%.2d%.2d", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

// The UTC text of a local time, as gammu gives the times of our objects.
std::string CorpusUtcText(const plat::SystemTime& local) {
  // The result depends on the time zone of the fixture: midnight on 25 December in Paris becomes
  // 20241224T230000. A time without a UTC counterpart gives a text that no decoder returns, so the
  // comparison fails and shows why.
  const std::optional<plat::SystemTime> utc = plat::LocalToUtc(local);
  return utc ? CorpusTimeText(*utc) : "<no time>";
}

// Fixture that fixes the surroundings the expected values depend on. The code page and the time
// zone are members, so they are in force before SetUp runs and until after TearDown.
class VersitCorpusTest : public test::ContactTest {
 protected:
  void SetUp() override {
    ContactTest::SetUp();
    // A fatal failure in SetUp keeps GoogleTest from running the test body. Without the code page,
    // every accented value would fail for a reason unrelated to the readers.
    ASSERT_TRUE(page_.ok());
    PhonebookLimits limits;
    limits.emailMode = 2;
    SetLimits(limits);
    CalendarPhoneSettings settings;
    settings.utcCompatible = true;  // gammu keeps the clock of the text: compare in UTC
    SetCalendarPhoneSettings(settings);
  }
  void TearDown() override {
    // Undoes the calendar settings made in SetUp before the base class is torn down, so that they
    // do not carry over into later tests.
    ResetCalendarPhoneSettings();
    ContactTest::TearDown();
  }
  // The expected texts are written as bytes of this page, where ß is DF and é is E9, while many of
  // the cards hold UTF-8. The reader's conversion must end in the same page.
  test::ScopedAnsiPage page_{1252};
  // All expected local times are Paris times, one hour ahead of UTC in winter and two in summer.
  // In another zone the table would not match.
  test::ScopedTz tz_{"Europe/Paris"};
  test::FakeContactDevice device_{true, 10};
  nuvtest::TempDir dir_{"versit-corpus"};
};

// --- contacts ------------------------------------------------------------

struct CorpusNumber {
  int type;
  std::string number;
  // Lets EXPECT_EQ compare whole lists of numbers. Both type and number must agree, and so must
  // the order.
  friend bool operator==(const CorpusNumber&, const CorpusNumber&) = default;
};

// A card as its program writes it, and the fields it must give. The rows are filled by position,
// so a new member must go in at the same place in every row. An empty string says that the reader
// must leave the field empty.
struct CorpusCard {
  const char* source;
  std::string text;
  std::string fullName, lastName, firstName, company, email, email2, url, note;
  std::string street, city, postalCode, country;
  std::vector<CorpusNumber> numbers;
};

// The rows cover differences between the vCard versions. "\n" and "\," are undone in the 3.0 and
// 4.0 cards, and the line break becomes CRLF. In the 2.1 cards "larg=" and "eur" on the next line
// join to "largeur", and =0D=0A puts a line break inside the street. The card without FN gets the
// full name "Müller Jürgen" from its N line. "(425) 555-0100" is kept as 4255550100.
std::vector<CorpusCard> CorpusCards() {
  return {
      {"Thunderbird, vCard 4.0",
       CorpusCrlf("BEGIN:VCARD\nVERSION:4.0\nEMAIL;PREF=1:anna.schmidt@example.de\nFN:Anna Schmidt\n"
                  "N:Schmidt;Anna;;;\nTEL;TYPE=cell;VALUE=TEXT:+491512345678\nTEL;TYPE=home;VALUE=TEXT:+49301234567\n"
                  "ADR;TYPE=home:;;Hauptstra\xC3\x9F" "e 5;Berlin;;10115;Deutschland\n"
                  "NOTE:Erste Zeile\\nzweite Zeile\\, mit Komma\nORG:Beispiel GmbH\n"
                  "UID:d8f6a3c2-4b1e-4f0a-9c3d-2e5b7a8c9d0e\nEND:VCARD\n"),
       "Anna Schmidt", "Schmidt", "Anna", "Beispiel GmbH", "anna.schmidt@example.de", "", "",
       "Erste Zeile\r\nzweite Zeile, mit Komma", "Hauptstra\xDF" "e 5", "Berlin", "10115", "Deutschland",
       {{numtype::kMobile, "+491512345678"}, {numtype::kHome, "+49301234567"}}},
      {"Evolution, vCard 3.0 with escapes",
       CorpusCrlf("BEGIN:VCARD\nVERSION:3.0\nFN:Pierre Martin\nN:Martin;Pierre;;;\n"
                  "X-EVOLUTION-FILE-AS:Martin\\, Pierre\nEMAIL;TYPE=WORK:pierre.martin@example.fr\n"
                  "EMAIL;TYPE=HOME:pm@example.org\nTEL;TYPE=CELL:+33612345678\nTEL;TYPE=HOME,VOICE:+33123456789\n"
                  "ADR;TYPE=WORK:;;12 rue de la Paix\\, b\xC3\xA2t. B;Paris;;75002;France\n"
                  "ORG:Soci\xC3\xA9t\xC3\xA9 G\xC3\xA9n\xC3\xA9rale;\n"
                  "NOTE:Rendez-vous\\; mardi\\n\xC3\xA0 10h\\\\salle 2\nUID:pas-id-5F3A2B10000001\nEND:VCARD\n"),
       "Pierre Martin", "Martin", "Pierre", "Soci\xE9t\xE9 G\xE9n\xE9rale", "pierre.martin@example.fr",
       "pm@example.org", "", "Rendez-vous; mardi\r\n\xE0 10h\\salle 2", "12 rue de la Paix, b\xE2t. B", "Paris",
       "75002", "France", {{numtype::kMobile, "+33612345678"}, {numtype::kHome, "+33123456789"}}},
      {"Google Contacts, vCard 3.0 with groups",
       CorpusCrlf("BEGIN:VCARD\nVERSION:3.0\nFN:Maria Garc\xC3\xAD" "a\nN:Garc\xC3\xAD" "a;Maria;;;\n"
                  "EMAIL;TYPE=INTERNET;TYPE=HOME:maria.garcia@example.com\nTEL;TYPE=CELL:+34612345678\n"
                  "item1.ADR;TYPE=HOME:;;Calle Mayor 1;Madrid;;28013;Espa\xC3\xB1" "a\nitem1.X-ABLabel:Casa\n"
                  "item2.URL:http\\://www.example.es\nitem2.X-ABLabel:_$!<HomePage>!$_\nBDAY:1985-07-23\n"
                  "NOTE:Amiga de la universidad\nCATEGORIES:myContacts\nEND:VCARD\n"),
       "Maria Garc\xED" "a", "Garc\xED" "a", "Maria", "", "maria.garcia@example.com", "", "http://www.example.es",
       "Amiga de la universidad", "Calle Mayor 1", "Madrid", "28013", "Espa\xF1" "a",
       {{numtype::kMobile, "+34612345678"}}},
      {"Apple Contacts, vCard 3.0 with types in parameters",
       CorpusCrlf("BEGIN:VCARD\nVERSION:3.0\nPRODID:-//Apple Inc.//iPhone OS 17.0//EN\nN:Yamada;Taro;;;\n"
                  "FN:Taro Yamada\nORG:Example Inc.;\nitem1.EMAIL;type=INTERNET;type=pref:taro@example.jp\n"
                  "TEL;type=CELL;type=VOICE;type=pref:+819012345678\nTEL;type=HOME;type=VOICE:+81312345678\n"
                  "item2.ADR;type=WORK;type=pref:;;1-2-3 Shibuya;Tokyo;;150-0002;Japan\nitem2.X-ABADR:jp\n"
                  "END:VCARD\n"),
       "Taro Yamada", "Yamada", "Taro", "Example Inc.", "taro@example.jp", "", "", "", "1-2-3 Shibuya", "Tokyo",
       "150-0002", "Japan", {{numtype::kMobile, "+819012345678"}, {numtype::kHome, "+81312345678"}}},
      {"Android, vCard 2.1 quoted-printable UTF-8 with a soft line break",
       CorpusCrlf("BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Dubois;=C3=89milie;;;\n"
                  "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=C3=89milie Dubois\nTEL;CELL:0612345678\n"
                  "TEL;HOME:0140000000\nEMAIL;HOME:emilie@example.fr\n"
                  "NOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Une note tr=C3=A8s longue qui d=C3=A9passe la larg=\n"
                  "eur d'une ligne\nEND:VCARD\n"),
       "\xC9milie Dubois", "Dubois", "\xC9milie", "", "emilie@example.fr", "", "",
       "Une note tr\xE8s longue qui d\xE9passe la largeur d'une ligne", "", "", "", "",
       {{numtype::kMobile, "0612345678"}, {numtype::kHome, "0140000000"}}},
      {"phone, vCard 2.1 in ISO-8859-1 with a folded line",
       CorpusCrlf("BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=ISO-8859-1:M\xFCller;J\xFCrgen\nTEL;WORK;VOICE:+4989123456\n"
                  "TEL;PREF;CELL:+491701234567\nADR;WORK;CHARSET=ISO-8859-1:;;Leopoldstra\xDF" "e 10;M\xFCnchen;;80802;"
                  "Deutschland\nURL:http://www.example.de/ein/sehr/langer/pfad/den/das/telefon/umbrochen/ha\n t\n"
                  "END:VCARD\n"),
       "M\xFCller J\xFCrgen", "M\xFCller", "J\xFCrgen", "", "", "", "http://www.example.de/ein/sehr/langer/pfad/den/das/telefon/umbrochen/hat",
       "", "Leopoldstra\xDF" "e 10", "M\xFCnchen", "80802", "Deutschland",
       {{numtype::kMain, "+4989123456"}, {numtype::kMobile, "+491701234567"}}},
      {"Outlook, vCard 2.1 with a line break in the street",
       CorpusCrlf("BEGIN:VCARD\nVERSION:2.1\nN:Smith;John\nFN:John Smith\nORG:Contoso Ltd\n"
                  "TEL;WORK;VOICE:(425) 555-0100\nTEL;CELL;VOICE:(425) 555-0199\n"
                  "ADR;WORK;ENCODING=QUOTED-PRINTABLE:;;One Main Street=0D=0ABuilding 5;Redmond;WA;98052;United Sta=\n"
                  "tes of America\nEMAIL;PREF;INTERNET:john.smith@contoso.example\nREV:20240101T120000Z\nEND:VCARD\n"),
       "John Smith", "Smith", "John", "Contoso Ltd", "john.smith@contoso.example", "", "", "",
       "One Main Street\r\nBuilding 5", "Redmond", "98052", "United States of America",
       {{numtype::kMain, "4255550100"}, {numtype::kMobile, "4255550199"}}},
  };
}

// Reduces a contact to what the table can state. Entries without a number are skipped, so an empty
// slot in the contact does not count as a difference.
std::vector<CorpusNumber> CorpusNumbersOf(const CContact& c) {
  std::vector<CorpusNumber> numbers;
  for (int i = 0; i < c.GetNumberCount(); ++i) {
    const CContactNumber& n = c.GetNumber(i);
    if (n.GetNumber().empty()) continue;
    numbers.push_back({n.GetNumberType(), n.GetNumber()});
  }
  return numbers;
}

// Compares a contact with its row and goes on after a difference, so one run shows all the fields
// that are wrong. It serves for cards read directly, for the reopened profile and for the exported
// cards, which must all give the same values.
void ExpectCorpusContact(const CContact& c, const CorpusCard& card) {
  EXPECT_EQ(c.GetFullName(), card.fullName);
  EXPECT_EQ(c.GetLastName(), card.lastName);
  EXPECT_EQ(c.GetFirstName(), card.firstName);
  EXPECT_EQ(c.GetCompany(), card.company);
  EXPECT_EQ(c.GetEmail(), card.email);
  EXPECT_EQ(c.GetEmail2(), card.email2);
  EXPECT_EQ(c.GetUrl(), card.url);
  EXPECT_EQ(c.GetComment(), card.note);
  EXPECT_EQ(c.GetText(ContactField::Street), card.street);
  EXPECT_EQ(c.GetText(ContactField::City), card.city);
  EXPECT_EQ(c.GetText(ContactField::PostalCode), card.postalCode);
  EXPECT_EQ(c.GetText(ContactField::Country), card.country);
  EXPECT_EQ(CorpusNumbersOf(c), card.numbers);
}

// Gathers the values of all entries whose type begins with "Number_", whatever kind gammu chose.
// They are sorted because the kind and the order may differ from ours; the caller sorts its
// expected numbers too. Mobile numbers are checked separately.
std::vector<std::string> CorpusGammuNumbers(const std::vector<test::GammuEntry>& entries) {
  std::vector<std::string> numbers;
  for (const test::GammuEntry& e : entries) {
    // rfind with position 0 looks at the start of the text alone, so this is a test for a prefix.
    if (e.type.rfind("Number_", 0) == 0) numbers.push_back(e.value);
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// gammu's result is a list with one value per entry, so an empty field is expected as no entry at
// all and not as an empty one. For {"a@b", ""} the expected list is {"a@b"}.
std::vector<std::string> CorpusNonEmpty(std::initializer_list<std::string> values) {
  std::vector<std::string> out;
  for (const std::string& v : values) {
    if (!v.empty()) out.push_back(v);
  }
  return out;
}

TEST_F(VersitCorpusTest, ContactsReadAndWrittenBackAsGammuReadsThem) {
  for (const CorpusCard& card : CorpusCards()) {
    SCOPED_TRACE(card.source);
    CVersitObject reader(card.text);
    ASSERT_EQ(reader.Parse(), versitobject::kContact);
    EXPECT_EQ(reader.GetError(), "");
    // The contact moves out of the reader and is then owned here, apart from the text and the
    // reader it came from.
    std::unique_ptr<CContact> contact = reader.TakeContact();
    ExpectCorpusContact(*contact, card);

    // The phone form holds the numbers kept in the phone's vCard memory.
    CVersitObject again(card.text);
    // The card is parsed a second time to get a separate contact for the phone form, so the change
    // of storage below does not touch the one written in portable form.
    ASSERT_EQ(again.Parse(), versitobject::kContact);
    std::unique_ptr<CContact> phoneCopy = again.TakeContact();
    // Without this the phone form would leave out the numbers, as it writes those kept in
    // storage::kVCard.
    for (int i = 0; i < phoneCopy->GetNumberCount(); ++i) phoneCopy->GetNumber(i).SetStorage(storage::kVCard);
    PhoneVCardContext context;
    context.device = &device_;
    context.vObjectMarvo = true;
    context.numberTypes = kCorpusTypeMap;
    const std::string portable = CContactVCardWriter::GetVCard(*contact, NumberSelection::All);
    const std::optional<std::string> phone = CContactVCardWriter::WriteVCard(*phoneCopy, context);
    ASSERT_TRUE(phone.has_value());
    std::vector<std::string> expectedNumbers;
    for (const CorpusNumber& n : card.numbers) expectedNumbers.push_back(n.number);
    // Sorted like the result of CorpusGammuNumbers, so that the two lists can be compared
    // directly.
    std::sort(expectedNumbers.begin(), expectedNumbers.end());
    for (const bool phoneForm : {false, true}) {
      SCOPED_TRACE(phoneForm ? "phone form" : "portable form");
      const std::string& text = phoneForm ? *phone : portable;
      std::string raw;
      const std::vector<test::GammuEntry> e =
          test::RunGammuDecode(dir_, "vcard", text, phoneForm ? "utf-8" : "ansi", &raw);
      const std::string context_text = text + "\n--- gammu ---\n" + raw;
      // Checked ahead of the fields, so that a card gammu cannot decode shows up as an error of
      // its own and not just as missing values.
      EXPECT_TRUE(test::GammuValues(e, "ERROR").empty()) << context_text;
      EXPECT_EQ(test::GammuValues(e, "Text_LastName"), CorpusNonEmpty({card.lastName})) << context_text;
      EXPECT_EQ(test::GammuValues(e, "Text_FirstName"), CorpusNonEmpty({card.firstName})) << context_text;
      EXPECT_EQ(test::GammuValues(e, "Text_Company"), CorpusNonEmpty({card.company})) << context_text;
      // Two values, one or none are expected, depending on the card. The Evolution card has both
      // addresses, and the card of the phone in ISO-8859-1 has neither.
      EXPECT_EQ(test::GammuValues(e, "Text_Email"), CorpusNonEmpty({card.email, card.email2})) << context_text;
      EXPECT_EQ(test::GammuValues(e, "Text_Note"), CorpusNonEmpty({card.note})) << context_text;
      EXPECT_EQ(test::GammuValues(e, "Text_City"), CorpusNonEmpty({card.city})) << context_text;
      EXPECT_EQ(test::GammuValues(e, "Text_Country"), CorpusNonEmpty({card.country})) << context_text;
      EXPECT_EQ(test::GammuValues(e, "Text_StreetAddress"), CorpusNonEmpty({card.street})) << context_text;
      EXPECT_EQ(CorpusGammuNumbers(e), expectedNumbers) << context_text;
      // Gathered in card order and not sorted. Each card in the table has exactly one mobile
      // number, so the kind is checked as well as the number.
      std::vector<std::string> mobiles;
      for (const CorpusNumber& n : card.numbers) {
        if (n.type == numtype::kMobile) mobiles.push_back(n.number);
      }
      EXPECT_EQ(test::GammuValues(e, "Number_Mobile"), mobiles) << context_text;
    }
  }
}

// --- events and tasks ------------------------------------------------------

struct CorpusItem {
  // Repeats the source of a CorpusCalendar. CorpusCalendarNamed finds the text by it, so the two
  // spellings must be identical.
  const char* source;
  std::size_t index;  // of the items the text gives
  int kind;
  std::string summary, description, location;
  std::string start, end;  // local; "" for tasks
  std::string due;         // local; "" for none
  std::string alarm;       // local; "" for none
  int repeatCount;
  // Compared when the entry has an alarm. Rows whose text gives no snooze time hold 9, the value
  // the item has by itself; the Evolution task with DURATION:PT10M holds 10.
  int snoozeMinutes;
  std::string created;  // local; "" when the text has none
  // In the short vCalendar 1.0 form, whatever form the text used. It is empty when there is no
  // rule, or when the rule cannot be kept in that form.
  std::string rule;     // the basic rule
  std::vector<std::string> gammuRepeat;  // what gammu reads of the rule we write: "TYPE=value"
};

// A calendar text with the number of entries and notes that reading it must give. The entries
// themselves are described in CorpusItems.
struct CorpusCalendar {
  const char* source;
  std::string text;
  std::size_t items;
  std::size_t notes;  // rules that cannot be kept
};

// The texts bring together different ways of giving a time: in UTC, in a zone named by a
// VTIMEZONE, as a date alone, as a start with a duration, or as an empty DUE. The VTIMEZONE blocks
// contain DTSTART and RRULE lines of their own, which must not be taken for those of an event. The
// seven texts give nine entries in total.
std::vector<CorpusCalendar> CorpusCalendars() {
  return {
      {"Google Calendar, iCalendar 2.0",
       CorpusCrlf("BEGIN:VCALENDAR\nPRODID:-//Google Inc//Google Calendar 70.9054//EN\nVERSION:2.0\n"
                  "CALSCALE:GREGORIAN\nMETHOD:PUBLISH\nX-WR-CALNAME:Family\nX-WR-TIMEZONE:America/New_York\n"
                  "BEGIN:VTIMEZONE\nTZID:America/New_York\nX-LIC-LOCATION:America/New_York\nBEGIN:DAYLIGHT\n"
                  "TZOFFSETFROM:-0500\nTZOFFSETTO:-0400\nTZNAME:EDT\nDTSTART:19700308T020000\n"
                  "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\nEND:DAYLIGHT\nBEGIN:STANDARD\nTZOFFSETFROM:-0400\n"
                  "TZOFFSETTO:-0500\nTZNAME:EST\nDTSTART:19701101T020000\nRRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\n"
                  "END:STANDARD\nEND:VTIMEZONE\nBEGIN:VEVENT\nDTSTART;TZID=America/New_York:20241224T180000\n"
                  "DTEND;TZID=America/New_York:20241224T220000\nRRULE:FREQ=YEARLY;INTERVAL=1;BYMONTH=12\n"
                  "DTSTAMP:20241201T100000Z\nUID:abc123@google.com\nCREATED:20241115T083000Z\n"
                  "DESCRIPTION:Bring presents\\, cookies\\; and songs.\\nDress code: red\n"
                  "LAST-MODIFIED:20241115T083000Z\nLOCATION:Grandma's house\\, 12 Elm St\nSEQUENCE:0\n"
                  "STATUS:CONFIRMED\nSUMMARY:Christmas Eve dinner\nTRANSP:OPAQUE\nBEGIN:VALARM\nACTION:DISPLAY\n"
                  "DESCRIPTION:This is an event reminder\nTRIGGER:-P0DT0H30M0S\nEND:VALARM\nEND:VEVENT\n"
                  "BEGIN:VEVENT\nDTSTART;TZID=America/New_York:20240704T120000\n"
                  "DTEND;TZID=America/New_York:20240704T150000\nSUMMARY:Picnic\\, July 4th\nEND:VEVENT\n"
                  "END:VCALENDAR\n"),
       2, 0},
      {"Outlook, vCalendar 1.0",
       CorpusCrlf("BEGIN:VCALENDAR\nPRODID:-//Microsoft Corporation//Outlook 16.0 MIMEDIR//EN\nVERSION:1.0\n"
                  "BEGIN:VEVENT\nDTSTART:20240315T090000Z\nDTEND:20240315T100000Z\n"
                  "LOCATION;ENCODING=QUOTED-PRINTABLE:Salle de r=E9union 4\n"
                  "UID:040000008200E00074C5B7101A82E00800000000\n"
                  "DESCRIPTION;ENCODING=QUOTED-PRINTABLE:Ordre du jour :=0D=0A- budget=0D=0A- planning=\n"
                  " pour le trimestre\nSUMMARY;ENCODING=QUOTED-PRINTABLE:R=E9union d'=E9quipe\nPRIORITY:3\n"
                  "RRULE:W1 FR #10\nAALARM:20240315T084500Z;;0;\nDALARM:20240315T084500Z\nEND:VEVENT\n"
                  "END:VCALENDAR\n"),
       1, 0},
      {"Outlook, iCalendar 2.0 with a Windows zone",
       CorpusCrlf("BEGIN:VCALENDAR\nPRODID:-//Microsoft Corporation//Outlook 16.0 MIMEDIR//EN\nVERSION:2.0\n"
                  "METHOD:PUBLISH\nBEGIN:VTIMEZONE\nTZID:Tokyo Standard Time\nBEGIN:STANDARD\n"
                  "DTSTART:16010101T000000\nTZOFFSETFROM:+0900\nTZOFFSETTO:+0900\nEND:STANDARD\nEND:VTIMEZONE\n"
                  "BEGIN:VEVENT\nCLASS:PUBLIC\nCREATED:20240601T010203Z\n"
                  "DESCRIPTION:Quarterly review with the Tokyo office\nDTEND;TZID=\"Tokyo Standard Time\":20240710T170000\n"
                  "DTSTAMP:20240601T010203Z\nDTSTART;TZID=\"Tokyo Standard Time\":20240710T150000\n"
                  "LOCATION:Shinagawa\nPRIORITY:5\nSUMMARY;LANGUAGE=en-us:Quarterly review\nTRANSP:OPAQUE\n"
                  "UID:040000008200E00074C5B7101A82E0080000000090\nX-MICROSOFT-CDO-BUSYSTATUS:BUSY\n"
                  "BEGIN:VALARM\nTRIGGER:-PT15M\nACTION:DISPLAY\nDESCRIPTION:Reminder\nEND:VALARM\nEND:VEVENT\n"
                  "END:VCALENDAR\n"),
       1, 0},
      {"Apple Calendar, a day alone",
       CorpusCrlf("BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Apple Inc.//iOS 17.1//EN\nCALSCALE:GREGORIAN\n"
                  "BEGIN:VEVENT\nCREATED:20240110T101010Z\nDTEND;VALUE=DATE:20240502\nDTSTAMP:20240110T101010Z\n"
                  "DTSTART;VALUE=DATE:20240501\nSEQUENCE:0\nSUMMARY:F\xC3\xAAte du Travail\nTRANSP:TRANSPARENT\n"
                  "UID:5A1C7E1B-8F0B-4E51-9C65-4D8E1F2A3B4C\nRRULE:FREQ=YEARLY\n"
                  "X-APPLE-TRAVEL-ADVISORY-BEHAVIOR:AUTOMATIC\nBEGIN:VALARM\nACTION:DISPLAY\n"
                  "DESCRIPTION:Reminder\nTRIGGER;VALUE=DATE-TIME:20240430T070000Z\nEND:VALARM\nEND:VEVENT\n"
                  "END:VCALENDAR\n"),
       1, 0},
      {"Evolution, a task due in a zone of its own",
       CorpusCrlf("BEGIN:VCALENDAR\nPRODID:-//Ximian//NONSGML Evolution Calendar//EN\nVERSION:2.0\n"
                  "BEGIN:VTIMEZONE\nTZID:/freeassociation.sourceforge.net/Europe/Berlin\n"
                  "X-LIC-LOCATION:Europe/Berlin\nBEGIN:STANDARD\nTZNAME:CET\nDTSTART:19701025T030000\n"
                  "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\nTZOFFSETFROM:+0200\nTZOFFSETTO:+0100\nEND:STANDARD\n"
                  "BEGIN:DAYLIGHT\nTZNAME:CEST\nDTSTART:19700329T020000\nRRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3\n"
                  "TZOFFSETFROM:+0100\nTZOFFSETTO:+0200\nEND:DAYLIGHT\nEND:VTIMEZONE\nBEGIN:VTODO\n"
                  "UID:20240901T120000Z-1234-1000-1-0@laptop\nDTSTAMP:20240901T120000Z\n"
                  "SUMMARY:Steuererkl\xC3\xA4rung abgeben\nDESCRIPTION:\n"
                  "DUE;TZID=/freeassociation.sourceforge.net/Europe/Berlin:20241031T180000\nPRIORITY:1\n"
                  "STATUS:NEEDS-ACTION\nBEGIN:VALARM\nACTION:DISPLAY\nTRIGGER;VALUE=DURATION;RELATED=END:-P1D\n"
                  "REPEAT:2\nDURATION:PT10M\nEND:VALARM\nEND:VTODO\nEND:VCALENDAR\n"),
       1, 0},
      {"phone, vCalendar 1.0 task with an empty due date",
       CorpusCrlf("BEGIN:VCALENDAR\nVERSION:1.0\nBEGIN:VTODO\n"
                  "SUMMARY;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Acheter du caf=C3=A9\nDUE:\nPRIORITY:2\n"
                  "STATUS:NEEDS ACTION\nEND:VTODO\nEND:VCALENDAR\n"),
       1, 0},
      {"Thunderbird, rules of both kinds",
       CorpusCrlf("BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Mozilla.org/NONSGML Mozilla Calendar V1.1//EN\n"
                  "BEGIN:VEVENT\nCREATED:20240201T090000Z\nUID:7c1a2b3d-yoga\nSUMMARY:Yoga\n"
                  "DTSTART:20240205T173000Z\nDURATION:PT1H30M\n"
                  "RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE;UNTIL=20240630T215959Z\nEND:VEVENT\n"
                  "BEGIN:VEVENT\nSUMMARY:Stand\\, up\nDTSTART;TZID=Europe/Paris:20240205T093000\n"
                  "DTEND;TZID=Europe/Paris:20240205T094500\nRRULE:FREQ=MONTHLY;BYDAY=MO,WE\nEND:VEVENT\n"
                  "END:VCALENDAR\n"),
       2, 1},
  };
}

// The expected entries, worked out by hand from the texts. 15:00 in Tokyo is 06:00 UTC and so
// 08:00 in Paris in July, and its alarm of -PT15M falls at 07:45. Yoga starts at 17:30 UTC, which
// is 18:30 in February, and its PT1H30M ends it at 20:00. The task due on 31 October at 18:00 has
// a trigger of -P1D, so its alarm is on 30 October at the same hour.
std::vector<CorpusItem> CorpusItems() {
  // Rules are expected in our form. FREQ=YEARLY on 1 May becomes "YM1 5 #0", with the month taken
  // from the start date. WEEKLY with INTERVAL=2 and BYDAY=MO,WE becomes "W2 MO WE", and its end,
  // 21:59:59 UTC in June, becomes 23:59:59 local. MONTHLY with BYDAY=MO,WE has no such form: the
  // rule stays empty and the reader adds a note, the one counted for Thunderbird.
  return {
      // 18:00 in New York (UTC-5) is midnight in Paris.
      {"Google Calendar, iCalendar 2.0", 0, CCalendarItem::kEvent, "Christmas Eve dinner",
       "Bring presents, cookies; and songs.\r\nDress code: red", "Grandma's house, 12 Elm St", "20241225T000000",
       "20241225T040000", "", "20241224T233000", 1, 9, "20241115T093000", "YM1 12 #0",
       {"REPEAT_FREQUENCY=1", "REPEAT_MONTH=12", "REPEAT_COUNT=0"}},
      // Summer time in both zones: noon in New York (UTC-4) is 18:00 in Paris.
      {"Google Calendar, iCalendar 2.0", 1, CCalendarItem::kEvent, "Picnic, July 4th", "", "", "20240704T180000",
       "20240704T210000", "", "", 0, 9, "", "", {}},
      {"Outlook, vCalendar 1.0", 0, CCalendarItem::kEvent, "R\xE9union d'\xE9quipe",
       "Ordre du jour :\r\n- budget\r\n- planning pour le trimestre", "Salle de r\xE9union 4", "20240315T100000",
       "20240315T110000", "", "20240315T094500", 0, 9, "", "W1 FR #10",
       {"REPEAT_FREQUENCY=1", "REPEAT_DAYOFWEEK=5", "REPEAT_COUNT=10"}},
      {"Outlook, iCalendar 2.0 with a Windows zone", 0, CCalendarItem::kEvent, "Quarterly review",
       "Quarterly review with the Tokyo office", "Shinagawa", "20240710T080000", "20240710T100000", "",
       "20240710T074500", 1, 9, "20240601T030203", "", {}},
      {"Apple Calendar, a day alone", 0, CCalendarItem::kEvent, "F\xEAte du Travail", "", "", "20240501T000000",
       "20240502T000000", "", "20240430T090000", 1, 9, "20240110T111010", "YM1 5 #0",
       {"REPEAT_FREQUENCY=1", "REPEAT_MONTH=5", "REPEAT_COUNT=0"}},
      {"Evolution, a task due in a zone of its own", 0, CCalendarItem::kTask, "Steuererkl\xE4rung abgeben", "", "",
       "", "", "20241031T180000", "20241030T180000", 2, 10, "", "", {}},
      {"phone, vCalendar 1.0 task with an empty due date", 0, CCalendarItem::kTask, "Acheter du caf\xE9", "", "", "",
       "", "", "", 0, 9, "", "", {}},
      {"Thunderbird, rules of both kinds", 0, CCalendarItem::kEvent, "Yoga", "", "", "20240205T183000",
       "20240205T200000", "", "", 0, 9, "20240201T100000", "W2 MO WE 20240630T235959",
       {"REPEAT_FREQUENCY=2", "REPEAT_DAYOFWEEK=1", "REPEAT_DAYOFWEEK=3", "REPEAT_STOPDATE=20240630T235959"}},
      {"Thunderbird, rules of both kinds", 1, CCalendarItem::kEvent, "Stand, up", "", "", "20240205T093000",
       "20240205T094500", "", "", 0, 9, "", "", {}},
  };
}

// Returns a reference into the list it is given, so the caller must keep that list alive and not
// pass a temporary. The list must not be empty either, because its first element is the fallback.
const CorpusCalendar& CorpusCalendarNamed(const std::vector<CorpusCalendar>& all, const std::string& source) {
  for (const CorpusCalendar& c : all) {
    if (source == c.source) return c;
  }
  // A misspelt source is reported here, and the first text is returned so that there is still a
  // valid object to refer to. The comparisons that follow may then fail as well.
  ADD_FAILURE() << "no calendar text " << source;
  return all.front();
}

// Compares an entry with its row. Start, end and rule are looked at for events and the due date
// for tasks, because the table leaves the columns of the other kind empty.
void ExpectCorpusItem(const CCalendarItem& item, const CorpusItem& c) {
  EXPECT_EQ(item.kind, c.kind);
  EXPECT_EQ(item.summary, c.summary);
  EXPECT_EQ(item.description, c.description);
  EXPECT_EQ(item.location, c.location);
  if (c.kind == CCalendarItem::kEvent) {
    EXPECT_EQ(CorpusTimeText(item.start), c.start);
    EXPECT_EQ(CorpusTimeText(item.end), c.end);
    EXPECT_EQ(item.recurrenceRule, c.rule);
  } else {
    // An empty DUE in the text must leave the flag off. The date itself is compared when the row
    // has one, since it says nothing while the flag is off.
    EXPECT_EQ(item.hasDue, !c.due.empty());
    if (!c.due.empty()) EXPECT_EQ(CorpusTimeText(item.due), c.due);
  }
  EXPECT_EQ(item.alarmOn, !c.alarm.empty());
  if (!c.alarm.empty()) {
    EXPECT_EQ(CorpusTimeText(item.alarmTime), c.alarm);
    EXPECT_EQ(item.alarmRepeatCount, c.repeatCount);
    // The snooze time is kept as hours and minutes and is brought to minutes here: 0 hours and 10
    // minutes give 10.
    EXPECT_EQ(item.snoozeInterval.hour * 60 + item.snoozeInterval.minute, c.snoozeMinutes);
  }
  if (!c.created.empty()) {
    EXPECT_EQ(CorpusTimeText(item.created), c.created);
  } else {
    // No creation date given: the item's own default (now), never zero.
    EXPECT_NE(item.created, plat::SystemTime{});
  }
}

// Turns gammu's repeat entries into "TYPE=value" texts in the order they come, so a rule on two
// weekdays gives two REPEAT_DAYOFWEEK texts. REPEAT_DAY is left out by its exact name, which does
// not affect REPEAT_DAYOFWEEK.
std::vector<std::string> CorpusGammuRepeat(const std::vector<test::GammuEntry>& entries) {
  std::vector<std::string> repeat;
  for (const test::GammuEntry& e : entries) {
    if (e.type.rfind("REPEAT_", 0) == 0 && e.type != "REPEAT_DAY") repeat.push_back(e.type + "=" + e.value);
  }
  return repeat;
}

// Writes the entry in both variants and has gammu decode them. Texts are compared with the table
// and times with the entry itself, which ExpectCorpusItem has already checked against the table;
// the caller therefore runs that one first.
void ExpectGammuReadsCorpusItem(const nuvtest::TempDir& dir, const CCalendarItem& item, const CorpusItem& c) {
  for (const bool phoneVariant : {false, true}) {
    SCOPED_TRACE(phoneVariant ? "phone variant" : "computer variant");
    const std::string text = phoneVariant ? CCalendarVCalendar::ToPhoneVCalendar(item, true)
                                          : CCalendarVCalendar::ToVCalendar(item, false);
    // A date that is not set must be left out of the object and not written as zeros. The task
    // without a due date is a case where this could happen.
    EXPECT_EQ(text.find("00000000T000000"), std::string::npos) << text;
    std::string raw;
    const std::vector<test::GammuEntry> e = test::RunGammuDecode(dir, "vcs", text, phoneVariant ? "utf-8" : "ansi", &raw);
    const std::string context = text + "\n--- gammu ---\n" + raw;
    EXPECT_TRUE(test::GammuValues(e, "ERROR").empty()) << context;
    EXPECT_EQ(test::GammuValues(e, "TEXT"), CorpusNonEmpty({c.summary})) << context;
    EXPECT_EQ(test::GammuValues(e, "DESCRIPTION"), CorpusNonEmpty({c.description})) << context;
    EXPECT_EQ(test::GammuValues(e, "LOCATION"), CorpusNonEmpty({c.location})) << context;
    if (c.kind == CCalendarItem::kEvent) {
      // The settings made in SetUp have the times written in UTC, and gammu returns them as
      // written. The dinner that starts at 20241225T000000 local is therefore expected as
      // 20241224T230000.
      EXPECT_EQ(test::GammuValues(e, "START_DATETIME"), std::vector<std::string>{CorpusUtcText(item.start)}) << context;
      EXPECT_EQ(test::GammuValues(e, "END_DATETIME"), std::vector<std::string>{CorpusUtcText(item.end)}) << context;
      // gammu reports the alarm of an event under this name, and that of a task as ALARM_DATETIME.
      // Without an alarm there must be no entry at all.
      EXPECT_EQ(test::GammuValues(e, "TONE_ALARM_DATETIME"),
                c.alarm.empty() ? std::vector<std::string>{} : std::vector<std::string>{CorpusUtcText(item.alarmTime)})
          << context;
      EXPECT_EQ(CorpusGammuRepeat(e), c.gammuRepeat) << context;
    } else {
      // gammu gives the due date of a task as its end time.
      EXPECT_EQ(test::GammuValues(e, "END_DATETIME"),
                c.due.empty() ? std::vector<std::string>{} : std::vector<std::string>{CorpusUtcText(item.due)})
          << context;
      EXPECT_EQ(test::GammuValues(e, "ALARM_DATETIME"),
                c.alarm.empty() ? std::vector<std::string>{} : std::vector<std::string>{CorpusUtcText(item.alarmTime)})
          << context;
    }
  }
}

TEST_F(VersitCorpusTest, CalendarObjectsReadAndWrittenBackAsGammuReadsThem) {
  const std::vector<CorpusCalendar> calendars = CorpusCalendars();
  // The counts are checked once per text, before the entries are looked at one by one. An extra or
  // lost entry is thus reported even if no row of the table points to it.
  for (const CorpusCalendar& calendar : calendars) {
    SCOPED_TRACE(calendar.source);
    const CCalendarVCalendar::ReadResult read = CCalendarVCalendar::ReadVCalendar(calendar.text, false);
    EXPECT_EQ(read.items.size(), calendar.items);
    // The message is evaluated when the check fails, and then the list has at least one element,
    // so front() is not called on an empty list.
    EXPECT_TRUE(read.errors.empty()) << read.errors.front();
    EXPECT_EQ(read.notes.size(), calendar.notes);
  }
  for (const CorpusItem& c : CorpusItems()) {
    SCOPED_TRACE(std::string(c.source) + " #" + std::to_string(c.index));
    const CCalendarVCalendar::ReadResult read =
        CCalendarVCalendar::ReadVCalendar(CorpusCalendarNamed(calendars, c.source).text, false);
    // Must stop the test here, because the next line uses the index.
    ASSERT_GT(read.items.size(), c.index);
    // The entry belongs to the read result, which stays in scope for the rest of this pass.
    const CCalendarItem& item = *read.items[c.index];
    ExpectCorpusItem(item, c);
    ExpectGammuReadsCorpusItem(dir_, item, c);
    // Our own objects read back as the same item, in both dialects.
    for (const bool marvo : {false, true}) {
      // The same flag is used for writing and for reading, so each dialect is read by the rules it
      // was written with.
      const CCalendarVCalendar::ReadResult back =
          CCalendarVCalendar::ReadVCalendar(CCalendarVCalendar::ToVCalendar(item, marvo), marvo);
      ASSERT_EQ(back.items.size(), 1u);
      // IsDifferent gives 0 when it finds no difference. It compares the entry with the one first
      // read, so fields missing from the table can take part too.
      EXPECT_EQ(back.items[0]->IsDifferent(item, 0), 0) << CCalendarVCalendar::ToVCalendar(item, marvo);
    }
  }
}

// --- through the document's files -------------------------------------------

const CContact* CorpusContactNamed(const CGSMSyncDoc& doc, const std::string& name) {
  // Returns the first contact with this full name, or null. The names in the corpus are all
  // different, so one match is enough. The document still owns the contact.
  for (const auto& c : doc.contacts()) {
    if (c->GetFullName() == name) return c.get();
  }
  return nullptr;
}

// Finds an entry by its summary, without regard to its kind. This works because the summaries of
// the corpus, "Meeting" and "Report" are all different. The pointer belongs to the document and is
// null when nothing matches.
const CCalendarItem* CorpusItemNamed(const CGSMSyncDoc& doc, const std::string& summary) {
  for (const auto& item : doc.calendar()) {
    if (item->summary == summary) return item.get();
  }
  return nullptr;
}

// A .vcf and an .ics file of the corpus come into a document that already
// holds the user's own contact, event and task: the document keeps them
// through its profile file and its own .vcf and .vcs exports, whole, and
// what the user had is still there, unchanged.
TEST_F(VersitCorpusTest, ImportedFilesKeepEverythingThroughTheDocument) {
  // The documents below keep pointers to this object and to the prompts, so both are declared
  // first and outlive them.
  test::FakeDocumentSync sync;
  sync.profilePath = dir_ / "Profile_0.dvz";
  test::ScriptedPrompts prompts;
  CGSMSyncDoc doc(&sync, &prompts);
  doc.AddUser(test::SampleContact("A"));
  (void)doc.AddCalendarItem(test::SampleCalendarItem(CCalendarItem::kEvent, "Meeting"));
  (void)doc.AddCalendarItem(test::SampleCalendarItem(CCalendarItem::kTask, "Report"));
  // The sample contact was just added and is the last in the list. Its name is kept so that it can
  // be found among the imported ones later.
  const std::string userName = doc.contacts().back()->GetFullName();
  // A copy of the user's data before anything is imported. It is loaded into a document of its own
  // further down and serves as the standard for "unchanged".
  ASSERT_TRUE(doc.WriteExportFile(dir_ / "before.dvz", exportmode::kProfile, false));

  // All cards go into one text and all calendars into another, so reading must also find where one
  // object ends and the next begins.
  std::string cards;
  for (const CorpusCard& card : CorpusCards()) cards += card.text;
  std::string calendars;
  for (const CorpusCalendar& calendar : CorpusCalendars()) calendars += calendar.text;
  test::WriteFile(dir_ / "contacts.vcf", cards);
  test::WriteFile(dir_ / "calendar.ics", calendars);
  // Not the program's own format: the document hands such files on and
  // changes nothing itself.
  EXPECT_EQ(doc.ImportExportFile(dir_ / "contacts.vcf", 0, true), ImportResult::NotThisFormat);
  EXPECT_EQ(doc.ImportExportFile(dir_ / "calendar.ics", 1, true), ImportResult::NotThisFormat);
  // Still the sample event and the sample task, and nothing from the .ics text.
  EXPECT_EQ(doc.calendar().size(), 2u);

  std::string fileText;
  ASSERT_TRUE(plat::ReadWholeFile(dir_ / "contacts.vcf", fileText));
  CVersitObject reader(fileText);
  // Parse takes one object per call, so it is repeated until the end of the text. Results that are
  // not contacts are skipped, and each contact is handed over to the document.
  while (!reader.AtEnd()) {
    if (reader.Parse() == versitobject::kContact) doc.AddUser(reader.TakeContact());
  }
  ASSERT_TRUE(plat::ReadWholeFile(dir_ / "calendar.ics", fileText));
  CCalendarVCalendar::ReadResult read = CCalendarVCalendar::ReadVCalendar(fileText, false);
  EXPECT_TRUE(read.errors.empty());
  // The entries are moved into the document, which is why the read result is not const. Their
  // pointers in the result must not be used afterwards.
  for (auto& item : read.items) (void)doc.AddCalendarItem(std::move(item));

  // Saved and opened again.
  ASSERT_TRUE(doc.WriteExportFile(sync.profilePath, exportmode::kProfile, false));
  // A separate document loads the profile, so what it holds can only have come through the saved
  // data and not from memory.
  CGSMSyncDoc reopened(&sync, &prompts);
  ASSERT_TRUE(reopened.LoadExportFile(sync.profilePath, readtype::kAll, true));
  for (const CorpusCard& card : CorpusCards()) {
    SCOPED_TRACE(card.source);
    // The name must survive the import and the profile for the contact to be found at all; the
    // remaining fields are compared after that.
    const CContact* c = CorpusContactNamed(reopened, card.fullName);
    ASSERT_NE(c, nullptr);
    ExpectCorpusContact(*c, card);
  }
  for (const CorpusItem& expected : CorpusItems()) {
    SCOPED_TRACE(expected.summary);
    const CCalendarItem* item = CorpusItemNamed(reopened, expected.summary);
    ASSERT_NE(item, nullptr);
    ExpectCorpusItem(*item, expected);
    // Besides the table, the entry is compared with the one the first document still holds. That
    // covers what the table does not state, such as a creation date the text did not give.
    const CCalendarItem* held = CorpusItemNamed(doc, expected.summary);
    ASSERT_NE(held, nullptr);
    test::ExpectSameCalendarItem(*held, *item, expected.summary);
  }
  // The user's own entries are compared through two loaded documents, so both sides have gone
  // through a profile in the same way.
  CGSMSyncDoc before(&sync, &prompts);
  ASSERT_TRUE(before.LoadExportFile(dir_ / "before.dvz", readtype::kAll, true));
  // The lookups can return null and the next line dereferences the result, so a lost contact must
  // stop the test here.
  ASSERT_NE(CorpusContactNamed(reopened, userName), nullptr);
  test::ExpectSameContact(*CorpusContactNamed(before, userName), *CorpusContactNamed(reopened, userName), "the user's");
  for (const char* own : {"Meeting", "Report"}) {
    ASSERT_NE(CorpusItemNamed(reopened, own), nullptr) << own;
    test::ExpectSameCalendarItem(*CorpusItemNamed(before, own), *CorpusItemNamed(reopened, own), own);
  }

  // The document's own exports read back as the same entries.
  ASSERT_TRUE(reopened.ExportContactsVcf(dir_ / "out.vcf", false));
  ASSERT_TRUE(plat::ReadWholeFile(dir_ / "out.vcf", fileText));
  CVersitObject exported(fileText);
  std::size_t contacts = 0;
  // Goes through the exported cards one at a time and looks up the row for each by full name. A
  // contact that matches no row, such as the user's own, is passed over and not counted.
  while (!exported.AtEnd()) {
    if (exported.Parse() != versitobject::kContact) continue;
    const std::unique_ptr<CContact> c = exported.TakeContact();
    for (const CorpusCard& card : CorpusCards()) {
      if (card.fullName != c->GetFullName()) continue;
      SCOPED_TRACE(std::string("exported ") + card.source);
      ExpectCorpusContact(*c, card);
      ++contacts;
    }
  }
  // The comparison above runs for contacts that were found, so a card absent from the export would
  // go unnoticed without this count.
  EXPECT_EQ(contacts, CorpusCards().size());
  // Events and tasks are exported separately, each time under the same name, so each result is
  // read before the next export replaces it.
  for (const int mode : {exportmode::kEvents, exportmode::kTasks}) {
    ASSERT_TRUE(reopened.ExportCalendarVcs(dir_ / "out.vcs", mode, false));
    ASSERT_TRUE(plat::ReadWholeFile(dir_ / "out.vcs", fileText));
    // "FREQ=" belongs to the iCalendar 2.0 way of writing rules. The export must hold the short
    // form, "W1 FR #10" for example, even for entries that came in with the long one.
    EXPECT_EQ(fileText.find("FREQ="), std::string::npos) << fileText;
    EXPECT_EQ(fileText.find("00000000T000000"), std::string::npos) << fileText;
    const CCalendarVCalendar::ReadResult back = CCalendarVCalendar::ReadVCalendar(fileText, false);
    for (const auto& item : back.items) {
      // Looked up by summary, because the order of the export need not be that of the document.
      // The entry read back is then compared as a whole with the one the document holds.
      const CCalendarItem* held = CorpusItemNamed(reopened, item->summary);
      ASSERT_NE(held, nullptr) << item->summary;
      EXPECT_EQ(item->IsDifferent(*held, 0), 0) << item->summary;
    }
  }
}

}  // namespace
}  // namespace dravinsel
