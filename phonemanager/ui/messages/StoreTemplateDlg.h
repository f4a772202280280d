#pragma once
// "Save as model in the phone" (dialog 193, CStoreTemplateDlg): where the
// message lists store the selected messages as models in the phone, and
// whether the correspondent's number goes with them.
//
// The storage combo offers what the phone has room for (the caller's free
// SMS slot query, the synchronisation manager's): with room in both
// memories "SIM card then phone memory" (0) and "Phone memory then SIM
// card" (1); with room in the SIM "SIM card only" (2); with room in the
// phone memory "Phone memory only" (3). Choice 0 is selected when offered,
// else the first. With room in neither the combo is empty and the check
// box off and disabled; OK then gives storage 0 and no number.
//
// On IDOK m_storage holds the item data chosen and m_saveNumber the check
// box; both are 0 until then.
#include <functional>

#include "platform/ui/Dialog.h"
#include "platform/ui/ImageList.h"

namespace dravinsel {

class CStoreTemplateDlg : public plat::ui::Dialog {
 public:
  // Whether the memory (1 SIM, 2 phone memory) has a free SMS slot.
  using FreeSlotQuery = std::function<bool(int memory)>;

  explicit CStoreTemplateDlg(FreeSlotQuery hasFreeSlot, plat::ui::Window* parent = nullptr);

  int m_storage = 0;
  int m_saveNumber = 0;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  FreeSlotQuery hasFreeSlot_;
  plat::ui::ImageList images_;
};

}  // namespace dravinsel
