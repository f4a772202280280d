/*
 * Switches the request for a code on or off. The current state is read from the sync manager when
 * the dialog starts and again after a refused entry, and it decides both the title and the
 * direction of the switch. An entry has to pass the format check and then the comparison with the
 * stored code before the phone is called.
 */
#include "phonemanager/shell/dialogs/LockCodeDlg.h"

#include "phonemanager/shell/dialogs/CodeKinds.h"
#include "phonemanager/shell/dialogs/PhoneDeviceServices.h"
#include "phonemanager/shell/dialogs/SyncManagerServices.h"
#include "ui_LockCodeDlg.h"

namespace dravinsel {
namespace {

constexpr int kCodeField = 1177;
constexpr std::uint32_t kLockCodeDlgOldCodeInvalid = 320;
constexpr std::uint32_t kLockCodeDlgIncorrectCode = 327;

}  // namespace

CLockCodeDlg::CLockCodeDlg(int kind, MainFrameServices& parent)
    : CodeDialog(plat::ui::UiTemplate<Ui::LockCodeDlg>(217), kind, parent) {
  BindCodeField(kCodeField);
}

bool CLockCodeDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  Initialise();
  // False because Initialise has already put the focus on the code field.
  return false;
}

void CLockCodeDlg::Initialise() {
  CodeStateBlock block;
  // Cleared first, so without a sync manager the code counts as not requested.
  InitCodeStateBlock(block);
  if (sync() != nullptr) sync()->GetCodeStateBlock(block);
  // Has to come before the title, since Pattern() depends on it.
  requested_ = GetCodeLockState(block, kind()) != 0;
  SetWindowText(WithName(Pattern()));
  SetDlgItemText(1176, DisplayName());
  std::string code;
  bool remember = false;
  if (sync() != nullptr) sync()->GetProfileField(kind(), code, remember);
  SetDlgItemText(kCodeField, code);
  GetDlgItem(kCodeField)->SetFocus();
}

void CLockCodeDlg::OnOK() {
  const std::string code = GetDlgItemText(kCodeField);
  if (!IsValidCode(code)) {
    ShowMessage(kLockCodeDlgIncorrectCode);
    return Initialise();
  }
  if (sync() == nullptr || !sync()->GetCheckedProfileField(kind(), code)) {
    ShowMessage(kLockCodeDlgOldCodeInvalid);
    return Initialise();
  }
  const std::string facility(GetCodeFacility(kind()));
  const bool turnOn = !requested_;
  // The captured references stay valid because the operation runs before this call returns. A
  // failure leaves the remembered code alone.
  RunCodeOperation(
      WithName(Pattern()), [&](PhoneDeviceServices& device) { return device.SetCodeLock(facility, turnOn, code); }, code,
      false);
}

}  // namespace dravinsel
