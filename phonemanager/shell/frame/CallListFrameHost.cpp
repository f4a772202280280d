/*
 * Forwards the requests of the call lists to the synchronisation manager, its device or the main
 * frame. The manager and the device are looked up anew on each call and never stored, so the lists
 * keep working while either is absent. A request that cannot be passed on is dropped without a
 * message, except that saving then returns false.
 */
#include "phonemanager/shell/frame/CallListFrameHost.h"

#include "phonemanager/access/device/PhoneDevice.h"
#include "phonemanager/shell/frame/FrameApp.h"
#include "phonemanager/shell/frame/MainFrame.h"
#include "phonemanager/sync/SyncManager.h"

namespace dravinsel {

void CCallListFrameHost::DialEntry(const CContactNumber& entry) {
  CSyncManager* manager = app_.GetSyncManager();
  if (manager == nullptr) return;
  // The device may show the entry's name and number; it gets its own copy.
  CContactNumber copy = entry;
  manager->Dial(&copy);
}

void CCallListFrameHost::DialNumber(const std::string& number) {
  CSyncManager* manager = app_.GetSyncManager();
  CPhoneDevice* device = manager != nullptr ? manager->GetDevice() : nullptr;
  if (device != nullptr) device->CallNumber(number);
}

std::optional<ComposedMessage> CCallListFrameHost::ComposeMessage(int kind, const std::vector<CContactNumber>& recipients,
                                                                  const std::string& text) {
  ComposerRequest request;
  // Any kind other than kEms opens the SMS composer.
  request.kind = kind == kEms ? composerkind::kEms : composerkind::kSms;
  request.recipients = recipients;
  request.text = text;
  std::optional<ComposerResult> composed = frame_.ComposeMessage(request);
  // No result from the frame is passed on as no message, which the caller must tell apart from a
  // message with empty text.
  if (!composed) return std::nullopt;
  return ComposedMessage{std::move(composed->message), std::move(composed->recipients)};
}

void CCallListFrameHost::SynchronizeMessages() {
  // The result is dropped on purpose, so the list does not learn whether the synchronisation
  // started.
  if (CSyncManager* manager = app_.GetSyncManager()) (void)manager->Synchronize(false, synccat::kMessages);
}

bool CCallListFrameHost::SaveProfileFile() {
  CSyncManager* manager = app_.GetSyncManager();
  return manager != nullptr && manager->SaveProfileFile();
}

}  // namespace dravinsel
