/*
 * Keeps devices and their drivers as registry records and installs INF files for them. A device
 * made by CreateRootDevice gets a record under the root enumeration key; OpenDriverKey later adds
 * a driver key under the device class and links the two through the record's "Driver" value.
 * UpdateDriverForDevices matches an INF model to devices by hardware identifier and fills their
 * driver keys, and AttachDevice names the port there. PresentDevices and ListDeclaredModems read
 * these records back from both hives, while new ones go to the hive that ModemRecordsHive picks.
 * Failures are returned and also set as the last error.
 */
#include "platform/setup/SetupDevices.h"

#include <cctype>
#include <cstdio>
#include <optional>
#include <fstream>
#include <iterator>
#include <map>

#include "platform/files/Locations.h"
#include "platform/serial/ComPorts.h"
#include "platform/setup/ComPortInterfaces.h"
#include "platform/setup/InfFile.h"
#include "platform/text/StringUtil.h"

namespace plat {
namespace {

bool SameSetupText(std::string_view a, std::string_view b) { return AsciiCompareNoCase(a, b) == 0; }

// Lets a failing path record the last error and return it in one statement, so the two cannot
// differ.
ErrorCode SetupFailure(ErrorCode code) {
  SetLastError(code);
  return code;
}

std::string FourDigits(std::uint32_t n) {
  char text[16];
  std::snprintf(text, sizeof text, "%04u", n);
  return text;
}

// The first "nnnn" not yet a subkey of `path`.
std::string NextInstanceName(HKey hive, const std::string& path) {
  // A path that does not exist yet has no names in use, so the first instance is "0000".
  const RegKey key = RegKey::Open(hive, path);
  const std::vector<std::string> names = key.valid() ? key.SubKeyNames() : std::vector<std::string>{};
  // Takes the lowest free number, so with "0000" and "0002" present the result is "0001" and gaps
  // left by removed devices are filled. When all 10000 are taken the result is empty, which
  // callers must check.
  for (std::uint32_t n = 0; n < 10000; ++n) {
    const std::string name = FourDigits(n);
    bool used = false;
    for (const std::string& existing : names) used = used || SameSetupText(existing, name);
    if (!used) return name;
  }
  return {};
}

// Reads the values from index `from` on as one byte each, in hex of one or two digits without a
// prefix: "1F" gives 31. One bad item refuses the whole list; no items give an empty list.
std::optional<std::vector<std::uint8_t>> ParseAddRegBytes(const std::vector<std::string>& values, std::size_t from) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = from; i < values.size(); ++i) {
    const std::string& text = values[i];
    if (text.empty() || text.size() > 2) return std::nullopt;
    unsigned value = 0;
    for (const char c : text) {
      value <<= 4;
      if (c >= '0' && c <= '9') value |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') value |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') value |= static_cast<unsigned>(c - 'A' + 10);
      else return std::nullopt;
    }
    bytes.push_back(static_cast<std::uint8_t>(value));
  }
  return bytes;
}

// Accepts decimal, or hex after "0x". Empty text counts as 0, so a left-out flags or value field
// is valid; a sign, a blank or any other character is not.
std::optional<std::uint32_t> ParseAddRegNumber(std::string_view text) {
  if (text.empty()) return 0u;
  std::uint64_t value = 0;
  int base = 10;
  // More than two characters are required, so a bare "0x" stays decimal and fails at the 'x'.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  for (const char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    // Checked after each digit, while the 64-bit value is still far from overflowing: at most
    // 0xFFFFFFFF * 16 + 15 is ever formed.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// One AddReg section written into the driver key; only HKR lines, and
// subkeys that stay below the key.
ErrorCode ApplyAddRegSection(const InfFile& inf, const InfSection& section, RegKey& driverKey) {
  for (const InfLine& line : section.lines) {
    const std::vector<std::string>& v = line.values;
    // The fields are root, subkey, value name, flags, then data. A line split at an unquoted '='
    // has a key and is refused. Lines before a refused one have already been written.
    if (v.empty() || !line.key.empty()) return err::InvalidData;
    if (!SameSetupText(v[0], "HKR")) return err::InvalidData;
    const std::string subkey = v.size() > 1 ? v[1] : std::string();
    // Refuses ".." anywhere in the subkey and a leading slash of either kind, which keeps the
    // write below the driver key. An empty subkey means the driver key itself.
    if (subkey.find("..") != std::string::npos || (!subkey.empty() && (subkey[0] == '\\' || subkey[0] == '/'))) {
      return err::InvalidData;
    }
    RegKey sub;
    if (!subkey.empty()) {
      sub = RegKey::Create(driverKey.handle(), subkey);
      if (!sub.valid()) return sub.error();
    }
    // `sub` is declared outside the block above so that its handle stays open while `target`
    // refers to it.
    RegKey& target = subkey.empty() ? driverKey : sub;
    const std::string name = v.size() > 2 ? inf.Expand(v[2]) : std::string();
    const std::optional<std::uint32_t> flags = ParseAddRegNumber(v.size() > 3 ? v[3] : std::string());
    if (!flags) return err::InvalidData;
    ErrorCode rc = err::Success;
    // Both bits together choose a DWORD, so this must be tested before either bit alone:
    // 0x00010001 would otherwise be taken for binary. Bit 0 alone means binary, 0x00010000 alone a
    // list of strings, and neither a plain string.
    if ((*flags & 0x00010001u) == 0x00010001u) {
      const std::optional<std::uint32_t> number = ParseAddRegNumber(v.size() > 4 ? v[4] : std::string());
      if (!number) return err::InvalidData;
      rc = target.SetDword(name, *number);
    } else if ((*flags & 1u) != 0) {
      const auto bytes = ParseAddRegBytes(v, 4);
      if (!bytes) return err::InvalidData;
      rc = target.SetBinary(name, RegBytes(bytes->begin(), bytes->end()));
    } else if ((*flags & 0x00010000u) != 0) {
      std::vector<std::string> items;
      // Every field from the fifth on is one string of the list, each with its own tokens
      // expanded.
      for (std::size_t i = 4; i < v.size(); ++i) items.push_back(inf.Expand(v[i]));
      rc = target.SetMultiString(name, items);
    } else {
      rc = target.SetString(name, v.size() > 4 ? inf.Expand(v[4]) : std::string());
    }
    if (rc != err::Success) return rc;
  }
  return err::Success;
}

// What an INF says about one matched model: the name to show and the section that installs it.
struct InfModelLine {
  std::string descriptionKey;  // the model's key, %...% form expanded
  std::string installSection;
};

// The model line of the INF whose hardware identifier is `hardwareId`.
std::optional<InfModelLine> FindModelByHardwareId(const InfFile& inf, std::string_view hardwareId) {
  const InfSection* manufacturers = inf.Section("Manufacturer");
  if (manufacturers == nullptr) return std::nullopt;
  for (const InfLine& maker : manufacturers->lines) {
    if (maker.values.empty()) continue;
    // Only the first value of a manufacturer line is used, as the name of the section holding its
    // models. A name without such a section is passed over.
    const InfSection* models = inf.Section(maker.values.front());
    if (models == nullptr) continue;
    for (const InfLine& model : models->lines) {
      if (model.values.size() < 2) continue;
      // Value 0 is the install section, so the hardware identifiers start at index 1. The first
      // match in file order wins.
      for (std::size_t i = 1; i < model.values.size(); ++i) {
        if (SameSetupText(model.values[i], hardwareId)) return InfModelLine{inf.Expand(model.key), model.values[0]};
      }
    }
  }
  return std::nullopt;
}

// Gives no sign of failure: a file that cannot be opened reads as empty.
RegBytes FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return RegBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// The answer is worked out anew on each call by trying to create the class key, so in the machine
// hive that key exists afterwards.
HKey ModemRecordsHive() {
  // The machine hive when this user may write it.
  const RegKey probe = RegKey::Create(HKeyLocalMachine, kDeviceClassKey);
  return probe.valid() ? HKeyLocalMachine : HKeyCurrentUser;
}

ErrorCode CheckPortName(std::string_view name) {
  // The length limits come first: they make substr and name[3] valid and hold the number to three
  // digits, so it cannot overflow.
  if (name.size() < 4 || name.size() > 6 || AsciiCompareNoCase(name.substr(0, 3), "COM") != 0) return err::InvalidName;
  std::uint32_t number = 0;
  for (const char c : name.substr(3)) {
    if (c < '0' || c > '9') return err::InvalidName;
    number = number * 10 + static_cast<std::uint32_t>(c - '0');
  }
  // COM1 to COM255 pass. A leading zero is refused, so "COM01" cannot stand beside "COM1" as a
  // second spelling of the same port.
  return number >= 1 && number <= 255 && name[3] != '0' ? err::Success : err::InvalidName;
}

// Serial ports come first, then the recorded root devices of both hives. Ports are made up on each
// call and have no driver key; root devices are read from their records.
std::vector<SetupDevice> PresentDevices() {
  std::vector<SetupDevice> devices;
  std::map<std::string, ComPortInterface> interfaces;
  // The key is read from portName before the assignment moves the port's contents into the map.
  for (ComPortInterface& port : ListComPortInterfaces()) interfaces[port.portName] = std::move(port);
  for (const std::uint16_t number : PresentComPorts()) {
    SetupDevice port;
    port.portName = "COM" + std::to_string(number);
    port.instanceId = "PORTS\\" + port.portName;
    port.classGuid = std::string(kPortsClassGuid);
    port.className = "Ports";
    port.description = "Communications Port";
    port.hardwareIds = {"*PNP0501"};
    // A port without a sysfs description keeps the general text and the built-in port identifier
    // set above.
    if (const auto it = interfaces.find(port.portName); it != interfaces.end()) {
      port.description = it->second.description;
      if (it->second.usb) {
        char id[32];
        // Four upper-case hex digits each, so vendor 0x0403 and product 0x6001 give
        // "USB\VID_0403&PID_6001", the form that INF model lines use.
        std::snprintf(id, sizeof id, "USB\\VID_%04X&PID_%04X", it->second.usb->vendorId, it->second.usb->productId);
        port.hardwareIds = {id};
      }
    }
    devices.push_back(std::move(port));
  }
  for (const HKey hive : {HKeyLocalMachine, HKeyCurrentUser}) {
    const RegKey root = RegKey::Open(hive, kRootEnumKey);
    if (!root.valid()) continue;
    for (const std::string& className : root.SubKeyNames()) {
      const RegKey classKey = RegKey::Open(root.handle(), className);
      for (const std::string& instance : classKey.SubKeyNames()) {
        const RegKey key = RegKey::Open(classKey.handle(), instance);
        if (!key.valid()) continue;
        SetupDevice device;
        // RemoveDevice and OpenDriverKey cut the class and instance out of this identifier again,
        // so its three-part form must stay as it is.
        device.instanceId = "ROOT\\" + className + "\\" + instance;
        device.classGuid = key.GetString("ClassGUID");
        device.className = key.GetString("Class");
        device.description = key.GetString("DeviceDesc");
        device.hardwareIds = key.GetMultiString("HardwareID");
        device.driverKey = key.GetString("Driver");
        devices.push_back(std::move(device));
      }
    }
  }
  return devices;
}

std::filesystem::path InfStoreFolder() {
  std::filesystem::path folder = LocationPath(Location::MachineConfig) / "inf";
  std::error_code ec;
  // A failure is ignored here and shows up later, when a copy into the folder fails.
  std::filesystem::create_directories(folder, ec);
  return folder;
}

// Stores an INF as oem<n>.inf, with n from 0 to 999. A stored file with equal bytes or the same
// name counts as the same INF, and `style` decides whether that, or its absence, is an error.
ErrorCode CopyOemInf(const std::filesystem::path& source, InfCopyStyle style, std::string* storedName) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(source, ec)) return SetupFailure(err::FileNotFound);
  std::string reason;
  // The parsed result is dropped: this only keeps damaged files out of the store.
  if (!InfFile::Load(source, &reason)) return SetupFailure(err::InvalidData);
  const RegBytes bytes = FileBytes(source);
  const std::filesystem::path store = InfStoreFolder();
  std::filesystem::path same;
  // Holds the free number plus one, so that 0 can mean "none found": with oem0.inf taken and
  // oem1.inf free it becomes 2, and the name is built from 2 - 1.
  std::uint32_t free = 0;
  for (std::uint32_t n = 0; n < 1000; ++n) {
    const std::filesystem::path candidate = store / ("oem" + std::to_string(n) + ".inf");
    if (!std::filesystem::exists(candidate, ec)) {
      if (free == 0 && same.empty()) free = n + 1;
      // The search goes on past a free number, since the same INF may be stored under a higher
      // one.
      continue;
    }
    if (FileBytes(candidate) == bytes || candidate.filename() == source.filename()) {
      same = candidate;
      break;
    }
  }
  std::filesystem::path target;
  if (!same.empty()) {
    if (style == InfCopyStyle::NoOverwrite) {
      // The name is handed out even though the call fails, so the caller learns which stored file
      // is the match.
      if (storedName != nullptr) *storedName = same.filename().string();
      return SetupFailure(err::FileExists);
    }
    target = same;
  } else {
    if (style == InfCopyStyle::ReplaceOnly) return SetupFailure(err::FileNotFound);
    // All 1000 names are in use and none of them holds this INF.
    if (free == 0) return SetupFailure(err::DiskFull);
    target = store / ("oem" + std::to_string(free - 1) + ".inf");
  }
  std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) return SetupFailure(err::WriteFault);
  if (storedName != nullptr) *storedName = target.filename().string();
  SetLastError(err::Success);
  return err::Success;
}

// Records a new device under the root key as <CLASS>\<nnnn>. It has no driver key until
// OpenDriverKey is called to create one.
ErrorCode CreateRootDevice(std::string_view classGuid, std::string_view className, std::string_view description,
                           const std::vector<std::string>& hardwareIds, SetupDevice* created) {
  // The class name becomes one level of the registry path, so a backslash in it would shift the
  // levels that PresentDevices walks.
  if (className.empty() || className.find('\\') != std::string_view::npos || hardwareIds.empty()) {
    return SetupFailure(err::InvalidParameter);
  }
  const HKey hive = ModemRecordsHive();
  std::string upper(className);
  // The cast to unsigned char matters: toupper is undefined for negative values other than EOF.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string classPath = std::string(kRootEnumKey) + "\\" + upper;
  const std::string instance = NextInstanceName(hive, classPath);
  if (instance.empty()) return SetupFailure(err::DiskFull);
  RegKey key = RegKey::Create(hive, classPath + "\\" + instance);
  if (!key.valid()) return SetupFailure(key.error());
  ErrorCode rc = key.SetString("Class", className);
  // Each write runs only if those before it succeeded, so `rc` holds the first failure.
  if (rc == err::Success) rc = key.SetString("ClassGUID", classGuid);
  if (rc == err::Success) rc = key.SetString("DeviceDesc", description);
  if (rc == err::Success) rc = key.SetMultiString("HardwareID", hardwareIds);
  if (rc != err::Success) return SetupFailure(rc);
  if (created != nullptr) {
    created->instanceId = "ROOT\\" + upper + "\\" + instance;
    created->classGuid = std::string(classGuid);
    created->className = std::string(className);
    created->description = std::string(description);
    created->hardwareIds = hardwareIds;
    // A caller may pass in a structure used before; an old driver key left in it would tie the new
    // device to another's driver.
    created->driverKey.clear();
    created->portName.clear();
  }
  return err::Success;
}

// Opens the driver key the device already has, or with `create` makes one and links it to the
// device. `device` is changed only when a new key was made and linked.
RegKey OpenDriverKey(SetupDevice& device, bool create) {
  const HKey hive = ModemRecordsHive();
  if (!device.driverKey.empty()) {
    RegKey key = create ? RegKey::Create(hive, std::string(kDeviceClassKey) + "\\" + device.driverKey)
                        : RegKey::Open(hive, std::string(kDeviceClassKey) + "\\" + device.driverKey,
                                       regaccess::AllAccess);
    return key;
  }
  // Without a recorded driver key, only root devices can get one, because the link is written to
  // their record and serial ports have none.
  if (!create || device.classGuid.empty() || device.instanceId.rfind("ROOT\\", 0) != 0) return RegKey();
  const std::string classPath = std::string(kDeviceClassKey) + "\\" + device.classGuid;
  const std::string instance = NextInstanceName(hive, classPath);
  if (instance.empty()) return RegKey();
  RegKey key = RegKey::Create(hive, classPath + "\\" + instance);
  if (!key.valid()) return key;
  // substr(4) drops "ROOT" but keeps the backslash, so "ROOT\MODEM\0000" adds "\MODEM\0000" to the
  // root key's path.
  RegKey record = RegKey::Open(hive, std::string(kRootEnumKey) + device.instanceId.substr(4), regaccess::AllAccess);
  // The record must point to the new key, or PresentDevices would not report the driver. If the
  // link cannot be written, the key is deleted again so that no unlinked one stays behind.
  if (!record.valid() || record.SetString("Driver", device.classGuid + "\\" + instance) != err::Success) {
    (void)RegKey::Open(hive, classPath, regaccess::AllAccess).DeleteSubTree(instance);
    return RegKey();
  }
  device.driverKey = device.classGuid + "\\" + instance;
  return key;
}

ErrorCode AttachDevice(SetupDevice& device, std::string_view portName) {
  // The name is checked before the key is opened, so a bad port name does not create a driver key.
  if (const ErrorCode rc = CheckPortName(portName); rc != err::Success) return SetupFailure(rc);
  RegKey key = OpenDriverKey(device, true);
  // An invalid key can carry no error, as when OpenDriverKey declines to make one; the substitute
  // code keeps that from being returned as success.
  if (!key.valid()) return SetupFailure(key.error() == err::Success ? err::InvalidData : key.error());
  const ErrorCode rc = key.SetString("AttachedTo", portName);
  return rc == err::Success ? err::Success : SetupFailure(rc);
}

// Deletes the driver key first and the device record second. The record holds the link to the
// driver key, so it has to outlast it.
ErrorCode RemoveDevice(const SetupDevice& device) {
  if (device.instanceId.rfind("ROOT\\", 0) != 0) return SetupFailure(err::InvalidParameter);
  const HKey hive = ModemRecordsHive();
  if (!device.driverKey.empty()) {
    const std::size_t slash = device.driverKey.rfind('\\');
    RegKey classKey = RegKey::Open(hive, std::string(kDeviceClassKey) + "\\" + device.driverKey.substr(0, slash),
                                   regaccess::AllAccess);
    // The result is dropped on purpose: a driver key that is already gone must not keep the record
    // from being removed.
    if (classKey.valid()) (void)classKey.DeleteSubTree(device.driverKey.substr(slash + 1));
  }
  const std::string rest = device.instanceId.substr(5);  // "<CLASS>\<nnnn>"
  const std::size_t slash = rest.rfind('\\');
  // For "ROOT\MODEM\0000" this opens the "MODEM" key, and only its "0000" subtree is deleted
  // below; the class key itself stays.
  RegKey classKey = RegKey::Open(hive, std::string(kRootEnumKey) + "\\" + rest.substr(0, slash), regaccess::AllAccess);
  if (!classKey.valid()) return SetupFailure(kNoSuchDevInst);
  const ErrorCode rc = classKey.DeleteSubTree(rest.substr(slash + 1));
  return rc == err::Success ? err::Success : SetupFailure(rc);
}

// Installs the INF's driver for every present device that has the hardware identifier. All checks
// of the INF and the search for devices come before the first registry write.
ErrorCode UpdateDriverForDevices(std::string_view hardwareId, const std::filesystem::path& infPath, bool force,
                                 bool* rebootRequired) {
  (void)force;  // a driver found for the device is always installed here
  if (rebootRequired != nullptr) *rebootRequired = false;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(infPath, ec)) return SetupFailure(err::FileNotFound);
  std::string reason;
  const std::optional<InfFile> inf = InfFile::Load(infPath, &reason);
  if (!inf) return SetupFailure(err::InvalidData);
  const std::optional<InfModelLine> model = FindModelByHardwareId(*inf, hardwareId);
  // The section a model names must exist, even if it holds no AddReg line.
  if (!model || inf->Section(model->installSection) == nullptr) return SetupFailure(err::InvalidData);
  std::vector<SetupDevice> devices;
  for (SetupDevice& device : PresentDevices()) {
    for (const std::string& id : device.hardwareIds) {
      if (SameSetupText(id, hardwareId)) {
        devices.push_back(device);
        // Without the break, a device that lists the identifier twice would be installed twice.
        break;
      }
    }
  }
  if (devices.empty()) return SetupFailure(kNoSuchDevInst);
  const InfLine* provider = inf->Find("Version", "Provider");
  for (SetupDevice& device : devices) {
    // Gives a device its driver key on the first install; a later one writes into the same key
    // again.
    RegKey key = OpenDriverKey(device, true);
    if (!key.valid()) return SetupFailure(key.error() == err::Success ? err::AccessDenied : key.error());
    ErrorCode rc = key.SetString("DriverDesc", model->descriptionKey);
    if (rc == err::Success) rc = key.SetString("FriendlyName", model->descriptionKey);
    if (rc == err::Success) rc = key.SetString("InfPath", infPath.filename().string());
    if (rc == err::Success) rc = key.SetString("InfSection", model->installSection);
    if (rc == err::Success) rc = key.SetString("MatchingDeviceId", hardwareId);
    // The provider is optional: an INF without one installs all the same, and no ProviderName is
    // written.
    if (rc == err::Success && provider != nullptr && !provider->values.empty()) {
      rc = key.SetString("ProviderName", inf->Expand(provider->values.front()));
    }
    if (rc != err::Success) return SetupFailure(rc);
    // AddReg is optional, but each section it names must exist. The sections are applied in the
    // order listed, so a later one can replace values set by an earlier one or by the lines above.
    if (const InfLine* addReg = inf->Find(model->installSection, "AddReg")) {
      for (const std::string& name : addReg->values) {
        const InfSection* section = inf->Section(name);
        if (section == nullptr) return SetupFailure(err::InvalidData);
        if (const ErrorCode applied = ApplyAddRegSection(*inf, *section, key); applied != err::Success) {
          return SetupFailure(applied);
        }
      }
    }
  }
  SetLastError(err::Success);
  return err::Success;
}

// Lists the modem class keys that name a port, the machine hive's first. Each entry keeps its
// hive, because the same instance number can occur in both.
std::vector<DeclaredModem> ListDeclaredModems() {
  std::vector<DeclaredModem> modems;
  for (const HKey hive : {HKeyLocalMachine, HKeyCurrentUser}) {
    const RegKey root = RegKey::Open(hive, std::string(kDeviceClassKey) + "\\" + std::string(kModemClassGuid));
    if (!root.valid()) continue;
    for (const std::string& name : root.SubKeyNames()) {
      const RegKey key = RegKey::Open(root.handle(), name);
      if (!key.valid()) continue;
      const std::string port = key.GetString("AttachedTo");
      // A driver key without "AttachedTo" has been installed but not tied to a port yet, so it
      // does not count as a declared modem.
      if (port.empty()) continue;
      modems.push_back(DeclaredModem{hive, std::string(kModemClassGuid) + "\\" + name,
                                     key.GetString("FriendlyName", key.GetString("DriverDesc", "Modem")), port});
    }
  }
  return modems;
}

ErrorCode RemoveDeclaredModem(const DeclaredModem& modem) {
  for (const SetupDevice& device : PresentDevices()) {
    // A modem that belongs to a device goes together with the device's record; deleting the driver
    // key alone would leave the record pointing at nothing.
    if (!device.driverKey.empty() && SameSetupText(device.driverKey, modem.driverKey)) return RemoveDevice(device);
  }
  // A modem key without a device of ours (declared by hand): the key alone.
  const std::size_t slash = modem.driverKey.rfind('\\');
  // Without a backslash there is no class part to open, and the name could not be told from the
  // class key.
  if (slash == std::string::npos) return SetupFailure(err::InvalidParameter);
  RegKey classKey = RegKey::Open(modem.hive, std::string(kDeviceClassKey) + "\\" + modem.driverKey.substr(0, slash),
                                 regaccess::AllAccess);
  if (!classKey.valid()) return SetupFailure(classKey.error());
  const ErrorCode rc = classKey.DeleteSubTree(modem.driverKey.substr(slash + 1));
  return rc == err::Success ? err::Success : SetupFailure(rc);
}

// Changes only the port a modem is attached to. It uses the hive stored in `modem`, not
// ModemRecordsHive, so the key is changed where it was found.
ErrorCode MoveDeclaredModem(const DeclaredModem& modem, std::string_view portName) {
  if (const ErrorCode rc = CheckPortName(portName); rc != err::Success) return SetupFailure(rc);
  // Opened and not created, so a modem removed in the meantime gives an error instead of coming
  // back as an almost empty key.
  RegKey key = RegKey::Open(modem.hive, std::string(kDeviceClassKey) + "\\" + modem.driverKey, regaccess::AllAccess);
  if (!key.valid()) return SetupFailure(key.error());
  const ErrorCode rc = key.SetString("AttachedTo", portName);
  return rc == err::Success ? err::Success : SetupFailure(rc);
}

}  // namespace plat
