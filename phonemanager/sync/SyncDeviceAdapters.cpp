/*
 * Puts a CPhoneDevice behind the interfaces that the dialogs and the contact records use. The
 * progress window's registration goes on to the device's ring thread when there is one, and
 * contact limits are translated from the device's convention to the contacts' own.
 */
#include "phonemanager/sync/SyncDeviceAdapters.h"

#include "phonemanager/access/threads/BackRIInfo.h"

namespace dravinsel {

void DeviceServicesAdapter::SetProgressWindow(const void* dialog) {
  window_ = dialog;
  if (CBackRIInfo* ring = device_.GetRingThread()) ring->SetProgressWindow(dialog);
}

const void* DeviceServicesAdapter::ProgressWindow() const {
  if (CBackRIInfo* ring = device_.GetRingThread()) return ring->ProgressWindow();
  return window_;
}

bool ContactDeviceAdapter::GetVCardCapabilities(VCardCapabilities& out) const {
  if (device_.IsVCardEnabled() == 0) return false;
  // Zeroed at the start, so a limit the device does not fill in comes out below as not known.
  ContactFieldLimits limits{};
  (void)device_.GetContactFieldLimits(limits);
  // A limit of 0 becomes -1 and any other value passes unchanged, so 20 stays 20. The
  // shared-memory flag and the two field masks are copied without this step.
  const auto known = [](std::int32_t value) { return value == 0 ? -1 : static_cast<int>(value); };
  out.firstNameMaxLen = known(limits.firstNameLength);
  out.lastNameMaxLen = known(limits.lastNameLength);
  out.emailAddressMaxLen = known(limits.emailLength);
  out.companyMaxLen = known(limits.companyLength);
  out.phoneMaxLen = known(limits.phoneLength);
  out.commentMaxLen = known(limits.commentLength);
  out.simAllowedPerContactNb = known(limits.simEntriesPerContact);
  out.telAllowedPerContactNb = known(limits.telEntriesPerContact);
  out.vCardAllowedPerContactNb = known(limits.vCardsPerContact);
  out.sameTypeContactAllowedNb = known(limits.sameTypeEntriesPerContact);
  out.shareItemMemory = limits.shareItemMemory;
  out.unsupportedContactFields = static_cast<unsigned>(limits.unsupportedContactFields);
  out.unsupportedContactFields2 = static_cast<unsigned>(limits.unsupportedContactFields2);
  return true;
}

}  // namespace dravinsel
