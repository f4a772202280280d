/*
 * Edits the number display mode, the country code and the voice-mail and emergency numbers, with a
 * live preview of a test number. A change in the country code or the test number leads to
 * ShowTestNumber, which converts the test number to its national and international form. The
 * preview uses conversionCode_, taken from the field as it is typed, while the m_ members take the
 * controls' values in OnApply. changing_ is raised while the code itself writes to the watched
 * fields, so that the change handlers return at once.
 */
#include <QLineEdit>
#include <cctype>

#include "phonemanager/data/text/PhoneNumbers.h"
#include "phonemanager/shell/frame/OptionsPages.h"
#include "phonemanager/shell/settings/LocaleCountryCode.h"
#include "phonemanager/sync/SyncManager.h"
#include "phonemanager/ui/calls/VoiceMailDlg.h"
#include "platform/text/Conversion.h"
#include "platform/ui/Beep.h"
#include "ui_OptionsNumbersPage.h"

namespace dravinsel {
namespace {

constexpr int kNumbersNone = 1152;
constexpr int kNumbersInternational = 1153;
constexpr int kNumbersNational = 1154;
constexpr int kNumbersVoiceMail = 1156;
constexpr int kNumbersEmergency = 1159;
constexpr std::size_t kCountryCodeLimit = 6;

// A country code keeps digits only, within its first six characters.
std::string CleanCountryCodeText(std::string_view text) {
  // The cut comes before the filter: "+49 1234" is cut to "+49 12" and gives "4912".
  std::string digits;
  for (char c : text.substr(0, std::min(text.size(), kCountryCodeLimit))) {
    if (std::isdigit(static_cast<unsigned char>(c)) != 0) digits += c;
  }
  return digits;
}

}  // namespace

COptionsNumbersPage::COptionsNumbersPage(OptionsContext& context)
    : PropertyPage(plat::ui::UiTemplate<Ui::OptionsNumbersPage>(kTemplate)), context_(context) {
  messageMap().OnControl(plat::ui::EN_CHANGE, kCountryCode, [this] { OnCountryCodeChanged(); });
  messageMap().OnControl(plat::ui::EN_CHANGE, kTestNumber, [this] { ShowTestNumber(); });
}

bool COptionsNumbersPage::OnInitDialog() {
  // Raised before the first field is written and lowered before the ShowTestNumber call at the
  // end, which would otherwise return without a preview.
  changing_ = true;
  PropertyPage::OnInitDialog();
  if (m_countryCode.empty()) m_countryCode = UserLocaleCountryCode();
  conversionCode_ = m_countryCode;
  if (context_.manager != nullptr) {
    m_voiceMail = context_.logoFile.empty() ? CVoiceMailDlg::GetVoiceMailNumber(context_.manager)
                                            : CVoiceMailDlg::GetVoiceMailNumber(context_.manager, context_.logoFile);
  }
  CheckRadioButton(kNumbersNone, kNumbersNational,
                   m_displayMode == 1 ? kNumbersInternational : m_displayMode == 2 ? kNumbersNational : kNumbersNone);
  SetDlgItemText(kCountryCode, m_countryCode);
  SetDlgItemText(kNumbersVoiceMail, plat::AnsiToUtf8(m_voiceMail));
  SetDlgItemText(kNumbersEmergency, plat::AnsiToUtf8(m_emergency));
  changing_ = false;
  ShowTestNumber();
  return true;
}

void COptionsNumbersPage::OnCountryCodeChanged() {
  if (changing_) return;
  auto* edit = qobject_cast<QLineEdit*>(FindControl(kCountryCode));
  if (edit == nullptr) return;
  const std::string typed = edit->text().toStdString();
  const std::string cleaned = CleanCountryCodeText(typed);
  if (cleaned != typed) {
    plat::ui::MessageBeep(plat::ui::MB_ICONEXCLAMATION);
    const int start = edit->selectionStart() >= 0 ? edit->selectionStart() : edit->cursorPosition();
    const int end = edit->selectionStart() >= 0 ? start + edit->selectionLength() : start;
    changing_ = true;
    edit->setText(QString::fromStdString(cleaned));
    changing_ = false;
    // One refused character moves the caret back by one: typing x after 49 leaves the caret at 3
    // in "49x", and it goes to 2 in "49".
    if (start > 0 && end > 0) edit->setSelection(std::min<int>(start - 1, static_cast<int>(cleaned.size())), 0);
  }
  ShowTestNumber();
}

void COptionsNumbersPage::ShowTestNumber() {
  if (changing_ || widget() == nullptr) return;
  conversionCode_ = CleanCountryCodeText(GetDlgItemText(kCountryCode));
  const std::string test = plat::Utf8ToAnsi(GetDlgItemText(kTestNumber));
  SetDlgItemText(kNational, plat::AnsiToUtf8(ToNationalForm(conversionCode_, test)));
  SetDlgItemText(kInternational, plat::AnsiToUtf8(ToInternationalForm(conversionCode_, test)));
}

bool COptionsNumbersPage::OnApply() {
  if (widget() == nullptr) return true;
  const int mode = GetCheckedRadioButton(kNumbersNone, kNumbersNational);
  // Reverse of the choice in OnInitDialog: 1153 gives 1, 1154 gives 2, and 1152 or no checked
  // button gives 0.
  m_displayMode = mode == kNumbersInternational ? 1 : mode == kNumbersNational ? 2 : 0;
  m_countryCode = CleanCountryCodeText(GetDlgItemText(kCountryCode));
  m_voiceMail = plat::Utf8ToAnsi(GetDlgItemText(kNumbersVoiceMail));
  m_emergency = plat::Utf8ToAnsi(GetDlgItemText(kNumbersEmergency));
  return true;
}

}  // namespace dravinsel
