/*
 * Finds the registry key of a modem's driver through the line's capabilities and reads values from
 * it. GetDriverInfo opens the key on first use through OpenDriver, which gets the path from
 * GetDriverKey, and driverKey_ keeps it for later reads.
 */
#include "connect/device/TAPIModem.h"

#include <cstring>

#include "connect/device/DeviceStrings.h"

namespace nuvgprs {

namespace tapi = plat::tapi;

CTAPIModem::~CTAPIModem() { driverKey_ = plat::RegKey(); }

// With a provider's part of 40 bytes, the text is the 32 bytes after the first 8. The sizes are
// unsigned, so the test for 8 or less also keeps the subtraction from wrapping.
int CTAPIModem::GetDriverKey(std::string* key) {
  key->clear();
  TapiRecord caps;
  if (!app_->GetDevCaps(device(), &caps)) return 0;
  tapi::LineDevCaps head{};
  std::memcpy(&head, caps.data(), sizeof head);
  // The modem provider's part: 8 bytes of its own, then the key's text.
  if (head.devSpecificSize <= 8) return 0;
  *key = tapi::RecordText(caps, head.devSpecificOffset + 8, head.devSpecificSize - 8);
  return key->empty() ? 0 : 1;
}

int CTAPIModem::OpenDriver() {
  driverKey_ = plat::RegKey();
  std::string key;
  if (!GetDriverKey(&key)) return 0;
  driverKey_ = plat::RegKey::Open(plat::HKeyLocalMachine, key);
  if (driverKey_) return 1;
  // A modem declared by a user who may not write the machine hive.
  if (plat::RegKey user = plat::RegKey::Open(plat::HKeyCurrentUser, key)) {
    driverKey_ = std::move(user);
    return 1;
  }
  // driverKey_ still holds the failed machine open, so that error is traced and not the user
  // hive's.
  LogTraceResError(log_, 'E', 2, device_strings::kErrorMethod, driverKey_.error(), "CTAPIModem::OpenDriver",
                   "RegOpenKeyEx");
  return 0;
}

int CTAPIModem::GetDriverInfo(const char* subKey, std::string_view valueName, plat::RegBytes* value) {
  if (!driverKey_ && !OpenDriver()) return 0;
  plat::RegValueType type{};
  if (subKey == nullptr) return driverKey_.Query(valueName, &type, value) == plat::err::Success ? 1 : 0;
  const plat::RegKey sub = plat::RegKey::Open(driverKey_.handle(), subKey);
  return sub && sub.Query(valueName, &type, value) == plat::err::Success ? 1 : 0;
}

}  // namespace nuvgprs
