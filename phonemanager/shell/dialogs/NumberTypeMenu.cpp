/*
 * Builds a menu of number types whose icons can show which types the active profile's map covers;
 * all the work happens in the constructor.
 */
#include "phonemanager/shell/dialogs/NumberTypeMenu.h"

#include "phonemanager/shell/dialogs/MainFrameServices.h"
#include "phonemanager/shell/dialogs/PhoneDeviceServices.h"
#include "phonemanager/shell/dialogs/ShellMenus.h"
#include "phonemanager/shell/dialogs/SyncManagerServices.h"

namespace dravinsel {

CNumberTypeMenu::CNumberTypeMenu(bool availability, MainFrameServices& frame)
    : CIconMenu(kNumberTypeMenu, 0, frame.EditionTexts(), frame.MainWindow()) {
  (void)LoadImageList(149, 24, 1, plat::ui::RGB(255, 0, 255));
  SyncManagerServices* sync = frame.ActiveSyncManager();
  if (sync == nullptr) return;
  PhoneDeviceServices* device = sync->Device();
  const bool checkMap = availability && device != nullptr && device->IsVCardEnabled();
  for (int type = 0; type < kTypeCount; ++type) {
    const bool available = !checkMap || sync->HasNumberTypeMapping(type);
    // With the check on, a mapped type 2 puts picture 2 on item 32804, and an unmapped one puts
    // picture 12 there.
    SetItemIcon(kFirstType + static_cast<unsigned>(type), plat::ui::MF_BYCOMMAND, available ? type : 10 + type);
  }
}

}  // namespace dravinsel
