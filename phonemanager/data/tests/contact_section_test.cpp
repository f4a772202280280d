// A contact through its section of the export / profile file and back:
// written as the file's writer writes it, read through CIniFile.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/ini/IniFile.h"
#include "phonemanager/data/tests/ContactTestSupport.h"
#include "testing/TempDir.h"

namespace dravinsel {
namespace {

using test::ContactTest;
using test::FakeContactDevice;
using test::ScopedAnsiPage;

// Ends in a line break, so the sections appended to it start on a line of their own. The contact
// is not given the start values in here: a test passes its own in the PhonebookSectionContext.
constexpr const char* kHeader =
    "[INFOS]\r\nExportVersion=1\r\nTelPhoneStart=1\r\nTelSIMStart=1\r\nExportMode=5\r\nTelVCARDStart=0\r\n"
    "ContactStart=0\r\n";

// A test first calls WriteAndOpen, or RoundTrip, which does so itself, and then Read for each
// section it wants. Read works on whatever file was opened last.
class ContactSectionTest : public ContactTest {
 protected:
  // Writes the sections (the header first) and opens the file for reading.
  CIniFile& WriteAndOpen(const std::string& sections) {
    // The same path is used each time. A second call in a test replaces both the file and its
    // reader, so a reference returned earlier must not be used after it.
    const auto path = dir_ / "profile.dvz";
    // Binary mode keeps the CR LF pairs as written, and the temporary stream is closed before the
    // reader opens the file.
    std::ofstream(path, std::ios::binary) << kHeader << sections;
    ini_ = std::make_unique<CIniFile>(path);
    EXPECT_TRUE(ini_->Open(false));
    return *ini_;
  }

  // Reads section `name` of the open file into a new contact.
  std::unique_ptr<CContact> Read(const std::string& name, const PhonebookSectionContext& context) {
    EXPECT_TRUE(ini_->SelectSection(name)) << name;
    auto contact = std::make_unique<CContact>();
    // If the section was not found, the failure is already recorded. The check then avoids a null
    // dereference, and the caller gets an empty contact to go on with.
    if (ini_->GetCurrentSection() != nullptr) contact->ReadPhonebookSection(*ini_->GetCurrentSection(), context);
    return contact;
  }

  // Writes the contact as section "0" of a new file and reads that section into a second contact.
  // The context is used on reading alone, so any change it makes to storage or positions happens
  // on the way back.
  std::unique_ptr<CContact> RoundTrip(const CContact& contact, const PhonebookSectionContext& context) {
    std::string file;
    EXPECT_TRUE(contact.WritePhonebookFile("0", file, NumberSelection::All));
    WriteAndOpen(file);
    return Read("0", context);
  }

  // Declared before the reader, so it is destroyed after it: the reader is gone before the
  // directory object ends.
  nuvtest::TempDir dir_;
  std::unique_ptr<CIniFile> ini_;
};

// Every field of two contacts equal, numbers in order.
void ExpectSameSectionContact(const CContact& a, const CContact& b, const std::string& what) {
  for (int f = 0; f < kContactFieldCount; ++f) {
    const auto field = static_cast<ContactField>(f);
    EXPECT_EQ(a.GetText(field), b.GetText(field)) << what << ": text field " << f;
  }
  EXPECT_EQ(a.GetStoredInVCardMemory(), b.GetStoredInVCardMemory()) << what;
  EXPECT_EQ(a.GetVCardPosition(), b.GetVCardPosition()) << what;
  EXPECT_EQ(a.GetPhotoType(), b.GetPhotoType()) << what;
  EXPECT_EQ(a.GetCommentType(), b.GetCommentType()) << what;
  EXPECT_EQ(a.GetComment2Type(), b.GetComment2Type()) << what;
  EXPECT_EQ(a.GetAddress1Type(), b.GetAddress1Type()) << what;
  EXPECT_EQ(a.GetAddress2Type(), b.GetAddress2Type()) << what;
  EXPECT_EQ(a.GetBirthday(), b.GetBirthday()) << what;
  EXPECT_EQ(a.IsUnnamedGroup(), b.IsUnnamedGroup()) << what;
  // The loop below indexes both contacts, so the counts must match first. A mismatch leaves this
  // helper only; the calling test carries on.
  ASSERT_EQ(a.GetNumberCount(), b.GetNumberCount()) << what;
  for (int i = 0; i < a.GetNumberCount(); ++i) {
    const CContactNumber& x = a.GetNumber(i);
    const CContactNumber& y = b.GetNumber(i);
    EXPECT_EQ(x.GetName(), y.GetName()) << what << ": number " << i;
    EXPECT_EQ(x.GetNumber(), y.GetNumber()) << what << ": number " << i;
    EXPECT_EQ(x.GetStorage(), y.GetStorage()) << what << ": number " << i;
    EXPECT_EQ(x.GetPosition(), y.GetPosition()) << what << ": number " << i;
    EXPECT_EQ(x.GetNumberType(), y.GetNumberType()) << what << ": number " << i;
  }
}

// A contact with every field set from one sample text; texts that are hard
// for a line-based file are mixed in.
std::unique_ptr<CContact> EveryField(const std::string& name) {
  auto c = std::make_unique<CContact>(name, name + " 2", name + " & Co");
  int i = 0;
  for (int f = 0; f < kContactFieldCount; ++f) {
    const auto field = static_cast<ContactField>(f);
    // The photo is set further down together with its type. Since i is not advanced here, the
    // sample texts stay numbered without a gap.
    if (field == ContactField::Photo) continue;
    // Each field gets a different number, so two fields swapped on the way through the file would
    // not compare equal.
    c->SetText(field, name + " " + std::to_string(i++));
  }
  // Has to come after the loop, which also writes the full name. The value has leading blanks, a
  // tab, the separator, an equals sign and something that looks like a section line.
  c->SetText(ContactField::FullName, "  " + name + "\t;=[0]");
  // Written raw, this would break the file apart: "[1]" would open a section of its own and the
  // line after it would set a key there.
  c->SetText(ContactField::Comment, name + "\r\nline 2\r\n[1]\r\nLN=injected");
  // The "=1F" in this address looks like an escape, so the equals sign itself must be escaped or
  // it would come back as one control character. The percent sequence must stay as it is.
  c->SetText(ContactField::Url, "http://example.org/?a=1F&b=%20;c");
  c->SetText(ContactField::CallerGroup, "12");
  c->SetPhoto("R0lGODlhAQABAAAAACw=", 0);
  c->SetStoredInVCardMemory(1);
  c->SetVCardPosition(7);
  c->SetCommentType(1);
  c->SetComment2Type(1);
  c->SetAddress1Type(1);
  c->SetAddress2Type(2);
  // The file holds 14 digits, 19700517083015: year, month, day, hour, minute and second. The third
  // and the last value have no place there, so they are 0 to compare equal after reading.
  c->SetBirthday({1970, 5, 0, 17, 8, 30, 15, 0});
  // The name holds the character that separates the parts of a number line.
  c->AddNumber(name + ";M", "0612345678", storage::kSim, 3, numtype::kMobile);
  c->AddNumber(" " + name, "+33140000000", storage::kPhone, 1, numtype::kMain);
  // Uses the full name as set above, with its blanks and tab. This is the one number in the vCard
  // memory, so a device that allows at least one per contact leaves it where it is.
  c->AddNumber(c->GetFullName(), "0140000001", storage::kVCard, 2, numtype::kHomeFax);
  c->AddNumber("", "#31#0612345679", storage::kComputer, -1, numtype::kAssistant);
  return c;
}

struct ScriptCase {
  const char* name;
  plat::CodePageId page;
  std::string sample;
};

class ContactSectionScripts : public ContactSectionTest, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(ContactSectionScripts, EveryFieldSurvivesTheFile) {
  const ScriptCase& c = GetParam();
  // Set before the contact is built, and kept through both the writing and the reading.
  ScopedAnsiPage page(c.page);
  ASSERT_TRUE(page.ok());
  // The device needs a vCard memory with room for the contact's one number there. Without it the
  // reader would clear the stored flag and the position, and the comparison would fail for a
  // reason unrelated to the text.
  const FakeContactDevice device(true, 3);
  const auto original = EveryField(c.sample);
  const auto back = RoundTrip(*original, {&device});
  ExpectSameSectionContact(*original, *back, c.name);
}

// The Japanese sample ends in a character whose second byte is 5C, the ASCII backslash, which code
// working byte by byte could mistake for one. Literals are split where a letter after a hex escape
// would be taken as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Scripts, ContactSectionScripts,
    ::testing::Values(
        ScriptCase{"French", 1252, "Fran\xE7oise L\xE9" "cuy\xE8re \x80"},
        ScriptCase{"GermanNordic", 1252, "M\xFCller \xC6\xF8\xE5 \xDF"},
        ScriptCase{"Polish", 1250, "\xA3\xF3" "d\x9F \x8A" "koda \xB9\xEA"},
        ScriptCase{"Cyrillic", 1251, "\xC8\xE2\xE0\xED \xCF\xE5\xF2\xF0\xEE\xE2"},
        ScriptCase{"Greek", 1253, "\xC1\xED\xE4\xF1\xDD\xE1\xF2"},
        ScriptCase{"Japanese", 932, "\x8E\x52\x93\x63 \x91\xBE\x98\x59 \x83\x5C"},
        ScriptCase{"Chinese", 936, "\xC0\xEE\xCF\xC8\xC9\xFA"},
        ScriptCase{"Utf8AnyScript", 65001,
                   "Zo\xC3\xAB \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xE6\x9D\x8E \xF0\x9F\x98\x80 \xD8\xB9\xD9\x84\xD9\x8A"},
        // Text from outside the page: bytes the page does not define, and
        // another encoding's bytes, are kept byte for byte.
        ScriptCase{"OutsideThePage", 1252, "\x81\x8D\x8F\x90\x9D \xD0\x98\xD0\xB2 \x01\x1F\x7F"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ContactSectionTest, TheSectionHoldsEscapedValuesOnly) {
  const auto c = EveryField("Dupont");
  std::string file;
  ASSERT_TRUE(c->WritePhonebookFile("0", file, NumberSelection::All));
  // The ESC key comes before the texts. It marks the section's values as escaped; without it the
  // reader takes most texts raw.
  EXPECT_EQ(file.substr(0, 15), "\r\n[0]\r\nESC=1\r\nL");
  // The first equals sign ends the key and the rest is the value: two blanks as =20=20, the tab as
  // =09, the semicolon as =3B and the equals sign as =3D. The brackets stay plain, as they can't
  // start a line here.
  EXPECT_NE(file.find("FN==20=20Dupont=09=3B=3D[0]\r\n"), std::string::npos) << file;
  // The key is the number's index, followed by storage 1, position 3, type 1, the number and the
  // escaped name. The semicolon in the name becomes =3B, so it can't be taken for a separator.
  EXPECT_NE(file.find("\r\n0=1;3;1;0612345678;Dupont=3BM\r\n"), std::string::npos) << file;
  EXPECT_NE(file.find("\r\nNB=4\r\n"), std::string::npos);
  EXPECT_NE(file.find("\r\nBDAY=19700517083015\r\n"), std::string::npos);
  EXPECT_NE(file.find("\r\nPO=7\r\n"), std::string::npos);
  EXPECT_EQ(file.find("\nLN=injected"), std::string::npos) << "a line break in a value starts no new line";
  EXPECT_NE(file.find("\r\nCM=Dupont=0D=0Aline=202=0D=0A[1]=0D=0ALN=3Dinjected\r\n"), std::string::npos);
  WriteAndOpen(file);
  EXPECT_FALSE(ini_->SelectSection("1")) << "no section was injected";
}

TEST_F(ContactSectionTest, TheUnnamedGroupKeepsOnlyItsNumbers) {
  CContact group;
  group.SetUnnamedGroup(true);
  group.AddNumber("Bureau", "0140000000", storage::kSim, 5, numtype::kMain);
  group.AddNumber("", "0612345678", storage::kComputer, -1, numtype::kMobile);
  std::string file;
  ASSERT_TRUE(group.WritePhonebookFile("NULL", file, NumberSelection::All));
  EXPECT_EQ(file.find("LN="), std::string::npos);
  WriteAndOpen(file);
  // Written as "NULL" and looked up as "null": section names are found in any case, and this name
  // marks the unnamed group. No device is given, yet the SIM number must keep its storage and
  // position.
  const auto back = Read("null", {});
  EXPECT_TRUE(back->IsUnnamedGroup());
  ExpectSameSectionContact(group, *back, "unnamed group");
}

TEST_F(ContactSectionTest, SelectedOnlyWritesSelectedNumbersOrNothing) {
  CContact c("Dupont");
  // The reference is used again after a second number is added, so adding numbers must not move
  // the existing ones.
  CContactNumber& kept = c.AddNumber("a", "0612345678", storage::kComputer, -1, 1);
  c.AddNumber("b", "0140000000", storage::kComputer, -1, 0);
  std::string file;
  // With nothing selected the call returns false and leaves the text untouched, so the next call
  // starts from an empty string.
  EXPECT_FALSE(c.WritePhonebookFile("0", file, NumberSelection::SelectedOnly));
  EXPECT_EQ(file, "");
  kept.SetSelected(true);
  ASSERT_TRUE(c.WritePhonebookFile("0", file, NumberSelection::SelectedOnly));
  WriteAndOpen(file);
  const auto back = Read("0", {});
  ASSERT_EQ(back->GetNumberCount(), 1);
  EXPECT_EQ(back->GetNumber(0).GetName(), "a");
  // The name would close the section line early and open another one, so it is refused even though
  // all numbers are asked for.
  EXPECT_FALSE(c.WritePhonebookFile("0]\r\n[x", file, NumberSelection::All)) << "a name no section line can hold";
}

TEST_F(ContactSectionTest, TheDeviceDecidesWhatStaysInTheVCardMemory) {
  // The contact has two numbers in the vCard memory, so with such a memory present the smaller of
  // 2 and perContact should stay there. The stored flag and position 7 depend on the memory being
  // there, not on the room for numbers: with perContact 0 they are kept although both numbers move
  // to the computer.
  struct Case {
    const char* what;
    bool hasDevice, vCard;
    int perContact;
    int storedAfter, positionAfter;
    int vCardNumbersAfter;
  } const cases[] = {
      {"no device", false, false, 0, 0, -1, 0},
      {"no vCard memory", true, false, 3, 0, -1, 0},
      {"room for one number", true, true, 1, 1, 7, 1},
      {"no number allowed", true, true, 0, 1, 7, 0},
      {"room for all", true, true, 5, 1, 7, 2},
  };
  CContact c("Dupont", "Jean");
  c.SetStoredInVCardMemory(1);
  c.SetVCardPosition(7);
  c.AddNumber("Dupont Jean", "0612345678", storage::kVCard, 1, 1);
  c.AddNumber("Dupont Jean", "0140000000", storage::kVCard, 2, 0);
  for (const Case& k : cases) {
    const FakeContactDevice device(k.vCard, k.perContact);
    // The same contact is written again for each row, and writing leaves it unchanged. The device
    // object exists in each row, but the first row passes null instead.
    const auto back = RoundTrip(c, {k.hasDevice ? &device : nullptr});
    EXPECT_EQ(back->GetStoredInVCardMemory(), k.storedAfter) << k.what;
    EXPECT_EQ(back->GetVCardPosition(), k.positionAfter) << k.what;
    EXPECT_EQ(back->CountEntriesInStorage(nullptr, storage::kVCard), k.vCardNumbersAfter) << k.what;
    EXPECT_EQ(back->GetNumberCount(), 2) << "no number is lost: " << k.what;
    for (int i = 0; i < back->GetNumberCount(); ++i) {
      const CContactNumber& n = back->GetNumber(i);
      // A number moved to the computer must also lose its old position, as -1 stands for none
      // there.
      if (n.GetStorage() == storage::kComputer) {
        EXPECT_EQ(n.GetPosition(), -1) << k.what;
      }
    }
  }
}

TEST_F(ContactSectionTest, PositionsKeepTheirDistanceFromTheStartOfTheirMemory) {
  CContact c("Dupont");
  c.SetStoredInVCardMemory(1);
  c.SetVCardPosition(10);
  c.AddNumber("s", "0612345678", storage::kSim, 1, 1);
  c.AddNumber("p", "0612345679", storage::kPhone, 5, 1);
  c.AddNumber("Dupont", "0612345670", storage::kVCard, 3, 1);
  c.AddNumber("c", "0612345671", storage::kComputer, -1, 1);
  const FakeContactDevice device(true, 5);
  // Each start is subtracted from the positions in its memory: SIM 1 - 1 = 0, phone 5 - 1 = 4, the
  // vCard number 3 - 2 = 1, and the contact's own position 10 - 10 = 0. The last two have separate
  // starts. The -1 of the computer entry is not a position and must not be shifted.
  PhonebookSectionContext context{&device, 1, 1, 2, 10};
  const auto back = RoundTrip(c, context);
  EXPECT_EQ(back->GetNumber(0).GetPosition(), 0);
  EXPECT_EQ(back->GetNumber(1).GetPosition(), 4);
  EXPECT_EQ(back->GetNumber(2).GetPosition(), 1);
  EXPECT_EQ(back->GetNumber(3).GetPosition(), -1) << "no position stays no position";
  EXPECT_EQ(back->GetVCardPosition(), 0);
}

// Files written before text values were escaped: addresses and comments
// were escaped, other texts raw, the last field of a number line taken
// whole.
TEST_F(ContactSectionTest, OlderSectionsAreReadAsTheyWereWritten) {
  WriteAndOpen(
      "\r\n[0]\r\nLN=Dupont=20\r\nGN=Jean\r\nCN=A=3BB\r\nAD=1=20rue=20X\r\nCM=ligne=0D=0Aautre\r\nURL=http://x/?q=3D\r\n"
      "ST=1\r\nPO=4\r\nBDAY=19700517000000\r\n0=1;2;1;0612345678;Dupont;Jean\r\n1=0;-1;-1;0140000000;\r\n"
      "2=0;-1;0;;\r\nNB=3\r\n"
      "\r\n[1]\r\nGN=Paul\r\nNB=0\r\n");
  // The vCard memory has to be there for ST=1 and PO=4 to be kept.
  const FakeContactDevice device(true, 1);
  const auto c = Read("0", {&device});
  EXPECT_EQ(c->GetLastName(), "Dupont=20") << "raw text";
  EXPECT_EQ(c->GetCompany(), "A=3BB");
  EXPECT_EQ(c->GetText(ContactField::Street), "1 rue X") << "escaped in old files too";
  EXPECT_EQ(c->GetComment(), "ligne\r\nautre");
  EXPECT_EQ(c->GetUrl(), "http://x/?q=3D");
  EXPECT_EQ(c->GetFullName(), "Dupont=20 Jean") << "computed when absent";
  EXPECT_EQ(c->GetVCardPosition(), 4);
  EXPECT_EQ(c->GetBirthday().day, 17);
  ASSERT_EQ(c->GetNumberCount(), 2) << "an empty line is skipped";
  EXPECT_EQ(c->GetNumber(0).GetName(), "Dupont;Jean") << "the name's ';' is no longer lost";
  EXPECT_EQ(c->GetNumber(1).GetNumberType(), numtype::kMain) << "type -1 is decided from the number";
  // The second section of the same file has no PO, which reads as -1, and no last name, so the
  // full name is the first name without a blank before it.
  const auto paul = Read("1", {&device});
  EXPECT_EQ(paul->GetFullName(), "Paul");
  EXPECT_EQ(paul->GetVCardPosition(), -1);
  EXPECT_TRUE(paul->HasOnlyPlaceholder());
}

TEST_F(ContactSectionTest, ACountFromTheFileNeverOutgrowsItsLines) {
  // The section has five keys: ESC, LN, 0, 5 and NB. The huge count is cut down to 5, so indexes 0
  // to 4 are tried; 0 is found and key 5 lies just outside.
  WriteAndOpen("\r\n[0]\r\nESC=1\r\nLN=Dupont\r\n0=0;-1;1;0612345678;a\r\n5=0;-1;1;0612345679;b\r\nNB=2147483647\r\n");
  const auto c = Read("0", {});
  EXPECT_EQ(c->GetNumberCount(), 1) << "lines past the count of the section's keys are not looked for";
  WriteAndOpen("\r\n[0]\r\nESC=1\r\nLN=Dupont\r\n0=0;-1;1;0612345678;a\r\nNB=-5\r\n");
  EXPECT_TRUE(Read("0", {})->HasOnlyPlaceholder());
}

// Sections as other writers leave them: keys in any case, a key written
// twice (the later value holds), number lines out of order, a line key
// with a leading zero (no line of the count), lines past the count.
TEST_F(ContactSectionTest, KeysAreFoundInAnyCaseAndOrder) {
  WriteAndOpen(
      "\r\n[0]\r\nnb=3\r\n2=0;-1;1;0612345672;c\r\nln=Early\r\nEsc=1\r\nLN=Du=20Pont\r\ngn=Jean\r\n"
      "1=0;-1;1;0612345671;b\r\n01=0;-1;1;0612345670;x\r\n0=0;-1;1;0612345670;a\r\n3=0;-1;1;0612345673;d\r\n"
      "po=7\r\nst=1\r\n");
  const FakeContactDevice device(true, 1);
  const auto c = Read("0", {&device});
  EXPECT_EQ(c->GetLastName(), "Du Pont") << "the later value, decoded";
  EXPECT_EQ(c->GetFirstName(), "Jean");
  EXPECT_EQ(c->GetVCardPosition(), 7);
  EXPECT_EQ(c->GetStoredInVCardMemory(), 1);
  ASSERT_EQ(c->GetNumberCount(), 3);
  EXPECT_EQ(c->GetNumber(0).GetName(), "a") << "line 0, not line 01";
  EXPECT_EQ(c->GetNumber(1).GetName(), "b");
  EXPECT_EQ(c->GetNumber(2).GetName(), "c") << "line 3 is past the count";
}

// A section read once is gone through as its lines stand, a key read twice
// among them: the contact is the one its keys give when looked up (the
// later value of a key; the count held to the keys the section has).
TEST_F(ContactSectionTest, RepeatedKeysReadAsWhenLookedUp) {
  const std::vector<std::string> sections = {
      "\r\n[0]\r\nESC=1\r\nNB=9\r\nLN=Early\r\nLN=Du=20Pont\r\n1=0;-1;1;0611;first\r\n1=0;-1;1;0612;second\r\n"
      "ESC=1\r\nESC=1\r\n6=0;-1;1;0616;past\r\n",
      "\r\n[0]\r\nNB=3\r\nGN=Jean\r\n0=0;-1;1;0610;a\r\n2=0;-1;1;0612;c\r\n1=0;-1;1;0611;b\r\nNB=2\r\n",
      "\r\n[0]\r\nESC=0\r\nNB=4\r\nX-OTHER=1\r\nX-OTHER=2\r\nX-OTHER=3\r\n3=0;-1;1;0613;d\r\n",
  };
  const FakeContactDevice device(true, 1);
  for (const std::string& section : sections) {
    SCOPED_TRACE(section);
    WriteAndOpen(section);
    // This read must come before the lookup below, because it covers the section as its lines
    // stand in the file. WriteAndOpen gives each section a fresh reader, so nothing is sorted out
    // beforehand.
    const auto once = Read("0", {&device});
    (void)ini_->GetString("0", "NB", "");  // a lookup sorts the keys out
    const auto lookedUp = Read("0", {&device});
    ExpectSameSectionContact(*once, *lookedUp, "repeated keys");
  }
  WriteAndOpen(sections[0]);
  const auto c = Read("0", {&device});
  EXPECT_EQ(c->GetLastName(), "Du Pont");
  ASSERT_EQ(c->GetNumberCount(), 1);
  EXPECT_EQ(c->GetNumber(0).GetName(), "second");
}

}  // namespace
}  // namespace dravinsel
