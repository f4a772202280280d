// The service centres of "csca.inf": the program folder's copy as defaults,
// the user's own copy for what the user adds, the "Name [number]" text of
// the composers' combo, names that would break the file refused; crudini
// (an independent INI reader) reads what we write.
#include <gtest/gtest.h>

#include <fstream>

#include "phonemanager/data/tests/PythonOracle.h"
#include "phonemanager/ui/messages/ServiceCentreFile.h"
#include "platform/files/FileContent.h"
#include "testing/TempDir.h"

namespace dravinsel {
namespace {

namespace fs = std::filesystem;

// crudini's answer for one key, without its line end; "<missing>" when it
// finds none.
std::string CrudiniGet(const fs::path& file, const std::string& key) {
  int status = 0;
  // Path and key stand in single quotes for the shell, so neither may contain one. The exit status
  // tells a key that is absent from one with an empty value.
  std::string out = test::RunCommandOutput("crudini --get '" + file.string() + "' _SMS_ '" + key + "' 2>/dev/null", &status);
  if (status != 0) return "<missing>";
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// The paths are built from dir and the file object from both paths, so the order of these members
// matters. No folder is made here: a test that writes a file directly creates its parent first.
class ServiceCentreFileTest : public ::testing::Test {
 protected:
  // Binary mode keeps the line ends as given, and the temporary stream is closed by the end of the
  // statement, so the text is on disk on return.
  void WriteDefaults(const std::string& text) { std::ofstream(defaults, std::ios::binary) << text; }
  [[nodiscard]] std::string UserText() const {
    std::string text;
    (void)plat::ReadWholeFile(user, text);
    return text;
  }
  nuvtest::TempDir dir;
  fs::path defaults = dir / "install" / "csca.inf";
  fs::path user = dir / "config" / "Dravinsel" / "csca.inf";
  CServiceCentreFile file{defaults, user};
};

TEST_F(ServiceCentreFileTest, TheCombosTextGivesNameAndDialNumber) {
  struct Case {
    const char* text;
    const char* name;
    const char* number;
  };
  // The number keeps its plus sign and digits and loses spaces and hyphens: "+33-689 004 000"
  // becomes "+33689004000". Blanks between name and bracket are dropped as well.
  const Case cases[] = {
      {"Name [+33 1 23]", "Name", "+33123"},
      {"Orange France  [+33-689 004 000]", "Orange France", "+33689004000"},
      {"[+33123]", "", "+33123"},
      {"Name +33123", "", ""},  // no brackets: nothing
      {"", "", ""},
  };
  for (const Case& c : cases) {
    const ServiceCentre centre = CServiceCentreFile::ParseCentreText(c.text);
    EXPECT_EQ(centre.name, c.name) << c.text;
    EXPECT_EQ(centre.number, c.number) << c.text;
  }
  EXPECT_EQ(CServiceCentreFile::ItemText({"Name", "+33123"}), "Name [+33123]");
}

TEST_F(ServiceCentreFileTest, AStoredCentreIsTheUsersAndReadsBackThroughCrudini) {
  fs::create_directories(defaults.parent_path());
  WriteDefaults("[_SMS_]\r\nSFR=+33609001390\r\nOrange=+33689004000\r\n");
  const ServiceCentre typed = CServiceCentreFile::ParseCentreText("Name [+33 1 23]");
  // The user's folder does not exist yet, so Store has to create it along with the section header.
  ASSERT_TRUE(file.Store(typed.name, typed.number));
  EXPECT_EQ(CrudiniGet(user, "Name"), "+33123");
  EXPECT_EQ(UserText(), "[_SMS_]\r\nName=+33123\r\n");
  // A default replaced by the user's number of the same name (any case).
  ASSERT_TRUE(file.Store("orange", "+33600000000"));
  EXPECT_EQ(CrudiniGet(user, "orange"), "+33600000000");
  ASSERT_TRUE(file.Store("Name", "+33999"));  // the user's own entry replaced in its line
  EXPECT_EQ(UserText(), "[_SMS_]\r\nName=+33999\r\norange=+33600000000\r\n");
  // Defaults come first in their own order. The user's "orange" replaces the number of "Orange" in
  // place, under the default's spelling, and names the defaults lack follow at the end.
  EXPECT_EQ(file.Read(), (std::vector<ServiceCentre>{{"SFR", "+33609001390"}, {"Orange", "+33600000000"}, {"Name", "+33999"}}));
  std::string program;
  ASSERT_TRUE(plat::ReadWholeFile(defaults, program));
  EXPECT_EQ(program, "[_SMS_]\r\nSFR=+33609001390\r\nOrange=+33689004000\r\n") << "the program's copy is never written";
}

TEST_F(ServiceCentreFileTest, TheUsersOtherSectionsAndLinesStay) {
  fs::create_directories(user.parent_path());
  std::ofstream(user, std::ios::binary) << "; my centres\r\n[Other]\r\nA=1\r\n[_SMS_]\r\nOld=+331\r\n\r\n[Last]\r\nB=2";
  ASSERT_TRUE(file.Store("New", "+332"));
  // The new entry goes straight after the section's last one, before the blank line; comment,
  // other sections and the missing final line end stay byte for byte.
  EXPECT_EQ(UserText(), "; my centres\r\n[Other]\r\nA=1\r\n[_SMS_]\r\nOld=+331\r\nNew=+332\r\n\r\n[Last]\r\nB=2");
  EXPECT_EQ(CrudiniGet(user, "New"), "+332");
  EXPECT_EQ(CrudiniGet(user, "Old"), "+331");
  // The section last, without a final line end.
  std::ofstream(user, std::ios::binary | std::ios::trunc) << "[_SMS_]\r\nOld=+331";
  ASSERT_TRUE(file.Store("New", "+332"));
  // The old last line must first be given its line end, or the new entry would run on into the
  // value "+331".
  EXPECT_EQ(UserText(), "[_SMS_]\r\nOld=+331\r\nNew=+332\r\n");
}

TEST_F(ServiceCentreFileTest, NamesAndNumbersThatWouldBreakTheFileAreRefusedAndNothingIsWritten) {
  struct Case {
    std::string name;
    std::string number;
  };
  // An equals sign would end the key early, a line break could open another section, and a leading
  // bracket or semicolon would turn the entry into a header or comment. "+33 1" is refused as
  // well, so typed text has to go through ParseCentreText first. The last name is built with its
  // length because a plain literal would stop at the NUL and leave the acceptable "Nul".
  const Case cases[] = {
      {"A=B", "+331"},          {"Evil\r\n[Other]", "+331"}, {"Line\nBreak", "+331"}, {"Tab\tName", "+331"},
      {"[Section]", "+331"},    {"; comment", "+331"},       {"", "+331"},            {" Padded", "+331"},
      {"Name", ""},             {"Name", "+33 1"},           {"Name", "+33;ATD"},     {"Name", std::string(32, '1')},
      {std::string("Nul\0x", 5), "+331"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(file.Store(c.name, c.number)) << c.name << " = " << c.number;
  }
  // This has to come before the accepted Store below, which creates the file.
  EXPECT_FALSE(fs::exists(user)) << "nothing written";
  EXPECT_TRUE(file.Store("Name", std::string(31, '1'))) << "31 digits read back whole";
}

TEST_F(ServiceCentreFileTest, MissingFilesGiveNothingAndLongNumbersReadCut) {
  // Neither file nor its folder exists at this point; that counts as an empty list.
  EXPECT_TRUE(file.Read().empty());
  fs::create_directories(defaults.parent_path());
  WriteDefaults("[_sms_]\nLong=" + std::string(40, '7') + "\nEmpty=\nFirst=+331\nFirst=+332\n");
  // The section name matches in lower case and bare line feeds are accepted. Forty digits are cut
  // to 31, the same limit Store enforces, the entry without a number is left out, and of two equal
  // names the first one counts.
  EXPECT_EQ(file.Read(), (std::vector<ServiceCentre>{{"Long", std::string(31, '7')}, {"First", "+331"}}));
}

}  // namespace
}  // namespace dravinsel
