/*
 * Builds folders, text files and symlinks that stand for serial devices in sysfs. Each Add method
 * lays down the device's own folder first, if it has one, then the tty entry that links to it, and
 * last a plain file in the tree's dev folder. The constructor makes the bus folders that the links
 * point at. All paths hang off one temporary root, which Options passes on with its dev folder.
 */
#include "testing/FakeSysfsTree.h"

#include <cstdio>
#include <fstream>

namespace nuvtest {
namespace {

namespace fs = std::filesystem;

void WriteSysfsFile(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text << "\n";
}

// Pads to four lower-case digits, so 0x1 becomes "0001".
std::string HexOf(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", value);
  return text;
}

}  // namespace

FakeSysfsTree::FakeSysfsTree() {
  fs::create_directories(root() / "class" / "tty");
  fs::create_directories(root() / "dev");
  fs::create_directories(root() / "bus" / "pnp");
  fs::create_directories(root() / "bus" / "pci");
  fs::create_directories(root() / "bus" / "usb" / "drivers" / "cdc_acm");
}

plat::ComPortMap::Options FakeSysfsTree::Options() const { return {root(), root() / "dev"}; }

fs::path FakeSysfsTree::TtyEntry(const std::string& name) const { return root() / "class" / "tty" / name; }

void FakeSysfsTree::AddUart(const std::string& name, bool onPci) {
  // The PnP folder takes what follows the first four characters of the name: "ttyS1" gives
  // "00:01". Names shorter than four characters make substr throw. PCI ports share one device
  // folder whatever their name.
  const fs::path device = onPci ? root() / "devices" / "pci0000:00" / "0000:00:16.3"
                                : root() / "devices" / "pnp0" / ("00:0" + name.substr(4));
  fs::create_directories(device);
  // A second PCI port finds the subsystem link already there, and the error code keeps that from
  // throwing.
  std::error_code ec;
  fs::create_directory_symlink(root() / "bus" / (onPci ? "pci" : "pnp"), device / "subsystem", ec);
  // This write also creates the tty entry's folder, which the device link below needs.
  WriteSysfsFile(TtyEntry(name) / "type", "4");
  fs::create_directory_symlink(device, TtyEntry(name) / "device");
  WriteSysfsFile(root() / "dev" / name, "");
}

void FakeSysfsTree::AddUsbSerial(const std::string& name, const FakeUsbDevice& usb) {
  // Bus 1 with path "1" gives the device "1-1", and interface 0 below it "1-1:1.0".
  const std::string deviceName = std::to_string(usb.busNumber) + "-" + usb.devicePath;
  const fs::path device = root() / "devices" / "pci0000:00" / "0000:00:14.0" / ("usb" + std::to_string(usb.busNumber)) / deviceName;
  WriteSysfsFile(device / "idVendor", HexOf(usb.vendorId));
  WriteSysfsFile(device / "idProduct", HexOf(usb.productId));
  if (!usb.serial.empty()) WriteSysfsFile(device / "serial", usb.serial);
  WriteSysfsFile(device / "manufacturer", usb.manufacturer);
  WriteSysfsFile(device / "product", usb.product);
  WriteSysfsFile(device / "busnum", std::to_string(usb.busNumber));
  WriteSysfsFile(device / "devpath", usb.devicePath);
  const fs::path interface = device / (deviceName + ":1." + std::to_string(usb.interfaceNumber));
  char number[4];
  std::snprintf(number, sizeof number, "%02x", usb.interfaceNumber);
  WriteSysfsFile(interface / "bInterfaceNumber", number);
  if (!usb.interfaceText.empty()) WriteSysfsFile(interface / "interface", usb.interfaceText);
  fs::create_directories(root() / "bus" / "usb" / "drivers" / usb.driver);
  std::error_code ec;
  fs::create_directory_symlink(root() / "bus" / "usb" / "drivers" / usb.driver, interface / "driver", ec);
  // ttyACM hangs on the interface, ttyUSB on a port below it.
  fs::path ttyDevice = interface;
  if (name.starts_with("ttyUSB")) {
    ttyDevice = interface / name;
    fs::create_directories(ttyDevice);
  }
  fs::create_directories(TtyEntry(name));
  // No error code is passed here, so adding a name that is still present throws.
  fs::create_directory_symlink(ttyDevice, TtyEntry(name) / "device");
  WriteSysfsFile(root() / "dev" / name, "");
}

void FakeSysfsTree::AddRfcomm(const std::string& name) {
  fs::create_directories(TtyEntry(name));
  WriteSysfsFile(root() / "dev" / name, "");
}

void FakeSysfsTree::Remove(const std::string& name) {
  // remove_all deletes the device link without following it, so the device's folder under devices
  // stays.
  fs::remove_all(TtyEntry(name));
  fs::remove(root() / "dev" / name);
}

}  // namespace nuvtest
