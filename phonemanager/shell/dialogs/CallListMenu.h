#pragma once
// The call-list menu of the voice call window (menu 348): five items with
// their pictures (bitmap 350, 16 pixels), "Next caller" the default in bold.
#include "phonemanager/shell/dialogs/IconMenu.h"

namespace dravinsel {

class CCallListMenu : public CIconMenu {
 public:
  static constexpr unsigned kDial = 32932;
  static constexpr unsigned kNextCaller = 32927;
  static constexpr unsigned kHangUpAndAccept = 32933;
  static constexpr unsigned kConference = 32930;
  static constexpr unsigned kCloseCall = 32931;

  CCallListMenu(const nuvedition::CEditionTexts& edition, plat::ui::Window* mainWindow);
};

}  // namespace dravinsel
