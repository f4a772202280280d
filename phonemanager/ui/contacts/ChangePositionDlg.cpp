#include "phonemanager/ui/contacts/ChangePositionDlg.h"

#include "phonemanager/data/contacts/ContactNumber.h"
#include "platform/text/Format.h"
#include "platform/ui/ListBox.h"
#include "ui_ChangePositionDlg.h"

namespace dravinsel {
namespace {

constexpr int kChoiceList = 1000;
constexpr int kOccupantName = 1001;
constexpr int kOccupantNumber = 1002;
constexpr int kBefore = 1003;
constexpr int kAfter = 1004;

std::string PlaceText(int storage, int position) {
  if (storage == storage::kSim) return plat::Format("SIM card [%d]", position);
  if (storage == storage::kPhone) return plat::Format("Phone memory [%d]", position);
  return "Computer only";
}

}  // namespace

CChangePositionDlg::CChangePositionDlg(const PositionConflict& conflict, plat::ui::Window* parent)
    : Dialog(plat::ui::UiTemplate<Ui::ChangePositionDlg>(169), parent), conflict_(conflict) {
  messageMap().OnControl(plat::ui::LBN_SELCHANGE, kChoiceList, [this] { ShowAfter(); });
}

std::pair<int, int> CChangePositionDlg::OccupantPlace(const PositionConflict& c, contactrules::ConflictChoice choice) {
  const int own = c.sim ? storage::kSim : storage::kPhone;
  const int other = c.sim ? storage::kPhone : storage::kSim;
  using contactrules::ConflictChoice;
  switch (choice) {
    case ConflictChoice::KeepOrComputer: return {own, c.position};
    case ConflictChoice::Swap: return {c.formerStorage, c.formerStorage == storage::kComputer ? -1 : c.formerPosition};
    case ConflictChoice::FirstFree: return {own, c.firstFree};
    case ConflictChoice::NextFree: return {own, c.nextFree};
    case ConflictChoice::OtherMemoryFirst: return {other, c.otherFirstFree};
    case ConflictChoice::OccupantToComputer: return {storage::kComputer, -1};
  }
  return {own, c.position};
}

bool CChangePositionDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  rows_ = contactrules::PositionConflictRows(conflict_.newNumber, conflict_.sim, conflict_.firstFree,
                                             conflict_.nextFree, conflict_.otherFirstFree);
  auto& list = Item<plat::ui::ListBox>(kChoiceList);
  for (const auto& row : rows_) (void)list.AddString(row.text);
  (void)list.SetCurSel(0);
  if (conflict_.occupant != nullptr) {
    SetDlgItemText(kOccupantName, conflict_.occupant->GetName());
    SetDlgItemText(kOccupantNumber, conflict_.occupant->GetDisplayNumber());
  }
  SetDlgItemText(kBefore, PlaceText(conflict_.sim ? storage::kSim : storage::kPhone, conflict_.position));
  ShowAfter();
  return true;
}

void CChangePositionDlg::ShowAfter() {
  const int row = Item<plat::ui::ListBox>(kChoiceList).GetCurSel();
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  const auto [storage, position] = OccupantPlace(conflict_, rows_[static_cast<std::size_t>(row)].choice);
  SetDlgItemText(kAfter, PlaceText(storage, position));
}

void CChangePositionDlg::OnOK() {
  const int row = Item<plat::ui::ListBox>(kChoiceList).GetCurSel();
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  m_choice = rows_[static_cast<std::size_t>(row)].choice;
  EndDialog(plat::ui::IDOK);
}

}  // namespace dravinsel
