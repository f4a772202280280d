// The extension's registration on hive files: every key and value as a
// table read back, the same export by `regtool` (a separate process) after
// a second registration, unregistration removing them, a module path too
// long to register, a machine hive that cannot be opened, one that may only
// be read (the privileges box), and the unload
// answer following the module's live objects.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kvshx/shell/EnumIDList.h"
#include "kvshx/shell/ExtensionRegistration.h"
#include "kvshx/shell/tests/ShellTestHost.h"
#include "platform/files/Locations.h"
#include "platform/registry/RegKey.h"
#include "platform/registry/Registry.h"
#include "testing/OracleProcess.h"
#include "testing/TempDir.h"
#include "testing/uidriver/UiDriver.h"

namespace {

const std::string kClassKey = "CLSID\\{F0DF372C-A026-46ee-91D6-3D54D2A59EBF}";

class ExtensionRegistrationTest : public kvshxtest::ShellHostFixture {
 protected:
  ExtensionRegistrationTest() : ShellHostFixture(nuvtest::RegistryKind::Files) {}
  std::string Export(const std::string& key) {
    const auto run = nuvtest::RunOracle({NUV_REGTOOL, "export", key}, scratch_.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
  }
  std::filesystem::path Module() const { return installFolder_ / "kvshx.so"; }
  nuvtest::TempDir scratch_;
};

TEST_F(ExtensionRegistrationTest, KeysWrittenOnceAndRemovedAgain) {
  ASSERT_EQ(kvshx::RegisterExtension(Module()), plat::S_OK);
  struct ValueCase {
    plat::HKey root;
    std::string key;
    std::string value;
    std::string text;
  };
  const std::string approved = kvshx::kApprovedExtensionsKey;
  const std::vector<ValueCase> cases = {
      {plat::HKeyClassesRoot, kClassKey, "", "Dravinsel Multimedia"},
      {plat::HKeyClassesRoot, kClassKey + "\\InprocServer32", "", Module().string()},
      {plat::HKeyClassesRoot, kClassKey + "\\InprocServer32", "ThreadingModel", "Apartment"},
      {plat::HKeyClassesRoot, kClassKey + "\\DefaultIcon", "", Module().string() + ",0"},
      {plat::HKeyClassesRoot, kClassKey + "\\Settings", "", "C:"},
      {plat::HKeyLocalMachine, approved, "{F0DF372C-A026-46ee-91D6-3D54D2A59EBF}", "Dravinsel Multimedia"},
      {plat::HKeyLocalMachine, std::string(kvshx::kMyComputerNamespaceKey) + "{F0DF372C-A026-46ee-91D6-3D54D2A59EBF}", "",
       "Dravinsel Multimedia"},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.key + " " + c.value);
    const plat::RegKey key = plat::RegKey::Open(c.root, c.key);
    ASSERT_TRUE(key.valid());
    EXPECT_EQ(key.GetString(c.value), c.text);
  }
  EXPECT_EQ(plat::RegKey::Open(plat::HKeyClassesRoot, kClassKey + "\\ShellFolder").GetBinary("Attributes"),
            (plat::RegBytes{0x00, 0x01, 0x00, 0xA0}));
  EXPECT_TRUE(plat::RegKey::Open(plat::HKeyClassesRoot,
                                 kClassKey + "\\shellex\\ContextMenuHandlers\\{F0DF372C-A026-46ee-91D6-3D54D2A59EBF}")
                  .valid());
  // The desktop junction is never made.
  EXPECT_FALSE(plat::RegKey::Open(plat::HKeyLocalMachine,
                                  std::string(kvshx::kDesktopNamespaceKey) + "{F0DF372C-A026-46ee-91D6-3D54D2A59EBF}")
                   .valid());

  const std::string classes = Export("HKEY_CLASSES_ROOT\\" + kClassKey);
  const std::string machine = Export("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion");
  EXPECT_NE(classes.find("ThreadingModel"), std::string::npos) << classes;
  ASSERT_EQ(kvshx::RegisterExtension(Module()), plat::S_OK);
  EXPECT_EQ(Export("HKEY_CLASSES_ROOT\\" + kClassKey), classes);
  EXPECT_EQ(Export("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion"), machine);

  ASSERT_EQ(kvshx::UnregisterExtension(), plat::S_OK);
  EXPECT_FALSE(plat::RegKey::Open(plat::HKeyClassesRoot, kClassKey).valid());
  EXPECT_FALSE(plat::RegKey::Open(plat::HKeyLocalMachine, approved).HasValue("{F0DF372C-A026-46ee-91D6-3D54D2A59EBF}"));
  EXPECT_FALSE(plat::RegKey::Open(plat::HKeyLocalMachine,
                                  std::string(kvshx::kMyComputerNamespaceKey) + "{F0DF372C-A026-46ee-91D6-3D54D2A59EBF}")
                   .valid());
  // Nothing left to remove: the class key's deletion fails.
  EXPECT_EQ(kvshx::UnregisterExtension(), plat::E_UNEXPECTED);
}

TEST_F(ExtensionRegistrationTest, ALongModulePathRegistersNothing) {
  const std::filesystem::path longPath = installFolder_ / std::string(300, 'm');
  EXPECT_EQ(kvshx::RegisterExtension(longPath), plat::E_UNEXPECTED);
  EXPECT_FALSE(plat::RegKey::Open(plat::HKeyClassesRoot, kClassKey).valid());
}

TEST_F(ExtensionRegistrationTest, AMachineHiveThatCannotBeOpenedFailsTheRegistration) {
  // The machine hive's database cannot be opened (not a refusal of rights,
  // so no privileges box): the classes keys are written, the approval and
  // the junction are not, and the call fails instead of reporting success.
  std::filesystem::remove_all(plat::LocationPath(plat::Location::MachineConfig) / "machine.hive.db");
  std::filesystem::create_directories(plat::LocationPath(plat::Location::MachineConfig) / "machine.hive.db");
  plat::SelectRegistryBackend(plat::RegistryBackend::Files);
  ASSERT_FALSE(plat::RegKey::Create(plat::HKeyLocalMachine, "SOFTWARE").valid());
  nuvtest::UiDriver ui;
  EXPECT_EQ(kvshx::RegisterExtension(Module()), plat::E_UNEXPECTED);
  EXPECT_TRUE(plat::RegKey::Open(plat::HKeyClassesRoot, kClassKey + "\\InprocServer32").valid());
  EXPECT_TRUE(ui.MessageBoxes().empty());
}

TEST_F(ExtensionRegistrationTest, AReadOnlyMachineHiveGivesThePrivilegesBox) {
  // Registered once by the administrator; then the machine hive may only be
  // read (as for any other user): registering again and unregistering are
  // refused the approval, the box says why, and both calls fail. The
  // machine's keys stay as they were.
  ASSERT_EQ(kvshx::RegisterExtension(Module()), plat::S_OK);
  const std::filesystem::path machine = plat::LocationPath(plat::Location::MachineConfig) / "machine.hive.db";
  plat::SelectRegistryBackend(plat::RegistryBackend::Files);
  std::filesystem::permissions(machine, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                            std::filesystem::perms::others_read);
  plat::SelectRegistryBackend(plat::RegistryBackend::Files);
  const std::string box =
      "Unable to add ClassId {F0DF372C-A026-46ee-91D6-3D54D2A59EBF} to Registry\nAdministrative Privileges Needed";
  nuvtest::UiDriver ui;
  ui.AnswerNextMessageBox(plat::ui::IDOK);
  ui.AnswerNextMessageBox(plat::ui::IDOK);
  EXPECT_EQ(kvshx::RegisterExtension(Module()), plat::E_UNEXPECTED);
  ASSERT_EQ(ui.MessageBoxes().size(), 1u);
  EXPECT_EQ(ui.MessageBoxes()[0].text, box);
  EXPECT_EQ(ui.MessageBoxes()[0].caption, "Error");
  EXPECT_EQ(kvshx::UnregisterExtension(), plat::E_UNEXPECTED);
  ASSERT_EQ(ui.MessageBoxes().size(), 2u);
  EXPECT_EQ(ui.MessageBoxes()[1].text, box);
  EXPECT_EQ(plat::RegKey::Open(plat::HKeyLocalMachine, kvshx::kApprovedExtensionsKey)
                .GetString("{F0DF372C-A026-46ee-91D6-3D54D2A59EBF}"),
            "Dravinsel Multimedia");
  std::filesystem::permissions(machine, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  plat::SelectRegistryBackend(plat::RegistryBackend::Files);
}

TEST_F(ExtensionRegistrationTest, TheModuleMayUnloadOnlyWithoutLiveObjects) {
  Install();
  Attach();
  EXPECT_EQ(kvshx::ExtensionCanUnloadNow(), plat::S_OK);
  auto* formats = new kvshx::CEnumFormatEtc(nullptr, 0);
  EXPECT_EQ(kvshx::ExtensionCanUnloadNow(), plat::S_FALSE);
  formats->Release();
  EXPECT_EQ(kvshx::ExtensionCanUnloadNow(), plat::S_OK);
}

}  // namespace
