#pragma once
// Shared fixtures of the device library's transport tests: a started
// framework, a data root with a registry of its own, and a faked sysfs the
// platform's COM map and interface list read (NUV_SYSFS_ROOT, NUV_DEV_ROOT).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "commserver/frameworklib/FrameworkLib.h"
#include "kvcomml/transport/DetectHelper.h"
#include "platform/registry/RegKey.h"
#include "testing/DataRootFixture.h"
#include "testing/FakeSysfsTree.h"

namespace kvcommltest {

class TransportFixture : public nuvtest::DataRootFixture {
 protected:
  explicit TransportFixture(nuvtest::RegistryKind kind = nuvtest::RegistryKind::Memory) : DataRootFixture(kind) {}
  void SetUp() override {
    DataRootFixture::SetUp();
    (void)InitFramework();
    ::setenv("NUV_SYSFS_ROOT", sysfs_.root().c_str(), 1);
    ::setenv("NUV_DEV_ROOT", (sysfs_.root() / "dev").c_str(), 1);
  }
  void TearDown() override {
    TransportLayer::CDetectHelper::Destroy();
    ::unsetenv("NUV_SYSFS_ROOT");
    ::unsetenv("NUV_DEV_ROOT");
    (void)ExitFramework();
    DataRootFixture::TearDown();
  }
  // Lets every kind of port through the enumeration.
  static void ProbeEveryKind() {
    plat::RegKey key = plat::RegKey::Create(plat::HKeyLocalMachine, "Software\\Velmoran");
    ASSERT_EQ(key.SetDword("ProbedPortKinds", 0xFFFFFFFFu), plat::err::Success);
  }

  nuvtest::FakeSysfsTree sysfs_;
};

}  // namespace kvcommltest
