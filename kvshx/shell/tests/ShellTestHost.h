#pragma once
// What the extension's tests start the application context with: the
// library stack of ShellStackFakes.h, the installation's registry values
// and the 36 interface pictures, and a window-class registrar that records
// what is registered.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/ControlClasses.h"
#include "kvshx/shell/Module.h"
#include "kvshx/shell/RegistryAccess.h"
#include "kvshx/shell/tests/ShellStackFakes.h"
#include "platform/files/PathNames.h"
#include "platform/text/Unicode.h"
#include "testing/DataRootFixture.h"

namespace kvshxtest {

// The installation as the installer leaves it: the machine values and the
// interface pictures (all 36 unless some are left out).
class ShellHostFixture : public nuvtest::DataRootFixture {
 protected:
  explicit ShellHostFixture(nuvtest::RegistryKind kind = nuvtest::RegistryKind::Memory) : DataRootFixture(kind) {}

  void SetUp() override {
    DataRootFixture::SetUp();
    installFolder_ = dataRoot() / "install" / "";
    previousRegistrar_ = kvshx::SetControlClassRegistrar(RecordingRegistrar());
  }
  void TearDown() override {
    kvshx::ModuleDetach();
    kvshx::SetControlClassRegistrar(previousRegistrar_);
    DataRootFixture::TearDown();
  }

  void WriteMachineValue(const char* key, const char* value, std::u16string_view text) {
    ASSERT_TRUE(kvshx::RegWriteString(plat::HKeyLocalMachine, key, value, text));
  }

  // The machine values and the pictures, but those named in `missing`.
  void Install(const std::vector<std::u16string_view>& missing = {}) {
    ASSERT_TRUE(WriteShellInstallation(installFolder_, missing));
  }

  std::filesystem::path PictureFolder() const { return ShellPictureFolder(installFolder_); }
  std::filesystem::path LanguageFolder() const { return installFolder_ / "Multimedia" / "Languages"; }
  std::filesystem::path CacheFolder() const { return dataRoot() / "user" / "data" / "Velmoran" / "Multimedia"; }

  kvshx::CAppDatas* Attach() {
    kvshx::ModuleHost host;
    host.comm = &comm_;
    host.cache = &cache_;
    EXPECT_TRUE(kvshx::ModuleAttach(host));
    return kvshx::CAppDatas::PeekInstance();
  }

  std::vector<std::string> RegisteredClasses() {
    std::lock_guard<std::mutex> guard(classesMutex_);
    return registered_;
  }

  StackCallLog calls_;
  RecordingCommLibrary comm_{calls_};
  CacheLibraryClient cache_{calls_};
  std::filesystem::path installFolder_;

 private:
  kvshx::ControlClassRegistrar RecordingRegistrar() {
    kvshx::ControlClassRegistrar registrar;
    registrar.registerClass = [this](std::string_view name, std::uint32_t cursor, std::uint32_t background, int flag,
                                     const kvshx::CResourceModule*) {
      std::lock_guard<std::mutex> guard(classesMutex_);
      registered_.push_back(std::string(name) + " " + std::to_string(cursor) + " " + std::to_string(background) +
                            " " + std::to_string(flag));
      return true;
    };
    registrar.unregisterClass = [this](std::string_view name) {
      std::lock_guard<std::mutex> guard(classesMutex_);
      registered_.push_back("-" + std::string(name));
      return true;
    };
    return registrar;
  }

  kvshx::ControlClassRegistrar previousRegistrar_;
  std::mutex classesMutex_;
  std::vector<std::string> registered_;
};

}  // namespace kvshxtest
