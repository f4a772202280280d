/*
 * Finds a modem driver's registry key and reads values from it. GetDriverKey takes the key's path
 * from the device capabilities, OpenDriver opens it below HKLM, and GetDriverInfo queries it,
 * opening it on first use. The key stays in driverKey_ until CloseDriverKey, another OpenDriver or
 * destruction.
 */
#include "phonemanager/access/transport/TAPIModem.h"

#include <cstring>

#include "phonemanager/access/transport/TransportStrings.h"

namespace dravinsel {

namespace tapi = plat::tapi;

CTAPIModem::~CTAPIModem() { CloseDriverKey(); }

int CTAPIModem::GetDriverKey(std::string* key) {
  key->clear();
  TapiRecord caps;
  if (!app_->GetDevCaps(device(), &caps)) return 0;
  tapi::LineDevCaps head{};
  std::memcpy(&head, caps.data(), sizeof head);
  // The modem provider's part: 8 bytes of its own, then the key's text.
  if (head.devSpecificSize < 9 || head.devSpecificOffset > caps.size() ||
      head.devSpecificSize > caps.size() - head.devSpecificOffset)
    return 0;
  // The checks above demand at least one byte of text and test the offset before subtracting it,
  // so the unsigned difference cannot wrap. With a size of 20 the text has at most 12 bytes, and
  // strnlen stops there if no terminator comes first.
  const char* text = reinterpret_cast<const char*>(caps.data()) + head.devSpecificOffset + 8;
  *key = std::string(text, strnlen(text, head.devSpecificSize - 8));
  return key->empty() ? 0 : 1;
}

int CTAPIModem::OpenDriver() {
  // Letting go of the old key first means a failed reopen leaves no key instead of a stale one.
  CloseDriverKey();
  std::string key;
  if (!GetDriverKey(&key)) return 0;
  driverKey_ = plat::RegKey::Open(plat::HKeyLocalMachine, key);
  if (driverKey_.valid()) return 1;
  nuvgprs::LogTraceResError(log_, 'E', 2, transport_strings::kErrorMethod, driverKey_.error(), "CTAPIModem::OpenDriver",
                            "RegOpenKeyEx");
  return 0;
}

int CTAPIModem::GetDriverInfo(const char* subKey, std::string_view valueName, plat::RegBytes* value) {
  if (!driverKey_.valid() && !OpenDriver()) return 0;
  plat::RegValueType type{};
  plat::ErrorCode error = plat::err::Success;
  if (subKey != nullptr) {
    const plat::RegKey sub = plat::RegKey::Open(driverKey_.handle(), subKey);
    error = sub.valid() ? sub.Query(valueName, &type, value) : sub.error();
  } else {
    error = driverKey_.Query(valueName, &type, value);
  }
  if (error == plat::err::Success) return 1;
  nuvgprs::LogTraceResError(log_, 'W', 2, transport_strings::kErrorMethod, error, "CTAPIModem::GetDriverInfo",
                            "RegQueryValueEx");
  return 0;
}

void CTAPIModem::CloseDriverKey() { driverKey_ = plat::RegKey(); }

}  // namespace dravinsel
