#pragma once
// A sysfs tree of serial devices under a temporary folder, as the kernel
// shows it, for tests of the COM map and of the COM-port interface list:
//
//   nuvtest::FakeSysfsTree sysfs;
//   sysfs.AddUart("ttyS0");                          // a built-in port (ACPI)
//   sysfs.AddUsbSerial("ttyACM0", {.vendorId = 0x1234, .interfaceText = "MARVO USB Modem"});
//   sysfs.AddRfcomm("rfcomm0");
//   plat::ComPortMap map(sysfs.Options());
//
// Layout: <root>/class/tty/<name>/device links to the device's folder under
// <root>/devices (PCI bridge, USB host, device "<bus>-<path>" with idVendor,
// idProduct, serial, manufacturer, product, busnum, devpath; interface
// "<bus>-<path>:1.<n>" with bInterfaceNumber, interface and a driver link;
// for ttyUSB a port folder below the interface); a UART's device has a
// subsystem link to <root>/bus/pnp or bus/pci; rfcomm links have no device.
// Options() points the /dev root at a folder of the tree.
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/serial/ComPortMap.h"
#include "testing/TempDir.h"

namespace nuvtest {

struct FakeUsbDevice {
  std::uint16_t vendorId = 0x1234;
  std::uint16_t productId = 0x0001;
  std::string serial;
  std::string manufacturer = "Maker";
  std::string product = "USB Phone";
  std::string interfaceText;  // none when empty
  std::string driver = "cdc_acm";
  int busNumber = 1;
  std::string devicePath = "1";
  int interfaceNumber = 0;
};

class FakeSysfsTree {
 public:
  FakeSysfsTree();

  void AddUart(const std::string& name, bool onPci = false);
  void AddUsbSerial(const std::string& name, const FakeUsbDevice& usb);
  void AddRfcomm(const std::string& name);
  void Remove(const std::string& name);

  [[nodiscard]] const std::filesystem::path& root() const { return dir_.path(); }
  // The sysfs root and a /dev root inside the tree.
  [[nodiscard]] plat::ComPortMap::Options Options() const;

 private:
  std::filesystem::path TtyEntry(const std::string& name) const;

  TempDir dir_{"sysfs"};
};

}  // namespace nuvtest
