// The contact vCard writers: the exact portable and phone forms, a writer to
// reader round trip that keeps every value byte for byte (folded lines,
// quoted-printable, UTF-8 and photos included), and two independent parsers
// run as separate processes (libvformat and python3-gammu) reading what we
// write field by field; and our reader on what gammu writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "phonemanager/data/tests/ContactTestSupport.h"
#include "phonemanager/data/tests/VersitOracles.h"
#include "phonemanager/data/text/Base64.h"
#include "phonemanager/data/versit/ContactVCardWriter.h"
#include "phonemanager/data/versit/PhoneVersitObject.h"
#include "phonemanager/data/versit/VersitEncoding.h"
#include "platform/text/Conversion.h"

namespace dravinsel {
namespace {

// Checks the cards that CContactVCardWriter produces in its portable form (GetVCard) and its phone
// form (WriteVCard). Small contacts are compared with literal card text, while FullContact builds
// one large contact that goes through a writer and is then read by our own reader, by libvformat
// and by gammu. The fixture sets the phonebook limits and holds the device, caller groups and
// ringtones that PhoneContext hands to the phone form. The number type map below goes both to the
// writer, through PhoneContext, and to CPhoneVersitObject in the phone round trip, so the two
// sides agree on how number types are mapped.
constexpr NumberTypeMap kMap{0, 4, 3, -1, 1, 2, -1};

// The vector is a function-local static, so repeated calls return the same object. The tests rely
// on that when they take begin() from one call and end() from another to build a string.
const std::vector<std::uint8_t>& PhotoBytes() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> b;
    // The cast keeps the low eight bits: i = 36 gives 255 and i = 37 gives 262, stored as 6. Since
    // 7 and 256 share no factor, the first 256 steps produce every byte value once, zero, CR, LF
    // and '=' included, so a reader that treats the picture as text is caught.
    for (int i = 0; i < 300; ++i) b.push_back(static_cast<std::uint8_t>(i * 7 + 3));
    return b;
  }();
  return bytes;
}

// A contact with every field the forms carry, ANSI texts with accents,
// values long enough to be folded, and a photo.
std::unique_ptr<CContact> FullContact(int storageOfNumbers) {
  // The literals are split after some accents because a hex escape takes in as many hex digits as
  // follow. Unsplit, "\xFC" followed by "denscheid" would be read as the escape \xFCde, which does
  // not fit in a char.
  auto c = std::make_unique<CContact>("M\xFCller-L\xFC" "denscheid", "Ren\xE9" "e", "Soci\xE9t\xE9 G\xE9n\xE9rale des "
                                      "T\xE9l\xE9" "communications et des R\xE9seaux de l'Europe de l'Ouest");
  c->SetFullName("M\xFCller-L\xFC" "denscheid Ren\xE9" "e");
  c->SetText(ContactField::Email, "renee.muller@example.org");
  c->SetText(ContactField::Email2, "rm@example.net");
  c->SetText(ContactField::Url, "https://www.example.org/people/renee-muller-ludenscheid/profile/index.html?lang=fr");
  c->SetText(ContactField::POBox, "BP 12");
  c->SetText(ContactField::ExtendedAddress, "B\xE2timent C");
  // The comma is an ordinary character here. The tests that want a semicolon in the street call
  // AddSemicolons afterwards, and the gammu test keeps this text as it is.
  c->SetText(ContactField::Street, "12, rue de l'\xC9glise, escalier 3");
  c->SetText(ContactField::City, "Saint-\xC9tienne");
  c->SetText(ContactField::Region, "Loire");
  c->SetText(ContactField::PostalCode, "42000");
  c->SetText(ContactField::Country, "France");
  // The second address has a street, a city and a country but no post office box, region or postal
  // code, so its line must keep empty parts for the later ones to stay in position.
  c->SetText(ContactField::Street2, "1 Hauptstra\xDF" "e");
  c->SetText(ContactField::City2, "K\xF6ln");
  c->SetText(ContactField::Country2, "Deutschland");
  // The two addresses get different types, so a round trip that mixed them up would fail in
  // ExpectSameFields.
  c->SetAddress1Type(1);
  c->SetAddress2Type(2);
  // The note holds '=', ';', ':' and a line break, the characters that have a meaning of their own
  // in quoted-printable or in the card syntax, and it is long enough to need folding.
  c->SetText(ContactField::Comment,
             "Premi\xE8re ligne d'une note assez longue pour \xEAtre coup\xE9" "e en plusieurs lignes; = et : compris.\r\n"
             "Deuxi\xE8me ligne.");
  // The day of the month is the fourth value, after the day of the week: this is 14 June 1975,
  // which libvformat must give back as 19750614.
  c->SetBirthday(plat::SystemTime{1975, 6, 0, 14, 0, 0, 0, 0});
  c->SetPhoto(Base64EncodeFolded(PhotoBytes()), 1);
  // The caller picks the storage of the four numbers because it decides whether the phone form
  // writes them: that form takes numbers in storage::kVCard, while the portable form takes them
  // from the computer and the SIM too. The tests index the TEL lines in the order of these calls.
  c->AddNumber("", "+33612345678", storageOfNumbers, 1, numtype::kMobile);
  c->AddNumber("", "+33140000000", storageOfNumbers, 2, numtype::kMain);
  c->AddNumber("", "+33140000001", storageOfNumbers, 3, numtype::kMainFax);
  c->AddNumber("", "+33478000000", storageOfNumbers, 4, numtype::kHome);
  return c;
}

// Fixture shared by the writer tests. Its members live as long as one test, which matters because
// the context made by PhoneContext keeps a pointer to device_.
class ContactVCardWriterTest : public test::ContactTest {
 protected:
  void SetUp() override {
    // The base class is set up first and the limits are put in place after it, before a test
    // builds its contacts; FullContact carries two e-mail addresses and two postal addresses.
    ContactTest::SetUp();
    PhonebookLimits limits;
    limits.emailMode = 2;
    limits.addressMode = 2;
    SetLimits(limits);
  }
  // Builds the context of the phone form from the fixture's members. With marvo false the writer
  // leaves out the X-MARVO group and picture lines, as PhoneFormWritesThePhoneAttributes checks.
  PhoneVCardContext PhoneContext(bool marvo) {
    PhoneVCardContext context;
    context.device = &device_;
    context.vObjectMarvo = marvo;
    context.numberTypes = kMap;
    context.callerGroups = groups_;
    context.ringtones = tones_;
    return context;
  }
  // The first argument says that the device has a vCard memory. A device built with false there
  // makes WriteVCard return no value.
  test::FakeContactDevice device_{true, 10};
  std::vector<CallerGroupEntry> groups_{{"9", "Famille"}, {"12", "Amis"}};
  // The entry gives id, name and list. A contact that names ringtone "5" is written as
  // X-MARVO-OLM-LIST=2;X-MARVO-OLM-ID=5 with the name in UTF-8, so both the list and the name can
  // come from here rather than from the contact.
  std::vector<RingtoneEntry> tones_{{"5", "Cloche d'\xE9t\xE9", "2"}};
  nuvtest::TempDir dir_{"versit-writer"};
};

TEST_F(ContactVCardWriterTest, PortableFormIsExact) {
  CContact c("Dupont", "Jean", "NUV");
  c.SetText(ContactField::Email, "jean@example.org");
  c.SetText(ContactField::Street, "1 rue");
  c.SetText(ContactField::City, "Paris");
  c.SetText(ContactField::Comment, "Hello world");
  // One number is on the SIM and the other on the computer. The portable form must write both,
  // whatever their storage.
  c.AddNumber("", "+33612345678", storage::kSim, 1, numtype::kMobile);
  c.AddNumber("", "+33140000000", storage::kComputer, -1, numtype::kHomeFax);
  // The full comparison pins the order of the lines as well as their text. The address has seven
  // parts split by ';', with the street third and the city fourth; quoted-printable turns its
  // space into =20, so "1 rue" becomes "1=20rue". FN is made of the last name, then the first.
  EXPECT_EQ(CContactVCardWriter::GetVCard(c, NumberSelection::All),
            "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Dupont Jean\r\nN:Dupont;Jean\r\nORG:NUV\r\n"
            "EMAIL;INTERNET:jean@example.org\r\n"
            "ADR;WORK;ENCODING=QUOTED-PRINTABLE:;;1=20rue;Paris;;;\r\n"
            "NOTE;ENCODING=QUOTED-PRINTABLE:Hello=20world\r\n"
            "TEL;CELL;VOICE:+33612345678\r\nTEL;HOME;FAX:+33140000000\r\nEND:VCARD\r\n");
  // Numbers are counted from 0, so this selects the home fax. The mobile stays unselected, and its
  // CELL line must be gone from the card.
  c.GetNumber(1).SetSelected(true);
  EXPECT_EQ(CContactVCardWriter::GetVCard(c, NumberSelection::SelectedOnly).find("CELL"), std::string::npos);
}

// One name and the N line it must give. A null full name leaves the one the contact was built
// with, while an empty string overwrites it. The expected text includes the line breaks on both
// sides, so it matches a whole line and not a part of one.
struct NameCase {
  const char* last;
  const char* first;
  const char* full;
  const char* nLine;
};

TEST_F(ContactVCardWriterTest, NameLineInBothForms) {
  // An empty last name keeps its place, giving "N:;Jean". With neither name the full name stands
  // in, and with nothing at all a bare "N:" is still written. A semicolon within a name is
  // escaped, so that it does not split the name in two.
  const NameCase cases[] = {
      {"", "Jean", nullptr, "\r\nN:;Jean\r\n"},
      {"", "", "Le Chef", "\r\nN:Le Chef\r\n"},
      {"", "", "", "\r\nN:\r\n"},
      {"Du;pont", "Jean", nullptr, "\r\nN:Du\\;pont;Jean\r\n"},
  };
  for (const NameCase& n : cases) {
    CContact c(n.last, n.first);
    if (n.full != nullptr) c.SetFullName(n.full);
    EXPECT_NE(CContactVCardWriter::GetVCard(c, NumberSelection::All).find(n.nLine), std::string::npos) << n.nLine;
    // These names are plain ASCII, so the phone form adds no CHARSET parameter to the N line and
    // the same expected text serves both forms.
    const auto phone = CContactVCardWriter::WriteVCard(c, PhoneContext(true));
    ASSERT_TRUE(phone.has_value());
    EXPECT_NE(phone->find(n.nLine), std::string::npos) << n.nLine << *phone;
  }
}

TEST_F(ContactVCardWriterTest, PhoneFormChoosesUtf8NotesAndNumbers) {
  CContact c("M\xFCller", "Ren\xE9");
  c.SetText(ContactField::Comment, "secret");
  // Type 1 marks the first note as private: the portable form drops it, and the phone form writes
  // it as X-MARVO-PRIVATE-NOTE. The second note keeps its default type and becomes the ordinary
  // NOTE.
  c.SetCommentType(1);
  c.SetText(ContactField::Comment2, "\xE9" "crit");
  // Four numbers in three storages: the phone form must keep the two in storage::kVCard and drop
  // those on the computer and the SIM. The assistant number has no TEL kind to show for its type
  // and comes out as a bare TEL.
  c.AddNumber("", "+33612345678", storage::kVCard, 1, numtype::kMobile);
  c.AddNumber("", "+33140000000", storage::kComputer, -1, numtype::kMain);
  c.AddNumber("", "+33140000009", storage::kSim, 3, numtype::kMain);
  c.AddNumber("", "+33140000001", storage::kVCard, 1, numtype::kAssistant);
  const std::string portable = CContactVCardWriter::GetVCard(c, NumberSelection::All);
  EXPECT_NE(portable.find("\r\nFN:M\xFCller Ren\xE9\r\n"), std::string::npos) << "portable keeps ANSI bytes";
  EXPECT_EQ(portable.find("secret"), std::string::npos) << "a private note is not portable";
  EXPECT_NE(portable.find("+33140000009"), std::string::npos);
  const auto phone = CContactVCardWriter::WriteVCard(c, PhoneContext(true));
  ASSERT_TRUE(phone.has_value());
  // A name with accents gets CHARSET=UTF-8, and the byte E9 becomes C3 A9, or =C3=A9 in
  // quoted-printable. The ASCII private note carries no charset. The PHOTO line is written empty
  // even though the contact has no picture.
  EXPECT_EQ(*phone,
            "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=UTF-8:M\xC3\xBCller Ren\xC3\xA9\r\n"
            "N;CHARSET=UTF-8:M\xC3\xBCller;Ren\xC3\xA9\r\n"
            "X-MARVO-PRIVATE-NOTE;ENCODING=QUOTED-PRINTABLE:secret\r\n"
            "NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:=C3=A9crit\r\n"
            "TEL;CELL:+33612345678\r\nTEL:+33140000001\r\nPHOTO:\r\nEND:VCARD\r\n");
}

TEST_F(ContactVCardWriterTest, PhoneFormNeedsADeviceWithAVCardMemory) {
  CContact c("A", "B");
  // No device is set in this context. WriteVCard reports that by an empty optional instead of a
  // partial card, and does the same below for a device without a vCard memory.
  PhoneVCardContext none;
  EXPECT_FALSE(CContactVCardWriter::WriteVCard(c, none).has_value());
  test::FakeContactDevice noMemory(false, 10);
  none.device = &noMemory;
  EXPECT_FALSE(CContactVCardWriter::WriteVCard(c, none).has_value());
}

TEST_F(ContactVCardWriterTest, PhoneFormWritesThePhoneAttributes) {
  CContact c("Dupont", "Jean");
  c.SetText(ContactField::CallerGroup, "12");
  c.SetText(ContactField::CallerGroupName, "Amis");
  // Just the id is set on the contact. The ringtone's name and list number in the expected line
  // come from tones_.
  c.SetText(ContactField::Ringtone, "5");
  c.SetText(ContactField::WvId, "wv:jean");
  c.SetText(ContactField::PhonePicture, "X-MARVO-IMG;X-MARVO-OLM-ID=3:");
  const auto phone = CContactVCardWriter::WriteVCard(c, PhoneContext(true));
  ASSERT_TRUE(phone.has_value());
  // The search text runs from the group line to the end of the card, so it also pins the order of
  // these lines and that nothing stands between them.
  EXPECT_NE(phone->find("\r\nX-MARVO-CG;X-MARVO-OLM-ID=12:\r\nX-WV-ID:wv:jean\r\n"
                        "X-MARVO-RINGTONE;X-MARVO-OLM-LIST=2;X-MARVO-OLM-ID=5;CHARSET=UTF-8:Cloche d'\xC3\xA9t\xC3\xA9\r\n"
                        "X-MARVO-IMG;X-MARVO-OLM-ID=3:\r\nEND:VCARD\r\n"),
            std::string::npos)
      << *phone;
  // The ringtone id "5" is still set, yet a kept reference line takes its place. The search for
  // "X-MARVO-RINGTONE" cannot hit the reference line by accident, because "URI-" stands between
  // the two words there.
  c.SetText(ContactField::RingtoneReference, "X-MARVO-URI-RINGTONE:file://a.mid");
  const auto withReference = CContactVCardWriter::WriteVCard(c, PhoneContext(true));
  EXPECT_NE(withReference->find("\r\nX-MARVO-URI-RINGTONE:file://a.mid\r\n"), std::string::npos);
  EXPECT_EQ(withReference->find("X-MARVO-RINGTONE"), std::string::npos);
  const auto plain = CContactVCardWriter::WriteVCard(c, PhoneContext(false));
  EXPECT_EQ(plain->find("X-MARVO-CG"), std::string::npos) << *plain;
  EXPECT_EQ(plain->find("X-MARVO-IMG"), std::string::npos) << *plain;
}

// The picture and ringtone lines the phone gave are sent back as they came,
// a Base64 picture with its continuation lines; a kept line that holds
// another property, or breaks its line to start one, is not sent.
TEST_F(ContactVCardWriterTest, KeptPictureAndRingtoneLinesGoBackOnlyAsTheirOneProperty) {
  // Each case stores one line in one field and says whether the card must contain it unchanged. In
  // the refused cases the text would start a second property, holds some other property than its
  // field stands for, or has no ':' and so no value.
  struct Case {
    const char* what;
    ContactField field;
    const char* line;
    bool sent;
  } const cases[] = {
      {"picture by id", ContactField::PhonePicture, "X-MARVO-IMG;X-MARVO-OLM-ID=3:", true},
      {"Base64 picture", ContactField::PhonePicture, "X-MARVO-IMG;ENCODING=BASE64;TYPE=GIF:R0lGODlh\r\n AQABAIAAAP8=",
       true},
      {"grouped reference", ContactField::PhotoReference, "item1.X-MARVO-URI-IMG:file://me.jpg", true},
      {"ringtone reference", ContactField::RingtoneReference, "X-MARVO-URI-RINGTONE:file://a.mid", true},
      {"another property", ContactField::PhonePicture, "TEL;WORK:+19005550002", false},
      {"a line break", ContactField::RingtoneReference, "X-MARVO-URI-RINGTONE:a\r\nTEL;CELL:+19005550001", false},
      {"a lone line feed", ContactField::PhotoReference, "X-MARVO-URI-IMG:a\nEMAIL:x@y", false},
      {"an empty line ends Base64", ContactField::PhonePicture,
       "X-MARVO-IMG;ENCODING=BASE64:QUJD\r\n\r\nEMAIL;INTERNET:x@y", false},
      {"a property after Base64", ContactField::PhonePicture, "X-MARVO-IMG;ENCODING=BASE64:QUJD\r\nNOTE:x", false},
      {"no value", ContactField::RingtoneReference, "X-MARVO-URI-RINGTONE", false},
  };
  for (const Case& c : cases) {
    CContact contact("Dupont", "Jean");
    contact.SetText(c.field, c.line);
    const auto phone = CContactVCardWriter::WriteVCard(contact, PhoneContext(true));
    ASSERT_TRUE(phone.has_value()) << c.what;
    // The line is searched for with a line break on both sides, so it must stand by itself. For
    // the Base64 picture this includes its inner CRLF and space, which shows that the fold is not
    // redone.
    EXPECT_EQ(phone->find(std::string("\r\n") + c.line + "\r\n") != std::string::npos, c.sent) << c.what << "\n"
                                                                                               << *phone;
    // The contact has no number, e-mail or note of its own, so a line that starts with one of
    // these names can only come from the kept text. The leading "\n" finds it after a lone line
    // feed as well as after CRLF.
    for (const char* injected : {"\nTEL;WORK", "\nTEL;CELL", "\nEMAIL", "\nNOTE"}) {
      EXPECT_EQ(phone->find(injected), std::string::npos) << c.what << "\n" << *phone;
    }
  }
}

// Every field the form carries, compared after a trip through the writer
// and our reader.
void ExpectSameFields(const CContact& read, const CContact& written, bool phoneForm) {
  for (ContactField f : {ContactField::FullName, ContactField::LastName, ContactField::FirstName, ContactField::Company,
                         ContactField::Email, ContactField::Email2, ContactField::Url, ContactField::POBox,
                         ContactField::ExtendedAddress, ContactField::Street, ContactField::City, ContactField::Region,
                         ContactField::PostalCode, ContactField::Country, ContactField::Street2, ContactField::City2,
                         ContactField::Country2, ContactField::Comment, ContactField::Photo}) {
    EXPECT_EQ(read.GetText(f), written.GetText(f)) << "field " << static_cast<int>(f);
  }
  EXPECT_EQ(read.GetBirthday(), written.GetBirthday());
  EXPECT_EQ(read.GetPhotoType(), written.GetPhotoType());
  EXPECT_EQ(read.GetAddress1Type(), written.GetAddress1Type());
  EXPECT_EQ(read.GetAddress2Type(), written.GetAddress2Type());
  // The loop below indexes both contacts with one counter, so differing counts must end the
  // comparison here. ASSERT leaves this helper and not the calling test.
  ASSERT_EQ(read.GetNumberCount(), written.GetNumberCount());
  for (int i = 0; i < read.GetNumberCount(); ++i) {
    EXPECT_EQ(read.GetNumber(i).GetNumber(), written.GetNumber(i).GetNumber()) << i;
    EXPECT_EQ(read.GetNumber(i).GetNumberType(), written.GetNumber(i).GetNumberType()) << i;
  }
  // From here on come the fields that the phone form alone brings back. The name of the caller
  // group is not compared, since the X-MARVO-CG line carries the id with an empty value.
  if (!phoneForm) return;
  EXPECT_EQ(read.GetComment2(), written.GetComment2());
  EXPECT_EQ(read.GetCommentType(), written.GetCommentType());
  EXPECT_EQ(read.GetComment2Type(), written.GetComment2Type());
  for (ContactField f : {ContactField::CallerGroup, ContactField::Ringtone, ContactField::RingtoneName,
                         ContactField::WvId}) {
    EXPECT_EQ(read.GetText(f), written.GetText(f)) << "field " << static_cast<int>(f);
  }
}

// Semicolons inside address parts, which the writers escape.
void AddSemicolons(CContact& c) {
  // Replaces the street that FullContact set, so this must run after it. On the card the semicolon
  // is written as "\;", because a bare one would push the city and all later parts one place
  // along.
  c.SetText(ContactField::Street, "12, rue de l'\xC9glise; escalier 3");
  c.SetText(ContactField::Street2, "Hof 2; links");
}

TEST_F(ContactVCardWriterTest, PortableFormReadsBackByteForByte) {
  const auto written = FullContact(storage::kComputer);
  AddSemicolons(*written);
  const std::string card = CContactVCardWriter::GetVCard(*written, NumberSelection::All);
  // A fold is a line break followed by a space. Without one in the card, the round trip would not
  // exercise the joining of folded lines.
  EXPECT_NE(card.find("\r\n "), std::string::npos) << "long values are folded";
  CVersitObject reader(card);
  ASSERT_EQ(reader.Parse(), versitobject::kContact);
  EXPECT_EQ(reader.GetError(), "");
  ExpectSameFields(*reader.GetContact(), *written, false);
}

TEST_F(ContactVCardWriterTest, PhoneFormReadsBackByteForByte) {
  for (bool marvo : {true, false}) {
    auto written = FullContact(storage::kVCard);
    AddSemicolons(*written);
    // The 120 letters force a fold in the second note and the accent after them needs the UTF-8
    // conversion. This time the second note is the private one, the reverse of
    // PhoneFormChoosesUtf8NotesAndNumbers.
    written->SetText(ContactField::Comment2, std::string(120, 'z') + " \xE0 la fin");
    written->SetComment2Type(1);
    written->SetText(ContactField::CallerGroup, "12");
    written->SetText(ContactField::CallerGroupName, "Amis");
    written->SetText(ContactField::Ringtone, "5");
    // The text equals the name of entry "5" in tones_, so the value read back must match whether
    // the writer takes the name from the contact or from the list.
    written->SetText(ContactField::RingtoneName, "Cloche d'\xE9t\xE9");
    written->SetText(ContactField::WvId, "wv:renee");
    const auto card = CContactVCardWriter::WriteVCard(*written, PhoneContext(marvo));
    ASSERT_TRUE(card.has_value());
    std::unique_ptr<CVersitObject> reader;
    if (marvo) {
      // The phone's dialect needs the reader that knows the number type map. The card written
      // without it is read by the plain CVersitObject, and both are held through the same base
      // pointer.
      reader = std::make_unique<CPhoneVersitObject>(kMap, *card);
    } else {
      reader = std::make_unique<CVersitObject>(*card);
    }
    ASSERT_EQ(reader->Parse(), versitobject::kContact) << *card;
    EXPECT_EQ(reader->GetError(), "");
    if (marvo) {
      ExpectSameFields(*reader->GetContact(), *written, true);
      EXPECT_EQ(reader->GetContact()->GetStoredInVCardMemory(), 1);
    } else {
      // The plain object has no private notes, groups or ringtones, and its
      // numbers come back as the plain TEL kinds.
      EXPECT_EQ(reader->GetContact()->GetFullName(), written->GetFullName());
      EXPECT_EQ(reader->GetContact()->GetText(ContactField::Street), written->GetText(ContactField::Street));
      EXPECT_EQ(reader->GetContact()->GetPhoto(), written->GetPhoto());
    }
  }
}

std::vector<std::string> Values(const test::VfDump& dump, const std::string& name, std::size_t n = 0) {
  std::vector<std::string> values;
  for (const test::VfProperty* p : dump.Find(name)) values.push_back(n < p->values.size() ? p->values[n] : "<none>");
  return values;
}

TEST_F(ContactVCardWriterTest, LibvformatReadsThePortableFormFieldByField) {
  const auto c = FullContact(storage::kComputer);
  AddSemicolons(*c);
  const test::VfDump dump = test::RunVformat(dir_, CContactVCardWriter::GetVCard(*c, NumberSelection::All));
  ASSERT_TRUE(dump.parsed) << dump.raw;
  EXPECT_EQ(Values(dump, "FN"), std::vector<std::string>{c->GetFullName()});
  EXPECT_EQ(Values(dump, "N", 0), std::vector<std::string>{c->GetLastName()});
  EXPECT_EQ(Values(dump, "N", 1), std::vector<std::string>{c->GetFirstName()});
  EXPECT_EQ(Values(dump, "ORG"), std::vector<std::string>{c->GetCompany()});
  // Both addresses must come back in order, so the second e-mail cannot replace the first or
  // change places with it.
  EXPECT_EQ(Values(dump, "EMAIL"), (std::vector<std::string>{c->GetEmail(), c->GetEmail2()}));
  EXPECT_EQ(Values(dump, "URL"), std::vector<std::string>{c->GetUrl()});
  EXPECT_EQ(Values(dump, "BDAY"), std::vector<std::string>{"19750614"});
  EXPECT_EQ(Values(dump, "NOTE"), std::vector<std::string>{c->GetComment()});
  const std::vector<const test::VfProperty*> adr = dump.Find("ADR");
  ASSERT_EQ(adr.size(), 2u) << dump.raw;
  // A ';' inside a part stays escaped, for the caller to undo.
  const std::vector<std::string> first{"BP 12", "B\xE2timent C", "12, rue de l'\xC9glise\\; escalier 3",
                                       "Saint-\xC9tienne", "Loire", "42000", "France"};
  EXPECT_EQ(adr[0]->values, first);
  // Part 2 is the street and part 3 the city, counted from 0 as in the first address.
  EXPECT_EQ(adr[1]->values[2], "Hof 2\\; links");
  EXPECT_EQ(adr[1]->values[3], "K\xF6ln");
  EXPECT_EQ(Values(dump, "TEL"),
            (std::vector<std::string>{"+33612345678", "+33140000000", "+33140000001", "+33478000000"}));
  const std::vector<const test::VfProperty*> photo = dump.Find("PHOTO");
  ASSERT_EQ(photo.size(), 1u);
  EXPECT_NE(photo[0]->name.find("JPEG"), std::string::npos);
  // libvformat has undone the Base64, so the value is compared with the raw bytes. The expected
  // string is built from a range because the data contains zero bytes, at which a C string would
  // end.
  EXPECT_EQ(photo[0]->values.at(0), std::string(PhotoBytes().begin(), PhotoBytes().end()));
}

TEST_F(ContactVCardWriterTest, LibvformatReadsThePhoneFormFieldByField) {
  auto c = FullContact(storage::kVCard);
  AddSemicolons(*c);
  c->SetText(ContactField::CallerGroup, "12");
  c->SetText(ContactField::CallerGroupName, "Amis");
  const auto card = CContactVCardWriter::WriteVCard(*c, PhoneContext(true));
  const test::VfDump dump = test::RunVformat(dir_, *card);
  ASSERT_TRUE(dump.parsed) << dump.raw;
  // Raw UTF-8 as written: libvformat leaves the character set to its caller.
  EXPECT_EQ(Values(dump, "FN"), std::vector<std::string>{plat::AnsiToUtf8(c->GetFullName())});
  EXPECT_EQ(Values(dump, "N", 1), std::vector<std::string>{plat::AnsiToUtf8(c->GetFirstName())});
  // The phone's dialect escapes every ';' inside a value, which libvformat
  // leaves to its caller.
  EXPECT_EQ(Values(dump, "NOTE"), std::vector<std::string>{plat::AnsiToUtf8(EscapeVersitSemicolons(c->GetComment()))});
  const std::vector<const test::VfProperty*> adr = dump.Find("ADR");
  ASSERT_EQ(adr.size(), 2u);
  EXPECT_EQ(adr[0]->values.at(2), plat::AnsiToUtf8("12, rue de l'\xC9glise\\; escalier 3"));
  EXPECT_EQ(adr[0]->values.at(3), plat::AnsiToUtf8("Saint-\xC9tienne"));
  EXPECT_EQ(Values(dump, "TEL"),
            (std::vector<std::string>{"+33612345678", "+33140000000", "+33140000001", "+33478000000"}));
  const std::vector<const test::VfProperty*> tel = dump.Find("TEL");
  // The name in the dump includes the parameters. The first number added is the mobile and the
  // third the main fax, hence indexes 0 and 2.
  EXPECT_EQ(tel[0]->name, "TEL;CELL");
  EXPECT_EQ(tel[2]->name, "TEL;FAX");
  const std::vector<const test::VfProperty*> group = dump.Find("X-MARVO-CG");
  ASSERT_EQ(group.size(), 1u);
  EXPECT_EQ(group[0]->name, "X-MARVO-CG;X-MARVO-OLM-ID=12");
  EXPECT_EQ(dump.Find("PHOTO").at(0)->values.at(0), std::string(PhotoBytes().begin(), PhotoBytes().end()));
}

TEST_F(ContactVCardWriterTest, GammuReadsBothFormsFieldByField) {
  auto c = FullContact(storage::kVCard);
  const std::string portable = CContactVCardWriter::GetVCard(*c, NumberSelection::All);
  const std::string phone = *CContactVCardWriter::WriteVCard(*c, PhoneContext(true));
  // The same expectations serve both forms. What changes is the character set given to the
  // decoder: the portable card holds ANSI bytes and the phone card UTF-8.
  for (const bool phoneForm : {false, true}) {
    const std::string& card = phoneForm ? phone : portable;
    std::string raw;
    const std::vector<test::GammuEntry> e =
        test::RunGammuDecode(dir_, "vcard", card, phoneForm ? "utf-8" : "ansi", &raw);
    EXPECT_EQ(test::GammuValues(e, "Text_FormalName"), std::vector<std::string>{c->GetFullName()}) << raw;
    EXPECT_EQ(test::GammuValues(e, "Text_LastName"), std::vector<std::string>{c->GetLastName()}) << raw;
    EXPECT_EQ(test::GammuValues(e, "Text_FirstName"), std::vector<std::string>{c->GetFirstName()}) << raw;
    EXPECT_EQ(test::GammuValues(e, "Text_Company"), std::vector<std::string>{c->GetCompany()}) << raw;
    EXPECT_EQ(test::GammuValues(e, "Text_Email"), (std::vector<std::string>{c->GetEmail(), c->GetEmail2()})) << raw;
    // gammu does not take the phone form's "URL;CHARSET=US-ASCII" for a URL.
    if (!phoneForm) {
      EXPECT_EQ(test::GammuValues(e, "Text_URL"), std::vector<std::string>{c->GetUrl()}) << raw;
    }
    EXPECT_EQ(test::GammuValues(e, "Text_Note"), std::vector<std::string>{c->GetComment()}) << raw;
    // The first street is compared here, while the cities below are checked for both addresses.
    EXPECT_EQ(test::GammuValues(e, "Text_StreetAddress").at(0), c->GetText(ContactField::Street)) << raw;
    EXPECT_EQ(test::GammuValues(e, "Text_City"),
              (std::vector<std::string>{c->GetText(ContactField::City), c->GetText(ContactField::City2)}))
        << raw;
    EXPECT_EQ(test::GammuValues(e, "Number_Mobile"), std::vector<std::string>{"+33612345678"}) << raw;
    EXPECT_EQ(test::GammuValues(e, "Date").size(), 1u) << raw;
  }
}

TEST_F(ContactVCardWriterTest, WeReadWhatGammuWrites) {
  const std::string script = R"PY(
import sys, gammu
e = {'MemoryType': 'ME', 'Location': 1, 'Entries': [
  {'Type': 'Text_FirstName', 'Value': 'Ren\u00e9e'}, {'Type': 'Text_LastName', 'Value': 'M\u00fcller'},
  {'Type': 'Number_Mobile', 'Value': '+33612345678'}, {'Type': 'Number_Home', 'Value': '+33478000000'},
  {'Type': 'Number_Fax', 'Value': '+33140000001'}, {'Type': 'Text_Email', 'Value': 'renee@example.org'},
  {'Type': 'Text_URL', 'Value': 'http://example.org'}, {'Type': 'Text_Company', 'Value': 'NUV'},
  {'Type': 'Text_Note', 'Value': 'Premi\u00e8re; note'}, {'Type': 'Text_StreetAddress', 'Value': '1 rue'},
  {'Type': 'Text_City', 'Value': 'Paris'}, {'Type': 'Text_Zip', 'Value': '75001'},
  {'Type': 'Text_Country', 'Value': 'France'}]}
sys.stdout.buffer.write(gammu.EncodeVCARD(e).encode('utf-8'))
)PY";
  const std::string card = test::RunPython(dir_, script, "");
  ASSERT_NE(card.find("BEGIN:VCARD"), std::string::npos) << card;
  CVersitObject reader(card);
  ASSERT_EQ(reader.Parse(), versitobject::kContact) << card;
  // The contact still belongs to the reader, so this reference is valid while the reader exists.
  const CContact& c = *reader.GetContact();
  EXPECT_EQ(c.GetLastName(), "M\xFCller") << card;
  EXPECT_EQ(c.GetFirstName(), "Ren\xE9" "e") << card;
  EXPECT_EQ(c.GetEmail(), "renee@example.org") << card;
  EXPECT_EQ(c.GetUrl(), "http://example.org") << card;
  EXPECT_EQ(c.GetCompany(), "NUV") << card;
  EXPECT_EQ(c.GetComment(), "Premi\xE8re; note") << card;
  EXPECT_EQ(c.GetText(ContactField::Street), "1 rue") << card;
  EXPECT_EQ(c.GetText(ContactField::City), "Paris") << card;
  EXPECT_EQ(c.GetText(ContactField::PostalCode), "75001") << card;
  EXPECT_EQ(c.GetText(ContactField::Country), "France") << card;
  // The numbers are indexed below, so their count is asserted first. They must come in the order
  // of the script: mobile, home, fax, with gammu's plain fax read as the main fax.
  ASSERT_EQ(c.GetNumberCount(), 3) << card;
  EXPECT_EQ(c.GetNumber(0).GetNumberType(), numtype::kMobile);
  EXPECT_EQ(c.GetNumber(1).GetNumberType(), numtype::kHome);
  EXPECT_EQ(c.GetNumber(2).GetNumberType(), numtype::kMainFax);
}

}  // namespace
}  // namespace dravinsel
