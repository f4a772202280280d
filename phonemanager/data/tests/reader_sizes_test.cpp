// The INI syntax, the INI file class and the export file reader on files of
// hostile size and shape (1 to 20 MB: a million lines, one endless line, a
// million sections, runs of NUL bytes, tens of thousands of contacts).
// Each is read to its end in work proportional to its size; this test
// case's ctest time-out is the bound (a reader that searches the file from
// its start for every section never gets through these).
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "connect/app/inisyntax/IniSyntax.h"
#include "phonemanager/data/exportfile/ExportFileReader.h"
#include "phonemanager/data/exportfile/ExportFileWriter.h"
#include "phonemanager/data/ini/IniFile.h"
#include "phonemanager/data/tests/ContactTestSupport.h"
#include "testing/TempDir.h"

namespace dravinsel {
namespace {

namespace fs = std::filesystem;

std::string Repeat(const std::string& piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

std::string NumberedSections(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += "[" + std::to_string(i) + "]\r\nK=" + std::to_string(i) + "\r\n";
  return text;
}

TEST(IniSizesTest, HostileTextsParseInOnePass) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t sections;
    std::size_t pairs;  // in all sections
    std::size_t nulBytes;
  };
  const Case cases[] = {
      {"a million keys", "[S]\r\n" + Repeat("KEY=value\r\n", 1000000), 1, 1000000, 0},
      {"one 20 MB line", "[S]\r\nK=" + std::string(20u << 20, 'v'), 1, 1, 0},
      {"a million sections", Repeat("[S]\r\n", 1000000), 1000000, 0, 0},
      {"8 MB of NUL bytes", "[S]\r\nK=v\r\n" + std::string(8u << 20, '\0'), 1, 1, 8u << 20},
      {"20 MB of equal signs", "[S]\r\n" + std::string(20u << 20, '='), 1, 1, 0},  // an empty key
      {"bare carriage returns", "[S]\r\nK=v" + std::string(8u << 20, '\r'), 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const nuvini::IniParseResult parsed = nuvini::ParseIniText(c.text);
    EXPECT_EQ(parsed.sections.size(), c.sections);
    std::size_t pairs = 0;
    for (const auto& section : parsed.sections) pairs += section.pairs.size();
    EXPECT_EQ(pairs, c.pairs);
    EXPECT_EQ(parsed.nulBytes, c.nulBytes);
  }
}

// A file of 300 000 sections looked up one by one, as the export reader
// walks the contact sections 0, 1, 2 ...
TEST(IniSizesTest, EverySectionOfALargeFileIsFoundDirectly) {
  nuvtest::TempDir dir;
  constexpr std::size_t kSections = 300000;
  std::ofstream(dir / "many.ini", std::ios::binary) << NumberedSections(kSections) << "[s]\r\nA=lower\r\n[S]\r\nA=upper\r\n";
  CIniFile file(dir / "many.ini");
  ASSERT_TRUE(file.Open(false));
  std::size_t found = 0;
  for (std::size_t i = 0; i < kSections; ++i) {
    if (file.GetString(std::to_string(i), "K", "") == std::to_string(i)) ++found;
  }
  EXPECT_EQ(found, kSections);
  EXPECT_EQ(file.GetString("S", "A", ""), "lower");  // the first of a name, whatever its case
  EXPECT_EQ(file.GetString("missing", "K", "none"), "none");
}

// The index follows sections made and removed in write mode.
TEST(IniSizesTest, SectionsMadeAndRemovedAreFoundAsBefore) {
  nuvtest::TempDir dir;
  std::ofstream(dir / "f.ini", std::ios::binary) << "[A]\r\nK=1\r\n[a]\r\nK=2\r\n[B]\r\nK=3\r\n";
  CIniFile file(dir / "f.ini");
  ASSERT_TRUE(file.Open(true));
  EXPECT_EQ(file.GetString("a", "K", ""), "1");
  EXPECT_TRUE(file.RemoveSection("A"));  // both of that name
  EXPECT_EQ(file.GetString("A", "K", "gone"), "gone");
  EXPECT_EQ(file.GetString("b", "K", ""), "3");
  EXPECT_TRUE(file.WriteString("c", "K", "4"));
  EXPECT_EQ(file.GetString("C", "K", ""), "4");
  EXPECT_TRUE(file.Close());
  CIniFile again(dir / "f.ini");
  ASSERT_TRUE(again.Open(false));
  EXPECT_EQ(again.GetText(), "[B]\r\nK=3\r\n[c]\r\nK=4\r\n");
}

class ExportSizesTest : public test::ContactTest {};

TEST_F(ExportSizesTest, AProfileOfManyContactsAndMessagesIsReadInOnePass) {
  constexpr int kContacts = 50000;
  constexpr int kMessages = 25000;
  std::vector<std::unique_ptr<CContact>> contacts;
  for (int i = 0; i < kContacts; ++i) {
    auto c = std::make_unique<CContact>("Name" + std::to_string(i), "First", "");
    c->AddNumber("", "06" + std::to_string(10000000 + i), storage::kComputer, -1, numtype::kMobile);
    contacts.push_back(std::move(c));
  }
  std::vector<std::unique_ptr<CMessageRecord>> messages;
  for (int i = 0; i < kMessages; ++i) {
    auto m = std::make_unique<CMessageRecord>();
    const std::string number = "+33612345678";
    const std::string text = "Message " + std::to_string(i);
    m->SetFields(0, -1, 1, 1700000000 + i, 0, &number, &text, false, 0, 0, 0, "");
    messages.push_back(std::move(m));
  }
  nuvtest::TempDir dir;
  const fs::path path = dir / "Profile_0.dvz";
  ExportWriteOptions write;
  write.mode = exportmode::kProfile;
  ASSERT_TRUE(CExportFileWriter::Write(path, {contacts, messages, {}, {}, {}}, write));
  EXPECT_GT(fs::file_size(path), 2u << 20);

  ExportReadOptions read;
  read.ownFile = true;
  ExportFileContent content;
  std::string error;
  ASSERT_EQ(CExportFileReader::Read(path, read, content, &error), ExportReadStatus::Read) << error;
  EXPECT_EQ(content.contacts.size(), static_cast<std::size_t>(kContacts));
  EXPECT_EQ(content.messages.size(), static_cast<std::size_t>(kMessages));
  ASSERT_FALSE(content.contacts.empty());
  EXPECT_EQ(content.contacts.back()->GetLastName(), "Name" + std::to_string(kContacts - 1));
}

}  // namespace
}  // namespace dravinsel
