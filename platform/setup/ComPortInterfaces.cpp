/*
 * Builds the list of present serial ports by joining two sources: the COM map, which gives numbers
 * to device paths, and sysfs, which describes each tty. The map is refreshed first; then each
 * scanned tty is read on its own and matched to a map entry by its device path. Only after that
 * match can the port name and the friendly name be filled in, so a single tty read directly comes
 * back without them.
 */
#include "platform/setup/ComPortInterfaces.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/serial/SysfsTtyScan.h"

namespace plat {
namespace {

namespace fs = std::filesystem;

// Gives the last part of a link's target, which for "driver" and "subsystem" links is the name
// wanted; empty when the link cannot be read.
std::string SysfsLinkName(const fs::path& link) {
  std::error_code ec;
  const fs::path target = fs::read_symlink(link, ec);
  return ec ? std::string() : target.filename().string();
}

// Reads leading hex digits, so "0403" gives 0x0403. Missing text, text with no digits and values
// above 0xFFFF all give 0.
std::uint16_t ParseHexId(const std::optional<std::string>& text) {
  if (!text) return 0;
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value, 16);
  return ec == std::errc() && value <= 0xFFFF ? static_cast<std::uint16_t>(value) : 0;
}

void FillUsbInterface(ComPortInterface& port, const UsbFolders& usb) {
  UsbSerialIdentity id;
  id.vendorId = ParseHexId(ReadSysfsAttribute(usb.device / "idVendor"));
  id.productId = ParseHexId(ReadSysfsAttribute(usb.device / "idProduct"));
  id.serial = ReadSysfsAttribute(usb.device / "serial").value_or("");
  id.manufacturer = ReadSysfsAttribute(usb.device / "manufacturer").value_or("");
  id.product = ReadSysfsAttribute(usb.device / "product").value_or("");
  std::string interfaceText;
  if (!usb.interface.empty()) {
    const std::string number = ReadSysfsAttribute(usb.interface / "bInterfaceNumber").value_or("");
    int value = -1;
    // On text that is no number the interface number keeps its default of -1, which tells
    // "unknown" from interface 0.
    if (std::from_chars(number.data(), number.data() + number.size(), value, 16).ec == std::errc()) id.interfaceNumber = value;
    id.driver = SysfsLinkName(usb.interface / "driver");
    interfaceText = ReadSysfsAttribute(usb.interface / "interface").value_or("");
  }
  port.enumerator = "USB";
  if (!interfaceText.empty()) {
    port.description = interfaceText;
  } else if (!id.product.empty()) {
    port.description = id.product;
  } else {
    port.description = "USB Serial Port";
  }
  if (!interfaceText.empty()) {
    port.location = interfaceText;
  } else {
    port.location = "USB " + ReadSysfsAttribute(usb.device / "busnum").value_or("0") + "-" +
                    ReadSysfsAttribute(usb.device / "devpath").value_or("0");
  }
  // Moved last, because the description above may still be copied from id.product.
  port.usb = std::move(id);
}

}  // namespace

std::optional<ComPortInterface> ReadComPortInterface(const ComPortMap::Options& options, std::string_view ttyName) {
  const fs::path entry = options.sysfsRoot / "class" / "tty" / std::string(ttyName);
  std::error_code ec;
  if (!IsSerialTtyName(ttyName) || !fs::exists(entry, ec)) return std::nullopt;
  ComPortInterface port;
  port.ttyName = std::string(ttyName);
  port.devicePath = (options.devRoot / port.ttyName).string();
  const fs::path deviceLink = entry / "device";
  // The link is resolved so that the search for USB folders walks the real device tree; the sysfs
  // root is resolved below for the same reason. An empty path means a tty without a device.
  const fs::path device = fs::exists(deviceLink, ec) ? fs::canonical(deviceLink, ec) : fs::path();
  // The name is tested before the USB search, so an rfcomm port is Bluetooth whatever its device
  // link leads to.
  if (ttyName.starts_with("rfcomm")) {
    port.enumerator = "BTHENUM";
    port.description = "Standard Serial over Bluetooth link";
  } else if (const auto usb = device.empty() ? std::nullopt : FindUsbFolders(device, fs::canonical(options.sysfsRoot, ec))) {
    FillUsbInterface(port, *usb);
  } else {
    port.enumerator = SysfsLinkName(device / "subsystem") == "pci" ? "PCI" : "ACPI";
    port.description = "Communications Port";
  }
  return port;
}

std::vector<ComPortInterface> ListComPortInterfaces() { return ListComPortInterfaces(ComPortMap::SystemOptions()); }

std::vector<ComPortInterface> ListComPortInterfaces(const ComPortMap::Options& options) {
  std::vector<ComPortInterface> ports;
  ComPortMap map(options);
  std::vector<ComPortMap::Entry> entries;
  if (map.Refresh(&entries) != err::Success) return ports;
  for (const std::string& name : ScanSerialTtys(options.sysfsRoot)) {
    auto port = ReadComPortInterface(options, name);
    if (!port) continue;
    for (const ComPortMap::Entry& entry : entries) {
      // The paths must be equal as text: both sides have to be built from the same device root.
      if (entry.present && entry.device == port->devicePath) port->portName = "COM" + std::to_string(entry.number);
    }
    // A tty without a present map entry has no COM name and is left out.
    if (port->portName.empty()) continue;
    port->friendlyName = port->description + " (" + port->portName + ")";
    ports.push_back(std::move(*port));
  }
  return ports;
}

}  // namespace plat
