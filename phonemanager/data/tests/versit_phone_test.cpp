// The phone's dialect (CPhoneVersitObject): TEL kind codes through the
// number-type map, the extension properties, escaped semicolons, the voice
// memo, and the lines it builds for the contact writer.
#include <gtest/gtest.h>

#include <string>

#include "phonemanager/data/tests/ContactTestSupport.h"
#include "phonemanager/data/versit/ContactVCardWriter.h"
#include "phonemanager/data/versit/PhoneVersitObject.h"

namespace dravinsel {
namespace {

// Main 0, mobile 4, main fax 3, assistant none, switchboard 1, home 2, home fax none.
constexpr NumberTypeMap kVersitPhoneMap{0, 4, 3, -1, 1, 2, -1};

// The body must end its last line with CR LF itself, because END:VCARD is appended straight after
// it and would otherwise run into the last property.
std::string VersitPhoneCard(const std::string& body) { return "BEGIN:VCARD\r\nVERSION:2.1\r\n" + body + "END:VCARD\r\n"; }

class PhoneVersitTest : public test::ContactTest {
 protected:
  // Parses one card and hands over its contact. The checks are non-fatal, so a failing parse still
  // goes on to TakeContact, and the body is printed to show which card it was.
  std::unique_ptr<CContact> Read(const std::string& body, const NumberTypeMap& map = kVersitPhoneMap) {
    CPhoneVersitObject object(map, VersitPhoneCard(body));
    EXPECT_EQ(object.Parse(), versitobject::kContact) << body;
    EXPECT_EQ(object.GetError(), "") << body;
    return object.TakeContact();
  }
};

// nameParts is all that stands before the colon of the TEL line, and type is the number type
// expected back.
struct PhoneTelCase {
  const char* nameParts;
  NumberTypeMap map;
  int type;
};

// The expected type is a position in the map, not the code stored there. HOME stands for code 2,
// which kVersitPhoneMap holds at position 5, so the type is 5. In the last case code 2 stands at
// positions 3 and 5, and 3 is returned.
TEST_F(PhoneVersitTest, TelKindsReadThroughTheMap) {
  // With no code assigned at all, the kinds still give fixed types: HOME with FAX ends as 2, the
  // main fax, and not as the home fax at position 6.
  constexpr NumberTypeMap kEmpty{-1, -1, -1, -1, -1, -1, -1};
  const PhoneTelCase cases[] = {
      {"TEL;CELL", kVersitPhoneMap, 1},       {"TEL;CELL;WORK", kVersitPhoneMap, 1}, {"TEL;WORK", kVersitPhoneMap, 4}, {"TEL;HOME", kVersitPhoneMap, 5},
      {"TEL;FAX", kVersitPhoneMap, 2},        {"TEL", kVersitPhoneMap, 0},           {"TEL;CELL", kEmpty, 1}, {"TEL;WORK", kEmpty, 4},
      {"TEL;HOME;FAX", kEmpty, 2}, {"TEL", kEmpty, 0},
      // Two types on one code: the first type of the map wins.
      {"TEL;HOME", NumberTypeMap{-1, -1, -1, 2, -1, 2, -1}, 3},
  };
  for (const PhoneTelCase& c : cases) {
    const auto contact = Read(std::string(c.nameParts) + ":+33612345678\r\n", c.map);
    EXPECT_EQ(contact->GetNumber(0).GetNumberType(), c.type) << c.nameParts;
    EXPECT_EQ(contact->GetNumber(0).GetStorage(), storage::kComputer) << c.nameParts;
  }
}

TEST_F(PhoneVersitTest, ExtensionPropertiesFillThePhoneAttributes) {
  const std::string picture = "X-MARVO-IMG;X-MARVO-OLM-ID=7:pic";
  const std::string toneRef = "X-MARVO-URI-RINGTONE:file://tones/a.mid";
  const std::string photoRef = "X-MARVO-URI-IMG:file://pics/b.jpg";
  // FN and N disagree on purpose: the full name has to come from N, family name first.
  const auto c = Read("FN:Ignored\r\nN:Dupont;Jean\r\nX-MARVO-CG;X-MARVO-OLM-ID=12:Friends\r\n"
                      "X-MARVO-RINGTONE;X-MARVO-OLM-LIST=3;X-MARVO-OLM-ID=5;CHARSET=UTF-8:Cloche \xC3\xA9t\xC3\xA9\r\n"
                      "X-WV-ID:wv:jean\r\n" + picture + "\r\n" + toneRef + "\r\n" + photoRef + "\r\n");
  EXPECT_EQ(c->GetFullName(), "Dupont Jean");
  EXPECT_EQ(c->GetStoredInVCardMemory(), 1);
  EXPECT_EQ(c->GetText(ContactField::CallerGroup), "12");
  EXPECT_EQ(c->GetText(ContactField::CallerGroupName), "Friends");
  EXPECT_EQ(c->GetText(ContactField::Ringtone), "5");
  // The two UTF-8 bytes C3 A9 arrive as the single byte E9, so the text is converted to a one-byte
  // character set on reading.
  EXPECT_EQ(c->GetText(ContactField::RingtoneName), "Cloche \xE9t\xE9");
  EXPECT_EQ(c->GetText(ContactField::WvId), "wv:jean");
  // The picture and the two references are kept as whole lines, property name and parameters
  // included, whereas X-WV-ID above keeps only its value.
  EXPECT_EQ(c->GetText(ContactField::PhonePicture), picture);
  EXPECT_EQ(c->GetText(ContactField::RingtoneReference), toneRef);
  EXPECT_EQ(c->GetText(ContactField::PhotoReference), photoRef);
}

// The name is dropped along with the missing id, so a contact never shows a group name that has no
// id behind it.
TEST_F(PhoneVersitTest, CallerGroupWithoutIdSetsNothing) {
  const auto c = Read("N:A\r\nX-MARVO-CG:Friends\r\n");
  EXPECT_EQ(c->GetText(ContactField::CallerGroup), "");
  EXPECT_EQ(c->GetText(ContactField::CallerGroupName), "");
}

// The private note is typed 1 and the public one 0. The private note also comes first in the card,
// so the two slots follow the order of the lines here.
TEST_F(PhoneVersitTest, PrivateAndPublicNotesTakeTheirTypes) {
  const auto c = Read("N:A\r\nX-MARVO-PRIVATE-NOTE:secret\r\nNOTE:public\r\n");
  EXPECT_EQ(c->GetComment(), "secret");
  EXPECT_EQ(c->GetCommentType(), 1);
  EXPECT_EQ(c->GetComment2(), "public");
  EXPECT_EQ(c->GetComment2Type(), 0);
}

TEST_F(PhoneVersitTest, EscapedSemicolonsStayInsideTheirField) {
  // If the escaped semicolon split the address, the street would be cut to "1\" and each later
  // field would move by one, making " rue Haute" the city.
  const auto c = Read("N:Du\\;pont;Jean\r\nORG:A\\;B\r\nADR:;;1\\; rue Haute;Paris;;75001;France\r\n");
  EXPECT_EQ(c->GetLastName(), "Du;pont");
  EXPECT_EQ(c->GetCompany(), "A;B");
  EXPECT_EQ(c->GetText(ContactField::Street), "1; rue Haute");
  EXPECT_EQ(c->GetText(ContactField::City), "Paris");
  EXPECT_EQ(c->GetText(ContactField::PostalCode), "75001");
  EXPECT_EQ(c->GetText(ContactField::Country), "France");
}

// The phone's dialect escapes ';' inside a value; the standard one does not,
// so there a "\;" is text. Fields split the same way in both.
TEST_F(PhoneVersitTest, OnlyThePhoneDialectUndoesEscapedSemicolons) {
  // Both objects get an empty text because only Unescape is called on them; nothing is parsed.
  CVersitObject standard("");
  CPhoneVersitObject phone(kVersitPhoneMap, "");
  struct Case {
    const CVersitObject* object;
    const char* text;
    const char* expected;
  } const cases[] = {
      {&standard, "Dupont\\;Jean", "Dupont\\;Jean"},
      {&phone, "Dupont\\;Jean", "Dupont;Jean"},
      {&phone, "", ""},
      {&phone, "a\\b\\;", "a\\b;"},
  };
  // A backslash is removed only in front of a semicolon: in the last case the one before "b"
  // stays.
  for (const Case& c : cases) EXPECT_EQ(c.object->Unescape(c.text), c.expected) << c.text;
  // Fields count from 0 and come back still escaped, so splitting has to precede unescaping. An
  // index past the last field gives an empty text.
  EXPECT_EQ(CVersitObject::GetField("a;b\\;c;d", 1), "b\\;c");
  EXPECT_EQ(CVersitObject::GetField("a;b", 5), "");
}

TEST_F(PhoneVersitTest, VoiceMemoGivesNoCalendarItem) {
  const std::string memo =
      "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nSUMMARY:Memo\r\nX-MARVO-VMEMO:1\r\nEND:VEVENT\r\n"
      "END:VCALENDAR\r\n";
  CPhoneVersitObject phone(kVersitPhoneMap, memo);
  EXPECT_EQ(phone.Parse(), versitobject::kNothing);
  // The same text read by the standard dialect yields a calendar, which shows that the memo is
  // well formed and that the phone dialect turns it away for its X-MARVO-VMEMO line.
  CVersitObject plain(memo);
  EXPECT_EQ(plain.Parse(), versitobject::kCalendar) << "only the phone knows the voice memo";
}

TEST_F(PhoneVersitTest, BuildsTheLinesOfTheContactWriter) {
  CPhoneVersitObject phone(kVersitPhoneMap, "");
  CContactNumber assistant("", "+33611111111", storage::kVCard, 1, numtype::kAssistant);
  CContactNumber mobile("", "+33622222222", storage::kVCard, 1, numtype::kMobile);
  EXPECT_EQ(phone.BuildTelLine(mobile), "TEL;CELL:+33622222222");
  // No code for the assistant's number: written plain rather than lost.
  EXPECT_EQ(phone.BuildTelLine(assistant), "TEL:+33611111111");
  EXPECT_EQ(phone.BuildGroupLine("12"), "X-MARVO-CG;X-MARVO-OLM-ID=12");
  // A value that is already a whole property line passes through unchanged, while a bare id such
  // as "12" is wrapped into one.
  EXPECT_EQ(phone.BuildGroupLine("X-MARVO-CG;X-MARVO-OLM-ID=3"), "X-MARVO-CG;X-MARVO-OLM-ID=3");
  // The id is the first argument and the list the second, the reverse of their order in the line.
  EXPECT_EQ(phone.BuildRingtoneLine("5", "3"), "X-MARVO-RINGTONE;X-MARVO-OLM-LIST=3;X-MARVO-OLM-ID=5");
  EXPECT_EQ(phone.BuildPictureLine("X-MARVO-IMG:x"), "X-MARVO-IMG:x");
  CVersitObject plain("");
  EXPECT_EQ(plain.BuildTelLine(mobile), "TEL;CELL;VOICE:+33622222222");
  // The standard dialect has no such extension lines and answers with an empty text, even for a
  // picture line that is already complete.
  EXPECT_EQ(plain.BuildGroupLine("12"), "");
  EXPECT_EQ(plain.BuildRingtoneLine("5", "3"), "");
  EXPECT_EQ(plain.BuildPictureLine("X-MARVO-IMG:x"), "");
}

TEST_F(PhoneVersitTest, CallerGroupReadAndWrittenBackKeepsItsId) {
  auto c = Read("N:Dupont;Jean\r\nX-MARVO-CG;X-MARVO-OLM-ID=12:Friends\r\nTEL;CELL:+33612345678\r\n");
  // Reading leaves numbers in computer storage, so the number is moved to vCard storage before the
  // card is written.
  c->GetNumber(0).SetStorage(storage::kVCard);
  const CallerGroupEntry groups[] = {{"12", "Friends"}, {"13", "Work"}};
  test::FakeContactDevice device(true, 5);
  PhoneVCardContext context;
  // The context holds only the address of the device, which therefore has to live until WriteVCard
  // returns.
  context.device = &device;
  context.vObjectMarvo = true;
  context.numberTypes = kVersitPhoneMap;
  context.callerGroups = groups;
  const std::optional<std::string> card = CContactVCardWriter::WriteVCard(*c, context);
  // Fatal, unlike the other checks, because the lines below dereference the card.
  ASSERT_TRUE(card.has_value());
  // The id survives but the name "Friends" is not written back: nothing follows the colon. The CR
  // LF on both sides makes the match cover a whole line.
  EXPECT_NE(card->find("\r\nX-MARVO-CG;X-MARVO-OLM-ID=12:\r\n"), std::string::npos) << *card;
  EXPECT_NE(card->find("\r\nTEL;CELL:+33612345678\r\n"), std::string::npos) << *card;
}

}  // namespace
}  // namespace dravinsel
