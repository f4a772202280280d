/*
 * Lets the user replace a code after checking the old one against the remembered profile value.
 * Opening the dialog and every refusal both go through Initialise, so the fields return to the
 * same state each time. Only input that passes all checks reaches the phone.
 */
#include "phonemanager/shell/dialogs/ChangeCodeDlg.h"

#include "phonemanager/shell/dialogs/CodeKinds.h"
#include "phonemanager/shell/dialogs/PhoneDeviceServices.h"
#include "phonemanager/shell/dialogs/SyncManagerServices.h"
#include "ui_ChangeCodeDlg.h"

namespace dravinsel {
namespace {

constexpr int kPrevious = 1163;
constexpr int kNew = 1164;
constexpr int kConfirm = 1165;
constexpr std::uint32_t kOldCodeInvalid = 320;
constexpr std::uint32_t kIncorrectCode = 327;
constexpr std::uint32_t kCodesDiffer = 319;

}  // namespace

CChangeCodeDlg::CChangeCodeDlg(int kind, MainFrameServices& parent)
    : CodeDialog(plat::ui::UiTemplate<Ui::ChangeCodeDlg>(216), kind, parent) {
  for (int field : {kPrevious, kNew, kConfirm}) BindCodeField(field);
}

// Returns false because Initialise has already placed the focus.
bool CChangeCodeDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  Initialise();
  return false;
}

void CChangeCodeDlg::Initialise() {
  SetWindowText(WithName("Modify the %s"));
  std::string code;
  bool remember = false;
  // Without a sync service the previous-code field simply starts empty.
  if (sync() != nullptr) sync()->GetProfileField(kind(), code, remember);
  SetDlgItemText(kPrevious, code);
  SetDlgItemText(kNew, "");
  SetDlgItemText(kConfirm, "");
  GetDlgItem(kPrevious)->SetFocus();
}

void CChangeCodeDlg::Refuse(std::uint32_t textId) {
  ShowMessage(textId);
  Initialise();
}

void CChangeCodeDlg::OnOK() {
  const std::string previous = GetDlgItemText(kPrevious);
  const std::string fresh = GetDlgItemText(kNew);
  const std::string confirm = GetDlgItemText(kConfirm);
  // The null test must come before the call through sync(); a missing service is thus refused like
  // a wrong code.
  if (previous.empty() || sync() == nullptr || !sync()->GetCheckedProfileField(kind(), previous)) {
    return Refuse(kOldCodeInvalid);
  }
  if (!IsValidCode(previous) || !IsValidCode(fresh) || !IsValidCode(confirm)) return Refuse(kIncorrectCode);
  if (fresh.empty() || fresh != confirm) return Refuse(kCodesDiffer);
  const std::string facility(GetCodeFacility(kind()));
  // The lambda holds the local strings by reference, so it must run before OnOK returns.
  RunCodeOperation(
      WithName("Changing %s."),
      [&](PhoneDeviceServices& device) { return device.ChangeCode(facility, previous, fresh); }, fresh, true);
}

}  // namespace dravinsel
