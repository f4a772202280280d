#pragma once
// "Change the position" (dialog 169): the position a number should take in
// the SIM or the phone memory is used by another entry (the occupant). The
// dialog shows the occupant, its place before and after the chosen row, and
// the ways out (ContactDialogRules.h: PositionConflictRows); the first row
// is selected. On IDOK m_choice holds the row chosen; the caller does it.
#include <vector>

#include "phonemanager/ui/contacts/ContactDialogRules.h"
#include "platform/ui/Dialog.h"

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
  PositionConflict conflict_;
  std::vector<contactrules::ConflictRow> rows_;
};

}  // namespace dravinsel
