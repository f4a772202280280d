// The device objects the manager makes, and what it asks of the real
// phone's poll thread.
#include "phonemanager/access/device/GSMPhoneDevice.h"
#include "phonemanager/access/device/VirtualPhoneDevice.h"
#include "phonemanager/access/threads/BackGSMInfo.h"
#include "phonemanager/sync/SyncManager.h"

namespace dravinsel {

std::unique_ptr<CPhoneDevice> CSyncManager::MakeDevice(bool isVirtual) {
  if (deviceFactory_) return deviceFactory_(isVirtual);
  if (isVirtual) return std::make_unique<CVirtualPhoneDevice>(log_, deviceFrame_);
  return std::make_unique<CGSMPhoneDevice>(log_, deviceFrame_);
}

void CSyncManager::ClearRawMessageLists() {
  if (device_ != nullptr && device_->GetPollThread() != nullptr) device_->GetPollThread()->ClearList(-1);
}

}  // namespace dravinsel
