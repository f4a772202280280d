// The COM-port interfaces read from a faked sysfs: enumerators, texts,
// locations and port names of each kind of serial device.
#include "platform/setup/ComPortInterfaces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/DataRootFixture.h"
#include "testing/FakeSysfsTree.h"

namespace plat {
namespace {

class ComPortInterfacesTest : public nuvtest::DataRootFixture {
 protected:
  // Each test gets its own empty tree, so COM numbers start again at COM1.
  nuvtest::FakeSysfsTree sysfs_;
};

// The devices are added in the order the table lists them, and the COM numbers follow that order.
// The three USB devices differ in which texts they have, which shows what each field falls back
// to.
TEST_F(ComPortInterfacesTest, EachKindOfDeviceGivesItsEnumeratorTextsAndPortName) {
  sysfs_.AddUart("ttyS0");
  sysfs_.AddUart("ttyS1", /*onPci=*/true);
  // Has both an interface text and a product name; the interface text wins for the description and
  // also replaces the bus path as the location.
  sysfs_.AddUsbSerial("ttyACM0", {.vendorId = 0x1A2B, .productId = 0x0C0D, .serial = "3549",
                                  .manufacturer = "MARVO", .product = "M08", .interfaceText = "MARVO USB Modem",
                                  .busNumber = 2, .devicePath = "1.4"});
  // Without an interface text the description is the product name, and the location is built from
  // bus and path: bus 1, path 3 gives "USB 1-3".
  sysfs_.AddUsbSerial("ttyACM1", {.vendorId = 0x22B8, .productId = 0x4902, .product = "Phone",
                                  .busNumber = 1, .devicePath = "3", .interfaceNumber = 2});
  // The empty product name leaves nothing to describe the device by, so the fixed text "USB Serial
  // Port" is expected.
  sysfs_.AddUsbSerial("ttyUSB0", {.vendorId = 0x0403, .productId = 0x6001, .serial = "A600",
                                  .manufacturer = "FTDI", .product = "", .driver = "ftdi_sio",
                                  .busNumber = 1, .devicePath = "2"});
  sysfs_.AddRfcomm("rfcomm0");

  struct InterfaceCase {
    std::string tty, enumerator, description, location, port;
  };
  const std::vector<InterfaceCase> expected = {
      {"ttyS0", "ACPI", "Communications Port", "", "COM1"},
      {"ttyS1", "PCI", "Communications Port", "", "COM2"},
      {"ttyACM0", "USB", "MARVO USB Modem", "MARVO USB Modem", "COM3"},
      {"ttyACM1", "USB", "Phone", "USB 1-3", "COM4"},
      {"ttyUSB0", "USB", "USB Serial Port", "USB 1-2", "COM5"},
      {"rfcomm0", "BTHENUM", "Standard Serial over Bluetooth link", "", "COM6"},
  };
  const auto ports = ListComPortInterfaces(sysfs_.Options());
  // Must stop the test on a mismatch, since the loop below indexes the expected table by the
  // position in the list.
  ASSERT_EQ(ports.size(), expected.size());
  for (std::size_t i = 0; i < ports.size(); ++i) {
    const InterfaceCase& c = expected[i];
    SCOPED_TRACE(c.tty);
    EXPECT_EQ(ports[i].ttyName, c.tty);
    EXPECT_EQ(ports[i].devicePath, (sysfs_.root() / "dev" / c.tty).string());
    EXPECT_EQ(ports[i].enumerator, c.enumerator);
    EXPECT_EQ(ports[i].description, c.description);
    EXPECT_EQ(ports[i].friendlyName, c.description + " (" + c.port + ")");
    EXPECT_EQ(ports[i].location, c.location);
    EXPECT_EQ(ports[i].portName, c.port);
    // Only ports of the USB enumerator carry an identity; the mirror relies on this to pick its
    // ports.
    EXPECT_EQ(ports[i].usb.has_value(), c.enumerator == "USB");
  }
  // No driver was named for this device, so "cdc_acm" comes from the fake tree.
  EXPECT_EQ(ports[2].usb, (UsbSerialIdentity{0x1A2B, 0x0C0D, "3549", "MARVO", "M08", 0, "cdc_acm"}));
  EXPECT_EQ(ports[3].usb->interfaceNumber, 2);
  // The identity keeps the empty product as it was read; the fallback text goes into the
  // description only.
  EXPECT_EQ(ports[4].usb, (UsbSerialIdentity{0x0403, 0x6001, "A600", "FTDI", "", 0, "ftdi_sio"}));
}

TEST_F(ComPortInterfacesTest, AnUnpluggedDeviceLeavesTheListAndKeepsItsNumber) {
  sysfs_.AddUsbSerial("ttyACM0", {});
  sysfs_.AddUsbSerial("ttyACM1", {.devicePath = "2"});
  // This first listing hands out the numbers, COM1 to ttyACM0 and COM2 to ttyACM1, so it has to
  // come before the removal.
  ASSERT_EQ(ListComPortInterfaces(sysfs_.Options()).size(), 2u);
  sysfs_.Remove("ttyACM0");
  const auto one = ListComPortInterfaces(sysfs_.Options());
  ASSERT_EQ(one.size(), 1u);
  // Numbering by position in the list would give COM1 here.
  EXPECT_EQ(one[0].portName, "COM2");
  // Plugged in again with the same attributes, the device gets its old number back instead of
  // COM3.
  sysfs_.AddUsbSerial("ttyACM0", {});
  const auto two = ListComPortInterfaces(sysfs_.Options());
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].portName, "COM1");
}

TEST_F(ComPortInterfacesTest, EntriesThatAreNoSerialPortsOrCannotBeReadGiveNothing) {
  // The name is not that of a serial port; the next one has a serial name, but no such device was
  // added.
  EXPECT_EQ(ReadComPortInterface(sysfs_.Options(), "tty1"), std::nullopt);
  EXPECT_EQ(ReadComPortInterface(sysfs_.Options(), "ttyACM9"), std::nullopt);
  // A missing sysfs root gives an empty list, not an error.
  EXPECT_TRUE(ListComPortInterfaces({sysfs_.root() / "nothing-here", sysfs_.root() / "dev"}).empty());
}

}  // namespace
}  // namespace plat
