/*
 * Checks how object and pipe names turn into file paths, from the pure string steps up to complete
 * locations. A name is split into scope and rest, the rest is escaped into a file name within a
 * length budget, and the result is placed in the user's or the machine's runtime folder. The cases
 * lean on names with separators, dots, zero bytes and great length, because two names must not
 * share a file and no name may leave its folder.
 */
#include "platform/ipc/ObjectName.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/files/Locations.h"
#include "platform/ipc/tests/IpcTestRoot.h"

namespace {

namespace fs = std::filesystem;
using plat::ObjectKind;
using namespace std::string_literals;

// The tests that ask for real locations use this fixture; the pure string tests below do without
// it.
class ObjectNameTest : public ipctest::IpcTestRoot {};

// True for a name that is a single path component: no separator, no zero byte, neither of the dot
// entries, and within the 255 bytes Linux file systems commonly allow.
bool IsSafeFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos && name.size() <= 255;
}

TEST(ObjectNameSplit, PrefixesChooseTheScope) {
  struct Case { std::string name; plat::ObjectScope scope; std::string rest; };
  const Case cases[] = {
      {"Global\\ZRQ_COM3", plat::ObjectScope::Machine, "ZRQ_COM3"},
      {"Local\\NUVGPRS", plat::ObjectScope::User, "NUVGPRS"},
      {"ZRQ_COMCheck", plat::ObjectScope::User, "ZRQ_COMCheck"},
      {"global\\x", plat::ObjectScope::User, "global\\x"},  // prefixes are matched as written
      {"Global\\", plat::ObjectScope::Machine, ""},
      {"Local\\Global\\x", plat::ObjectScope::User, "Global\\x"},
  };
  for (const auto& c : cases) {
    // One prefix is taken off, once: "Local\Global\x" stays in the user scope and keeps "Global\x"
    // as its rest.
    const auto parts = plat::SplitObjectName(c.name);
    EXPECT_EQ(parts.scope, c.scope) << c.name;
    EXPECT_EQ(parts.rest, c.rest) << c.name;
  }
}

TEST(ObjectNameFile, PlainNamesStayReadableAndOthersAreEscaped) {
  struct Case { ObjectKind kind; std::string rest; std::string file; };
  const Case cases[] = {
      {ObjectKind::Mutex, "ZRQ_COM3", "mutex.ZRQ_COM3"},
      {ObjectKind::Mapping, "ZRQ_COMCheck", "map.ZRQ_COMCheck"},
      {ObjectKind::Mutex, "..\\..\\x", "mutex...%5C..%5Cx"},
      {ObjectKind::Mapping, "/etc/passwd", "map.%2Fetc%2Fpasswd"},
      {ObjectKind::Mutex, "a b%", "mutex.a%20b%25"},
      {ObjectKind::Mutex, "a\0b"s, "mutex.a%00b"},
      {ObjectKind::Pipe, "nuvlog", "pipe.nuvlog"},
  };
  // Dots may stay as they are because the kind comes first: ".." becomes "mutex...", which is no
  // parent entry. The percent sign is itself escaped, so a name that already looks escaped cannot
  // meet one that was.
  for (const auto& c : cases) EXPECT_EQ(plat::ObjectFileName(c.kind, c.rest, 255), c.file) << c.rest;
}

TEST(ObjectNameFile, DistinctNamesNeverShareAFile) {
  // With "mutex." in front this makes 6 + 250 = 256 characters, one over the larger budget. The
  // variants differ only at the end, so plain cutting would make them collide.
  const std::string longA(250, 'a');
  const std::string names[] = {
      "x", "X", "x\0"s, "x\0y"s, "x%00y", "x%2500y", "x/y", "x\\y", "x%2Fy", "x.y", "..", ".", "%",
      longA, longA + "b", longA + "c", std::string(260, '\xff'), std::string(259, '\xff') + "\xfe",
  };
  for (const std::size_t budget : {std::size_t{255}, std::size_t{60}}) {
    std::set<std::string> files;
    for (const auto& n : names) {
      const std::string file = plat::ObjectFileName(ObjectKind::Mutex, n, budget);
      EXPECT_TRUE(IsSafeFileName(file)) << file;
      EXPECT_LE(file.size(), budget) << file;
      files.insert(file);
    }
    // The set drops duplicates, so its size equals the number of names only when no two gave the
    // same file.
    EXPECT_EQ(files.size(), std::size(names)) << "budget " << budget;
  }
  // The same name as another kind of object is another file.
  EXPECT_NE(plat::ObjectFileName(ObjectKind::Mutex, "x", 255), plat::ObjectFileName(ObjectKind::Mapping, "x", 255));
}

TEST(ObjectNamePipe, PrefixIsRequiredAndNamesFoldCase) {
  EXPECT_EQ(plat::PipeNameRest("\\\\.\\pipe\\NUVLog"), "nuvlog");
  EXPECT_EQ(plat::PipeNameRest("\\\\.\\PIPE\\NuvLog"), "nuvlog");
  // A bare prefix yields an empty rest, not a refusal; LocatePipe is the one to turn it down, as
  // BadNamesAreRefused shows.
  EXPECT_EQ(plat::PipeNameRest("\\\\.\\pipe\\"), "");
  EXPECT_FALSE(plat::PipeNameRest("NUVLog"));
  // The dot stands for the local machine, so a pipe on a named server is refused.
  EXPECT_FALSE(plat::PipeNameRest("\\\\server\\pipe\\NUVLog"));
  EXPECT_FALSE(plat::PipeNameRest("\\\\.\\pip"));
}

TEST_F(ObjectNameTest, HostileNamesStayInTheirFolder) {
  const fs::path userRun = plat::LocationPath(plat::Location::Runtime);
  const fs::path machineRun = plat::LocationPath(plat::Location::MachineRuntime);
  struct Case { std::string name; fs::path folder; };
  const Case cases[] = {
      {"..\\..\\x", userRun},
      {"/etc/passwd", userRun},
      {"../../../etc/passwd", userRun},
      {"Global\\..\\..\\x", machineRun},
      {"Global\\/etc/passwd", machineRun},
      {"Local\\../x", userRun},
      {"a\0/../../b"s, userRun},
      {std::string(200, '/'), userRun},
      {"Global\\" + std::string(253, '.'), machineRun},
  };
  // The longest name here has 7 + 253 = 260 characters and is accepted, while BadNamesAreRefused
  // has 261 refused.
  for (const auto& c : cases) {
    const auto where = plat::LocateObject(ObjectKind::Mutex, c.name);
    ASSERT_EQ(where.error, plat::err::Success) << c.name;
    // parent_path works on the text alone, so a separator left unescaped would show up as a
    // different folder.
    EXPECT_EQ(where.path.parent_path(), c.folder) << c.name;
    EXPECT_TRUE(IsSafeFileName(where.path.filename().string())) << where.path;
  }
}

TEST_F(ObjectNameTest, BadNamesAreRefused) {
  struct Case { std::string name; plat::ErrorCode error; };
  const Case cases[] = {
      {"", plat::err::InvalidName},
      {"Global\\", plat::err::InvalidName},
      {"Local\\", plat::err::InvalidName},
      {std::string(261, 'x'), plat::err::FilenameExcedRange},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::LocateObject(ObjectKind::Mapping, c.name).error, c.error) << c.name;
  EXPECT_EQ(plat::LocatePipe(ObjectKind::Pipe, "NUVLog").error, plat::err::InvalidName);
  EXPECT_EQ(plat::LocatePipe(ObjectKind::Pipe, "\\\\.\\pipe\\").error, plat::err::InvalidName);
}

TEST_F(ObjectNameTest, PipePathsFitASocketAddress) {
  // Escaping triples a backslash, so 240 of them would need 720 characters; both long names have
  // to be shortened to fit.
  for (const std::string& rest : {"NUVLog"s, std::string(240, 'z'), std::string(240, '\\')}) {
    const auto where = plat::LocatePipe(ObjectKind::Pipe, "\\\\.\\pipe\\" + rest);
    ASSERT_EQ(where.error, plat::err::Success);
    // A Linux socket address holds 108 bytes of path, one of them for the ending zero.
    EXPECT_LE(where.path.native().size(), 107u) << where.path;
    EXPECT_EQ(where.path.parent_path(), plat::LocationPath(plat::Location::Runtime));
  }
  EXPECT_EQ(plat::LocatePipe(ObjectKind::Pipe, "\\\\.\\pipe\\NUVLog").path,
            plat::LocatePipe(ObjectKind::Pipe, "\\\\.\\PIPE\\nuvLOG").path);
}

}  // namespace
