/*
 * Asks how to settle a clash over one memory position and reports the answer without moving
 * anything itself. The constructor copies the conflict, OnInitDialog builds the rows once and
 * fills the list from them, and a change of selection recomputes the occupant's place afterwards.
 * OnOK only stores the chosen row's value in m_choice. The list's row number doubles as the index
 * into rows_, so both must keep the same order and length. Row pictures and the "after" box both
 * rest on OccupantPlace.
 */
#include "phonemanager/ui/contacts/ChangePositionDlg.h"

#include "phonemanager/data/contacts/ContactNumber.h"
#include "platform/text/Format.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/StaticControl.h"
#include "ui_ChangePositionDlg.h"

namespace dravinsel {
namespace {

constexpr int kChoiceList = 1000;
constexpr int kOccupantName = 1001;
constexpr int kOccupantNumber = 1002;
constexpr int kBefore = 1003;
constexpr int kAfter = 1004;
constexpr int kBeforePicture = 1007;
constexpr int kAfterPicture = 1008;
constexpr std::uint32_t kLocationBitmap = 168;

// The location's picture in bitmap 168 (the storage code for the three).
int LocationPicture(int storage) {
  // The result is used as a picture index, so a code that is neither SIM nor phone, such as
  // contact memory, falls back to the computer's picture.
  return storage == storage::kSim || storage == storage::kPhone ? storage : storage::kComputer;
}

}  // namespace

CChangePositionDlg::CChangePositionDlg(const PositionConflict& conflict, plat::ui::Window* parent)
    : Dialog(plat::ui::UiTemplate<Ui::ChangePositionDlg>(169), parent), conflict_(conflict) {
  messageMap().OnControl(plat::ui::LBN_SELCHANGE, kChoiceList, [this] { ShowAfter(); });
}

// Works out the place from the conflict alone, without looking at the document. With sim true,
// position 5, former place phone 12 and firstFree 3, Swap gives phone 12, FirstFree gives SIM 3
// and OccupantToComputer gives the computer with -1.
std::pair<int, int> CChangePositionDlg::OccupantPlace(const PositionConflict& c, contactrules::ConflictChoice choice) {
  const int own = c.sim ? storage::kSim : storage::kPhone;
  const int other = c.sim ? storage::kPhone : storage::kSim;
  using contactrules::ConflictChoice;
  switch (choice) {
    case ConflictChoice::KeepOrComputer: return {own, c.position};
    // The computer has no positions, so -1 is given there whatever formerPosition holds.
    case ConflictChoice::Swap: return {c.formerStorage, c.formerStorage == storage::kComputer ? -1 : c.formerPosition};
    case ConflictChoice::FirstFree: return {own, c.firstFree};
    case ConflictChoice::NextFree: return {own, c.nextFree};
    case ConflictChoice::OtherMemoryFirst: return {other, c.otherFirstFree};
    case ConflictChoice::OccupantToComputer: return {storage::kComputer, -1};
  }
  // Reached only with a value outside the enumeration; the occupant then counts as staying where
  // it is.
  return {own, c.position};
}

bool CChangePositionDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  rows_ = contactrules::PositionConflictRows(conflict_.newNumber, conflict_.sim, conflict_.firstFree,
                                             conflict_.nextFree, conflict_.otherFirstFree);
  (void)locations_.Create(kLocationBitmap, 21, 1, plat::ui::RGB(255, 0, 255));
  auto& list = Item<plat::ui::ListBox>(kChoiceList);
  for (const auto& row : rows_) {
    // ShowAfter and OnOK look rows_ up by the list's selected row, so each text must land at the
    // index its row has in rows_.
    const int index = list.AddString(row.text);
    (void)list.SetItemPicture(index, locations_.Image(LocationPicture(RowLocation(row.choice))));
  }
  (void)list.SetCurSel(0);
  if (conflict_.occupant != nullptr) {
    SetDlgItemText(kOccupantName, conflict_.occupant->GetName());
    SetDlgItemText(kOccupantNumber, conflict_.occupant->GetDisplayNumber());
  }
  // The "before" boxes depend on the conflict alone and are set once. ShowAfter reads the list's
  // selection, so it has to come after row 0 is selected.
  ShowPlace(kBeforePicture, kBefore, conflict_.sim ? storage::kSim : storage::kPhone, conflict_.position);
  ShowAfter();
  return true;
}

// Where a row leads: the occupant's place afterwards, or the computer for
// the new number that gives way.
int CChangePositionDlg::RowLocation(contactrules::ConflictChoice choice) const {
  // For a new number this row sends the new number to the computer while the occupant stays. The
  // row therefore shows the computer, but the "after" box still shows the occupant's unchanged
  // place, for example "[5]".
  if (choice == contactrules::ConflictChoice::KeepOrComputer && conflict_.newNumber) return storage::kComputer;
  return OccupantPlace(conflict_, choice).first;
}

void CChangePositionDlg::ShowPlace(int pictureId, int textId, int storage, int position) {
  Item<plat::ui::StaticControl>(pictureId).SetBitmap(locations_.Image(LocationPicture(storage)).toImage());
  // Only a SIM or phone place with a position above 0 gets a text: SIM 5 shows "[5]", the computer
  // with -1 shows an empty box.
  const bool positioned = (storage == storage::kSim || storage == storage::kPhone) && position > 0;
  SetDlgItemText(textId, positioned ? plat::Format("[%d]", position) : std::string());
}

void CChangePositionDlg::ShowAfter() {
  const int row = Item<plat::ui::ListBox>(kChoiceList).GetCurSel();
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  const auto [storage, position] = OccupantPlace(conflict_, rows_[static_cast<std::size_t>(row)].choice);
  ShowPlace(kAfterPicture, kAfter, storage, position);
}

void CChangePositionDlg::OnOK() {
  const int row = Item<plat::ui::ListBox>(kChoiceList).GetCurSel();
  // Without a valid row the dialog stays open and m_choice keeps its value.
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  m_choice = rows_[static_cast<std::size_t>(row)].choice;
  EndDialog(plat::ui::IDOK);
}

}  // namespace dravinsel
