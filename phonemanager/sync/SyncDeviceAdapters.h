#pragma once
// The device object of the current profile as the shell's dialogs
// (PhoneDeviceServices) and the contact records (IContactDevice) see it.
// Both are views over a CPhoneDevice the synchronisation manager owns; the
// manager drops them with the device.
#include "phonemanager/access/device/PhoneDevice.h"
#include "phonemanager/data/contacts/ContactDevice.h"
#include "phonemanager/shell/dialogs/PhoneDeviceServices.h"
#include "phonemanager/shell/dialogs/RingWatcherServices.h"

namespace dravinsel {

class CBackRIInfo;

class DeviceServicesAdapter : public PhoneDeviceServices, public RingWatcherServices {
 public:
  explicit DeviceServicesAdapter(CPhoneDevice& device) : device_(device) {}

  int ChangeCode(std::string_view facility, std::string_view previousCode, std::string_view newCode) override {
    return device_.ChangePassword(facility, previousCode, newCode);
  }
  int SetCodeLock(std::string_view facility, bool on, std::string_view code) override {
    return device_.SetFacilityLock(facility, on ? 1 : 0, code);
  }
  [[nodiscard]] int GetCodeAttemptsLeft(int kind) override { return device_.GetPinAttemptsLeft(kind); }
  bool PausePolling() override { return device_.SuspendPolling() != 0; }
  void ResumePolling() override { device_.ResumePolling(); }
  [[nodiscard]] bool IsVCardEnabled() override { return device_.IsVCardEnabled() != 0; }
  // The progress window registers with the ring watcher through this view;
  // without a ring watcher the registration is kept here and means nothing.
  [[nodiscard]] RingWatcherServices* GetRingWatcher() override { return this; }
  void SetProgressWindow(const void* dialog) override;
  [[nodiscard]] const void* ProgressWindow() const override;

 private:
  CPhoneDevice& device_;
  const void* window_ = nullptr;
};

class ContactDeviceAdapter : public IContactDevice {
 public:
  explicit ContactDeviceAdapter(CPhoneDevice& device) : device_(device) {}
  [[nodiscard]] bool IsVCardEnabled() const override { return device_.IsVCardEnabled() != 0; }
  // The device's limits use 0 for "not known", the contacts -1.
  bool GetVCardCapabilities(VCardCapabilities& out) const override;

 private:
  CPhoneDevice& device_;
};

}  // namespace dravinsel
