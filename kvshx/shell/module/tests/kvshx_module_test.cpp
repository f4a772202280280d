// The kvshx library as the shell sees it: its exports, its registration read
// back with the registry tool (twice the same), its class created through
// the registry (the library loaded, started and stopped by the component
// model) and unloaded once its last object goes. The process holds none of
// the extension's code but what it loads.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kvshx/shell/module/KvshxModule.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/InprocServer.h"
#include "platform/library/Library.h"
#include "platform/registry/RegKey.h"
#include "platform/shell/ShellInterfaces.h"
#include "testing/DataRootFixture.h"
#include "testing/OracleProcess.h"
#include "testing/TempDir.h"

namespace {

constexpr plat::CLSID kExtensionClass = plat::ParseGuid("{F0DF372C-A026-46ee-91D6-3D54D2A59EBF}");
constexpr char kClassKey[] = "HKEY_CLASSES_ROOT\\CLSID\\{F0DF372C-A026-46ee-91D6-3D54D2A59EBF}";
constexpr char kJunctionKey[] =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MyComputer\\Namespace\\"
    "{F0DF372C-A026-46ee-91D6-3D54D2A59EBF}";
constexpr char kApprovedKey[] = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";

class KvshxModuleTest : public nuvtest::DataRootFixture {
 protected:
  KvshxModuleTest() : DataRootFixture(nuvtest::RegistryKind::Files) {}

  void TearDown() override {
    plat::CoFreeAllLibraries();
    DataRootFixture::TearDown();
  }

  // An export of the library, loaded by path as a setup program does (not started).
  template <class Proc>
  Proc Export(const char* name) {
    if (!library_.IsLoaded()) EXPECT_TRUE(library_.Load(KVSHX_LIBRARY_PATH));
    return library_.EntryAs<Proc>(name);
  }
  std::string RegtoolExport(const std::string& key) {
    const char* dir = std::getenv("NUV_TEST_BIN_DIR");
    const std::filesystem::path bin = dir ? dir : ".";
    const auto run = nuvtest::RunOracle({(bin / "regtool").string(), "export", key}, scratch_.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
  }
  std::string Registration() { return RegtoolExport(kClassKey) + RegtoolExport(kJunctionKey) + RegtoolExport(kApprovedKey); }

  plat::Library library_;
  nuvtest::TempDir scratch_{"kvshx-module"};
};

TEST_F(KvshxModuleTest, RegisteringTwiceLeavesTheSameKeysAndUnregisteringTakesThemAway) {
  const auto registerServer = Export<plat::DllRegisterServerProc>("DllRegisterServer");
  const auto unregisterServer = Export<plat::DllRegisterServerProc>("DllUnregisterServer");
  ASSERT_NE(registerServer, nullptr);
  ASSERT_NE(unregisterServer, nullptr);
  ASSERT_EQ(registerServer(), plat::S_OK);
  const std::string first = Registration();
  ASSERT_EQ(registerServer(), plat::S_OK);
  EXPECT_EQ(Registration(), first);
  // The server is this library's own file, the folder's attributes the four bytes of 0xA0000100.
  const std::string module = std::filesystem::canonical(KVSHX_LIBRARY_PATH).string();
  EXPECT_EQ(plat::RegKey::Open(plat::HKeyClassesRoot, "CLSID\\{F0DF372C-A026-46ee-91D6-3D54D2A59EBF}\\InprocServer32")
                .GetString(""),
            module);
  for (const char* expected : {"Dravinsel Multimedia", "Apartment", "DefaultIcon", "ContextMenuHandlers", "ShellFolder"})
    EXPECT_NE(first.find(expected), std::string::npos) << expected << "\n" << first;
  const plat::RegBytes attributes =
      plat::RegKey::Open(plat::HKeyClassesRoot, "CLSID\\{F0DF372C-A026-46ee-91D6-3D54D2A59EBF}\\ShellFolder").GetBinary("Attributes");
  EXPECT_EQ(attributes, (plat::RegBytes{0x00, 0x01, 0x00, 0xA0}));

  ASSERT_EQ(unregisterServer(), plat::S_OK);
  EXPECT_FALSE(plat::RegKey::Open(plat::HKeyClassesRoot, "CLSID\\{F0DF372C-A026-46ee-91D6-3D54D2A59EBF}"));
  EXPECT_FALSE(plat::RegKey::Open(plat::HKeyLocalMachine,
                                  "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MyComputer\\Namespace\\"
                                  "{F0DF372C-A026-46ee-91D6-3D54D2A59EBF}"));
}

TEST_F(KvshxModuleTest, TheClassFactoryMakesFoldersAndMenuHandlersAndTheLibraryUnloadsAfterThem) {
  ASSERT_EQ(Export<plat::DllRegisterServerProc>("DllRegisterServer")(), plat::S_OK);
  // Another class of the library: none.
  const auto getClassObject = Export<plat::DllGetClassObjectProc>("DllGetClassObject");
  void* none = reinterpret_cast<void*>(1);
  const plat::CLSID other = plat::ParseGuid("{F0DF372C-A026-46ee-91D6-3D54D2A59EBE}");
  EXPECT_EQ(getClassObject(&other, &plat::IClassFactory::kIid, &none), plat::HResultOf(0x80040111));
  EXPECT_EQ(none, nullptr);
  EXPECT_TRUE(library_.Free());

  EXPECT_EQ(plat::LoadedInprocServerCount(), 0u);
  {
    plat::ComPtr<plat::IShellFolder> folder;
    ASSERT_EQ(plat::CoCreateInstance(kExtensionClass, nullptr, plat::CLSCTX_INPROC_SERVER, plat::IShellFolder::kIid,
                                     folder.PutVoid()),
              plat::S_OK);
    ASSERT_TRUE(folder);
    EXPECT_EQ(plat::LoadedInprocServerCount(), 1u);
    plat::ComPtr<plat::IPersistFolder> persist;
    ASSERT_EQ(folder.As(persist), plat::S_OK);
    plat::CLSID clsid{};
    EXPECT_EQ(persist->GetClassID(&clsid), plat::S_OK);
    EXPECT_EQ(clsid, kExtensionClass);
    std::uint32_t attributes = 0xFFFFFFFFu;
    EXPECT_EQ(folder->GetAttributesOf(0, nullptr, &attributes), plat::S_OK);
    EXPECT_EQ(attributes, 0xA0000100u);

    // A menu handler: IShellExtInit, initialised whatever it is given.
    plat::ComPtr<plat::IShellExtInit> handler;
    ASSERT_EQ(plat::CoCreateInstance(kExtensionClass, nullptr, plat::CLSCTX_INPROC_SERVER, plat::IShellExtInit::kIid,
                                     handler.PutVoid()),
              plat::S_OK);
    EXPECT_EQ(handler->Initialize(nullptr, nullptr, nullptr), plat::S_OK);
    plat::ComPtr<plat::IContextMenu> menu;
    EXPECT_EQ(handler.As(menu), plat::S_OK);

    // A folder is made for IDropTarget, does not answer it, and goes again.
    void* target = reinterpret_cast<void*>(1);
    EXPECT_EQ(plat::CoCreateInstance(kExtensionClass, nullptr, plat::CLSCTX_INPROC_SERVER, plat::IDropTarget::kIid, &target),
              plat::E_NOINTERFACE);
    EXPECT_EQ(target, nullptr);

    // Objects alive: the library stays.
    plat::CoFreeUnusedLibraries();
    EXPECT_EQ(plat::LoadedInprocServerCount(), 1u);
    menu.Reset();
    handler.Reset();
    plat::CoFreeUnusedLibraries();
    EXPECT_EQ(plat::LoadedInprocServerCount(), 1u);
  }
  // The last object gone: the library stops and is unloaded.
  plat::CoFreeUnusedLibraries();
  EXPECT_EQ(plat::LoadedInprocServerCount(), 0u);
}

}  // namespace
