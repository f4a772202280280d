// The phone-book text files read back by an independent reader of delimited
// text: Python's csv module, run as a separate process.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/ContactText.h"
#include "phonemanager/data/tests/ContactTestSupport.h"
#include "phonemanager/data/tests/PythonOracle.h"
#include "platform/text/StringUtil.h"
#include "testing/TempDir.h"

namespace dravinsel {
namespace {

using test::ContactTest;
using test::ScopedAnsiPage;

// Reads the file's bytes (as Latin-1, so that every byte stays one
// character) with csv.reader and prints each row as its fields in hex.
constexpr const char* kCsvReader = R"(
import csv, io, sys
data = open(sys.argv[1], 'rb').read().decode('latin-1')
for row in csv.reader(io.StringIO(data, newline=''), delimiter=';'):
    print(','.join(field.encode('latin-1').hex() for field in row))
)";

using Row = std::vector<std::string>;

// Writes the text to a file in dir, runs the script on it and turns its output back into rows: one
// printed line per record, one hex group per field. Each call overwrites the same file, so one
// directory can serve several calls.
std::vector<Row> ReadWithPython(const nuvtest::TempDir& dir, const std::string& fileText) {
  const auto path = dir / "phonebook.txt";
  // Binary mode keeps each CR LF and lone LF as rendered. The temporary stream is closed at the
  // end of this statement, so the bytes are on disk before Python opens the file.
  std::ofstream(path, std::ios::binary) << fileText;
  int status = -1;
  const std::string out = test::RunPython(dir, kCsvReader, "'" + path.string() + "'", &status);
  EXPECT_EQ(status, 0) << out;
  std::vector<Row> rows;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    Row row;
    // Hex digits contain neither commas nor line breaks, so splitting is unambiguous even for
    // fields that hold both. A record a;;b arrives as 61,,62 and gives three fields, the middle
    // one empty.
    for (const std::string& hex : plat::Split(line, ',')) {
      const auto bytes = plat::HexDecode(hex);
      EXPECT_TRUE(bytes.has_value()) << line;
      // A group that fails to decode still adds an empty field, so the columns after it keep their
      // places in the comparison.
      row.emplace_back(bytes ? std::string(bytes->begin(), bytes->end()) : std::string());
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

struct PersonText {
  std::string last, first, company, email, email2, street, city, comment, comment2;
  std::string mobile, home;
};

// An empty phone text adds no number at all, so its column is expected to be empty. The numbers
// get an empty name of their own, because the full line takes its names from the contact.
std::unique_ptr<CContact> Build(const PersonText& p) {
  auto c = std::make_unique<CContact>(p.last, p.first, p.company);
  c->SetText(ContactField::Email, p.email);
  c->SetText(ContactField::Email2, p.email2);
  c->SetText(ContactField::Street, p.street);
  c->SetText(ContactField::City, p.city);
  c->SetText(ContactField::Comment, p.comment);
  c->SetText(ContactField::Comment2, p.comment2);
  if (!p.mobile.empty()) c->AddNumber("", p.mobile, storage::kComputer, -1, numtype::kMobile);
  if (!p.home.empty()) c->AddNumber("", p.home, storage::kComputer, -1, numtype::kHome);
  return c;
}

// The expected record is built from the contact's getters in the file's column order: nine texts,
// then one column per number type.
Row FullRow(const CContact& c) {
  Row row = {c.GetFullName(), c.GetLastName(), c.GetFirstName(), c.GetCompany(), c.GetEmail(),
             c.GetEmail2(),   c.GetAddress1Text(), c.GetComment(), c.GetComment2()};
  // The type is also the column offset: type t lands at index 9 + t, so a mobile number (type 1)
  // is in column 10.
  for (int type = 0; type < kNumberTypeCount; ++type) row.push_back(c.GetNumberOfType(type, false));
  return row;
}

struct PageCase {
  const char* name;
  plat::CodePageId page;
  std::vector<PersonText> people;
};

// The contact fixture comes first and the parameter interface is added, which lets TEST_P use
// both.
class PhonebookCsv : public ContactTest, public ::testing::WithParamInterface<PageCase> {};

// The file text and the expected records grow side by side, in the same order, and Python reads
// the whole text in one run. A quoting mistake in one line therefore also shows as shifted or
// merged records after it.
TEST_P(PhonebookCsv, PythonsCsvReaderGetsEveryFieldBack) {
  const PageCase& param = GetParam();
  // The page has to be in force before the contacts are built and rendered, and it stays so until
  // the test ends.
  ScopedAnsiPage page(param.page);
  ASSERT_TRUE(page.ok());
  nuvtest::TempDir dir;

  std::string file = GetFullPhonebookHeader();
  // At this point the text is the header alone. Its last two characters, the CR LF, are no part of
  // the last column name, so they are cut off before the split.
  std::vector<Row> expected = {plat::Split(std::string_view(file).substr(0, file.size() - 2), ';')};
  std::vector<std::unique_ptr<CContact>> contacts;
  for (const PersonText& p : param.people) {
    contacts.push_back(Build(p));
    file += contacts.back()->GetFullPhonebookLine(NumberSelection::All);
    expected.push_back(FullRow(*contacts.back()));
  }
  // Numbers without a person, in the simple and the full file's form.
  for (const PersonText& p : param.people) {
    // The values 1;4;1 expected from this entry are its storage, position and type, in that order.
    const CContactNumber entry(p.last, "+33612345678", storage::kSim, 4, numtype::kMobile);
    file += entry.GetPhonebookLine();
    expected.push_back({entry.GetName(), "+33612345678", "1", "4", "1"});
    file += entry.GetUnnamedPhonebookLine();
    // An unnamed number fills the same 16 columns as a person: the name goes in column 0, the
    // number in column 9 + 1 = 10, and the other 14 stay empty.
    Row unnamed(16);
    unnamed[0] = entry.GetName();
    unnamed[9 + numtype::kMobile] = "+33612345678";
    expected.push_back(unnamed);
  }

  const std::vector<Row> rows = ReadWithPython(dir, file);
  // The counts must agree before the loop indexes both lists. They differ, for instance, when a
  // line break inside a field ends a record early.
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], expected[i]) << "row " << i;
}

// A contact with more numbers of a type than the file has columns for: the
// further ones follow on lines under its names, each column one number, and
// the selection still decides which are written.
TEST_F(ContactTest, TheFullFileKeepsEveryNumberOfAType) {
  nuvtest::TempDir dir;
  CContact c("Martin", "Paul", "Acme");
  c.SetText(ContactField::Email, "paul@acme.example");
  c.AddNumber("", "+33611111111", storage::kComputer, -1, numtype::kMobile);
  c.AddNumber("", "+33140000000", storage::kComputer, -1, numtype::kMain);
  c.AddNumber("", "+33622222222", storage::kSim, 3, numtype::kMobile);
  c.AddNumber("", "+33150000001", storage::kComputer, -1, numtype::kHome);
  c.AddNumber("", "+33150000002", storage::kPhone, 7, numtype::kHome);
  CContactNumber& third = c.AddNumber("", "+33150000003", storage::kComputer, -1, numtype::kHome);
  // Builds an expected record. The names stand on each line of the contact, but the company,
  // e-mail and other texts are given on the first line alone.
  const auto row = [&](bool first, std::vector<std::pair<int, std::string>> numbers) {
    Row r = {c.GetFullName(), "Martin", "Paul"};
    for (const std::string& text : {std::string("Acme"), std::string("paul@acme.example"), std::string(),
                                    std::string(), std::string(), std::string()}) {
      r.push_back(first ? text : std::string());
    }
    // Three names and six texts make nine columns; resizing to 16 appends seven empty number
    // columns, which the loop below fills by type.
    r.resize(16);
    for (const auto& [type, number] : numbers) r[9 + static_cast<std::size_t>(type)] = number;
    return r;
  };
  struct SelectionCase {
    const char* what;
    NumberSelection selection;
    std::vector<Row> rows;
  };
  // All flags are cleared first, so that exactly two numbers are selected: the third home number
  // and index 2, the mobile number on the SIM.
  c.SelectAllNumbers(false);
  third.SetSelected(true);
  c.GetNumber(2).SetSelected(true);
  // Line k takes the k-th written number of each type: one main, two mobile and three home numbers
  // need three lines. Unselected numbers take up no place, so in the second case the second mobile
  // and the third home number both move up to the first line.
  const std::vector<SelectionCase> cases = {
      {"all",
       NumberSelection::All,
       {row(true, {{numtype::kMain, "+33140000000"}, {numtype::kMobile, "+33611111111"}, {numtype::kHome, "+33150000001"}}),
        row(false, {{numtype::kMobile, "+33622222222"}, {numtype::kHome, "+33150000002"}}),
        row(false, {{numtype::kHome, "+33150000003"}})}},
      {"selected", NumberSelection::SelectedOnly,
       {row(true, {{numtype::kMobile, "+33622222222"}, {numtype::kHome, "+33150000003"}})}},
  };
  for (const SelectionCase& k : cases) {
    EXPECT_EQ(ReadWithPython(dir, c.GetFullPhonebookLine(k.selection)), k.rows) << k.what;
  }
}

// Names with the separator, double quotes, line breaks, blanks at the ends,
// a NUL byte, and letters of the page's script.
const PersonText kAwkward = {"Dupont;Durand", "  Jean ", "ACME \"Paris\"", "\"jean\"@acme.fr", "a;b@c.d",
                             "1 rue X", "Paris",          "line 1\r\nline 2",      "lone\nfeed",     "0612345678",
                             "0140000000"};
// The length 8 is passed because a string built from the bare literal would end at the NUL, after
// "nul". This person has no phone numbers either, so the line ends in empty columns.
const PersonText kQuoteOnly = {"\"", "", "", "", "", "", "", std::string("nul\0byte", 8), ";", "", ""};

// Some literals are split because a hex escape takes in every hex digit that follows: "\xF3" "d"
// written as one piece would be read as the single escape \xF3d. The case names become part of the
// test names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Pages, PhonebookCsv,
    ::testing::Values(
        PageCase{"Western", 1252,
                 {kAwkward, kQuoteOnly,
                  {"M\xFCller;Sch\xF6n", "Fran\xE7oise", "Soci\xE9t\xE9 \"G\xE9n\xE9rale\"", "", "", "", "Z\xFCrich",
                   "\x80 100", "", "0612345678", ""}}},
        PageCase{"CentralEuropeanNeedsUnicode", 1250,
                 {kAwkward,
                  {"\xA3\xF3" "d\x9F;W\xB3odek", "\x8A" "imon", "\"Firma\"", "", "", "", "", "p\xF3\xB3\r\nnoc", "",
                   "0612345678", ""}}},
        PageCase{"Japanese", 932,
                 {{"\x8E\x52\x93\x63;\x91\xBE\x98\x59", "\x91\xBE", "\"\x8A\x94\"", "", "", "", "", "a\r\nb", "",
                   "0612345678", ""}}},
        PageCase{"Utf8", 65001,
                 {kAwkward,
                  {"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD;\xE6\x9D\x8E", "\xF0\x9F\x98\x80", "\"\xCE\x91\"", "", "", "",
                   "", "\xE2\x82\xAC\r\n", "", "0612345678", "0140000000"}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dravinsel
