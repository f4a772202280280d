/*
 * Asks for a PIN, or for a PUK together with a new PIN, and passes it to the device. The kind
 * given to the constructor decides the texts, the visible fields and the arguments for the device.
 * Typing is filtered by OnCodeChanged, and OnOK checks the codes again before it sends them. A
 * refused entry goes through Refuse, which brings the dialog back to its starting state.
 */
#include "connect/app/dialogs/PinCodeDlg.h"

#include "connect/app/application/AppTexts.h"
#include "connect/app/dialogs/SmallDialogTexts.h"
#include "connect/app/msgbox/MessageBoxes.h"
#include "connect/device/GSMInfoGeneric.h"
#include "platform/text/Format.h"
#include "platform/ui/Beep.h"
#include "platform/ui/Edit.h"
#include "ui_PinCodeDlg.h"

namespace nuvgprs {

CPinCodeDlg::CPinCodeDlg(int kind, CGSMInfo_Generic* device, plat::ui::Window* parent)
    : Dialog(plat::ui::UiTemplate<Ui::PinCodeDlg>(kTemplateId), parent), kind_(kind), device_(device) {
  for (const int id : {kCode, kNewPin, kNewPinAgain}) {
    messageMap().OnControl(plat::ui::EN_CHANGE, id, [this, id] { OnCodeChanged(id); });
  }
}

CPinCodeDlg::~CPinCodeDlg() = default;

// Kind 1 and unknown kinds give an empty name, which then also appears in the title and
// explanation.
std::string CPinCodeDlg::KindName(int kind) {
  switch (kind) {
    case 0: return LoadAppText(dlgtext::kSimBlocked);
    case 2: return LoadAppText(dlgtext::kSimPin);
    case 3: return LoadAppText(dlgtext::kPhonePin);
    case 4: return LoadAppText(dlgtext::kSimPin2);
    case 5: return LoadAppText(dlgtext::kSimPuk);
    case 6: return LoadAppText(dlgtext::kSimPuk2);
    default: return {};
  }
}

bool CPinCodeDlg::IsValidCode(std::string_view code) {
  if (code.size() < 4 || code.size() > kMaxDigits) return false;
  for (const char c : code) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Drops everything but digits and cuts at the maximum: "12-34 5" becomes "12345" if that many are
// allowed.
std::string CPinCodeDlg::KeepCodeDigits(std::string_view text) {
  std::string digits;
  for (const char c : text) {
    if (c >= '0' && c <= '9' && digits.size() < kMaxDigits) digits.push_back(c);
  }
  return digits;
}

bool CPinCodeDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  // One character more than allowed can be typed, so that OnCodeChanged sees the surplus digit,
  // removes it and beeps.
  for (const int id : {kCode, kNewPin, kNewPinAgain}) Item<plat::ui::Edit>(id).LimitText(static_cast<int>(kMaxDigits) + 1);
  const bool puk = IsPukKind(kind_);
  for (const int id : {kNewPin, kNewPinAgain, kNewPinLabel, kNewPinAgainLabel}) {
    GetDlgItem(id)->ShowWindow(puk ? plat::ui::SW_SHOW : plat::ui::SW_HIDE);
  }
  Initialise();
  return false;  // the focus is on the code
}

// Also run after each refusal, so it must empty all three fields and return the focus to the code.
void CPinCodeDlg::Initialise() {
  const std::string name = KindName(kind_);
  SetWindowText(plat::Format(LoadAppText(dlgtext::kEnterThe), name));
  SetDlgItemText(kExplanation, plat::Format(LoadAppText(dlgtext::kMustEnter), name));
  SetDlgItemText(kWarning, LoadAppText(IsPukKind(kind_) ? dlgtext::kPukExplanation : dlgtext::kWrongCodeWarning));
  SetDlgItemText(kKindName, name);
  for (const int id : {kCode, kNewPin, kNewPinAgain}) SetDlgItemText(id, "");
  GetDlgItem(kCode)->SetFocus();
}

void CPinCodeDlg::OnCodeChanged(int id) {
  plat::ui::Window* edit = GetDlgItem(id);
  const std::string text = edit->GetWindowText();
  const std::string digits = KeepCodeDigits(text);
  // Ends the chain as well: if writing the cleaned text below raises another change, the text
  // already equals its digits and nothing more happens.
  if (digits == text) return;
  edit->SetWindowText(digits);
  auto& field = Item<plat::ui::Edit>(id);
  // Replacing the text can move the caret, so it is put at the end for typing to go on.
  field.SetSel(static_cast<int>(digits.size()), static_cast<int>(digits.size()));
  field.ScrollCaret();
  plat::ui::MessageBeep(plat::ui::MB_ICONEXCLAMATION);
}

void CPinCodeDlg::Refuse(std::uint32_t messageId) {
  (void)MessageBoxRes(this, messageId, plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
  Initialise();
}

// For a PUK kind the first field holds the PUK and the new PIN must be entered twice alike. The
// device is called only after every check has passed, so a mistyped entry does not reach it.
void CPinCodeDlg::OnOK() {
  const std::string code = GetDlgItemText(kCode);
  if (!IsValidCode(code)) return Refuse(dlgtext::kIncorrectPin);
  std::string newPin;
  if (IsPukKind(kind_)) {
    newPin = GetDlgItemText(kNewPin);
    if (!IsValidCode(newPin)) return Refuse(dlgtext::kIncorrectPin);
    if (GetDlgItemText(kNewPinAgain) != newPin) return Refuse(dlgtext::kNewPinsDiffer);
  }
  if (device_ != nullptr) {
    // The PIN comes first and the PUK second; for a plain PIN the second argument is empty. The
    // dialog closes with IDOK whatever the device answers, and the answer is kept in enterResult_.
    // Without a device nothing is sent.
    enterResult_ = IsPukKind(kind_) ? device_->EnterPin(newPin, code) : device_->EnterPin(code, {});
  }
  // The codes are removed from the controls before the dialog ends.
  for (const int id : {kCode, kNewPin, kNewPinAgain}) SetDlgItemText(id, "");
  EndDialog(plat::ui::IDOK);
}

}  // namespace nuvgprs
