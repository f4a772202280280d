// The versit parser (plain dialect): what each property fills, the
// calendar record, folding and encodings, and malformed objects, which give
// a clear error while the objects after them are still read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "phonemanager/data/contacts/PhonebookLimits.h"
#include "phonemanager/data/tests/VersitOracles.h"
#include "phonemanager/data/versit/VersitObject.h"
#include "platform/clock/Clock.h"
#include "testing/ScopedAnsiPage.h"

namespace dravinsel {
namespace {

// Wraps property lines into vCards of version 2.1 and calendars of version 1.0, runs CVersitObject
// over them and checks what each property fills. Tests of a single object go through ParseContact
// or ParseCalendar, which insist on an empty error. Tests of broken or joined texts call Parse
// again and again on one object until AtEnd; each call reads on from where the last one stopped,
// so the result and the error have to be fetched before the next call. Modes for addresses and
// e-mail come from limits shared by the whole program, which a scope object sets and resets.
std::string Card(const std::string& body) { return "BEGIN:VCARD\r\nVERSION:2.1\r\n" + body + "END:VCARD\r\n"; }

// The same kind is used for BEGIN and END, so the object is always closed; tests of cut events
// write their text by hand. The body must end in CR LF.
std::string Calendar(const std::string& kind, const std::string& body) {
  return "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:" + kind + "\r\n" + body + "END:" + kind + "\r\nEND:VCALENDAR\r\n";
}

// The empty error is part of the check: even rows whose value is dropped must read without
// complaint. The contact is taken out, since the parser object ends here.
std::unique_ptr<CContact> ParseContact(const std::string& text) {
  CVersitObject object(text);
  EXPECT_EQ(object.Parse(), versitobject::kContact) << text;
  EXPECT_EQ(object.GetError(), "") << text;
  return object.TakeContact();
}

VersitCalendarRecord ParseCalendar(const std::string& text) {
  CVersitObject object(text);
  EXPECT_EQ(object.Parse(), versitobject::kCalendar) << text;
  EXPECT_EQ(object.GetError(), "") << text;
  return object.GetCalendarRecord();
}

// Sets the limits that the parser reads, for one block. The destructor resets them and does not
// bring back what was set before, so one scope inside another would leave the outer one without
// its limits.
class LimitsScope {
 public:
  explicit LimitsScope(int emailMode, int addressMode = 1) {
    PhonebookLimits limits;
    limits.emailMode = emailMode;
    limits.addressMode = addressMode;
    SetPhonebookLimits(limits);
  }
  ~LimitsScope() { ResetPhonebookLimits(); }
  // A copy would reset the limits when it is destroyed, while the original still needs them.
  LimitsScope(const LimitsScope&) = delete;
  LimitsScope& operator=(const LimitsScope&) = delete;
};

struct FieldCase {
  const char* name;
  std::string body;
  ContactField field;
  std::string expected;
};

TEST(VersitParserTest, PropertiesFillTheirContactFields) {
  // Unfolding removes the line break and the one blank after it, so "Dup" and "ont" join without a
  // gap. An address is split at its semicolons before its parts are decoded; decoding first would
  // turn a=3Bb into two parts. Without FN the full name is made of last and first name, in that
  // order. The card inside AGENT is read over up to its own END, so its ORG does not reach the
  // outer contact.
  const FieldCase cases[] = {
      {"full name", "FN:Jean Dupont\r\n", ContactField::FullName, "Jean Dupont"},
      {"last name", "N:Dupont;Jean;;;\r\n", ContactField::LastName, "Dupont"},
      {"first name", "N:Dupont;Jean\r\n", ContactField::FirstName, "Jean"},
      {"escaped semicolon in a name", "N:Du\\;pont;Jean\r\n", ContactField::LastName, "Du;pont"},
      {"folded value loses the writer's blank", "N:Dup\r\n ont;Jean\r\n", ContactField::LastName, "Dupont"},
      {"company", "ORG:NUV\r\n", ContactField::Company, "NUV"},
      {"url at the start", "URL;WORK:http://nuv.example\r\n", ContactField::Url, "http://nuv.example"},
      {"url elsewhere is not one", "X-URL:http://x\r\n", ContactField::Url, ""},
      {"note, soft line break", "NOTE;ENCODING=QUOTED-PRINTABLE:ab=\r\ncd\r\n", ContactField::Comment, "abcd"},
      {"note, lower-case hex", "NOTE;ENCODING=QUOTED-PRINTABLE:h=e9!\r\n", ContactField::Comment, "h\xE9!"},
      {"note, encoded line break", "NOTE;ENCODING=QUOTED-PRINTABLE:a=0D=0Ab\r\n", ContactField::Comment, "a\r\nb"},
      {"utf-8 to ANSI", "FN;CHARSET=UTF-8:Ren\xC3\xA9\r\n", ContactField::FullName, "Ren\xE9"},
      {"utf-8 and quoted-printable", "FN;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:Ren=C3=A9\r\n",
       ContactField::FullName, "Ren\xE9"},
      {"lower-case names", "fn:small\r\n", ContactField::FullName, "small"},
      {"street of the address", "ADR;HOME:;;1 rue;Paris;IDF;75001;France\r\n", ContactField::Street, "1 rue"},
      {"city", "ADR;HOME:;;1 rue;Paris;IDF;75001;France\r\n", ContactField::City, "Paris"},
      {"postal code", "ADR;HOME:;;1 rue;Paris;IDF;75001;France\r\n", ContactField::PostalCode, "75001"},
      {"country", "ADR;HOME:;;1 rue;Paris;IDF;75001;France\r\n", ContactField::Country, "France"},
      {"quoted-printable address part keeps its semicolon",
       "ADR;ENCODING=QUOTED-PRINTABLE:;;a=3Bb;Paris\r\n", ContactField::Street, "a;b"},
      {"base64 text of another property is dropped", "ORG;ENCODING=BASE64:QUJD\r\n\r\n", ContactField::Company, ""},
      {"full name computed at the end", "N:Dupont;Jean\r\n", ContactField::FullName, "Dupont Jean"},
      {"an agent's vCard adds nothing", "N:Outer\r\nAGENT:\r\nBEGIN:VCARD\r\nORG:Inner\r\nEND:VCARD\r\n",
       ContactField::Company, ""},
  };
  for (const FieldCase& c : cases) {
    const auto contact = ParseContact(Card(c.body));
    ASSERT_NE(contact, nullptr) << c.name;
    EXPECT_EQ(contact->GetText(c.field), c.expected) << c.name;
  }
}

TEST(VersitParserTest, PhotoKeepsItsBase64TextAndType) {
  // The picture's text is kept as it stands in the card, with the fold's line break and blank, and
  // is not decoded. The empty line ends the value and is not part of it.
  const auto contact = ParseContact(Card("PHOTO;ENCODING=BASE64;TYPE=WBMP:QUJD\r\n REVG\r\n\r\nTEL:1\r\n"));
  EXPECT_EQ(contact->GetPhoto(), "QUJD\r\n REVG");
  EXPECT_EQ(contact->GetPhotoType(), 3);
  // A writer that leaves out the empty line: the next property ends the value.
  const auto next = ParseContact(Card("PHOTO;ENCODING=BASE64;TYPE=PNG:QUJD\r\nTEL:12\r\n"));
  EXPECT_EQ(next->GetPhoto(), "QUJD");
  EXPECT_EQ(next->GetPhotoType(), 4);
  // The line that ended the picture must still be read as a property, or the number would be lost.
  EXPECT_EQ(next->GetNumber(0).GetNumber(), "12");
}

struct TelCase {
  const char* nameParts;
  int type;
};

TEST(VersitParserTest, TelephoneKindsGiveNumberTypes) {
  // HOME turns a voice number from 0 into 5 and a fax from 2 into 6, while WORK changes nothing.
  // CELL, PAGER and CAR share type 1, and MODEM counts as a fax.
  const TelCase cases[] = {
      {"TEL;CELL;VOICE", 1}, {"TEL;PAGER", 1},     {"TEL;CAR", 1},       {"TEL;WORK;FAX", 2}, {"TEL;MODEM", 2},
      {"TEL;HOME;FAX", 6},   {"TEL;HOME;VOICE", 5}, {"TEL;WORK;VOICE", 0}, {"TEL", 0},
  };
  for (const TelCase& c : cases) {
    const auto contact = ParseContact(Card(std::string(c.nameParts) + ":0123456789\r\n"));
    ASSERT_FALSE(contact->HasOnlyPlaceholder()) << c.nameParts;
    const CContactNumber& entry = contact->GetNumber(0);
    EXPECT_EQ(entry.GetNumberType(), c.type) << c.nameParts;
    EXPECT_EQ(entry.GetStorage(), storage::kComputer) << c.nameParts;
    EXPECT_EQ(entry.GetNumber(), "0123456789") << c.nameParts;
  }
}

struct EmailCase {
  const char* name;
  int mode;
  std::string lines;
  std::string email;
  std::string email2;
};

TEST(VersitParserTest, EmailLinesFollowTheEmailMode) {
  // In mode 2 a further address replaces the second one, never the first, and just when it has
  // PREF: c@x is passed over, then d@x takes the place of b@x.
  const EmailCase cases[] = {
      {"internet", 1, "EMAIL;INTERNET:a@x\r\n", "a@x", ""},
      {"untyped is internet", 1, "EMAIL:a@x\r\n", "a@x", ""},
      {"another mail system is ignored", 1, "EMAIL;X400:a@x\r\n", "", ""},
      {"mode 1: a preferred one replaces", 1, "EMAIL;INTERNET:a@x\r\nEMAIL;INTERNET;PREF:b@x\r\n", "b@x", ""},
      {"mode 1: another one does not", 1, "EMAIL;INTERNET:a@x\r\nEMAIL;INTERNET:b@x\r\n", "a@x", ""},
      {"mode 2: the second fills the second", 2, "EMAIL;INTERNET:a@x\r\nEMAIL;INTERNET:b@x\r\n", "a@x", "b@x"},
      {"mode 2: a third only with PREF", 2,
       "EMAIL;INTERNET:a@x\r\nEMAIL;INTERNET:b@x\r\nEMAIL;INTERNET:c@x\r\nEMAIL;INTERNET;PREF:d@x\r\n", "a@x", "d@x"},
  };
  for (const EmailCase& c : cases) {
    // Made anew for each row and before the parse, so that no row runs with another row's mode.
    LimitsScope limits(c.mode);
    const auto contact = ParseContact(Card(c.lines));
    EXPECT_EQ(contact->GetEmail(), c.email) << c.name;
    EXPECT_EQ(contact->GetEmail2(), c.email2) << c.name;
  }
}

TEST(VersitParserTest, AddressTypesAndTheSecondAddress) {
  {
    // No LimitsScope is alive in this block, so the default limits hold: the second ADR overwrites
    // the type and the street of the first.
    const auto contact = ParseContact(Card("ADR;WORK:;;1 rue;Paris\r\nADR;HOME:;;2 rue;Lyon\r\n"));
    EXPECT_EQ(contact->GetAddress1Type(), 2) << "one address kept, the last one given";
    EXPECT_EQ(contact->GetText(ContactField::Street), "2 rue");
  }
  // From here to the end of the test two addresses are allowed. WORK gives type 1 and HOME type 2,
  // and a second NOTE fills the second comment.
  LimitsScope limits(1, 2);
  const auto contact = ParseContact(Card("ADR;WORK:;;1 rue;Paris\r\nADR;HOME:;;2 rue;Lyon\r\nNOTE:a\r\nNOTE:b\r\n"));
  EXPECT_EQ(contact->GetAddress1Type(), 1);
  EXPECT_EQ(contact->GetText(ContactField::City), "Paris");
  EXPECT_EQ(contact->GetAddress2Type(), 2);
  EXPECT_EQ(contact->GetText(ContactField::City2), "Lyon");
  EXPECT_EQ(contact->GetComment(), "a");
  EXPECT_EQ(contact->GetComment2(), "b");
}

TEST(VersitParserTest, EventPropertiesFillTheCalendarRecord) {
  // In UTC the times ending in Z keep their hours, so they can be compared with the digits in the
  // text.
  test::ScopedTz tz("UTC");
  const VersitCalendarRecord r = ParseCalendar(Calendar(
      "VEVENT", "SUMMARY;ENCODING=QUOTED-PRINTABLE:Lunch=20at=20noon\r\nDESCRIPTION:Bring\r\n it\r\n"
                "LOCATION:Cafe\r\nSTATUS:CONFIRMED\r\nCATEGORIES:MEETING\r\nDCREATED:20240201T080000Z\r\n"
                "DTSTART:20240301T120000Z\r\nDTEND:20240301T130000Z\r\nRRULE:W1 FR #4\r\n"
                "AALARM:20240301T115000Z;PT5M;3\r\nPRIORITY:2\r\n"));
  EXPECT_FALSE(r.task);
  EXPECT_EQ(r.summary, "Lunch at noon");
  // The blank after the fold belongs to the folding and is removed, so the words run together; a
  // writer who wants a blank has to write two.
  EXPECT_EQ(r.description, "Bringit");
  EXPECT_EQ(r.location, "Cafe");
  EXPECT_EQ(r.status, "CONFIRMED");
  EXPECT_EQ(r.category, "MEETING");
  EXPECT_EQ(r.recurrenceRule, "W1 FR #4");
  EXPECT_EQ(r.start.hour, 12);
  EXPECT_EQ(r.end.hour, 13);
  EXPECT_EQ(r.created.month, 2);
  // The three parts of AALARM are time, snooze and count. The snooze stays as text in snoozeText
  // and is not turned into minutes.
  EXPECT_TRUE(r.alarmOn);
  EXPECT_EQ(r.alarmTime.minute, 50);
  EXPECT_EQ(r.snoozeText, "PT5M");
  EXPECT_EQ(r.alarmRepeatCount, 3);
  EXPECT_FALSE(r.hasDue);
}

TEST(VersitParserTest, TaskAlarmWithOnlyATimeTakesTheDefaults) {
  const VersitCalendarRecord r =
      ParseCalendar(Calendar("VTODO", "SUMMARY:Call\r\nDUE:20240305T170000\r\nAALARM:20240305T160000\r\n"));
  EXPECT_TRUE(r.task);
  EXPECT_TRUE(r.hasDue);
  EXPECT_EQ(r.due.hour, 17);
  EXPECT_TRUE(r.alarmOn);
  EXPECT_EQ(r.alarmRepeatCount, 1);
  // The default snooze is kept as 00:09 on today's date, so the date parts are compared with the
  // clock.
  const plat::SystemTime today = plat::LocalNow();
  EXPECT_EQ(r.snoozeTime.year, today.year);
  EXPECT_EQ(r.snoozeTime.day, today.day);
  EXPECT_EQ(r.snoozeTime.minute, 9);
  EXPECT_EQ(r.snoozeTime.hour, 0);
  // Without AALARM the count is 0, which shows that the 1 above comes from the alarm and is not a
  // preset.
  const VersitCalendarRecord none = ParseCalendar(Calendar("VTODO", "SUMMARY:No alarm\r\n"));
  EXPECT_FALSE(none.alarmOn);
  EXPECT_EQ(none.alarmRepeatCount, 0);
}

TEST(VersitParserTest, LocationOfAnEventIsNoContactName) {
  // N would fill a contact in a card. Inside an event it must be passed over, and no contact
  // object may be made for it.
  CVersitObject object("BEGIN:VCALENDAR\r\nVERSION:1.1\r\nBEGIN:VEVENT\r\nLOCATION:Room 5\r\nN:Nobody\r\n"
                       "END:VEVENT\r\nEND:VCALENDAR\r\n");
  EXPECT_EQ(object.Parse(), versitobject::kCalendar);
  EXPECT_EQ(object.GetCalendarVersion(), "1.1");
  EXPECT_EQ(object.GetCalendarRecord().location, "Room 5");
  EXPECT_EQ(object.GetContact(), nullptr);
}

// What each Parse call gave, in order, until the text was used up.
struct Outcome {
  // A contact may come together with an error: a card without its END still gives what was read so
  // far.
  int result;
  std::string name;  // the contact's full name or the event's summary
  bool error;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// Keeps one entry per object found, and the error texts separately when a list is passed in.
std::vector<Outcome> ParseAll(const std::string& text, std::vector<std::string>* errors = nullptr) {
  CVersitObject object(text);
  std::vector<Outcome> outcomes;
  // The guard makes a parser that stops moving forward fail the test and not hang it.
  for (int guard = 0; !object.AtEnd() && guard < 10000; ++guard) {
    const int result = object.Parse();
    // Nothing without an error is text between objects. Nothing with an error is an object given
    // up as broken, and that one has to stay in the list.
    if (result == versitobject::kNothing && object.GetError().empty()) continue;  // text between objects
    std::string name;
    if (result == versitobject::kContact) name = object.GetContact()->GetFullName();
    if (result == versitobject::kCalendar) name = object.GetCalendarRecord().summary;
    outcomes.push_back({result, name, !object.GetError().empty()});
    if (errors != nullptr && !object.GetError().empty()) errors->push_back(object.GetError());
  }
  return outcomes;
}

struct MalformedCase {
  const char* name;
  std::string text;
  std::vector<Outcome> expected;
  const char* errorWord;  // a word the error text must hold
};

TEST(VersitParserTest, MalformedObjectsGiveAnErrorAndTheOthersAreStillRead) {
  const std::string good1 = Card("FN:One\r\n");
  const std::string good2 = Card("FN:Two\r\n");
  const std::string cut = "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Cut\r\n";
  std::string deep = "BEGIN:VCARD\r\nFN:Deep\r\n";
  for (int i = 0; i < 40; ++i) deep += "BEGIN:X-NEST\r\n";
  // Ten bytes over the limit in the value alone, so the line is too long whatever its name adds.
  const std::string huge = Card("FN:Huge\r\nNOTE:" + std::string(CVersitObject::kMaxLineBytes + 10, 'x') + "\r\n");
  const std::string cutEvent = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:Cut\r\n";
  // A BEGIN:VCARD right after an unfinished card starts a new object and is not taken as nested.
  // Cards without END or with a broken escape still give their contact (result 1), while over-long
  // lines, deep nesting and unfinished events give nothing (result 0). In each row the complete
  // objects around the broken one must come out whole and without an error.
  const MalformedCase cases[] = {
      {"END missing before the next vCard", good1 + cut + good2,
       {{1, "One", false}, {1, "Cut", true}, {1, "Two", false}}, "END:VCARD"},
      {"END missing at the end of the text", good1 + cut, {{1, "One", false}, {1, "Cut", true}}, "END:VCARD"},
      {"broken quoted-printable escape",
       good1 + Card("FN:Broken\r\nNOTE;ENCODING=QUOTED-PRINTABLE:x=ZZy\r\n") + good2,
       {{1, "One", false}, {1, "Broken", true}, {1, "Two", false}}, "NOTE"},
      {"over-long line", good1 + huge + good2, {{1, "One", false}, {0, "", true}, {1, "Two", false}}, "longer"},
      {"BEGIN without END nested deep", good1 + deep + good2,
       {{1, "One", false}, {0, "", true}, {1, "Two", false}}, "nested"},
      {"event without END before the next one",
       cutEvent + Calendar("VEVENT", "SUMMARY:Next\r\n"), {{0, "", true}, {2, "Next", false}}, "END:VEVENT"},
      {"event cut short", Calendar("VEVENT", "SUMMARY:Fine\r\n") + cutEvent, {{2, "Fine", false}, {0, "", true}},
       "END:VEVENT"},
  };
  for (const MalformedCase& c : cases) {
    std::vector<std::string> errors;
    const std::vector<Outcome> outcomes = ParseAll(c.text, &errors);
    // Stops here when the counts differ, because the loop indexes both lists together.
    ASSERT_EQ(outcomes.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
      EXPECT_EQ(outcomes[i].result, c.expected[i].result) << c.name << " #" << i;
      EXPECT_EQ(outcomes[i].name, c.expected[i].name) << c.name << " #" << i;
      EXPECT_EQ(outcomes[i].error, c.expected[i].error) << c.name << " #" << i;
    }
    ASSERT_FALSE(errors.empty()) << c.name;
    // Just the first error is compared; it must name the property or line at fault, so that the
    // message helps the user.
    EXPECT_NE(errors.front().find(c.errorWord), std::string::npos) << c.name << ": " << errors.front();
  }
}

// A UTF-8 value with a character the ANSI page lacks is read with '?' for
// it, and the error names the property, so that the user is told; the same
// card on a UTF-8 page reads whole and says nothing.
TEST(VersitParserTest, AUtf8ValueThePageCannotHoldIsReadAndTold) {
  // Three Cyrillic letters of two bytes each, then "René". One "?" stands for each letter and not
  // for each byte, and the "é", which the page does have, is still converted.
  const std::string card = Card("FN;CHARSET=UTF-8:\xD0\x96\xD1\x83\xD0\xBA Ren\xC3\xA9\r\n");
  struct Case {
    plat::CodePageId page;
    const char* name;
    bool told;
  } const cases[] = {
      {plat::kCodePageWestern, "??? Ren\xE9", true},
      {plat::kCodePageUtf8, "\xD0\x96\xD1\x83\xD0\xBA Ren\xC3\xA9", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    const nuvtest::ScopedAnsiPage page(c.page);
    ASSERT_TRUE(page.ok());
    std::vector<std::string> errors;
    const std::vector<Outcome> outcomes = ParseAll(card, &errors);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].result, 1);
    EXPECT_EQ(outcomes[0].name, c.name);
    EXPECT_EQ(outcomes[0].error, c.told);
    if (c.told) {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_NE(errors[0].find("FN"), std::string::npos) << errors[0];
    }
  }
}

TEST(VersitParserTest, EveryCutOfATextReadsSafely) {
  // The text holds a soft break, a folded picture with its empty line, a nested card and an alarm,
  // so the cuts fall inside each of these states as well as inside escapes and between CR and LF.
  const std::string text =
      Card("FN:A\r\nN:B;C\r\nNOTE;ENCODING=QUOTED-PRINTABLE:x=3D=\r\ny\r\nPHOTO;ENCODING=BASE64;TYPE=GIF:QUJD\r\n REVG\r\n\r\n"
           "AGENT:\r\nBEGIN:VCARD\r\nFN:In\r\nEND:VCARD\r\nTEL;CELL:1\r\n") +
      Calendar("VEVENT", "SUMMARY:S\r\n long\r\nAALARM:20240301T101500;PT9M;2\r\n");
  // Runs from the empty text up to and including the whole one.
  for (std::size_t n = 0; n <= text.size(); ++n) {
    CVersitObject object(text.substr(0, n));
    int calls = 0;
    // The bound turns a parser that never reaches the end into a failure that names the cut.
    while (!object.AtEnd() && calls < 1000) {
      (void)object.Parse();
      ++calls;
    }
    EXPECT_LT(calls, 1000) << "cut at " << n;
  }
}

TEST(VersitParserTest, TextWithoutAnObjectGivesNothing) {
  for (const std::string text : {"", "hello\r\n", "BEGIN:VNOTE\r\nBODY:x\r\nEND:VNOTE\r\n", "END:VCARD\r\n"}) {
    CVersitObject object(text);
    int guard = 0;
    while (!object.AtEnd() && guard++ < 10) EXPECT_EQ(object.Parse(), versitobject::kNothing) << text;
    // Parse may be called again after the end and still gives nothing. For the empty text this is
    // the only call, since AtEnd is true from the start.
    EXPECT_EQ(object.Parse(), versitobject::kNothing) << text;
  }
}

}  // namespace
}  // namespace dravinsel
