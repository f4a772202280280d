// A port ModemManager holds as a modem: opening it asks ModemManager (a
// python-dbusmock stand-in on a private system bus) to inhibit the modem
// that has the port, by the modem's Device uid, and closing it gives the
// modem back. Without ModemManager, or for a port none of its modems has,
// nothing is asked and the port opens as before.
#include "platform/serial/ModemManagerHold.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/serial/ComPorts.h"
#include "platform/serial/tests/PtyPair.h"
#include "testing/ModemManagerStandIn.h"
#include "testing/TempDir.h"

namespace plat {
namespace {

constexpr const char* kUid = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-4";

std::string PtyPortName(const serialtest::PtyPair& pty) { return pty.path().substr(std::string("/dev/").size()); }

TEST(ModemManagerHold, APortOfAModemIsInhibitedWhileOpenAndGivenBackAtClose) {
  nuvtest::TempDir scratch("mmhold");
  nuvtest::ModemManagerStandIn mm(scratch.path());
  if (!mm.ready()) GTEST_SKIP() << mm.why();
  serialtest::PtyPair modemPort;
  serialtest::PtyPair otherPort;
  // The modem has its AT port and another one; the first is its primary.
  ASSERT_TRUE(mm.AddModem(kUid, PtyPortName(modemPort), {PtyPortName(modemPort), "ttyUSB9"}));
  ASSERT_EQ(mm.ModemCount(), 1);

  {
    std::unique_ptr<SerialPort> port = OpenSerialDevice(modemPort.path());
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(mm.Inhibitions(), std::vector<std::string>{std::string(kUid) + " true"});
    EXPECT_EQ(mm.ModemCount(), 0) << "ModemManager let go of the modem";
  }
  EXPECT_EQ(mm.Inhibitions(), (std::vector<std::string>{std::string(kUid) + " true", std::string(kUid) + " false"}));
  EXPECT_EQ(mm.ModemCount(), 1) << "given back when the port closed";

  // A port no modem of ModemManager's has asks nothing.
  {
    std::unique_ptr<SerialPort> port = OpenSerialDevice(otherPort.path());
    ASSERT_NE(port, nullptr);
  }
  EXPECT_EQ(mm.Inhibitions().size(), 2u);
}

TEST(ModemManagerHold, WithoutModemManagerNothingIsAskedAndThePortOpens) {
  nuvtest::TempDir scratch("mmnone");
  // A system bus that is not there at all.
  const char* saved = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  const std::string previous = saved != nullptr ? saved : "";
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (scratch.path() / "no_bus").string()).c_str(), 1);
  serialtest::PtyPair pty;
  EXPECT_EQ(ModemManagerHold::Take(pty.path()), nullptr);
  std::unique_ptr<SerialPort> port = OpenSerialDevice(pty.path());
  EXPECT_NE(port, nullptr);
  port.reset();
  if (saved != nullptr) ::setenv("DBUS_SYSTEM_BUS_ADDRESS", previous.c_str(), 1);
  else ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

TEST(ModemManagerHold, PortNamesAreTheDevicesNamesUnderDev) {
  struct Case {
    const char* port;
    const char* path;
    bool same;
  } const cases[] = {
      {"ttyACM0", "/dev/ttyACM0", true},  {"pts/3", "/dev/pts/3", true}, {"ttyACM0", "/dev/ttyACM1", false},
      {"ttyACM0", "/tmp/ttyACM0", false}, {"", "/dev/ttyACM0", false},   {"3", "/dev/pts/3", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ModemManagerHold::PortNamesDevice(c.port, c.path), c.same) << c.port << " " << c.path;
  }
}

}  // namespace
}  // namespace plat
