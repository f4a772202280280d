/*
 * Offers interface names in a one-column list and keeps the chosen one. Names must be added before
 * DoModal, since the rows are created only in OnInitDialog.
 */
#include "connect/network/wifidlg/SelectInterfaceDlg.h"

#include "platform/ui/ReportList.h"
#include "platform/ui/UiTypes.h"
#include "ui_SelectInterfaceDlg.h"

namespace nuvgprs {

CSelectInterfaceDlg::CSelectInterfaceDlg(plat::ui::Window* parent)
    : Dialog(plat::ui::UiTemplate<Ui::SelectInterfaceDlg>(kTemplateId), parent) {}

bool CSelectInterfaceDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  auto& list = Item<plat::ui::ReportList>(kInterfaceList);
  (void)list.InsertColumn(0, "List of network interfaces", plat::ui::LVCFMT_LEFT, list.GetClientRect().Width());
  for (const std::string& name : names_) (void)list.InsertItem(list.GetItemCount(), name);
  return true;
}

void CSelectInterfaceDlg::OnOK() {
  auto& list = Item<plat::ui::ReportList>(kInterfaceList);
  const int row = list.GetNextItem(-1, plat::ui::LVNI_SELECTED);
  // With kMaxName at 64, at most 63 characters of the name are kept.
  selected_ = row < 0 ? std::string() : list.GetItemText(row, 0).substr(0, kMaxName - 1);
  Dialog::OnOK();
}

// Clearing here keeps a name from an earlier OK from surviving a later cancel.
void CSelectInterfaceDlg::OnCancel() {
  selected_.clear();
  Dialog::OnCancel();
}

int CSelectInterfaceDlg::GetSelection(std::string& name) const {
  name = selected_;
  return selected_.empty() ? 0 : 1;
}

}  // namespace nuvgprs
