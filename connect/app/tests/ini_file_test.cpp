/*
 * Runs the INI reader against small files written to a temporary folder and compares what it finds
 * with fixed strings. A test writes the bytes, builds a reader on the path, opens it, selects a
 * section and then looks keys up in the current section, in that order. Which section is current
 * is state that one selection leaves for the next, and some checks depend on it. When an open
 * fails, the platform's last error tells why.
 */
#include "connect/app/ini/IniFile.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>

#include "platform/core/Errors.h"
#include "testing/ScopedAnsiPage.h"
#include "testing/TempDir.h"

namespace nuvgprs {
namespace {

class IniReaderTest : public ::testing::Test {
 protected:
  // Binary mode keeps line ends and high bytes as given. The temporary stream closes at the end of
  // its statement, so the file is complete before a reader opens it; writing the same name again
  // replaces the content.
  std::filesystem::path Write(const std::string& name, const std::string& content) {
    const auto path = dir_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  nuvtest::TempDir dir_;
};

TEST_F(IniReaderTest, ReadsTheOperatorDatabaseShape) {
  CIniFile ini(Write("profiles.inf",
                     "; operator database\r\n"
                     "[Operators]\r\n"
                     "208=France default ; with notes \r\n"
                     "20801=Network one\tcomment after a tab\r\n"
                     "empty=\r\n"
                     "lower=found\r\n"
                     "[No closing bracket\r\n"
                     "x=1\r\n"));
  ASSERT_TRUE(ini.Open());
  ASSERT_TRUE(ini.SelectSection("OPERATORS"));
  const CIniSection* s = ini.GetCurrentSection();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetString("208", "-"), "France default ; with notes ");
  EXPECT_EQ(s->GetString("20801", "-"), "Network one");
  EXPECT_EQ(s->GetString("EMPTY", "absent"), "absent");
  EXPECT_EQ(s->GetString("LOWER", "-"), "found");
  EXPECT_EQ(s->GetString("Lower", "-"), "found");
  EXPECT_EQ(s->GetString("20810", "none"), "none");
  // No key 20810 exists, but the key 208 is contained in it, so the country's value answers; 20801
  // is not contained in 20810.
  EXPECT_EQ(s->GetString("20810", "none", IniLookup::Contained), "France default ; with notes ");
  ASSERT_TRUE(ini.SelectSection("no closing bracket"));
  EXPECT_EQ(ini.GetCurrentSection()->GetString("x", ""), "1");
  // A failed selection also drops the current section, so the pointer is null afterwards and not
  // the section selected before.
  EXPECT_FALSE(ini.SelectSection("Missing"));
  EXPECT_EQ(ini.GetCurrentSection(), nullptr);
  EXPECT_FALSE(ini.IsDamaged());
}

// An operator database of the Windows programs holds its names in 1252
// bytes; on a UTF-8 page they read with their accents, and a file the suite
// wrote in UTF-8 reads the same. On 1252 the bytes stand as they are.
TEST_F(IniReaderTest, OperatorNamesOfEitherPageKeepTheirAccents) {
  struct Case {
    plat::CodePageId page;
    std::string file;
    std::string seen;
  };
  const std::string windows = "[Operators]\r\n20801=Op\xE9rateur \x80 M\xFCnchen\r\n";
  const std::string utf8 = "[Operators]\r\n20801=Op\xC3\xA9rateur \xE2\x82\xAC M\xC3\xBCnchen\r\n";
  const Case cases[] = {
      {plat::kCodePageUtf8, windows, "Op\xC3\xA9rateur \xE2\x82\xAC M\xC3\xBCnchen"},
      {plat::kCodePageUtf8, utf8, "Op\xC3\xA9rateur \xE2\x82\xAC M\xC3\xBCnchen"},
      {plat::kCodePageWestern, windows, "Op\xE9rateur \x80 M\xFCnchen"},
  };
  for (const Case& c : cases) {
    // Declared before the reader and inside the loop, so each case opens and looks up under its
    // own page.
    const nuvtest::ScopedAnsiPage page(c.page);
    ASSERT_TRUE(page.ok());
    CIniFile ini(Write("profiles.inf", c.file));
    ASSERT_TRUE(ini.Open());
    ASSERT_TRUE(ini.SelectSection("OPERATORS"));
    EXPECT_EQ(ini.GetCurrentSection()->GetString("20801", "-"), c.seen) << c.page;
  }
}

TEST_F(IniReaderTest, OpenFailsClearly) {
  CIniFile noPath;
  EXPECT_FALSE(noPath.Open());
  CIniFile missing(dir_ / "missing.inf");
  EXPECT_FALSE(missing.Open());
  EXPECT_EQ(plat::LastError(), plat::err::FileNotFound);
  EXPECT_FALSE(missing.IsOpen());
  CIniFile folder(dir_.path());
  EXPECT_FALSE(folder.Open());
  EXPECT_EQ(plat::LastError(), plat::err::AccessDenied);
  CIniFile empty(Write("empty.inf", ""));
  ASSERT_TRUE(empty.Open());
  EXPECT_TRUE(empty.sections().empty());
}

TEST_F(IniReaderTest, AFileHeldByAWriterIsRefusedWithASharingViolation) {
  const auto path = Write("held.inf", "[A]\r\nk=v\r\n");
  const int fd = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  // The lock belongs to this open file description, so the reader's own open conflicts with it
  // even within one process. Closing the descriptor releases it, and the same reader object can
  // then open.
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  CIniFile ini(path);
  EXPECT_FALSE(ini.Open());
  EXPECT_EQ(plat::LastError(), plat::err::SharingViolation);
  ::close(fd);
  EXPECT_TRUE(ini.Open());
}

TEST_F(IniReaderTest, ADamagedFileOpensWithWhatCanBeRead) {
  std::string content = "[A]\r\nk1=v1\r\n";
  // The count constructor is needed because a literal would end at its first zero byte.
  content += std::string(40, '\0');
  content += "\r\n[B]\r\nk2=v2\r\n";
  CIniFile ini(Write("damaged.inf", content));
  ASSERT_TRUE(ini.Open());
  EXPECT_TRUE(ini.IsDamaged());
  ASSERT_TRUE(ini.SelectSection("B"));
  EXPECT_EQ(ini.GetCurrentSection()->GetString("K2", ""), "v2");
  ini.Close();
  EXPECT_FALSE(ini.IsDamaged());
}

TEST_F(IniReaderTest, SelectionPrefersTheExactNameOfTheCurrentSection) {
  CIniFile ini(Write("two.inf", "[sms]\r\nk=lower\r\n[SMS]\r\nk=upper\r\n"));
  ASSERT_TRUE(ini.Open());
  ASSERT_TRUE(ini.SelectSection("SMS"));  // the last section read is current
  EXPECT_EQ(ini.GetCurrentSection()->GetString("k", ""), "upper");
  ASSERT_TRUE(ini.SelectSection("Sms"));  // no exact match: the first one
  EXPECT_EQ(ini.GetCurrentSection()->GetString("k", ""), "lower");
  // The name is the same as in the first selection but the answer differs: [sms] is current now
  // and matches without case, so [SMS] further down is not reached. The order of these three
  // selections matters.
  ASSERT_TRUE(ini.SelectSection("SMS"));
  EXPECT_EQ(ini.GetCurrentSection()->GetString("k", ""), "lower");
}

}  // namespace
}  // namespace nuvgprs
