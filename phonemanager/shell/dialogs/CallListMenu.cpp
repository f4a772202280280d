/*
 * Builds the call-list menu by loading its picture strip, then giving each command its picture and
 * marking the default.
 */
#include "phonemanager/shell/dialogs/CallListMenu.h"

#include "phonemanager/shell/dialogs/ShellMenus.h"

namespace dravinsel {

CCallListMenu::CCallListMenu(const nuvedition::CEditionTexts& edition, plat::ui::Window* mainWindow)
    : CIconMenu(kCallListMenu, 0, edition, mainWindow) {
  (void)LoadImageList(350, 16, 1, plat::ui::RGB(255, 0, 255));
  // The position here is the picture's index, so the order must follow the strip.
  const unsigned items[] = {kDial, kNextCaller, kHangUpAndAccept, kConference, kCloseCall};
  for (int image = 0; image < 5; ++image) SetItemIcon(items[image], plat::ui::MF_BYCOMMAND, image);
  SetDefaultItemId(kNextCaller);
}

}  // namespace dravinsel
