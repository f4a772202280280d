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

}  // namespace plat
