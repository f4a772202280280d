// File > Import and the import after a new profile: the "Change of mobile"
// wizard over the current profile, then its data into the document; and
// Edit > Paste, the clipboard taken as if it had been dropped on the
// window.
#include "phonemanager/access/device/PhoneDevice.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/document/MigrationImport.h"
#include "phonemanager/shell/frame/FrameApp.h"
#include "phonemanager/shell/frame/FrameExchange.h"
#include "phonemanager/shell/frame/MainFrame.h"
#include "phonemanager/shell/wizards/MigrateWizard.h"
#include "phonemanager/sync/SyncManager.h"
#include "platform/text/Format.h"
#include "platform/ui/UiTypes.h"

namespace dravinsel {

void CMainFrame::BindImportCommands() {
  plat::ui::MessageMap& map = messageMap();
  for (const unsigned id : {framecmd::kFileImport, framecmd::kImport}) {
    map.OnCommand(id, [this] {
      const CSyncManager* manager = app_.GetSyncManager();
      // A phone command waits while the manager works with the phone.
      if (manager != nullptr && manager->IsBusy()) return;
      OnFileImport(-1, {});
    });
    map.OnUpdateCommand(id, [this](plat::ui::CmdUI& ui) {
      ui.Enable(Document() != nullptr && !IsMessagesOnly() && !IsManagerBusy());
    });
  }
  map.OnCommand(framecmd::kPaste, [this] { (void)exchange_->Paste(); });
  // Nothing is taken in while the manager works with the phone.
  map.OnUpdateCommand(framecmd::kPaste, [this](plat::ui::CmdUI& ui) { ui.Enable(!IsManagerBusy() && exchange_->CanPaste()); });
}

void CMainFrame::RunImport() { OnFileImport(-1, {}); }

void CMainFrame::OnFileImport(int sourceMode, const std::filesystem::path& path) {
  CGSMSyncDoc* document = Document();
  CSyncManager* manager = app_.GetSyncManager();
  if (document == nullptr || manager == nullptr || IsMessagesOnly()) return;
  const bool paused = manager->PausePolling();
  CMigrateWizard wizard(migratetext::kCaption, this, 0, app_.GetLog(), manager, this);
  if (sourceMode >= 0) wizard.PresetSource(sourceMode, path);
  const bool finished = wizard.DoModal() == plat::ui::ID_WIZFINISH;
  // A Cancel after the source phone was read leaves the profile's phone to
  // be connected again.
  bool reconnected = false;
  if (wizard.m_profileDisconnected) reconnected = wizard.ReconnectProfilePhone();
  // Nothing read is nothing to record (the wizard stays while a phone
  // source gave nothing, so this is a file or profile of no data).
  if (finished && wizard.m_import.readFlags != 0) {
    std::string error;
    wizard.m_import.importOtherFile = [this](const std::filesystem::path& file, int tab) {
      return exchange_->ImportFile(file, tab);
    };
    if (ImportFromWizard(*document, wizard.m_import, &error)) {
      std::string phone = manager->GetProfileManufacturer(-1);
      const std::string model = manager->GetProfileModel(-1);
      if (!phone.empty() && !model.empty()) phone += " ";
      phone += model;
      (void)MessageBoxStr(plat::Format(LoadText(frametext::kRecordMigration), phone),
                          plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
    } else if (!error.empty()) {
      (void)MessageBoxStr(error, plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
    }
  }
  if (paused || reconnected || finished) manager->ResumePolling();
}

}  // namespace dravinsel
