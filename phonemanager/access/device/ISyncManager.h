#pragma once
// What a device object asks of the synchronisation manager that owns it.
// The document's synchronisation manager (CSyncManager) implements it; it
// creates the device object when a profile opens, binds it with
// CPhoneDevice::SetProfile and deletes it with the profile, so the device
// object never outlives its owner.
//
// Only what the device objects built so far need is here; the real phone's
// read callbacks (phone-book entries, messages, vCards, events, tasks) join
// it with that phone.
#include <filesystem>

namespace dravinsel {

class ISyncManager {
 public:
  virtual ~ISyncManager() = default;

  // The demonstration phone's settings file of a profile: the folder named
  // by the application's profile value "AppData" of section "Path", and
  // CVirtualPhoneDevice::IniFileName(profile) in it. Empty when the profile
  // is not a virtual one (its registry value `Virtual` is not 1).
  [[nodiscard]] virtual std::filesystem::path GetVirtualPhoneIniPath(int profileNumber) const = 0;
};

}  // namespace dravinsel
