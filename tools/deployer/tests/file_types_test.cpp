// The deployer's command words and its file types, checked with the
// registry tool's export: registration of both types, "REGISTER" in
// capitals, an extension owned by another program kept on registering and
// on unregistering, and nothing of ours left after unregistering.
#include <gtest/gtest.h>

#include <string>

#include "platform/registry/RegKey.h"
#include "testing/DataRootFixture.h"
#include "testing/OracleProcess.h"
#include "tools/deployer/FileTypes.h"

namespace deployer {
namespace {

// The tests write through plat::RegKey in this process and read back through regtool in a child
// process, so the registry kind chosen here must be one that both processes can reach.
class FileTypesTest : public nuvtest::DataRootFixture {
 protected:
  FileTypesTest() : DataRootFixture(nuvtest::RegistryKind::Files) {}
  // Without NUV_TEST_BIN_DIR the tool is looked for in the working directory. A failed export is
  // reported with the tool's error output, and the test goes on with whatever text came back.
  std::string ClassesExport() {
    const char* dir = std::getenv("NUV_TEST_BIN_DIR");
    const std::filesystem::path bin = dir ? dir : ".";
    const auto run = nuvtest::RunOracle({(bin / "regtool").string(), "export", "HKCR"}, scratch_.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
  }
  static std::string DescribeType(unsigned id) { return id == 105 ? "Connection profile" : "Shortcut with connection"; }
  nuvtest::TempDir scratch_{"deployer-types"};
};

// An extra word after a command is ignored, so "UnRegister x" leaves the path empty. A first word
// that is no command is taken as a file, with its spelling kept.
TEST(DeployerCommandTest, TheFirstWordWithoutRegardToCase) {
  struct Case {
    std::vector<std::string> words;
    DeployerCommand::Kind kind;
    std::string path;
  } cases[] = {
      {{}, DeployerCommand::Kind::None, ""},
      {{"register"}, DeployerCommand::Kind::Register, ""},
      {{"REGISTER"}, DeployerCommand::Kind::Register, ""},
      {{"UnRegister", "x"}, DeployerCommand::Kind::Unregister, ""},
      {{"/home/u/Orange.nuvgprs"}, DeployerCommand::Kind::File, "/home/u/Orange.nuvgprs"},
  };
  for (const Case& c : cases) {
    const DeployerCommand command = ParseDeployerCommand(c.words);
    EXPECT_EQ(command.kind, c.kind);
    EXPECT_EQ(command.path, c.path);
  }
}

TEST_F(FileTypesTest, BothTypesAreRegisteredAndRemovedAgain) {
  const std::string before = ClassesExport();
  RegisterFileTypes("/opt/nuv/bin/ZORAREVUrirazuv", DescribeType);
  const std::string exported = ClassesExport();
  // The export escapes quotes with a backslash, so the third text stands for the value
  // "/opt/nuv/bin/ZORAREVUrirazuv" "%1", with program and file each in quotes.
  for (const std::string& expected :
       {std::string("[HKEY_CLASSES_ROOT\\.nuvgprs]"), std::string("[HKEY_CLASSES_ROOT\\NUVGPRSConn\\shell\\open\\command]"),
        std::string("\\\"/opt/nuv/bin/ZORAREVUrirazuv\\\" \\\"%1\\\""), std::string("Shortcut with connection"),
        std::string("/opt/nuv/bin/ZORAREVUrirazuv,1"), std::string("[HKEY_CLASSES_ROOT\\.nuvlnk\\ShellNew]")}) {
    EXPECT_NE(exported.find(expected), std::string::npos) << expected << "\n" << exported;
  }
  EXPECT_EQ(plat::RegKey::Open(plat::HKeyClassesRoot, ".nuvgprs").GetString(""), "NUVGPRSConn");
  // The default "missing" tells an absent value from an empty one: only a NullFile that exists and
  // is empty gives "" here.
  EXPECT_EQ(plat::RegKey::Open(plat::HKeyClassesRoot, ".nuvlnk\\ShellNew").GetString("NullFile", "missing"), "");
  UnregisterFileTypes();
  // Comparing the whole export also catches leftovers that the list of expected texts above does
  // not name.
  EXPECT_EQ(ClassesExport(), before);
}

TEST_F(FileTypesTest, AnExtensionOfAnotherProgramKeepsItsOwner) {
  // The other owner has to be in place before registering; if this write fails the rest proves
  // nothing, hence ASSERT.
  ASSERT_EQ(plat::RegKey::Create(plat::HKeyClassesRoot, ".nuvgprs").SetString("", "OtherApp.Document"), plat::err::Success);
  RegisterFileTypes("/opt/nuv/bin/ZORAREVUrirazuv", DescribeType);
  EXPECT_EQ(plat::RegKey::Open(plat::HKeyClassesRoot, ".nuvgprs").GetString(""), "OtherApp.Document");
  // Our ProgID, command and icon are written all the same.
  EXPECT_TRUE(plat::RegKey::Open(plat::HKeyClassesRoot, "NUVGPRSConn\\DefaultIcon"));
  UnregisterFileTypes();
  EXPECT_EQ(plat::RegKey::Open(plat::HKeyClassesRoot, ".nuvgprs").GetString(""), "OtherApp.Document");
  EXPECT_FALSE(plat::RegKey::Open(plat::HKeyClassesRoot, "NUVGPRSConn"));
  // This extension had no other owner, so its whole key goes, while .nuvgprs above stays.
  EXPECT_FALSE(plat::RegKey::Open(plat::HKeyClassesRoot, ".nuvlnk"));
}

}  // namespace
}  // namespace deployer
