/*
 * Shows the wizard's dialogs for entering a phone or SIM code and for reading the reports of a
 * device search. Both dialogs adapt one fixed template when they open: controls that do not apply
 * are hidden, and what lies below them is moved up by a distance measured from the controls
 * themselves. The code dialog filters its edits while the user types, checks them again on OK and
 * hands the code to the device object. It does not report whether the phone took the code, so its
 * caller has to ask the phone again.
 */
#include "diagnostic/DiagDialogs.h"

#include <QLabel>
#include <QWidget>
#include <algorithm>

#include "connect/device/GSMInfoGeneric.h"
#include "diagnostic/PSheetWiz.h"
#include "platform/text/Format.h"
#include "platform/ui/Beep.h"
#include "platform/ui/Edit.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ResourceImages.h"
#include "ui_NuvDiagDetectDlg.h"
#include "ui_NuvDiagInitDlg.h"
#include "ui_NuvDiagPinDlg.h"

namespace nuvdiag {
namespace {

constexpr std::uint32_t kMustEnter = 306;     // "You must enter the %s ..."
constexpr std::uint32_t kEnterThe = 307;      // "Enter the %s"
constexpr std::uint32_t kWrongCodeWarning = 318;
constexpr std::uint32_t kIncorrectPin = 327;
constexpr std::uint32_t kNewPinsDiffer = 331;
// The add-device wizard's pictures of the kinds.
constexpr std::uint32_t kInfraredPicture = 152;
constexpr std::uint32_t kWiFiPicture = 226;

}  // namespace

// Does nothing when the control is missing or is not a QLabel, and keeps the present picture when
// the icon does not load. The image is fitted into the label's current size with its proportions
// kept: a square icon in a 32 by 48 label becomes 32 by 32.
void ShowIcon(plat::ui::Window& dialog, int control, std::uint32_t icon) {
  auto* label = qobject_cast<QLabel*>(dialog.FindControl(control));
  if (label == nullptr) return;
  const QImage image = plat::ui::LoadIconResource(icon);
  if (!image.isNull()) label->setPixmap(QPixmap::fromImage(image.scaled(label->size(), Qt::KeepAspectRatio,
                                                                        Qt::SmoothTransformation)));
}

// ---- the code ----

CPinCodeDlg::CPinCodeDlg(int kind, nuvgprs::CGSMInfo_Generic* device, plat::ui::Window* parent)
    : Dialog(plat::ui::UiTemplate<Ui::NuvDiagPinDlg>(kTemplateId), parent), kind_(kind), device_(device) {
  // The handler captures `id` by value because the loop variable is gone by the time an edit
  // reports a change.
  for (const int id : {kCode, kNewPin, kNewPinAgain}) {
    messageMap().OnControl(plat::ui::EN_CHANGE, id, [this, id] { OnCodeChanged(id); });
  }
}

std::string CPinCodeDlg::KindName(int kind) {
  switch (kind) {
    case 0: return DiagText(308);
    case 2: return DiagText(309);
    case 3: return DiagText(310);
    case 4: return DiagText(311);
    case 5: return DiagText(312);
    case 6: return DiagText(313);
    default: return {};
  }
}

// Compares with '0' to '9' directly, so the result depends on no locale and signs, blanks and
// non-ASCII digits are refused.
bool CPinCodeDlg::IsDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool CPinCodeDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  const bool puk = IsPukKind(kind_);
  for (const int id : {kNewPin, kNewPinAgain, kNewPinLabel, kNewPinAgainLabel}) {
    GetDlgItem(id)->ShowWindow(puk ? plat::ui::SW_SHOW : plat::ui::SW_HIDE);
  }
  if (!puk) {
    // The buttons take the place of the new PIN's rows.
    QWidget* ok = FindControl(plat::ui::IDOK);
    QWidget* cancel = FindControl(plat::ui::IDCANCEL);
    QWidget* first = FindControl(kNewPinLabel);
    // The gap is taken from the template's own layout. With OK at y 150 and the first label at y
    // 90, both buttons go up by 60 and the dialog loses 60 in height, which keeps the margin below
    // them.
    const int distance = ok->y() - first->y();
    for (QWidget* button : {ok, cancel}) button->move(button->x(), button->y() - distance);
    widget()->resize(widget()->width(), widget()->height() - distance);
  }
  SetWindowText(DiagText(1));
  Fill();
  return false;  // the focus is on the code
}

// Serves both the opening of the dialog and the restart after a refused entry, so everything typed
// is dropped, including a valid code whose new PINs differed.
void CPinCodeDlg::Fill() {
  const std::string name = KindName(kind_);
  SetWindowText(plat::Format(DiagText(kEnterThe), name));
  SetDlgItemText(kExplanation, plat::Format(DiagText(kMustEnter), name));
  SetDlgItemText(kWarning, DiagText(kWrongCodeWarning));
  SetDlgItemText(kKindName, name);
  for (const int id : {kCode, kNewPin, kNewPinAgain}) SetDlgItemText(id, "");
  GetDlgItem(kCode)->SetFocus();
}

void CPinCodeDlg::OnCodeChanged(int id) {
  plat::ui::Window* edit = GetDlgItem(id);
  const std::string text = edit->GetWindowText();
  std::string digits;
  for (const char c : text) {
    if (c >= '0' && c <= '9') digits.push_back(c);
  }
  // Ends the handler for clean text. This also covers the change that the correction below may
  // itself report, and the emptying of the fields, neither of which must beep.
  if (digits == text) return;
  edit->SetWindowText(digits);
  auto& field = Item<plat::ui::Edit>(id);
  // Replacing the text loses the caret, so it is set behind the last digit: "12a4" becomes "124"
  // with the caret at 3.
  field.SetSel(static_cast<int>(digits.size()), static_cast<int>(digits.size()));
  plat::ui::MessageBeep(plat::ui::MB_ICONEXCLAMATION);
}

void CPinCodeDlg::OnOK() {
  const std::string code = GetDlgItemText(kCode);
  // Leaves the dialog open, since the callers return before EndDialog; the user starts again with
  // empty fields.
  const auto refuse = [this](std::uint32_t id) {
    (void)plat::ui::MessageBox(this, DiagText(id), DiagText(1), plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
    Fill();
  };
  // The edit filter lets an empty field through, so the check is needed here as well.
  if (!IsDigits(code)) return refuse(kIncorrectPin);
  std::string newPin;
  if (IsPukKind(kind_)) {
    newPin = GetDlgItemText(kNewPin);
    if (!IsDigits(newPin)) return refuse(kIncorrectPin);
    if (GetDlgItemText(kNewPinAgain) != newPin) return refuse(kNewPinsDiffer);
  }
  // The argument order differs by kind: for a PUK the new PIN comes first and the PUK second,
  // otherwise the code stands alone with an empty second argument. The answer is dropped on
  // purpose, as IDOK only means that the entry was complete.
  if (device_ != nullptr) (void)(IsPukKind(kind_) ? device_->EnterPin(newPin, code) : device_->EnterPin(code, {}));
  for (const int id : {kCode, kNewPin, kNewPinAgain}) SetDlgItemText(id, "");
  EndDialog(plat::ui::IDOK);
}

// ---- the detection reports ----

CDetectDiagDlg::CDetectDiagDlg(const nuvgprs::DetectDiagnosisRequest& request, plat::ui::Window* parent)
    : Dialog(plat::ui::UiTemplate<Ui::NuvDiagDetectDlg>(kTemplateId), parent), request_(request) {}

void CDetectDiagDlg::MoveUp(int id, int distance) {
  if (QWidget* control = FindControl(id)) control->move(control->x(), control->y() - distance);
}

void CDetectDiagDlg::Shorten(int distance) {
  if (QWidget* window = widget()) window->resize(window->width(), std::max(0, window->height() - distance));
}

bool CDetectDiagDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  SetDlgItemText(kTapiReport, request_.tapi);
  SetDlgItemText(kComReport, request_.com);
  SetDlgItemText(kIrdaReport, request_.irda);
  SetDlgItemText(kWiFiReport, request_.wifi);
  ShowIcon(*this, kIrdaIcon, kInfraredPicture);
  ShowIcon(*this, kWiFiIcon, kWiFiPicture);
  QWidget* irda = FindControl(kIrdaReport);
  QWidget* wifi = FindControl(kWiFiReport);
  QWidget* close = FindControl(kClose);
  if (!request_.irdaShown) {
    GetDlgItem(kIrdaReport)->ShowWindow(plat::ui::SW_HIDE);
    GetDlgItem(kIrdaIcon)->ShowWindow(plat::ui::SW_HIDE);
    // Everything below the infrared row rises by one row pitch. With the rows at y 100 and 160 and
    // Close at 220, they move to 100 and 160, and the dialog gets 60 shorter.
    const int distance = wifi->y() - irda->y();
    for (const int id : {kWiFiReport, kWiFiIcon, kClose}) MoveUp(id, distance);
    Shorten(distance);
  }
  // Works after the infrared step too, because positions are read afresh and both controls moved
  // by the same amount. In the example above Close then goes from 160 to 100, and the dialog is
  // 120 shorter in total.
  if (!request_.wifiShown) {
    GetDlgItem(kWiFiReport)->ShowWindow(plat::ui::SW_HIDE);
    GetDlgItem(kWiFiIcon)->ShowWindow(plat::ui::SW_HIDE);
    // Close takes the field's place and keeps its distance to the bottom.
    const int distance = close->y() - wifi->y();
    MoveUp(kClose, distance);
    Shorten(distance);
  }
  return true;
}

void RunDiagDetectDiagnosis(const nuvgprs::DetectDiagnosisRequest& request, plat::ui::Window* parent) {
  CDetectDiagDlg dialog(request, parent);
  (void)dialog.DoModal();
}

// ---- the wait window ----

CInitPhoneDlg::CInitPhoneDlg(plat::ui::Window* parent)
    : Dialog(plat::ui::UiTemplate<Ui::NuvDiagInitDlg>(kTemplateId), parent) {}

}  // namespace nuvdiag
