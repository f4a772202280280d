#pragma once
// Shared fixtures of the device library's transport tests: a started
// framework, a data root with a registry of its own, and a faked sysfs the
// platform's COM map and interface list read (NUV_SYSFS_ROOT, NUV_DEV_ROOT).
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "commserver/frameworklib/FrameworkLib.h"
#include "kvcomml/drivers/DriverTable.h"
#include "kvcomml/transport/DetectHelper.h"
#include "kvcomml/transport/PortDescriptor.h"
#include "platform/registry/RegKey.h"
#include "platform/serial/ComPortMap.h"
#include "platform/text/Unicode.h"
#include "testing/DataRootFixture.h"
#include "testing/FakeSysfsTree.h"
#include "testing/VirtualTime.h"

namespace kvcommltest {

// A COM port for a device path (a pty's slave), entered in the port map.
inline std::uint16_t MapPtyPort(const std::string& path) {
  std::uint16_t number = 0;
  plat::ComPortMap map;
  EXPECT_EQ(map.AddDevice(path, &number), plat::err::Success);
  return number;
}

// The descriptor of that port, as the enumeration fills it.
inline void FillPtyPortDescriptor(TransportLayer::CPortDescriptor& d, std::uint16_t com) {
  const std::u16string name = plat::Utf8ToWide("COM" + std::to_string(com));
  d.put_PortName(name.c_str());
  d.put_Path((u"\\\\.\\" + name).c_str());
}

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

// The same on virtual time, with the driver table: the fixture of the
// tests that run a channel's analyzer and task against a phone.
class VirtualTaskFixture : public TransportFixture {
 protected:
  void SetUp() override {
    TransportFixture::SetUp();
    m_Clock.emplace();
  }
  void TearDown() override {
    m_Clock.reset();
    TransportFixture::TearDown();
  }
  std::optional<nuvtest::VirtualTimeScope> m_Clock;
  kvcomml::CDriverTable m_Table;
};

}  // namespace kvcommltest
