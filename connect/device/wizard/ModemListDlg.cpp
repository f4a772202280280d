/*
 * Shows the declared modems and lets the user remove one or move it to another port. Refill
 * reloads modems_ and rebuilds the rows from it, and each row's item data is its index in modems_.
 * SelectedModem turns the selected row back into that index for the buttons and both actions. Each
 * attempted action ends in Refill, because it can make the list and its indexes out of date.
 */
#include "connect/device/wizard/ModemListDlg.h"

#include "platform/serial/ComPorts.h"
#include "platform/text/Format.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ReportList.h"
#include "ui_NuvModemListDlg.h"

namespace nuvgprs {

CModemListDlg::CModemListDlg(plat::ui::Window* parent)
    : Dialog(plat::ui::UiTemplate<Ui::NuvModemListDlg>(kTemplateId), parent) {
  messageMap().OnCommand(kRemove, [this] { OnRemove(); });
  messageMap().OnCommand(kMove, [this] { OnMove(); });
  messageMap().OnNotify(plat::ui::LVN_ITEMCHANGED, kModemList,
                        [this](plat::ui::NotifyHeader&, plat::LResult&) { UpdateButtons(); });
}

bool CModemListDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  auto& list = Item<plat::ui::ReportList>(kModemList);
  list.InsertColumn(0, "Modem", plat::ui::LVCFMT_LEFT, 200);
  list.InsertColumn(1, "Attached to", plat::ui::LVCFMT_LEFT, 90);
  list.InsertColumn(2, "Record", plat::ui::LVCFMT_LEFT, 150);
  list.SetExtendedStyle(list.GetExtendedStyle() | plat::ui::LVS_EX_FULLROWSELECT);
  auto& ports = Item<plat::ui::ComboBox>(kPorts);
  // The ports are read once, when the dialog opens; Refill renews only the modems.
  for (const std::uint16_t port : plat::PresentComPorts()) (void)ports.AddString(plat::Format("COM%hu", port));
  if (ports.GetCount() > 0) (void)ports.SetCurSel(0);
  Refill();
  return true;
}

void CModemListDlg::Refill() {
  // The list is replaced while the old rows are still shown, so their indexes can briefly lie past
  // its end; SelectedModem checks for that.
  modems_ = plat::ListDeclaredModems();
  auto& list = Item<plat::ui::ReportList>(kModemList);
  (void)list.DeleteAllItems();
  for (std::size_t i = 0; i < modems_.size(); ++i) {
    const int item = list.InsertItem(static_cast<int>(i), modems_[i].name);
    list.SetItemText(item, 1, modems_[i].port);
    // Shows the part after the last backslash: a key ending in "\0003" gives "0003". Without a
    // backslash, npos + 1 wraps to 0 and the whole key is shown.
    list.SetItemText(item, 2, modems_[i].driverKey.substr(modems_[i].driverKey.rfind('\\') + 1) +
                                  (modems_[i].hive == plat::HKeyCurrentUser ? " (this user)" : ""));
    (void)list.SetItemData(item, i);
  }
  if (!modems_.empty()) {
    (void)list.SetItemState(0, plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED,
                            plat::ui::LVIS_SELECTED | plat::ui::LVIS_FOCUSED);
  }
  // Called directly so that the buttons are also right for an empty list, where no row gets
  // selected.
  UpdateButtons();
}

// Returns an index into modems_, or -1 when no row is selected or the index is out of range.
int CModemListDlg::SelectedModem() {
  const auto& list = Item<plat::ui::ReportList>(kModemList);
  const int row = list.GetNextItem(-1, plat::ui::LVNI_SELECTED);
  if (row < 0) return -1;
  const auto index = static_cast<std::size_t>(list.GetItemData(row));
  return index < modems_.size() ? static_cast<int>(index) : -1;
}

void CModemListDlg::UpdateButtons() {
  const bool selected = SelectedModem() >= 0;
  GetDlgItem(kRemove)->EnableWindow(selected);
  // Moving needs a target port as well as a modem.
  GetDlgItem(kMove)->EnableWindow(selected && Item<plat::ui::ComboBox>(kPorts).GetCount() > 0);
}

void CModemListDlg::OnRemove() {
  const int index = SelectedModem();
  if (index < 0) return;
  // A failure is reported, but the list is still read again, so it shows what is really declared.
  if (const plat::ErrorCode rc = plat::RemoveDeclaredModem(modems_[static_cast<std::size_t>(index)]); rc != 0) {
    (void)plat::ui::MessageBox(this, plat::Format("The modem could not be removed (error %lu).", rc), "Modems",
                               plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
  }
  Refill();
}

void CModemListDlg::OnMove() {
  const int index = SelectedModem();
  auto& ports = Item<plat::ui::ComboBox>(kPorts);
  // Tested here too, so the action does not depend on the button's state.
  if (index < 0 || ports.GetCurSel() < 0) return;
  const std::string port = ports.GetLBText(ports.GetCurSel());
  if (const plat::ErrorCode rc = plat::MoveDeclaredModem(modems_[static_cast<std::size_t>(index)], port); rc != 0) {
    (void)plat::ui::MessageBox(this, plat::Format("The modem could not be moved to %s (error %lu).", port.c_str(), rc),
                               "Modems", plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
  }
  Refill();
}

}  // namespace nuvgprs
