/*
 * Checks the INI file class by its return values and error codes and by the bytes it leaves on
 * disk. The usual path is to write a small file, open it, change it through the object, close it
 * and compare the whole file, because changes reach the disk on closing. Some tests then reopen
 * the file to check the reading side. A child process that holds a lock, a virtual clock and a
 * lowered file size limit bring about the failures, and Python's configparser serves as an
 * independent reader and writer of the same format.
 */
#include "phonemanager/data/ini/IniFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "phonemanager/data/tests/PythonOracle.h"
#include "platform/clock/VirtualClock.h"
#include "platform/core/Errors.h"
#include "platform/files/FileAttributes.h"
#include "testing/TempDir.h"

namespace dravinsel {
namespace {

using namespace std::string_literals;

// Binary mode passes the bytes through unchanged, so the expected texts can spell out CR LF and
// NUL bytes. A file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// GoogleTest makes a new fixture object for each test, so every test works in a folder of its own
// and may reuse file names.
class IniFileTest : public ::testing::Test {
 protected:
  std::filesystem::path Write(const std::string& name, const std::string& content) {
    const auto path = dir_ / name;
    // The stream is a temporary that is closed at the end of this statement, so the content is on
    // disk before the path is returned.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  nuvtest::TempDir dir_;
};

TEST_F(IniFileTest, KeysAreWrittenUpperCasedAndFoundInAnyCase) {
  const auto path = dir_ / "profile.dvz";
  {
    CIniFile ini(path);
    ASSERT_TRUE(ini.Open(true));
    EXPECT_TRUE(ini.WriteString("Infos", "Name", "Dupont"));
    EXPECT_TRUE(ini.WriteInt("Infos", "Count", 3));
    EXPECT_TRUE(ini.Close());
  }
  // Only the keys are upper-cased: the section name keeps its case, the keys keep the order they
  // were written in, and each line ends with CR LF.
  EXPECT_EQ(ReadFile(path), "[Infos]\r\nNAME=Dupont\r\nCOUNT=3\r\n");
  // A second object has to load the file, so the values below come from the disk and not from the
  // memory of the writer.
  CIniFile ini(path);
  ASSERT_TRUE(ini.Open(false));
  for (const char* key : {"NAME", "name", "Name"}) EXPECT_EQ(ini.GetString("infos", key, "-"), "Dupont") << key;
  EXPECT_EQ(ini.GetInt("INFOS", "count", -1), 3);
  EXPECT_EQ(ini.GetString("Other", "Name", "default"), "default");
  EXPECT_FALSE(ini.WriteString("Infos", "Name", "x")) << "opened for reading";
  EXPECT_FALSE(ini.Close()) << "only a file opened for writing is closed";
}

// Two section names that differ only in case are two sections, yet a lookup ignores case. Here a
// lookup of "sms" gives the value of [SMS], the first match, although [sms] is spelled exactly so.
TEST_F(IniFileTest, SectionsOfTheSameNameStayApart) {
  CIniFile ini(Write("two.ini", "[SMS]\r\nA=upper\r\n[sms]\r\nA=lower\r\n"));
  ASSERT_TRUE(ini.Open(true));
  EXPECT_EQ(ini.sections().size(), 2u);
  EXPECT_EQ(ini.GetString("sms", "a", ""), "upper") << "no exact match for the current: the first one";
  EXPECT_EQ(ini.GetString("SMS", "a", ""), "upper");
  // "Sms" is spelled like neither section, so the key is added to the first match and no third
  // section is made.
  EXPECT_TRUE(ini.WriteString("Sms", "B", "new"));
  EXPECT_EQ(ini.GetText(), "[SMS]\r\nA=upper\r\nB=new\r\n[sms]\r\nA=lower\r\n");
}

// Reading is lenient: a value ends at a tab, blanks around key and value are dropped, and a value
// of blanks only counts as absent, so the caller's default comes back.
TEST_F(IniFileTest, ValuesAreReadAsTheSyntaxSays) {
  CIniFile ini(Write("values.ini",
                     "[V]\r\n"
                     "tab=before\tafter\r\n"
                     "blanks=   \r\n"
                     "  spaced   =   value with blanks\r\n"
                     "neg=-5\r\n"
                     "mixed=12abc\r\n"
                     "big=4294967295\r\n"));
  ASSERT_TRUE(ini.Open(false));
  EXPECT_EQ(ini.GetString("V", "TAB", ""), "before");
  EXPECT_EQ(ini.GetString("V", "BLANKS", "absent"), "absent");
  EXPECT_EQ(ini.GetString("V", "SPACED", ""), "value with blanks");
  // A minus sign is not read as part of a number, so "-5" gives the default. The next two cases
  // show that digits are taken up to the first other character, 12 from "12abc", and that
  // 4294967295 comes back as -1, the same 32 bits read as signed.
  EXPECT_EQ(ini.GetInt("V", "NEG", 99), 99);
  EXPECT_EQ(ini.GetInt("V", "MIXED", 99), 12);
  EXPECT_EQ(ini.GetInt("V", "BIG", 99), -1);
  EXPECT_EQ(ini.GetInt("V", "MISSING", 99), 99);
  // Contained matches when the key in the file is part of the name asked for: "SPACED" is found in
  // "spaced-out". An exact lookup of that name would give "none".
  EXPECT_EQ(ini.GetString("V", "spaced-out", "none", IniLookup::Contained), "value with blanks");
}

// WriteInt stores the value as unsigned: -1 becomes 4294967295 in the file, which GetInt turns
// back into -1. Written as "-1" it would read back as the default.
TEST_F(IniFileTest, WriteIntOfMinusOneReadsBackAsMinusOne) {
  const auto path = dir_ / "n.ini";
  CIniFile ini(path);
  ASSERT_TRUE(ini.Open(true));
  ASSERT_TRUE(ini.WriteInt("N", "V", -1));
  ASSERT_TRUE(ini.Close());
  EXPECT_NE(ReadFile(path).find("V=4294967295\r\n"), std::string::npos);
  ASSERT_TRUE(ini.Open(false));
  EXPECT_EQ(ini.GetInt("N", "V", 0), -1);
}

TEST_F(IniFileTest, AMissingValueRemovesItsKey) {
  const auto path = Write("remove.ini", "[S]\r\nKEEP=1\r\nGONE=2\r\n");
  CIniFile ini(path);
  ASSERT_TRUE(ini.Open(true));
  EXPECT_TRUE(ini.WriteString("S", "gone", std::nullopt));
  EXPECT_TRUE(ini.WriteString("S", "KEEP", ""));  // empty: removed too
  EXPECT_TRUE(ini.WriteString("S", "NEW", "3"));
  // Removing a key from a section that does not exist succeeds, since there is nothing left to
  // remove.
  EXPECT_TRUE(ini.WriteString("Absent", "K", std::nullopt));
  EXPECT_EQ(ini.sections().size(), 1u) << "a removal makes no section";
  ASSERT_TRUE(ini.Close());
  EXPECT_EQ(ReadFile(path), "[S]\r\nNEW=3\r\n");
}

TEST_F(IniFileTest, TextsThatWouldChangeTheFileAreRefused) {
  const auto path = Write("safe.ini", "[S]\r\nK=v\r\n");
  CIniFile ini(path);
  ASSERT_TRUE(ini.Open(true));
  // Each pair would read back differently from what was written: a line break starts a new line, a
  // tab cuts the value, a leading blank is dropped, and a key with "=" would be split at the wrong
  // place.
  const std::pair<std::string, std::string> refused[] = {
      {"K", "line\r\n[Injected]"}, {"K", "a\tb"}, {"K", " lead"}, {"K=x", "v"}, {"[K", "v"},
      {";K", "v"},                  {"", "v"},    {"K ", "v"},    {"A\nB", "v"}};
  for (const auto& [key, value] : refused) {
    EXPECT_FALSE(ini.WriteString("S", key, value)) << key << " / " << value;
    EXPECT_EQ(plat::LastError(), plat::err::InvalidParameter);
  }
  // Sections the file could not keep: a line break or a NUL would end the
  // name's line, and a section without a name has no written form.
  for (const std::string section : {std::string("New\r\n[X]"), std::string("N\0ul", 4), std::string()}) {
    EXPECT_FALSE(ini.WriteString(section, "K", "v")) << section;
    EXPECT_EQ(plat::LastError(), plat::err::InvalidParameter);
  }
  // A refused write must not mark the object as changed, or closing would rewrite the file for
  // nothing.
  EXPECT_FALSE(ini.IsModified());
  ASSERT_TRUE(ini.Close());
  EXPECT_EQ(ReadFile(path), "[S]\r\nK=v\r\n");
}

TEST_F(IniFileTest, ClosingAFileWithoutSectionsDeletesIt) {
  const auto path = Write("empty.ini", "[A]\r\nK=1\r\n[B]\r\nK=2\r\n");
  CIniFile ini(path);
  ASSERT_TRUE(ini.Open(true));
  EXPECT_TRUE(ini.RemoveSection("a"));
  EXPECT_TRUE(ini.RemoveSection("B"));
  // The section is already gone, so a second removal reports false. The first call above also
  // shows that section names are matched in any case here.
  EXPECT_FALSE(ini.RemoveSection("B"));
  EXPECT_TRUE(ini.Close());
  EXPECT_FALSE(plat::PathExists(path));
}

// Closing sets the read-only attribute and opening for writing clears it again. Close with
// keepOpen writes the file but leaves the object loaded and writable, so a further change needs no
// new Open.
TEST_F(IniFileTest, AClosedFileIsReadOnlyAndOpensForWritingAgain) {
  const auto path = dir_ / "ro.ini";
  CIniFile ini(path);
  ASSERT_TRUE(ini.Open(true));
  EXPECT_TRUE(plat::PathExists(path)) << "opening for writing creates the file";
  ASSERT_TRUE(ini.WriteString("S", "K", "1"));
  ASSERT_TRUE(ini.Close());
  EXPECT_TRUE(plat::AttributesOf(path) & plat::attr::ReadOnly);
  ASSERT_TRUE(ini.Open(true));
  EXPECT_FALSE(plat::AttributesOf(path) & plat::attr::ReadOnly);
  ASSERT_TRUE(ini.WriteString("S", "K", "2"));
  ASSERT_TRUE(ini.Close(/*keepOpen=*/true));
  EXPECT_TRUE(ini.IsWritable());
  EXPECT_EQ(ini.GetString("S", "K", ""), "2");
  ASSERT_TRUE(ini.WriteString("S", "K", "3"));
  ASSERT_TRUE(ini.Close());
  EXPECT_EQ(ReadFile(path), "[S]\r\nK=3\r\n");
}

TEST_F(IniFileTest, AnUnchangedFileIsNotRewritten) {
  // Comments are not kept by a rewrite, so finding this one after Close proves that the file was
  // left alone.
  const std::string content = "; a comment that a rewrite would lose\r\n[S]\r\nK=1\r\n";
  const auto path = Write("same.ini", content);
  CIniFile ini(path);
  ASSERT_TRUE(ini.Open(true));
  ASSERT_TRUE(ini.WriteString("S", "k", "1"));  // same value
  EXPECT_FALSE(ini.IsModified());
  ASSERT_TRUE(ini.Close());
  EXPECT_EQ(ReadFile(path), content);
}

TEST_F(IniFileTest, OpeningFailsClearly) {
  CIniFile missing(dir_ / "missing.ini");
  EXPECT_FALSE(missing.Open(false));
  EXPECT_EQ(plat::LastError(), plat::err::FileNotFound);
  CIniFile noFolder(dir_ / "no" / "such" / "file.ini");
  EXPECT_FALSE(noFolder.Open(true));
  EXPECT_EQ(plat::LastError(), plat::err::PathNotFound);
  EXPECT_FALSE(CIniFile("").Open(true));
}

// Another program holds the file: a child process with the file locked,
// until the test lets it go.
class FileHolder {
 public:
  // Two pipes keep parent and child in step. The child reports on "ready" with one byte, L when it
  // has the lock or F when not, then blocks on "release". When a pipe cannot be made, locked_
  // stays false and the test stops at its assertion.
  explicit FileHolder(const std::filesystem::path& path) {
    int ready[2], release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
    pid_ = ::fork();
    // The child must close its own copy of the write end of "release". While any copy is open, its
    // read never sees the end of the pipe and the child would not exit.
    if (pid_ == 0) {
      ::close(release[1]);
      ::close(ready[0]);
      const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
      const bool locked = fd >= 0 && ::flock(fd, LOCK_EX) == 0;
      const char c = locked ? 'L' : 'F';
      (void)!::write(ready[1], &c, 1);
      char wait = 0;
      (void)!::read(release[0], &wait, 1);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char c = 0;
    // This read blocks until the child has tried the lock, so the constructor never returns too
    // early. If the child dies first, or fork fails, the read gives 0 bytes and locked_ is false.
    locked_ = ::read(ready[0], &c, 1) == 1 && c == 'L';
    ::close(ready[0]);
  }
  // Closing the pipe ends the child's read, the child exits and its lock goes with it. Waiting for
  // it leaves no zombie and makes sure the lock is gone when the destructor returns.
  ~FileHolder() {
    ::close(release_);
    int status = 0;
    if (pid_ > 0) ::waitpid(pid_, &status, 0);
  }
  [[nodiscard]] bool locked() const { return locked_; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool locked_ = false;
};

TEST_F(IniFileTest, AFileHeldByAnotherProgramIsTriedThreeTimesOneSecondApart) {
  const auto path = Write("held.ini", "[S]\r\nK=1\r\n");
  const FileHolder holder(path);
  ASSERT_TRUE(holder.locked());
  const plat::VirtualClock clock;
  CIniFile ini(path);
  EXPECT_FALSE(ini.Open(true));
  EXPECT_EQ(plat::LastError(), plat::err::SharingViolation);
  EXPECT_EQ(clock.ElapsedMs(), 2000u) << "two waits of one second, none after the third attempt";
  EXPECT_FALSE(ini.IsLoaded());
  EXPECT_FALSE(ini.Open(false)) << "a reader is kept out of a file being written";
  EXPECT_EQ(clock.ElapsedMs(), 2000u) << "readers do not retry";
}

// A missing folder will not appear by waiting, so the retries are kept for a file in use and no
// time may pass here.
TEST_F(IniFileTest, OtherErrorsAreNotRetried) {
  const plat::VirtualClock clock;
  CIniFile ini(dir_ / "missing-folder" / "x.ini");
  EXPECT_FALSE(ini.Open(true));
  EXPECT_EQ(clock.ElapsedMs(), 0u);
}

TEST_F(IniFileTest, ADamagedFileIsReadAsFarAsPossibleAndKept) {
  const std::string damaged = "[A]\r\nK1=v1\r\n"s + std::string(64, '\0') + "\r\n[B]\r\nK2=v2\r\n"s;
  const auto path = Write("damaged.dvz", damaged);
  CIniFile ini(path);
  ASSERT_TRUE(ini.Open(true));
  EXPECT_TRUE(ini.IsDamaged());
  EXPECT_EQ(ini.GetString("B", "K2", ""), "v2");
  ASSERT_TRUE(ini.WriteString("A", "K3", "v3"));
  ASSERT_TRUE(ini.Close());
  // The rewritten file holds only what could be parsed, plus the new key. The 64 NUL bytes are
  // gone, which is why the original is copied first.
  EXPECT_EQ(ReadFile(path), "[A]\r\nK1=v1\r\nK3=v3\r\n[B]\r\nK2=v2\r\n");
  auto copy = path;
  copy += ".damaged";
  EXPECT_EQ(ReadFile(copy), damaged) << "the damaged original is kept beside it";

  // A second damaged file of that name gets a copy of its own.
  std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  // Closing left the file read-only, hence the permission change before this write. The s suffix
  // keeps the NUL: a plain literal would give an empty string.
  Write("damaged.dvz", "\0"s);
  ASSERT_TRUE(ini.Open(true));
  EXPECT_TRUE(ini.IsDamaged());
  EXPECT_TRUE(ini.Close()) << "no section left: deleted, after the copy";
  auto second = path;
  second += ".damaged-2";
  EXPECT_EQ(ReadFile(second), "\0"s);
  EXPECT_EQ(ReadFile(copy), damaged);
}

TEST_F(IniFileTest, AFailedWriteLosesNothing) {
  const std::string old = "[S]\r\nK=old\r\n";
  const auto path = Write("full.ini", old);
  CIniFile ini(path);
  ASSERT_TRUE(ini.Open(true));
  // The value is longer than the 1024 bytes allowed below, so the write is bound to fail part of
  // the way.
  ASSERT_TRUE(ini.WriteString("S", "K", std::string(4000, 'n')));
  // A file size limit stands in for a full disk.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
  // again afterwards.
  small.rlim_cur = 1024;
  // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error that Close
  // can report.
  const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result and the error code are kept in variables and checked only after the limit is
  // lifted, because the limit holds for every file this process writes, the test's own output
  // included.
  const bool closed = ini.Close();
  const plat::ErrorCode error = plat::LastError();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(closed);
  EXPECT_EQ(error, plat::err::DiskFull);
  EXPECT_EQ(ReadFile(path), old) << "the old file is untouched";
  EXPECT_TRUE(ini.IsModified()) << "the object is left as it was";
  ASSERT_TRUE(ini.Close()) << "and can be closed again";
  EXPECT_EQ(ini.IsLoaded(), false);
  EXPECT_NE(ReadFile(path).find(std::string(4000, 'n')), std::string::npos);
}

// Python's configparser reads what we write, and we read what it writes.
constexpr const char* kConfigParserOracle = R"(
import configparser, sys
mode, path = sys.argv[1], sys.argv[2]
def parser():
    p = configparser.RawConfigParser(delimiters=('=',), comment_prefixes=(';',), strict=False,
                                     interpolation=None, empty_lines_in_values=False)
    p.optionxform = str.upper
    return p
if mode == 'read':
    p = parser()
    with open(path, encoding='latin-1', newline='') as f:
        p.read_file(f)
    for s in p.sections():
        for k, v in p.items(s):
            print(f'{s}|{k}|{v}')
else:
    p = parser()
    p['Contacts'] = {'Name': 'Dupont Jean', 'Phone;Work': 'x', 'Semi': 'a;b ; c', 'Accent': '\xe9t\xe9'}
    p['Empty'] = {}
    p['Options'] = {'spaced key': 'v', 'Count': '42'}
    with open(path, 'w', encoding='latin-1') as f:
        p.write(f)
)";

// Python must find the same sections, keys and values in the same order. WriteInt of -2 shows as
// 4294967294, and "Quoted" shows that quotes are kept and that only the first "=" separates key
// and value.
TEST_F(IniFileTest, PythonReadsWhatWeWrite) {
  const auto path = dir_ / "ours.ini";
  CIniFile ini(path);
  ASSERT_TRUE(ini.Open(true));
  ASSERT_TRUE(ini.WriteString("Contacts", "Name", "Dupont Jean"));
  ASSERT_TRUE(ini.WriteString("Contacts", "Semi", "a;b ; c"));
  ASSERT_TRUE(ini.WriteString("Contacts", "Accent", "\xE9t\xE9"));
  ASSERT_TRUE(ini.WriteString("Contacts", "Gone", "soon"));
  ASSERT_TRUE(ini.WriteString("Contacts", "gone", std::nullopt));
  ASSERT_TRUE(ini.WriteInt("Options", "Count", -2));
  ASSERT_TRUE(ini.WriteString("Options", "Quoted", "\"x\" = y"));
  ASSERT_TRUE(ini.Close());
  int status = 0;
  const std::string out = test::RunPython(dir_, kConfigParserOracle, "read '" + path.string() + "'", &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(out,
            "Contacts|NAME|Dupont Jean\n"
            "Contacts|SEMI|a;b ; c\n"
            "Contacts|ACCENT|\xC3\xA9t\xC3\xA9\n"  // printed by Python in UTF-8
            "Options|COUNT|4294967294\n"
            "Options|QUOTED|\"x\" = y\n");
}

// configparser writes "KEY = value" with blanks around the sign and plain LF line ends, so this
// covers a layout that our own writer does not make.
TEST_F(IniFileTest, WeReadWhatPythonWrites) {
  const auto path = dir_ / "theirs.ini";
  int status = 0;
  const std::string out = test::RunPython(dir_, kConfigParserOracle, "write '" + path.string() + "'", &status);
  ASSERT_EQ(status, 0) << out;
  CIniFile ini(path);
  ASSERT_TRUE(ini.Open(false));
  EXPECT_EQ(ini.GetString("Contacts", "Name", ""), "Dupont Jean");
  EXPECT_EQ(ini.GetString("Contacts", "PHONE;WORK", ""), "x");
  EXPECT_EQ(ini.GetString("Contacts", "semi", ""), "a;b ; c");
  EXPECT_EQ(ini.GetString("Contacts", "accent", ""), "\xE9t\xE9");
  EXPECT_EQ(ini.GetString("Options", "SPACED KEY", ""), "v");
  EXPECT_EQ(ini.GetInt("Options", "count", 0), 42);
  // A section without keys must still be found. It has to be selected first, as GetCurrentSection
  // gives the section chosen last.
  EXPECT_TRUE(ini.SelectSection("Empty"));
  EXPECT_TRUE(ini.GetCurrentSection()->empty());
}

}  // namespace
}  // namespace dravinsel
