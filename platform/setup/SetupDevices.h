#pragma once
// The device installer's view of the machine, for the modem driver
// installer: the devices present with their class, hardware identifiers and
// driver key, the INF store, root-enumerated devices made by a program, and
// the driver update that turns such a device into a modem TAPI lists.
//
//   plat::SetupDevice modem;
//   plat::CreateRootDevice(plat::kModemClassGuid, "Modem", "NUV Generic Mobile", {"NUV\\Mobile115200"}, &modem);
//   plat::AttachDevice(modem, "COM3");                          // AttachedTo in its driver key
//   plat::UpdateDriverForDevices("NUV\\Mobile115200", inf, true, &reboot);
//
// Devices present: every COM port of the port map (class Ports; PortName
// "COM<n>"; a USB serial device also has "USB\VID_v&PID_p" as hardware
// identifier) and the root-enumerated devices recorded under
// SYSTEM\CurrentControlSet\Enum\ROOT\<class>\<nnnn> (values Class,
// ClassGUID, DeviceDesc, HardwareID, Driver).
//
// Driver keys are SYSTEM\CurrentControlSet\Control\Class\<class GUID>\<nnnn>,
// the keys platform tapi lists as modems. Records and driver keys go to the
// machine hive; when the user may not write it, to the user's hive under
// the same paths (ModemRecordsHive), which tapi lists too.
//
// The driver update applies the model's install section of the INF to the
// driver key of every present device with that hardware identifier:
// DriverDesc and FriendlyName (the model's name), InfPath, InfSection,
// MatchingDeviceId, ProviderName, and the section's AddReg lines. Only
// lines for HKR (the driver key itself, or a subkey of it without "..")
// are written; lines naming another root are refused, so an INF cannot
// write elsewhere in the registry.
//
// Failures: the Windows numbers (2 file missing, 13 damaged INF or no such
// model, 123 a port name that is no "COM<n>", 0xE000020B no device with the
// hardware identifier, the registry's errors); LastError is set as well.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Errors.h"
#include "platform/registry/RegKey.h"

namespace plat {

inline constexpr std::string_view kPortsClassGuid = "{4D36E978-E325-11CE-BFC1-08002BE10318}";
inline constexpr std::string_view kModemClassGuid = "{4D36E96D-E325-11CE-BFC1-08002BE10318}";
inline constexpr std::string_view kDeviceClassKey = "SYSTEM\\CurrentControlSet\\Control\\Class";
inline constexpr std::string_view kRootEnumKey = "SYSTEM\\CurrentControlSet\\Enum\\ROOT";
inline constexpr ErrorCode kNoSuchDevInst = 0xE000020B;

struct SetupDevice {
  std::string instanceId;                // "ROOT\MODEM\0000", "PORTS\COM3"
  std::string classGuid;
  std::string className;
  std::string description;
  std::vector<std::string> hardwareIds;
  std::string driverKey;                 // "<class GUID>\<nnnn>" below kDeviceClassKey; empty when none
  std::string portName;                  // the ports class: "COM<n>"
};

// The hive device records and modem driver keys go to.
[[nodiscard]] HKey ModemRecordsHive();

[[nodiscard]] std::vector<SetupDevice> PresentDevices();
// 0 when `name` is "COM<n>" with n 1..255 in digits only (any case), else 123.
[[nodiscard]] ErrorCode CheckPortName(std::string_view name);

// The INF store: <machine config>/inf.
[[nodiscard]] std::filesystem::path InfStoreFolder();
enum class InfCopyStyle { NoOverwrite, ReplaceOnly };
// Copies a (readable, undamaged) INF into the store as "oem<n>.inf".
// NoOverwrite: 80 when a copy with the same bytes is there already;
// ReplaceOnly: writes over that copy (2 when there is none). storedName
// gets the file name in the store.
[[nodiscard]] ErrorCode CopyOemInf(const std::filesystem::path& source, InfCopyStyle style,
                                   std::string* storedName = nullptr);

[[nodiscard]] ErrorCode CreateRootDevice(std::string_view classGuid, std::string_view className,
                                         std::string_view description, const std::vector<std::string>& hardwareIds,
                                         SetupDevice* created);
// Removes a root-enumerated device and its driver key.
[[nodiscard]] ErrorCode RemoveDevice(const SetupDevice& device);
// The device's driver key, made (and recorded as its "Driver") when it has
// none and `create` is set.
[[nodiscard]] RegKey OpenDriverKey(SetupDevice& device, bool create);
// AttachedTo = portName in the device's driver key (the port name checked).
[[nodiscard]] ErrorCode AttachDevice(SetupDevice& device, std::string_view portName);
// The modems declared on the machine (the modem class's driver keys with a
// port), as the modem list window shows them.
struct DeclaredModem {
  HKey hive = nullptr;
  std::string driverKey;  // "<modem class GUID>\<nnnn>"
  std::string name;       // FriendlyName, else DriverDesc
  std::string port;       // AttachedTo
};
[[nodiscard]] std::vector<DeclaredModem> ListDeclaredModems();
// Removes the modem: its driver key and the root device whose driver it is.
[[nodiscard]] ErrorCode RemoveDeclaredModem(const DeclaredModem& modem);
// Attaches it to another port (checked as AttachDevice does).
[[nodiscard]] ErrorCode MoveDeclaredModem(const DeclaredModem& modem, std::string_view portName);

[[nodiscard]] ErrorCode UpdateDriverForDevices(std::string_view hardwareId, const std::filesystem::path& infPath,
                                               bool force, bool* rebootRequired);

}  // namespace plat
