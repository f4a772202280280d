// The texts the number entries and contacts render, as one table.
#include <gtest/gtest.h>

#include <functional>

#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/ContactText.h"
#include "phonemanager/data/contacts/VersitText.h"
#include "phonemanager/data/tests/ContactTestSupport.h"

namespace dravinsel {
namespace {

using test::ContactTest;
using test::ScopedAnsiPage;

// The text is held as a function, not a string, so that it is rendered in the loop after the row's
// page is set. A ready string would be rendered while the table is built, under whatever page was
// in force then. The page stands last with a default, so that rows can leave it out.
struct RenderCase {
  const char* what;
  std::function<std::string()> render;
  std::string expected;
  plat::CodePageId page = plat::kCodePageWestern;
};

// The type alone decides the words between TEL and the colon, and the entry's name does not show
// in the line. A type outside the known ones, such as 42, gives the same WORK;VOICE as type 0, and
// an empty number gives an empty text.
std::string TelLine(int type, std::string number = "+33612345678") {
  CContactNumber entry("x", number, storage::kComputer, -1, type);
  return entry.BuildVCardTelLine();
}

// The type is fixed to mobile, so the TEL line of these cards reads CELL;VOICE whenever there is a
// number. With an empty name the number takes its place in both FN and N.
std::string VCardOf(std::string name, std::string number) {
  CContactNumber entry(name, number, storage::kComputer, -1, numtype::kMobile);
  return entry.GetVCardText();
}

// Takes plain codes so that a row shows the figures that come back in its line: storage 1,
// position 3 and type 1 end the simple line as ;1;3;1.
CContactNumber Entry(std::string name, std::string number, int storageCode, int position, int type) {
  return CContactNumber(name, number, storageCode, position, type);
}

// A contact with names, an address, comments and three numbers.
std::unique_ptr<CContact> Dupont() {
  auto c = std::make_unique<CContact>("Dupont", "Jean", "ACME");
  c->SetText(ContactField::Email, "jean@acme.fr");
  // The postal code and city share one line, so these three texts render as two address lines,
  // each with its line break. Those breaks are why the address column is quoted in the full
  // phone-book line.
  c->SetText(ContactField::Street, "1 rue de la Paix");
  c->SetText(ContactField::PostalCode, "75002");
  c->SetText(ContactField::City, "Paris");
  // Holds both the separator and double quotes. In the full line the field is quoted and its inner
  // quotes are doubled; in the text card it appears unchanged.
  c->SetText(ContactField::Comment, "Client; \"VIP\"");
  // This is the one selected number of the three, so the rows for selected numbers show it alone.
  // The ":M" in its name shows up in neither the full line nor the text card.
  c->AddNumber("Dupont:M", "0612345678", storage::kSim, 1, numtype::kMobile).SetSelected(true);
  // The numbers are added as mobile, main, home fax. The text card keeps that order, while the
  // full line places them by type: main in column 9, mobile in 10 and home fax in 15.
  c->AddNumber("Dupont", "0140000000", storage::kComputer, -1, numtype::kMain);
  c->AddNumber("Dupont:FP", "0140000001", storage::kComputer, -1, numtype::kHomeFax);
  return c;
}

// Long enough to be folded once: the limit of 75 counts the value without its "FN:", so 100
// letters give 75, then a line break and a blank, then the other 25.
const std::string kLongName(100, 'a');

// Most expected texts are written out in full rather than computed, so a change to any rendering
// shows here byte for byte. In the UTF-8 fold row, 74 letters and a two-byte character make 76
// bytes; the fold waits until that character is complete and puts the second one on the next line.
// In the full lines an empty column still keeps its separator, so each number can be found by
// counting.
std::vector<RenderCase> Cases() {
  return {
      // vCard TEL lines
      {"TEL main phone", [] { return TelLine(0); }, "TEL;WORK;VOICE:+33612345678"},
      {"TEL mobile", [] { return TelLine(1); }, "TEL;CELL;VOICE:+33612345678"},
      {"TEL main fax", [] { return TelLine(2); }, "TEL;WORK;FAX:+33612345678"},
      {"TEL assistant", [] { return TelLine(3); }, "TEL;WORK;VOICE:+33612345678"},
      {"TEL switchboard", [] { return TelLine(4); }, "TEL;WORK;VOICE:+33612345678"},
      {"TEL home", [] { return TelLine(5); }, "TEL;HOME;VOICE:+33612345678"},
      {"TEL home fax", [] { return TelLine(6); }, "TEL;HOME;FAX:+33612345678"},
      {"TEL unknown type", [] { return TelLine(42); }, "TEL;WORK;VOICE:+33612345678"},
      {"TEL without number", [] { return TelLine(6, ""); }, ""},
      // minimal vCards
      {"vCard of a named number", [] { return VCardOf("Dupont:M", "0612345678"); },
       "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Dupont:M\r\nN:Dupont:M\r\nTEL;CELL;VOICE:0612345678\r\nEND:VCARD\r\n"},
      {"vCard named by its number", [] { return VCardOf("", "0612345678"); },
       "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:0612345678\r\nN:0612345678\r\nTEL;CELL;VOICE:0612345678\r\nEND:VCARD\r\n"},
      {"vCard without number has an empty line", [] { return VCardOf("Dupont", ""); },
       "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Dupont\r\nN:Dupont\r\n\r\nEND:VCARD\r\n"},
      {"vCard folds a long name", [] { return VCardOf(kLongName, "1"); },
       "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:" + std::string(75, 'a') + "\r\n " + std::string(25, 'a') + "\r\nN:" +
           std::string(75, 'a') + "\r\n " + std::string(25, 'a') + "\r\nTEL;CELL;VOICE:1\r\nEND:VCARD\r\n"},
      // versit plain text
      {"versit: breaks become blanks", [] { return EncodeVersitPlainText("a\tb\r\nc", false); }, "a b  c"},
      {"versit: semicolons escaped on request", [] { return EncodeVersitPlainText("a;b", true); }, "a\\;b"},
      {"versit: a fold never splits a UTF-8 character",
       [] { return EncodeVersitPlainText(std::string(74, 'a') + "\xC3\xA9\xC3\xA9", false); },
       std::string(74, 'a') + "\xC3\xA9\r\n \xC3\xA9", plat::kCodePageUtf8},
      // simple phone-book file
      {"simple line", [] { return Entry("Dupont:M", "0612345678", 1, 3, 1).GetPhonebookLine(); },
       "Dupont:M;0612345678;1;3;1\r\n"},
      {"simple line quotes a separator", [] { return Entry("Dupont;Jean", "0612345678", 0, -1, 0).GetPhonebookLine(); },
       "\"Dupont;Jean\";0612345678;0;-1;0\r\n"},
      {"simple line quotes a Unicode name too",
       [] { return Entry("\xA3\xF3" "d\x9F;x", "0612345678", 0, -1, 0).GetPhonebookLine(); },
       "\"\xA3\xF3" "d\x9F;x\";0612345678;0;-1;0\r\n", plat::kCodePageCentralEurope},
      {"simple header", [] { return GetSimplePhonebookHeader(); }, "Last name;Number;Memory;Position;Type\r\n"},
      // full phone-book file
      {"unnamed group line", [] { return Entry("Bureau", "0140000000", 0, -1, 5).GetUnnamedPhonebookLine(); },
       "Bureau;;;;;;;;;;;;;;0140000000;\r\n"},
      {"full line", [] { return Dupont()->GetFullPhonebookLine(NumberSelection::All); },
       "Dupont Jean;Dupont;Jean;ACME;jean@acme.fr;;\"1 rue de la Paix\r\n75002 Paris\r\n\";"
       "\"Client; \"\"VIP\"\"\";;0140000000;0612345678;;;;;0140000001\r\n"},
      {"full line, selected numbers", [] { return Dupont()->GetFullPhonebookLine(NumberSelection::SelectedOnly); },
       "Dupont Jean;Dupont;Jean;ACME;jean@acme.fr;;\"1 rue de la Paix\r\n75002 Paris\r\n\";"
       "\"Client; \"\"VIP\"\"\";;;0612345678;;;;;\r\n"},
      {"full header", [] { return GetFullPhonebookHeader(); },
       "Full name;Last name;First name;Company;Email;Email 2;Address;Comments;Comments 2;Main phone;modem;"
       "Main fax machine;Assistant phone;Switchboard phone;Phone at home;Fax machine at home\r\n"},
      // text lines and card
      {"type label line", [] { return Entry("x", "0612345678", 0, -1, 1).GetTypeLabelLine(); },
       "Mobile phone : 0612345678"},
      {"unnamed text line", [] { return Entry("Bureau", "0140000000", 0, -1, 6).GetUnnamedTextLine(); },
       "Bureau\tFax machine at home (private) : 0140000000\r\n"},
      {"text card", [] { return Dupont()->GetTextSummary(NumberSelection::All); },
       "Full name: Dupont Jean\r\nFirst name: Jean\r\nLast name: Dupont\r\nE-mail: jean@acme.fr\r\n"
       "Company: ACME\r\nMobile phone : 0612345678\r\nMain phone : 0140000000\r\n"
       "Fax machine at home (private) : 0140000001\r\nAddress:\r\n1 rue de la Paix\r\n75002 Paris\r\n\r\n"
       "Comments:\r\nClient; \"VIP\"\r\n=======================\r\n"},
      {"text card, selected numbers, no empty fields",
       [] {
         // With one name given, it serves as both the last name and the full name. The card leaves
         // out the first name, e-mail, company, address and comments altogether, with no empty
         // labels.
         CContact c("Martin");
         // The label in the card comes from the type; the entry names "x" and "y" do not appear.
         c.AddNumber("x", "0612345678", 0, -1, 1).SetSelected(true);
         c.AddNumber("y", "0140000000", 0, -1, 0);
         return c.GetTextSummary(NumberSelection::SelectedOnly);
       },
       "Full name: Martin\r\nLast name: Martin\r\nMobile phone : 0612345678\r\n=======================\r\n"},
      // postal addresses
      {"address with only a city", [] { return FormatPostalAddress("", "", "", "", "Paris", "", ""); }, "Paris\r\n"},
      {"address with every part",
       [] { return FormatPostalAddress("BP 12", "Bat. B", "1 rue X", "75002", "Paris", "IDF", "France"); },
       "1 rue X\r\nBat. B\r\nBP 12\r\n75002 Paris\r\nIDF\r\nFrance"},
      {"address with only a postal code and a country",
       [] { return FormatPostalAddress("", "", "", "75002", "", "", "France"); }, "75002\r\nFrance"},
  };
}

TEST_F(ContactTest, RenderingsGiveTheTextsOfTheTable) {
  for (const RenderCase& c : Cases()) {
    // A new page object is made for each row and ends with it, so a row that names no page runs
    // under the Western one even after a UTF-8 row.
    ScopedAnsiPage page(c.page);
    // A page that can't be set ends the whole test here, while a wrong text below is reported and
    // the remaining rows still run.
    ASSERT_TRUE(page.ok()) << c.what;
    EXPECT_EQ(c.render(), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace dravinsel
