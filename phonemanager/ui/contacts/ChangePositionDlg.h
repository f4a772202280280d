#pragma once
// "Change the position" (dialog 169): the position a number should take in
// the SIM or the phone memory is used by another entry (the occupant). The
// dialog shows the occupant, its place before and after the chosen row, and
// the ways out (ContactDialogRules.h: PositionConflictRows); the first row
// is selected. On IDOK m_choice holds the row chosen; the caller does it.
// Each row shows the picture of the location it leads to (bitmap 168: the
// computer, the SIM card, the phone memory), the boxes the location's
// picture with "[position]".
#include <vector>

#include "phonemanager/ui/contacts/ContactDialogRules.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ImageList.h"

namespace dravinsel {

class CContactNumber;

struct PositionConflict {
  const CContactNumber* occupant = nullptr;
  bool newNumber = true;
  bool sim = true;          // the occupant's memory
  int position = -1;        // the wanted position, the occupant's now
  int formerStorage = 0;    // the edited number's place before (Swap)
  int formerPosition = -1;
  int firstFree = -1;
  int nextFree = -1;
  int otherFirstFree = -1;
};

class CChangePositionDlg : public plat::ui::Dialog {
 public:
  explicit CChangePositionDlg(const PositionConflict& conflict, plat::ui::Window* parent = nullptr);
  contactrules::ConflictChoice m_choice = contactrules::ConflictChoice::KeepOrComputer;
  // Where the occupant goes with a choice: storage and position.
  [[nodiscard]] static std::pair<int, int> OccupantPlace(const PositionConflict& conflict,
                                                         contactrules::ConflictChoice choice);

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void ShowAfter();
  void ShowPlace(int pictureId, int textId, int storage, int position);
  [[nodiscard]] int RowLocation(contactrules::ConflictChoice choice) const;
  PositionConflict conflict_;
  plat::ui::ImageList locations_;
  std::vector<contactrules::ConflictRow> rows_;
};

}  // namespace dravinsel
