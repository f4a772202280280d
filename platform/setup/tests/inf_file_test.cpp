// The INF reader on the forms real setup files use and on damaged ones.
#include "platform/setup/InfFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plat {
namespace {

// One text holds all the forms, and the checks below take them apart one by one.
TEST(InfFileTest, ReadsTheFormsRealFilesUse) {
  const std::string text =
      "\xEF\xBB\xBF; a comment before anything\r\n"
      "stray = line before the first section\r\n"
      "[Version]\r\n"
      "Signature=\"$Windows NT$\"   ; trailing comment\r\n"
      "  Class = Modem\r\n"
      "[ Strings ]\r\n"
      "Quoted = \"a; b, \"\"c\"\"\"\r\n"
      "Long = first, \\\r\n"
      "   second\r\n"
      "\r\n"
      "[Models]\r\n"
      "%Quoted% = Install, ID\\One ; the model\r\n"
      "HKR,, DCB, 1, 1C,00\r\n"
      "[version]\r\n"
      "Provider = %Quoted%";  // no line end at the end of the file
  std::string error;
  const std::optional<InfFile> inf = InfFile::Parse(text, &error);
  ASSERT_TRUE(inf.has_value()) << error;
  // The stray line before the first header makes no section, and the blanks inside "[ Strings ]"
  // are not part of its name.
  ASSERT_EQ(inf->sections().size(), 3u) << "[version] adds to [Version]";
  EXPECT_EQ(inf->ClassName(), "Modem");
  const InfLine* signature = inf->Find("version", "SIGNATURE");
  ASSERT_NE(signature, nullptr);
  // The raw value keeps its quotes but loses the trailing comment; the parsed values have the
  // quotes removed.
  EXPECT_EQ(signature->rawValue, "\"$Windows NT$\"");
  EXPECT_EQ(signature->values, (std::vector<std::string>{"$Windows NT$"}));
  ASSERT_NE(inf->StringValue("quoted"), nullptr);
  // Inside quotes a semicolon starts no comment, a comma splits nothing and a doubled quote stands
  // for one.
  EXPECT_EQ(*inf->StringValue("quoted"), "a; b, \"c\"");
  const InfLine* longLine = inf->Find("Strings", "Long");
  ASSERT_NE(longLine, nullptr);
  EXPECT_EQ(longLine->values, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(longLine->lineNumber, 8u);
  // The lookup by value ignores case too, but returns the key as the file spells it.
  ASSERT_NE(inf->StringKeyOf("A; B, \"C\""), nullptr);
  EXPECT_EQ(*inf->StringKeyOf("A; B, \"C\""), "Quoted");
  const InfSection* models = inf->Section("Models");
  ASSERT_NE(models, nullptr);
  ASSERT_EQ(models->lines.size(), 2u);
  EXPECT_EQ(models->lines[0].key, "%Quoted%");
  EXPECT_EQ(models->lines[0].values, (std::vector<std::string>{"Install", "ID\\One"}));
  // A line without '=' has no key, and all its fields become values.
  EXPECT_TRUE(models->lines[1].key.empty());
  // The empty field after HKR is kept, so the later values hold their positions.
  EXPECT_EQ(models->lines[1].values, (std::vector<std::string>{"HKR", "", "DCB", "1", "1C", "00"}));
  // "%%" gives a single percent sign, and a token without a string stays as written.
  EXPECT_EQ(inf->Expand("%Quoted%/%%/%Missing%"), "a; b, \"c\"/%/%Missing%");
  ASSERT_NE(inf->Find("Version", "Provider"), nullptr);
}

TEST(InfFileTest, ADamagedFileIsRefusedWithWhereItIsDamaged) {
  struct DamagedInfCase {
    const char* name;
    // A std::string, because the NUL case needs an explicit length: its 13 characters end with the
    // NUL, where a plain C string would stop before it.
    std::string text;
    const char* reason;
  };
  // The oversized text passes the limit by only the four characters of its header line.
  const DamagedInfCase cases[] = {
      {"header without bracket", "[Version]\nClass=Modem\n[Strings\nA=\"b\"\n", "line 3: a section header without ']'"},
      {"text after a header", "[Version] Class=Modem\n", "line 1: text after a section header"},
      {"quote left open", "[Strings]\nA = \"open\n", "line 2: a quote is left open"},
      {"empty key", "[Strings]\n = value\n", "line 2: a line with an empty key"},
      {"NUL byte", std::string("[Strings]\nA=\0\n", 13), "the file holds a NUL byte"},
      {"too large", "[S]\n" + std::string(InfFile::kMaxSize, 'x'), "the file is larger than 4 MB"},
  };
  for (const DamagedInfCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(InfFile::Parse(c.text, &error).has_value());
    // The whole reason is compared, so a wrong line number fails as well.
    EXPECT_EQ(error, c.reason);
  }
  EXPECT_FALSE(InfFile::Load("/nonexistent/none.inf").has_value());
}

}  // namespace
}  // namespace plat
