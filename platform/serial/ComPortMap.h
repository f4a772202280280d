#pragma once
// The machine's COM numbers: which device path each COM port number stands
// for, kept in the registry so that every program of the suite sees the same
// numbers and a device keeps its number from run to run.
//
// The map is the key HKEY_LOCAL_MACHINE\Software\NUV\Platform\SerialPorts:
// one string value per port, named "COM<n>" (1 to 255), holding the device's
// path ("/dev/ttyUSB0"). Values of another name, type or form (a path that
// is not absolute) are not ports and are left alone.
//
// Refresh() scans sysfs (SysfsTtyScan.h): a serial device seen for the first
// time gets the lowest number no device holds (ttyS0 becomes COM1 on a fresh
// machine) and keeps it when it goes away and comes back. Presence: a device
// found by the scan is present; a device added by hand (AddDevice: a pty for
// a test or a simulated phone, a device sysfs does not list) is present while
// its path exists. Numbers of absent devices stay taken.
//
// A USB port is known by what stays of it when it is plugged in again
// (SerialTtyIdentity: vendor, product, serial number or USB port, and
// interface), kept in the subkey "Identities" as a string value per number
// ("COM5" = "usb:22b8:2a64:serial=0123:if=1"). When the kernel gives the
// device another name (a phone plugged back while its old node was still
// open comes back as ttyACM1), its number follows it there; another device
// taking the old name gets a number of its own, and the absent device's
// number is not present meanwhile. Built-in ports and Bluetooth links are
// known by their kernel name. A map written before identities were kept
// gives each number the identity of the device now at its name.
//
// The sysfs and /dev roots are /sys and /dev, or the folders named by the
// environment variables NUV_SYSFS_ROOT and NUV_DEV_ROOT (tests fake devices
// appearing and vanishing that way); a map can also be made with roots of
// its own.
//
// The system's serial-port list (the key HARDWARE\DEVICEMAP\SERIALCOMM of
// HKEY_LOCAL_MACHINE) is kept in step with the map: one string value per present
// port, named after its device (DeviceMapName: "\Device\Serial0" for ttyS0,
// "\Device\USBSER000" for ttyACM0, "\Device\VCP0" for ttyUSB0,
// "\DEVICE\BTPORT0" for rfcomm0, "\Device\pts_3" for /dev/pts/3), holding
// its port name ("COM5"). Every refresh, every device added by hand and every
// number removed rewrites it; values there that name a COM number the map
// does not hold are someone else's and stay.
//
// Programs change the map together safely: every change happens under an
// exclusive lock file beside the machine hive (Location::MachineConfig).
//
// Failure modes (err:: numbers): the registry's (RegKey.h); err::FileNotFound
// (2) for a number outside 1..255 or one that is not mapped;
// err::InvalidParameter (87) for a path that is not absolute or holds a NUL;
// err::NoMoreItems (259) when all 255 numbers are taken; err::AccessDenied
// (5) when the lock file cannot be had.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Errors.h"

namespace plat {

class ComPortMap {
 public:
  static constexpr std::string_view kKeyPath = "Software\\NUV\\Platform\\SerialPorts";
  static constexpr std::string_view kDeviceMapPath = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
  static constexpr std::string_view kIdentityKeyPath = "Software\\NUV\\Platform\\SerialPorts\\Identities";

  struct Options {
    std::filesystem::path sysfsRoot;
    std::filesystem::path devRoot;
  };
  struct Entry {
    std::uint16_t number = 0;
    std::string device;
    bool present = false;
    friend bool operator==(const Entry&, const Entry&) = default;
  };
  using Assignments = std::map<std::uint16_t, std::string>;

  // The roots of the running system (see above).
  [[nodiscard]] static Options SystemOptions();

  ComPortMap() : ComPortMap(SystemOptions()) {}
  explicit ComPortMap(Options options) : options_(std::move(options)) {}

  // Scans for devices, numbers the new ones and gives every entry, by number.
  [[nodiscard]] ErrorCode Refresh(std::vector<Entry>* entries = nullptr);
  // The device of a present port, after a refresh.
  [[nodiscard]] ErrorCode PresentDevice(std::uint32_t number, std::string* device);
  // Maps a device by hand; an already mapped one keeps its number.
  [[nodiscard]] ErrorCode AddDevice(const std::string& device, std::uint16_t* number);
  [[nodiscard]] ErrorCode RemoveNumber(std::uint32_t number);

  // Pure: "COM<n>" with n in 1..255 (no sign, no leading zero) gives n.
  [[nodiscard]] static std::optional<std::uint16_t> ParseComName(std::string_view name) noexcept;
  // The number the map has given `device`, read only (no refresh), or none.
  [[nodiscard]] std::optional<std::uint16_t> AssignedNumber(std::string_view device) const;
  // Pure: the SERIALCOMM value name of a device (see above).
  [[nodiscard]] static std::string DeviceMapName(std::string_view device);
  // Pure: numbers for the devices that have none, lowest free first, in the
  // order given; devices left over when the numbers run out get none.
  [[nodiscard]] static Assignments AssignNumbers(const Assignments& existing, const std::vector<std::string>& devices);

 private:
  [[nodiscard]] ErrorCode ReadAssignments(Assignments* out) const;
  [[nodiscard]] Assignments ReadIdentities() const;
  [[nodiscard]] std::vector<std::string> ScannedDevices() const;
  // Refresh with the map's lock held: numbers new devices, gives every entry
  // and rewrites the system's serial-port list.
  [[nodiscard]] ErrorCode RefreshLocked(std::vector<Entry>* entries);

  Options options_;
};

}  // namespace plat
