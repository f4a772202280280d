// The mirror of USB serial devices into the "Enum" keys, from a faked sysfs:
// which keys each kind of device gets, what they hold, and what is left alone.
#include "platform/setup/UsbSerialMirror.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/registry/RegKey.h"
#include "testing/DataRootFixture.h"
#include "testing/FakeSysfsTree.h"

namespace plat {
namespace {

// Reads the registry back through the same hive the mirror writes to, with the devices coming from
// a fake sysfs tree.
class UsbSerialMirrorTest : public nuvtest::DataRootFixture {
 protected:
  // The string value at an HKLM path, or "<none>".
  static std::string MirroredValue(const std::string& path, const std::string& name) {
    const RegKey key = RegKey::Open(HKeyLocalMachine, path);
    std::string value;
    if (!key || key.QueryString(name, &value) != err::Success) return "<none>";
    return value;
  }
  static std::vector<std::string> MirroredSubKeys(const std::string& path) {
    const RegKey key = RegKey::Open(HKeyLocalMachine, path);
    // A key that does not exist counts as one without subkeys, which lets the tests check that
    // nothing was created.
    return key ? key.SubKeyNames() : std::vector<std::string>{};
  }

  nuvtest::FakeSysfsTree sysfs_;
};

// These prefixes end in a backslash so that a kind can be appended directly.
const std::string kUsbEnum = "SYSTEM\\CurrentControlSet\\Enum\\USB\\";
const std::string kUsbPorts = "Enum\\USBPORTS\\";
const std::string kFtdiEnum = "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\";

// Covers a device with a serial number, one without, and two FTDI converters on different
// interfaces, next to two ports that are not USB.
TEST_F(UsbSerialMirrorTest, EachUsbPortGetsTheKeysItsDriverWouldWrite) {
  // Takes COM1, so the USB ports start at COM2.
  sysfs_.AddUart("ttyS0");
  sysfs_.AddUsbSerial("ttyACM0", {.vendorId = 0x1D4B, .productId = 0x0750, .serial = "3549A1", .busNumber = 2, .devicePath = "1.4"});
  // The same vendor and product as the device before, so both share one kind key and are counted
  // together; without a serial number, bus 2 and path 1.5 give "2&1&5".
  sysfs_.AddUsbSerial("ttyACM1", {.vendorId = 0x1d4b, .productId = 0x0750, .busNumber = 2, .devicePath = "1.5"});
  sysfs_.AddUsbSerial("ttyUSB0", {.vendorId = 0x0403, .productId = 0x6001, .serial = "12345678", .driver = "ftdi_sio",
                                  .busNumber = 1, .devicePath = "3"});
  // Interface 1 gives the letter B after the serial number.
  sysfs_.AddUsbSerial("ttyUSB1", {.vendorId = 0x0403, .productId = 0x6010, .serial = "FT4", .driver = "ftdi_sio",
                                  .busNumber = 1, .devicePath = "4", .interfaceNumber = 1});
  sysfs_.AddRfcomm("rfcomm0");

  std::size_t mirrored = 0;
  ASSERT_EQ(MirrorUsbSerialDevices(sysfs_.Options(), &mirrored), err::Success);
  // Four USB ports are counted, although the converters get three keys each and the other two
  // devices get two.
  EXPECT_EQ(mirrored, 4u);

  struct MirrorCase {
    std::string path, value, port;
  };
  const std::vector<MirrorCase> expected = {
      {kUsbEnum + "VID_1D4B&PID_0750\\3549A1\\Device Parameters", "PortName", "COM2"},
      // Without a serial number the instance is the device's place on the bus.
      {kUsbEnum + "VID_1D4B&PID_0750\\2&1&5\\Device Parameters", "PortName", "COM3"},
      // Devices of one kind are counted in COM number order.
      {kUsbPorts + "VID_1D4B&PID_0750\\0000", "PORTNAME", "COM2"},
      {kUsbPorts + "VID_1D4B&PID_0750\\0001", "PORTNAME", "COM3"},
      {kUsbEnum + "VID_0403&PID_6001\\12345678\\Device Parameters", "PortName", "COM4"},
      {kUsbPorts + "VID_0403&PID_6001\\0000", "PORTNAME", "COM4"},
      {kFtdiEnum + "VID_0403+PID_6001+12345678A\\0000\\Device Parameters", "PortName", "COM4"},
      // The second channel of a two-port converter.
      {kFtdiEnum + "VID_0403+PID_6010+FT4B\\0000\\Device Parameters", "PortName", "COM5"},
  };
  for (const MirrorCase& c : expected) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(MirroredValue(c.path, c.value), c.port);
  }
  // The built-in port and the Bluetooth link are no USB devices.
  EXPECT_EQ(MirroredSubKeys(kUsbEnum).size(), 3u);
  // Three kinds for four ports, since the two devices of one kind share a key.
  EXPECT_EQ(MirroredSubKeys(kUsbPorts).size(), 3u);
  // One key for each converter; the devices of the other vendor get none here.
  EXPECT_EQ(MirroredSubKeys(kFtdiEnum).size(), 2u);
}

// Both serial numbers contain backslashes, which would add levels to the key path, so the instance
// falls back to the location: bus 3, path 2 gives "3&2".
TEST_F(UsbSerialMirrorTest, ASerialNumberThatWouldChangeTheKeyPathCountsAsNone) {
  sysfs_.AddUsbSerial("ttyACM0", {.vendorId = 0x22B8, .productId = 0x4902, .serial = "..\\..\\Control", .busNumber = 3,
                                  .devicePath = "2"});
  sysfs_.AddUsbSerial("ttyUSB0", {.vendorId = 0x0403, .productId = 0x6001, .serial = "A\\B", .driver = "ftdi_sio",
                                  .busNumber = 3, .devicePath = "3"});
  ASSERT_EQ(MirrorUsbSerialDevices(sysfs_.Options()), err::Success);
  EXPECT_EQ(MirroredValue(kUsbEnum + "VID_22B8&PID_4902\\3&2\\Device Parameters", "PortName"), "COM1");
  EXPECT_EQ(MirroredValue(kUsbEnum + "VID_0403&PID_6001\\3&3\\Device Parameters", "PortName"), "COM2");
  // Exactly one subkey shows that no part of the refused serial number became a key beside the
  // location.
  EXPECT_EQ(MirroredSubKeys(kUsbEnum + "VID_22B8&PID_4902"), std::vector<std::string>{"3&2"});
  // The FTDIBUS name is built from the serial number and has no location form, so a refused serial
  // number means no such key at all.
  EXPECT_TRUE(MirroredSubKeys(kFtdiEnum).empty());
  EXPECT_TRUE(MirroredSubKeys("SYSTEM\\CurrentControlSet\\Control").empty());
}

// Plants a foreign value in the very key the mirror will write to, then runs the mirror with the
// device present and again after it is gone.
TEST_F(UsbSerialMirrorTest, UnpluggedDevicesKeepTheirKeysAndOtherValuesStay) {
  {
    // Index 0000 is the one the mirror gives the first port of this kind. The inner block closes
    // the key before the mirror runs.
    RegKey other = RegKey::Create(HKeyLocalMachine, kUsbPorts + "VID_1D4B&PID_0750\\0000");
    ASSERT_TRUE(other);
    ASSERT_EQ(other.SetString("Driver", "Modem\\0003"), err::Success);
  }
  sysfs_.AddUsbSerial("ttyACM0", {.vendorId = 0x1D4B, .productId = 0x0750, .serial = "S1"});
  ASSERT_EQ(MirrorUsbSerialDevices(sysfs_.Options()), err::Success);
  sysfs_.Remove("ttyACM0");
  // Starts at a value the run cannot produce here, so the zero below must have been written by the
  // function.
  std::size_t mirrored = 7;
  ASSERT_EQ(MirrorUsbSerialDevices(sysfs_.Options(), &mirrored), err::Success);
  EXPECT_EQ(mirrored, 0u);
  EXPECT_EQ(MirroredValue(kUsbEnum + "VID_1D4B&PID_0750\\S1\\Device Parameters", "PortName"), "COM1");
  // The second run finds no ports and therefore writes nothing; the mirror has no step that
  // deletes keys.
  EXPECT_EQ(MirroredValue(kUsbPorts + "VID_1D4B&PID_0750\\0000", "PORTNAME"), "COM1");
  // Writing PORTNAME opens the existing key and sets that one value, so the planted one survives.
  EXPECT_EQ(MirroredValue(kUsbPorts + "VID_1D4B&PID_0750\\0000", "Driver"), "Modem\\0003");
}

// An unreadable tree gives an empty port list, so the loop never runs and the result is success
// with a count of zero.
TEST_F(UsbSerialMirrorTest, ASysfsThatCannotBeReadMirrorsNothing) {
  std::size_t mirrored = 7;
  EXPECT_EQ(MirrorUsbSerialDevices({sysfs_.root() / "nothing-here", sysfs_.root() / "dev"}, &mirrored), err::Success);
  EXPECT_EQ(mirrored, 0u);
  // Keys are created only when a port is written, so not even the parent key appears.
  EXPECT_TRUE(MirroredSubKeys("Enum").empty());
}

}  // namespace
}  // namespace plat
