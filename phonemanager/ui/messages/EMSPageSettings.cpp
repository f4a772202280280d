#include "phonemanager/ui/messages/EMSPageSettings.h"

#include "phonemanager/access/device/PhoneProfile.h"
#include "phonemanager/ui/messages/EMSSendProp.h"
#include "platform/text/Conversion.h"
#include "platform/ui/ComboBox.h"
#include "ui_EMSPageSettings.h"

namespace dravinsel {
namespace {

constexpr int kEmsOptValidity = 1140;
constexpr int kEmsOptCentre = 1141;
constexpr int kEmsOptReport = 1186;

}  // namespace

CEMSPageSettings::CEMSPageSettings(CEMSSendProp& sheet)
    : CMessagePageSettings(sheet, plat::ui::UiTemplate<Ui::EMSPageSettings>(260)) {}

bool CEMSPageSettings::OnInitDialog() {
  plat::ui::PropertyPage::OnInitDialog();
  (void)Item<plat::ui::ComboBox>(kEmsOptValidity).SetCurSel(std::clamp(m_validity, 0, 3));
  FillCentres();
  CheckDlgButton(kEmsOptReport, m_report ? 1 : 0);
  return true;
}

bool CEMSPageSettings::OnApply() {
  CMessageRecord& message = sheet().message();
  m_report = IsDlgButtonChecked(kEmsOptReport) != 0;
  m_validity = std::max(0, Item<plat::ui::ComboBox>(kEmsOptValidity).GetCurSel());
  message.deliveryReportRequested = m_report;
  message.validityChoice = m_validity;
  message.serviceCentre = ApplyCentre().number;
  auto& centres = Item<plat::ui::ComboBox>(kEmsOptCentre);
  const int chosen = centres.GetCurSel();
  CPhoneProfile* profile = sheet().services().profile;
  if (profile != nullptr && profile->IsBound()) {
    (void)profile->WriteInt("ProfileServer", chosen);
    if (chosen >= 0 && centres.GetCount() > 0) (void)profile->WriteString("ProfileServerString", plat::Utf8ToAnsi(centres.GetLBText(chosen)));
  }
  return true;
}

}  // namespace dravinsel
