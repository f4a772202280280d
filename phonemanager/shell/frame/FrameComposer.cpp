// The main frame's side of the message composers: what only the frame can
// give them, dialog 219 for the frame's own command, and the Options sheet.
#include "phonemanager/access/device/PhoneDevice.h"
#include "phonemanager/access/device/PhoneProfile.h"
#include "phonemanager/shell/frame/FrameApp.h"
#include "phonemanager/shell/frame/MainFrame.h"
#include "phonemanager/shell/frame/OptionsSheet.h"
#include "phonemanager/sync/SyncManager.h"
#include "phonemanager/ui/messages/InsertionFieldsDlg.h"

namespace dravinsel {

// The result holds bare pointers to the profile, the frame and its media members, so it must not
// be used after any of them is gone. A null profile means that no phone is connected.
SmsComposerServices CMainFrame::ComposerServices(CPhoneProfile* profile) {
  SmsComposerServices services;
  services.profile = profile;
  CSyncManager* manager = app_.GetSyncManager();
  if (manager != nullptr) {
    // Both functions are set only when there is a manager; otherwise they stay empty and have to
    // be tested before a call. The EMS ability asks for the device at each call, so a phone that
    // comes or goes while the composer is open is noticed, and no device gives 0.
    services.hasFreeSmsSlot = [manager](int memory) { return manager->HasFreeSmsSlot(memory); };
    services.emsAbility = [manager] {
      CPhoneDevice* device = manager->GetDevice();
      return device != nullptr ? device->GetEMSAbility() : 0;
    };
  }
  services.fieldFlags = app_.InsertionFieldDisplayFlags();
  services.emsMedia = {&emsAnimations_, &emsPictures_, &emsMelodies_, midiOut_};
  services.dropTargetHolder = this;
  return services;
}

std::optional<ComposerResult> CMainFrame::ComposeMessage(const ComposerRequest& request) {
  CGSMSyncDoc* document = Document();
  if (document == nullptr) return std::nullopt;
  // The composer reads and writes the connected phone's profile section.
  CPhoneProfile profile;
  CSyncManager* manager = app_.GetSyncManager();
  // The profile is a local object that lives until the composer returns. Without a device it stays
  // unbound, and null is passed in its place.
  CPhoneDevice* device = manager != nullptr ? manager->GetDevice() : nullptr;
  if (device != nullptr) profile.Bind(device->GetProfileNumber());
  return RunMessageComposer(*document, request, ComposerServices(device != nullptr ? &profile : nullptr), this);
}

void CMainFrame::ManageInsertionFields() {
  CInsertionFieldsDlg dlg(nullptr, nullptr, this);
  dlg.SetDocument(Document());
  dlg.SetDisplayFlags(app_.InsertionFieldDisplayFlags());
  (void)dlg.DoModal();
}

void CMainFrame::OnOptions() {
  COptionsSheet sheet(COptionsSheet::kCaption, app_, this);
  if (sheet.DoModal() != plat::ui::IDOK) return;
  // Only these two changes call for a refresh here, and only of the contacts. The tab view is
  // tested because it may not exist.
  if ((sheet.NumberFormatChanged() || sheet.VCardMappingChanged()) && tabView_) tabView_->Refresh(DocumentPart::Contacts);
}

}  // namespace dravinsel
