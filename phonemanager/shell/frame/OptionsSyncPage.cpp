/*
 * Moves the polling, clock, import, fax, new-message and serial speed settings between the page's
 * members and its controls. OnInitDialog shows the values the sheet loaded, and OnApply reads the
 * controls back for the sheet to store. The poll period is in milliseconds in m_pollPeriod and in
 * whole seconds in the field, and -1, for no polling, is shown as a cleared box.
 */
#include <QIntValidator>
#include <QLineEdit>
#include <cstdlib>

#include "phonemanager/shell/frame/OptionsPages.h"
#include "platform/ui/Beep.h"
#include "platform/ui/ComboBox.h"
#include "ui_OptionsSyncPage.h"

namespace dravinsel {
namespace {

constexpr int kSyncPollBox = 1017;
constexpr int kSyncPollSeconds = 1151;
constexpr int kSyncClockBox = 1016;
constexpr int kSyncConfirmImport = 1018;
constexpr int kSyncStoreFax = 1019;
constexpr int kSyncNewMessage = 1156;
constexpr int kSyncSpeed = 1158;
constexpr int kSyncUncheckedSeconds = 60;

}  // namespace

COptionsSyncPage::COptionsSyncPage(OptionsContext& context)
    : PropertyPage(plat::ui::UiTemplate<Ui::OptionsSyncPage>(kTemplate)), context_(context) {
  messageMap().OnCommand(kSyncPollBox, [this] { OnPollClicked(); });
}

bool COptionsSyncPage::OnInitDialog() {
  PropertyPage::OnInitDialog();
  const bool polling = m_pollPeriod != -1;
  CheckDlgButton(kSyncPollBox, polling ? 1 : 0);
  // Rounds to the nearest second: 50000 gives 50, 1499 gives 1 and 1500 gives 2.
  SetDlgItemText(kSyncPollSeconds, std::to_string(polling ? (m_pollPeriod + 500) / 1000 : kSyncUncheckedSeconds));
  GetDlgItem(kSyncPollSeconds)->EnableWindow(polling);
  // Seconds are digits only, as the field of a number style took them.
  if (auto* edit = qobject_cast<QLineEdit*>(FindControl(kSyncPollSeconds))) {
    // The edit is the validator's parent, so Qt deletes the validator with it. An empty field or 0
    // can still be typed, hence the check in OnApply.
    edit->setValidator(new QIntValidator(0, 99999, edit));
  }
  auto& speeds = Item<plat::ui::ComboBox>(kSyncSpeed);
  int speedRow = 0;
  // Starts at row 1 since row 0 is the automatic entry, and does not run for speed 0. A speed that
  // no entry matches exactly ends at row 0.
  for (int row = 1; row < speeds.GetCount() && m_forceSpeed != 0; ++row) {
    if (speeds.GetLBText(row) == std::to_string(m_forceSpeed)) speedRow = row;
  }
  (void)speeds.SetCurSel(speedRow);
  CheckDlgButton(kSyncClockBox, m_syncClock != 0 ? 1 : 0);
  CheckDlgButton(kSyncConfirmImport, m_confImport != 0 ? 1 : 0);
  CheckDlgButton(kSyncStoreFax, m_storeFax != 0 ? 1 : 0);
  auto& reactions = Item<plat::ui::ComboBox>(kSyncNewMessage);
  (void)reactions.SetCurSel(m_onNewMsg >= 0 && m_onNewMsg < reactions.GetCount() ? m_onNewMsg : 0);
  return true;
}

void COptionsSyncPage::OnPollClicked() {
  const bool checked = IsDlgButtonChecked(kSyncPollBox) != 0;
  GetDlgItem(kSyncPollSeconds)->EnableWindow(checked);
  if (!checked) return;
  // Ticking the box starts again from 60, whatever the disabled field held.
  SetDlgItemText(kSyncPollSeconds, std::to_string(kSyncUncheckedSeconds));
  if (auto* edit = qobject_cast<QLineEdit*>(FindControl(kSyncPollSeconds))) {
    edit->selectAll();
    edit->setFocus();
  }
}

bool COptionsSyncPage::OnApply() {
  if (widget() == nullptr) return true;
  auto& speeds = Item<plat::ui::ComboBox>(kSyncSpeed);
  const int speedRow = speeds.GetCurSel();
  // The number at the start of the entry ("< Automatic >" reads as 0).
  m_forceSpeed = speedRow >= 0 ? std::atoi(speeds.GetLBText(speedRow).c_str()) : 0;
  if (IsDlgButtonChecked(kSyncPollBox) != 0) {
    // An emptied field or 0 is no period: said with a beep on the field,
    // rather than taken as a poll every second the user never asked for.
    const int seconds = std::atoi(GetDlgItemText(kSyncPollSeconds).c_str());
    if (seconds < 1) {
      plat::ui::MessageBeep(plat::ui::MB_ICONEXCLAMATION);
      if (auto* edit = qobject_cast<QLineEdit*>(FindControl(kSyncPollSeconds))) {
        edit->selectAll();
        edit->setFocus();
      }
      return false;
    }
    // The validator's largest value, 99999, gives 99999000, which fits a 32-bit int.
    m_pollPeriod = seconds * 1000;
  } else {
    m_pollPeriod = -1;
  }
  m_syncClock = IsDlgButtonChecked(kSyncClockBox) != 0 ? 1 : 0;
  m_confImport = IsDlgButtonChecked(kSyncConfirmImport) != 0 ? 1 : 0;
  m_storeFax = IsDlgButtonChecked(kSyncStoreFax) != 0 ? 1 : 0;
  // A selection of -1, meaning none, is stored as the first entry, 0.
  m_onNewMsg = std::max(0, Item<plat::ui::ComboBox>(kSyncNewMessage).GetCurSel());
  return true;
}

}  // namespace dravinsel
