#pragma once
// Finding the serial devices of the machine in sysfs (<root>/class/tty).
//
// Serial devices are the ttys named ttyS<n> (built-in UARTs), ttyACM<n> (USB
// modems, most phones), ttyUSB<n> (USB serial adapters) and rfcomm<n>
// (Bluetooth serial links). The kernel lists a ttyS entry for every UART
// slot it reserves, present or not; a slot without a UART says so with a
// "type" of 0, and is left out.
//
// The result is in a stable order: built-in ports first, then USB modems,
// USB adapters and Bluetooth links, each by number, so that a machine's first
// scan numbers ttyS0 before ttyS1 before ttyACM0.
//
// Failure modes: a root without class/tty gives an empty list; entries that
// cannot be read are skipped.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Pure: whether a tty name is one of the serial kinds above, digits and all.
[[nodiscard]] bool IsSerialTtyName(std::string_view name) noexcept;
// Pure: the order described above (true when a comes first).
[[nodiscard]] bool SerialTtyBefore(std::string_view a, std::string_view b) noexcept;

// The serial ttys present under `sysfsRoot`, by name ("ttyUSB0").
[[nodiscard]] std::vector<std::string> ScanSerialTtys(const std::filesystem::path& sysfsRoot);

// The first line of a sysfs attribute, without its line end; none when the
// file cannot be read.
[[nodiscard]] std::optional<std::string> ReadSysfsAttribute(const std::filesystem::path& file);

// The USB device (the folder with idVendor) at or above `from`, and the USB
// interface (the folder with bInterfaceNumber) on the way, below `root`.
struct UsbFolders {
  std::filesystem::path device;
  std::filesystem::path interface;
};
[[nodiscard]] std::optional<UsbFolders> FindUsbFolders(const std::filesystem::path& from,
                                                       const std::filesystem::path& root);

// What stays of a serial tty when it is plugged in again, whatever name the
// kernel gives it then: for a USB port its vendor and product, its serial
// number (or, for a device without one, the USB port it hangs on) and its
// interface ("usb:22b8:2a64:serial=0123:if=1", "usb:22b8:2a64:port=1-2.4:if=0");
// empty for a built-in UART or a Bluetooth link, which the kernel name
// keeps apart.
[[nodiscard]] std::string SerialTtyIdentity(const std::filesystem::path& sysfsRoot, std::string_view ttyName);

}  // namespace plat
