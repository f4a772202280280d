/*
 * Asks for a PIN or PUK, offers it to the profile store and enters it on the phone. Initialise
 * fills the dialog both at the start and after a malformed code; OnOK checks the code first, so
 * neither store nor phone sees one that IsValidCode refuses.
 */
#include "phonemanager/shell/dialogs/PinCodeDlg.h"

#include "connect/app/edition/EditionTexts.h"
#include "phonemanager/shell/dialogs/CodeKinds.h"
#include "phonemanager/shell/dialogs/MainFrameServices.h"
#include "phonemanager/shell/dialogs/PhoneDeviceServices.h"
#include "phonemanager/shell/dialogs/SyncManagerServices.h"
#include "platform/ui/Edit.h"
#include "ui_PinCodeDlg.h"

namespace dravinsel {
namespace {

constexpr int kPinCodeDlgCodeField = 1177;
constexpr int kKeepBox = 1016;
constexpr std::uint32_t kPinCodeDlgIncorrectCode = 327;
constexpr std::uint32_t kPukWarning = 330;

}  // namespace

CPinCodeDlg::CPinCodeDlg(int kind, CodeEntryTarget* target, MainFrameServices& parent)
    : CodeDialog(plat::ui::UiTemplate<Ui::PinCodeDlg>(215), kind, parent), target_(target) {
  BindCodeField(kPinCodeDlgCodeField);
}

bool CPinCodeDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  Initialise();
  return false;  // the focus is set
}

void CPinCodeDlg::Initialise() {
  SetWindowText(WithName("Enter the %s"));
  SetDlgItemText(1170, WithName("You must enter the %s for the program to work correctly."));
  SetDlgItemText(1176, DisplayName());
  if (IsPukKind(kind())) {
    SetDlgItemText(1174, frame().EditionTexts().LoadString(kPukWarning) + "\"" + frame().PresetNewPin() + "\".");
  } else {
    SetDlgItemText(1174, frame().EditionTexts().SubstituteString(
                             "Warning, if you enter an incorrect code, you may block the phone or the SIM card."));
  }
  // Without remembering or without a sync manager, the field starts empty and the box unticked.
  std::string code;
  bool remember = false;
  if (remembering_ && sync() != nullptr) sync()->GetProfileField(kind(), code, remember);
  SetDlgItemText(kPinCodeDlgCodeField, code);
  CheckDlgButton(kKeepBox, remember ? plat::ui::BST_CHECKED : plat::ui::BST_UNCHECKED);
  GetDlgItem(kPinCodeDlgCodeField)->SetFocus();
}

void CPinCodeDlg::OnOK() {
  const std::string code = GetDlgItemText(kPinCodeDlgCodeField);
  if (!IsValidCode(code)) {
    ShowMessage(kPinCodeDlgIncorrectCode);
    // Starting again drops the typed text and puts back what the profile holds.
    Initialise();
    return;
  }
  const bool remember = IsDlgButtonChecked(kKeepBox) == plat::ui::BST_CHECKED;
  if (remembering_ && sync() != nullptr) sync()->SetProfileField(kind(), remember, code);
  if (target_ != nullptr) {
    if (IsPukKind(kind())) {
      const std::string newPin = frame().PresetNewPin();
      // For a PUK the typed text travels as the second argument and the preset PIN as the first.
      // The view points into `code`, which lives until the call returns.
      const std::string_view puk = code;
      enterResult_ = target_->EnterPin(newPin, &puk);
    } else {
      enterResult_ = target_->EnterPin(code, nullptr);
    }
  }
  // The dialog ends with IDOK whatever the phone answered; a caller learns the outcome from
  // enterResult().
  EndDialog(plat::ui::IDOK);
}

}  // namespace dravinsel
