#pragma once
// The COM-port device interfaces of the machine, as the device installer's
// interface list gives them to callers written for it: for each serial
// device that is present, the path that opens it, its enumerator, device
// description, friendly name, location and port name, and what a USB device
// says about itself. Read from sysfs in one place for every caller (the
// device library's port enumeration, the mirror of USB serial devices into
// the registry).
//
//   for (const auto& port : plat::ListComPortInterfaces()) ...
//
// Where things come from, for the tty <name> under <sysfs>/class/tty:
//   device path   <dev>/<name> (what the serial area opens)
//   port name     "COM<n>", the number the COM map gives the device
//                 (ComPortMap.h, refreshed first)
//   enumerator    "USB" when the device sits on a USB device (an ancestor of
//                 <name>/device with an idVendor file); "PCI" for a device on
//                 the PCI bus (its subsystem link names "pci"); "BTHENUM" for
//                 rfcomm links; "ACPI" for the other built-in ports
//   description   USB: the interface's own text (its "interface" file), else
//                 the device's "product", else "USB Serial Port"; rfcomm:
//                 "Standard Serial over Bluetooth link"; others
//                 "Communications Port"
//   friendly name the description followed by " (COM<n>)"
//   location      USB: the interface's text when it has one, else
//                 "USB <bus>-<path>" (busnum, devpath); empty otherwise
// The USB identity (vendor and product ids, serial number, maker and
// product texts, interface number, driver) is filled for USB devices.
//
// Roots: those of ComPortMap::SystemOptions() (NUV_SYSFS_ROOT, NUV_DEV_ROOT),
// or given. Failure modes: none reported; ttys whose entry cannot be read,
// devices the map cannot number and absent devices are left out, and a map
// that cannot be refreshed gives an empty list.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/serial/ComPortMap.h"

namespace plat {

// The interface class of COM ports, GUID_DEVINTERFACE_COMPORT.
inline constexpr std::string_view kComPortInterfaceClass = "{86E0D1E0-8089-11D0-9CE4-08003E301F73}";

struct UsbSerialIdentity {
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::string serial;        // empty when the device has none
  std::string manufacturer;
  std::string product;
  int interfaceNumber = -1;
  std::string driver;        // "cdc_acm", "ftdi_sio", ...
  friend bool operator==(const UsbSerialIdentity&, const UsbSerialIdentity&) = default;
};

struct ComPortInterface {
  std::string devicePath;
  std::string ttyName;
  std::string enumerator;
  std::string description;
  std::string friendlyName;
  std::string location;
  std::string portName;
  std::optional<UsbSerialIdentity> usb;
  friend bool operator==(const ComPortInterface&, const ComPortInterface&) = default;
};

// The present COM-port interfaces, in the order of the sysfs scan.
[[nodiscard]] std::vector<ComPortInterface> ListComPortInterfaces();
[[nodiscard]] std::vector<ComPortInterface> ListComPortInterfaces(const ComPortMap::Options& options);

// What sysfs says about one tty (no port name yet); none when the tty has no
// readable entry.
[[nodiscard]] std::optional<ComPortInterface> ReadComPortInterface(const ComPortMap::Options& options,
                                                                   std::string_view ttyName);

}  // namespace plat
