// regtool run as a program against the hive files of the test's data root.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/registry/RegKey.h"
#include "platform/registry/Registry.h"
#include "platform/registry/tests/ChildProcess.h"
#include "testing/DataRootFixture.h"

namespace {

namespace err = plat::err;
namespace regtype = plat::regtype;
using plat::RegBytes;
using plat::RegKey;
using namespace std::string_literals;

RegBytes RegtoolBytes(const std::string& s) { return RegBytes(s.begin(), s.end()); }

// Lets a test change the registry through RegKey in its own process and through regtool in a child
// process, both on the same hive files; what one side writes, the other must see.
class RegtoolTest : public nuvtest::DataRootFixture {
 protected:
  RegtoolTest() : DataRootFixture(nuvtest::RegistryKind::Files) {}

  regtest::ProgramResult Run(const std::vector<std::string>& args, const std::string& input = {}) {
    // Without NUV_TEST_BIN_DIR the program is looked for in the current directory.
    const char* dir = std::getenv("NUV_TEST_BIN_DIR");
    const std::filesystem::path bin = dir ? dir : ".";
    return regtest::RunProgram(bin / "regtool", args, input, dataRoot());
  }

  // Everything below a key: path -> value name -> (type, bytes).
  using Tree = std::map<std::string, std::map<std::string, std::pair<plat::RegValueType, RegBytes>>>;
  // Records a key and then calls itself for each subkey, extending the path by one name.
  // Enumeration by index runs until the first code other than Success. Two dumps can be compared
  // with ==, as the maps do not depend on the order of enumeration.
  static void Dump(const RegKey& key, const std::string& path, Tree& tree) {
    // Indexing creates the entry even for a key without values, so empty keys count in the
    // comparison too.
    auto& values = tree[path];
    std::string name;
    plat::RegValueType type = 0;
    RegBytes data;
    for (std::uint32_t i = 0; key.EnumValue(i, &name, &type, &data) == err::Success; ++i) values[name] = {type, data};
    for (std::uint32_t i = 0; key.EnumSubKey(i, &name) == err::Success; ++i) {
      Dump(RegKey::Open(key.handle(), name), path + "\\" + name, tree);
    }
  }
};

// The exported text is all that is left of the tree once it is deleted, so a value that the text
// form lost or altered would show up as a difference between the two dumps.
TEST_F(RegtoolTest, ExportDeleteImportGivesTheSameTree) {
  {
    auto s = RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\Dravinsel\\Settings");
    ASSERT_EQ(s.SetString("", "the default"), err::Success);
    ASSERT_EQ(s.SetString("Name", "Dravinsel"), err::Success);
    ASSERT_EQ(s.SetExpandString("Path", "%HOME%/nuv"), err::Success);
    ASSERT_EQ(s.SetDword("Count", 42), err::Success);
    ASSERT_EQ(s.SetQword("Big", 0xFFFFFFFFFFFFFFFFull), err::Success);
    ASSERT_EQ(s.SetBinary("Blob", RegtoolBytes("\0\x01\0\xff"s)), err::Success);
    ASSERT_EQ(s.SetMultiString("List", {"a", "", "b", "", ""}), err::Success);
    ASSERT_EQ(s.Set("Empty list", regtype::MultiString, RegtoolBytes("\0"s)), err::Success);
    // The raw Set calls store a string without its terminator, one that is not UTF-8 and a type
    // number of its own, which the readable forms cannot give back exactly.
    ASSERT_EQ(s.Set("No NUL", regtype::String, RegtoolBytes("abc")), err::Success);
    ASSERT_EQ(s.Set("Not UTF-8", regtype::String, RegtoolBytes("caf\xe9\0"s)), err::Success);
    ASSERT_EQ(s.Set("None", regtype::None, {}), err::Success);
    ASSERT_EQ(s.Set("Own type", 0x1234, RegtoolBytes("\x05")), err::Success);
    ASSERT_EQ(s.SetString("quote\" back\\slash\nline", "tab\there \"q\" \\ ctrl\x01 end"), err::Success);
    ASSERT_EQ(s.SetString("\xd0\xba\xd0\xbb\xd1\x8e\xd1\x87", "\xd0\xb7\xd0\xbd\xd0\xb0\xd1\x87"), err::Success);
    ASSERT_TRUE(RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\Empty"));
    // The name holds '%', ']' and a control character, which the key line must carry without being
    // cut short.
    ASSERT_EQ(RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\Odd 100% [x] ]\x01name").SetDword("v", 1), err::Success);
    ASSERT_EQ(RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\NUVGPRS\\Line").SetDword("DevType", 1), err::Success);
  }
  Tree before;
  Dump(RegKey::Open(plat::HKeyCurrentUser, "Software\\NUV"), "NUV", before);
  // NUV, Dravinsel, Settings, Empty, the Odd key, NUVGPRS and Line: keys created only as parents
  // count as well.
  ASSERT_EQ(before.size(), 7u);

  const auto exported = Run({"export", "HKCU\\Software\\NUV"});
  ASSERT_EQ(exported.code, 0) << exported.err;
  EXPECT_NE(exported.out.find("[HKEY_CURRENT_USER\\Software\\NUV\\Dravinsel\\Settings]"), std::string::npos) << exported.out;
  EXPECT_NE(exported.out.find("\"Count\"=dword:42"), std::string::npos) << exported.out;

  const auto deleted = Run({"delete", "--tree", "HKCU\\Software\\NUV"});
  ASSERT_EQ(deleted.code, 0) << deleted.err;
  EXPECT_EQ(RegKey::Open(plat::HKeyCurrentUser, "Software\\NUV").error(), err::FileNotFound);

  const auto imported = Run({"import"}, exported.out);
  ASSERT_EQ(imported.code, 0) << imported.err;
  Tree after;
  Dump(RegKey::Open(plat::HKeyCurrentUser, "Software\\NUV"), "NUV", after);
  EXPECT_EQ(after, before);
  // A second export must match the first byte for byte, so the order of keys and values has to
  // survive the import too.
  EXPECT_EQ(Run({"export", "HKCU\\Software\\NUV"}).out, exported.out);
}

TEST_F(RegtoolTest, SetThenGetEachType) {
  const std::string key = "HKCU\\Software\\NUV\\Tool";
  struct Case {
    std::vector<std::string> set;
    const char* name;
    plat::RegValueType type;
    std::string shown;
  };
  // 0x2a is 2 * 16 + 10 = 42 and is shown in decimal. Hex bytes may be spread over several
  // arguments, and an empty multi item shows as an empty line.
  const Case cases[] = {
      {{"REG_SZ", "Hello world"}, "Text", regtype::String, "Hello world"},
      {{"sz", ""}, "Blank", regtype::String, ""},
      {{"expand", "%HOME%/x"}, "Exp", regtype::ExpandString, "%HOME%/x"},
      {{"dword", "0x2a"}, "Num", regtype::Dword, "42"},
      {{"REG_QWORD", "18446744073709551615"}, "Big", regtype::Qword, "18446744073709551615"},
      {{"REG_BINARY", "00 01", "ff"}, "Bin", regtype::Binary, "00,01,ff"},
      {{"multi", "one", "", "three"}, "Multi", regtype::MultiString, "one\n\nthree"},
      {{"none"}, "Nothing", regtype::None, ""},
      {{"sz", "default"}, "", regtype::String, "default"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"set", key, c.name};
    args.insert(args.end(), c.set.begin(), c.set.end());
    const auto set = Run(args);
    ASSERT_EQ(set.code, 0) << set.err;
    // The unnamed value is read by leaving out the name, though it was set with an explicit empty
    // one; both must mean the default value.
    const auto got = *c.name ? Run({"get", key, c.name}) : Run({"get", key});
    EXPECT_EQ(got.code, 0) << got.err;
    EXPECT_EQ(got.out, c.shown + "\n");
    // Starts at a number that no case uses, so a Query that left it unset would not pass. The type
    // is checked here because the output of get does not show it.
    plat::RegValueType type = 99;
    EXPECT_EQ(RegKey::Open(plat::HKeyCurrentUser, "Software\\NUV\\Tool").Query(c.name, &type, nullptr), err::Success);
    EXPECT_EQ(type, c.type);
  }
  EXPECT_EQ(Run({"delete", key, "Num"}).code, 0);
  EXPECT_FALSE(RegKey::Open(plat::HKeyCurrentUser, "Software\\NUV\\Tool").HasValue("Num"));
}

TEST_F(RegtoolTest, BadInputIsRefusedAndChangesNothing) {
  ASSERT_EQ(RegKey::Create(plat::HKeyCurrentUser, "Software\\Keep\\Child").SetString("v", "kept"), err::Success);
  const std::string key = "HKCU\\Software\\Keep";
  struct Case {
    std::vector<std::string> args;
    std::string input;
    int code;
    const char* message;
  };
  // Code 2 stands for bad arguments or input, 1 for a well-formed request that the registry
  // refuses. Deleting Keep belongs to the second kind, as it still has Child below it.
  const Case cases[] = {
      {{}, "", 2, "no command"},
      {{"frobnicate"}, "", 2, "unknown command"},
      {{"get", "Software\\Keep"}, "", 2, "root"},
      {{"get", "HKCU\\Software\\Missing", "v"}, "", 1, "not found"},
      {{"get", key + "\\Child", "missing"}, "", 1, "not found"},
      {{"set", key, "v", "REG_FLOAT", "1"}, "", 2, "unknown type"},
      {{"set", key, "v", "dword", "12abc"}, "", 2, "number"},
      {{"set", key, "v", "dword", "4294967296"}, "", 2, "number"},
      {{"set", key, "v", "sz"}, "", 2, "one argument"},
      {{"set", key, "v", "hex", "0g"}, "", 2, "hex"},
      {{"delete", "HKCU"}, "", 2, "root"},
      {{"delete", key}, "", 1, "subkeys"},
      {{"import"}, "[HKCU\\Software\\Imp]\n\"a\"=sz:\"1\"\n\"b\"=sz:\"not closed\n", 2, "line 3"},
      {{"import"}, "\"a\"=sz:\"x\"\n", 2, "line 1"},
      {{"import"}, "# c\n[Software\\X]\n", 2, "line 2"},
      {{"import"}, "[HKCU\\Software\\Imp]\n\"d\"=dword:1,2\n", 2, "line 2"},
      {{"import"}, "[HKCU\\Software\\Imp]\n\"d\"=float:1\n", 2, "unknown value type"},
      {{"import", "/nonexistent/regtool-input"}, "", 2, "cannot read"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    const auto r = Run(c.args, c.input);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // Child must have outlived the refused delete of its parent. Imp must not exist at all, although
  // one text names it with a valid line before the bad one.
  EXPECT_EQ(RegKey::Open(plat::HKeyCurrentUser, "Software\\Keep\\Child").GetString("v"), "kept");
  EXPECT_EQ(RegKey::Open(plat::HKeyCurrentUser, "Software\\Imp").error(), err::FileNotFound)
      << "the good lines of a bad import are not applied";
}

TEST_F(RegtoolTest, DamagedHiveIsReportedWithItsFile) {
  const auto file = plat::RegistryHiveFile(plat::HKeyLocalMachine);
  // The temporary stream is destroyed at the end of this statement, which closes the file before
  // regtool opens it.
  std::ofstream(file, std::ios::binary) << std::string(4096, 'G');
  const auto r = Run({"get", "HKLM\\Software\\NUV\\Dravinsel\\Install", "Path"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find(file.string()), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("1009"), std::string::npos) << r.err;
  // Reading must leave the damaged file as it was, neither repaired nor replaced by an empty hive.
  EXPECT_EQ(regtest::ReadAll(file), std::string(4096, 'G'));
}

TEST_F(RegtoolTest, HelpDescribesTheTextForm) {
  const auto r = Run({"--help"});
  EXPECT_EQ(r.code, 0);
  // The words are those of the help text in regtool.cpp; renaming a form there means changing it
  // here.
  for (const char* word : {"export", "import", "multi:", "hex(", "dword:", "exit status"}) {
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
  }
}

}  // namespace
