#pragma once
// The number-type menu (menu 156, "&Type"): the seven number types with
// their pictures (bitmap 149, 24 pixels wide). With the availability flag and
// a phone that keeps vCard contacts, a type the profile's number-type map
// lacks gets its "not available" picture (10 + type); in every other case
// the pictures 0 to 6. Without a document the items stay plain.
#include "phonemanager/shell/dialogs/IconMenu.h"

namespace dravinsel {

class MainFrameServices;

class CNumberTypeMenu : public CIconMenu {
 public:
  static constexpr unsigned kFirstType = 32802;
  static constexpr int kTypeCount = 7;

  CNumberTypeMenu(bool availability, MainFrameServices& frame);
};

}  // namespace dravinsel
