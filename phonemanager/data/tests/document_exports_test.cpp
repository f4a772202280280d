// The export kinds of the document: which combination of file kind and
// content writes which file, and the vCard, text and delimited renderings
// of the address book.
#include <gtest/gtest.h>

#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/tests/ContactTestSupport.h"
#include "phonemanager/data/tests/DocumentFakes.h"
#include "phonemanager/data/tests/DocumentTestSupport.h"
#include "testing/TempDir.h"

namespace dravinsel {
namespace {

namespace fs = std::filesystem;

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class DocumentExportTest : public test::ContactTest {
 protected:
  void SetUp() override {
    ContactTest::SetUp();
    doc_.GetUnassignedNumbersEntry().AddNumber("Taxi", "0145454545", storage::kSim, 9, numtype::kMain);
    doc_.AddUser(test::SampleContact("A"));
    doc_.AddUser(test::SampleContact("B"));
    doc_.AddMessage(test::SampleMessage(0, -1, 1, "hello", "0611", 1700000000));
  }
  nuvtest::TempDir dir_;
  test::FakeDocumentSync sync_;
  test::ScriptedPrompts prompts_;
  CGSMSyncDoc doc_{&sync_, &prompts_};
};

TEST_F(DocumentExportTest, TheKindAndTheContentDecideTheFile) {
  struct Case {
    const char* what;
    int filterIndex;
    bool calendarOffered;
    int content;
    bool written;
    const char* begins;
  } const cases[] = {
      {"own format", 1, false, exportmode::kAll, true, "[INFOS]\r\nExportVersion=1\r\n"},
      {"vCard of the address book", 2, false, exportmode::kContacts, true, "BEGIN:VCARD"},
      {"vCard of messages writes nothing", 2, true, exportmode::kMessages, false, ""},
      {"vCalendar of everything writes nothing", 3, true, exportmode::kAll, false, ""},
      {"third entry without calendar is text", 3, false, exportmode::kContacts, true, "Taxi"},
      {"fourth entry without calendar is delimited", 4, false, exportmode::kContacts, true, "Last name;Number"},
      {"delimited messages write nothing", 5, true, exportmode::kMessages, false, ""},
  };
  for (const Case& c : cases) {
    const fs::path path = dir_ / (std::string(c.what) + ".out");
    const bool ok = doc_.ExportByKind({path, c.filterIndex, c.calendarOffered, c.content, false});
    EXPECT_EQ(ok, c.written) << c.what;
    EXPECT_EQ(fs::exists(path), c.written) << c.what;
    if (!c.written) continue;
    EXPECT_EQ(test::ReadFileText(path).rfind(c.begins, 0), 0u) << c.what;
  }
  EXPECT_EQ(CGSMSyncDoc::ExportKindOf(3, false), exportkind::kText);
  EXPECT_EQ(CGSMSyncDoc::ExportKindOf(3, true), exportkind::kVCalendar);
}

TEST_F(DocumentExportTest, TheVCardFileHoldsEveryNumberAndContact) {
  const fs::path path = dir_ / "book.vcf";
  ASSERT_TRUE(doc_.ExportContactsVcf(path, false));
  const std::string text = test::ReadFileText(path);
  EXPECT_EQ(Count(text, "BEGIN:VCARD"), 3u) << "the unnamed number, then the two contacts";
  EXPECT_EQ(Count(text, "END:VCARD"), 3u);
  EXPECT_NE(text.find("0145454545"), std::string::npos);
  EXPECT_EQ(Count(text, "0612345678"), 2u);

  doc_.contacts()[2]->GetNumber(0).SetSelected(true);
  ASSERT_TRUE(doc_.ExportContactsVcf(path, true));
  const std::string selected = test::ReadFileText(path);
  EXPECT_EQ(Count(selected, "BEGIN:VCARD"), 1u);
  EXPECT_NE(selected.find("Dupont B"), std::string::npos);
}

TEST_F(DocumentExportTest, TheDelimitedFileQuotesWhatWouldShiftItsColumns) {
  const fs::path path = dir_ / "book.csv";
  ASSERT_TRUE(doc_.ExportPhonebookCsv(path, false));
  const std::string text = test::ReadFileText(path);
  EXPECT_EQ(Count(text, "\r\n"), 1u + 7u) << "the header and one line per number";
  EXPECT_NE(text.find("\"Dupont;M\""), std::string::npos) << text;
}

}  // namespace
}  // namespace dravinsel
