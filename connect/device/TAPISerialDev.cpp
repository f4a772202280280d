/*
 * Finds the COM port behind a modem line, lists the usable data modems and moves a modem to
 * another port. GetCommPort tries its sources from the line itself to the registry's device tree,
 * and ListModems calls it for each line with the right capabilities. Both it and ChangePort work
 * through a temporary CTAPIModem, whose destructor closes the line on every return.
 */
#include "connect/device/TAPISerialDev.h"

#include <cstring>
#include <string>

#include "connect/device/DeviceStrings.h"
#include "connect/device/TAPIModem.h"
#include "platform/registry/RegKey.h"
#include "platform/tapi/Tapi.h"
#include "platform/text/CaseMapping.h"

namespace nuvgprs {

namespace tapi = plat::tapi;
namespace ids = device_strings;

namespace {

// Cuts the text at the first NUL: the five bytes of "COM3" with its terminator become four
// characters. The length bound covers data stored without a terminator.
std::string TextOfRegBytes(const plat::RegBytes& bytes) {
  std::string text(bytes.begin(), bytes.end());
  text.resize(strnlen(text.c_str(), text.size()));
  return text;
}

}  // namespace

std::uint32_t CTAPISerialDev::GetCommPort(std::uint32_t device) {
  CTAPIModem modem(logger(), this, device);
  if (!modem.Open(tapi::kPrivilegeNone, tapi::kMediaUnknown)) return 0;
  TapiRecord id;
  if (modem.GetID(&id, "comm/datamodem/portname")) {
    tapi::VarString head{};
    std::memcpy(&head, id.data(), sizeof head);
    // A port of 0 means the text named none, and the search goes on to the next source.
    if (const std::uint32_t port = ParseComPort(tapi::RecordText(id, head.stringOffset, head.stringSize))) return port;
  }
  plat::RegBytes attached;
  if (modem.GetDriverInfo(nullptr, "AttachedTo", &attached)) {
    if (const std::uint32_t port = ParseComPort(TextOfRegBytes(attached))) return port;
  }
  std::string key;
  if (!modem.GetDriverKey(&key)) return 0;
  // The key's last two parts name the driver ("{4D36E96D-...}\0000").
  const std::size_t last = key.find_last_of('\\');
  // For "Class\Modem\0000" the backslashes are at 11 and 5, which leaves "Modem\0000". A key with
  // fewer than two backslashes is used whole. The test for 0 keeps last - 1 from wrapping.
  const std::size_t before = last == std::string::npos || last == 0 ? std::string::npos : key.find_last_of('\\', last - 1);
  const std::string driver = before == std::string::npos ? key : key.substr(before + 1);
  for (const char* enumerator : {"PCMCIA", "USB", "USBPORTS", "INFRARED", "PCI"}) {
    if (const std::uint32_t port = GetCOMPortFromPCMCIADriver(enumerator, driver)) return port;
  }
  return 0;
}

// Walks two levels below the enumerator, devices and then their instances, and returns the first
// port found on an instance with this driver.
std::uint32_t CTAPISerialDev::GetCOMPortFromPCMCIADriver(std::string_view enumerator, std::string_view driverName) {
  const char* const method = "CTAPISerialDev::GetCOMPortFromPCMCIADriver";
  const plat::RegKey root = plat::RegKey::Open(plat::HKeyLocalMachine, "Enum\\" + std::string(enumerator));
  if (!root) {
    // An enumerator that this machine does not have is an ordinary case and is not traced.
    if (root.error() != plat::err::FileNotFound) {
      LogTraceResError(logger(), 'W', 2, ids::kErrorMethod, root.error(), method, "RegOpenKeyEx");
    }
    return 0;
  }
  // Collects the names of all subkeys; after an enumeration error the names read so far are still
  // returned and searched.
  const auto subKeys = [&](const plat::RegKey& key) {
    std::vector<std::string> names;
    for (std::uint32_t i = 0;; ++i) {
      std::string name;
      const plat::ErrorCode error = key.EnumSubKey(i, &name);
      if (error == plat::err::NoMoreItems) break;
      if (error != plat::err::Success) {
        LogTraceResError(logger(), 'W', 2, ids::kErrorMethod, error, method, "RegEnumKeyEx");
        break;
      }
      names.push_back(std::move(name));
    }
    return names;
  };
  for (const std::string& deviceName : subKeys(root)) {
    const plat::RegKey deviceKey = plat::RegKey::Open(root.handle(), deviceName);
    if (!deviceKey) continue;
    for (const std::string& instance : subKeys(deviceKey)) {
      const plat::RegKey key = plat::RegKey::Open(deviceKey.handle(), instance);
      if (!key || plat::AnsiCompareNoCase(key.GetString("Driver"), driverName) != 0) continue;
      // A matching instance without a usable port does not end the search, as another may carry
      // the same driver.
      if (const std::uint32_t port = ParseComPort(key.GetString("PORTNAME"))) return port;
    }
  }
  return 0;
}

int CTAPISerialDev::ChangePort(std::uint32_t device, std::uint32_t port) {
  CTAPIModem modem(logger(), this, device);
  if (!modem.Open(tapi::kPrivilegeNone, tapi::kMediaUnknown)) return 0;
  plat::RegBytes attached;
  std::string key;
  // The old value is read just to prove that it exists; its content is not used.
  if (!modem.GetDriverInfo(nullptr, "AttachedTo", &attached) || !modem.GetDriverKey(&key)) return 0;
  // The modem's own key is opened for reading, so writing needs this second handle. It looks in
  // the machine hive alone, without OpenDriver's turn to the user hive.
  plat::RegKey driver = plat::RegKey::Open(plat::HKeyLocalMachine, key, plat::regaccess::AllAccess);
  if (!driver) {
    LogTraceResError(logger(), 'E', 2, ids::kErrorMethod, driver.error(), "CTAPISerialDev::ChangePort", "RegOpenKeyEx");
    return 0;
  }
  return driver.SetString("AttachedTo", "COM" + std::to_string(port)) == plat::err::Success ? 1 : 0;
}

std::uint32_t CTAPISerialDev::ListModems(std::vector<std::int32_t>* list) {
  std::vector<std::int32_t> found;
  for (std::uint32_t device = 0; device < lineDevices(); ++device) {
    TapiRecord caps;
    if (!GetDevCaps(device, &caps)) continue;
    tapi::LineDevCaps head{};
    std::memcpy(&head, caps.data(), sizeof head);
    // Both bits are needed: a line with the data-modem media mode but no pass-through bearer mode
    // is skipped.
    if ((head.bearerModes & tapi::kBearerPassThrough) == 0 || (head.mediaModes & tapi::kMediaDataModem) == 0) continue;
    LogDevCaps(device, caps);
    const std::uint32_t n = device + 1;
    if (const std::uint32_t port = GetCommPort(device); port != 0) {
      LogTrace(logger(), 'L', 1, "Dev %2u : Port ID      = COM%lu", n, port);
      found.push_back(static_cast<std::int32_t>(device));
    } else {
      LogTrace(logger(), 'E', 1, "Dev %2u : Port ID      = ?", n);
    }
    // This modem is never opened, since GetDriverKey needs just the device's capabilities. The key
    // is traced even for a modem without a port.
    CTAPIModem modem(logger(), this, device);
    std::string key;
    if (modem.GetDriverKey(&key)) LogTrace(logger(), 'L', 2, "Dev %2u : Driver Key   = HKLM\\%s", n, key);
  }
  // Counted before the end mark goes in: devices 0 and 2 give the list 0, 2, -1 and the result 2.
  const auto count = static_cast<std::uint32_t>(found.size());
  if (!found.empty()) found.push_back(-1);
  if (list != nullptr) *list = std::move(found);
  return count;
}

}  // namespace nuvgprs
