/*
 * Fills the composer's options controls from the members, reads them back and puts the result into
 * the sheet's message. Until the page has a widget the members alone hold the values; after that
 * ReadControls overwrites the subdivision members from the controls, so a new value must reach the
 * controls before anything reads them. A click on a subdivision button updates the dependent
 * controls and then has the main page recount the text. OnKillActive hands over the subdivision
 * alone, OnApply the report, validity, storage, centre number and message kind.
 */
#include "phonemanager/ui/messages/MessagePageSettings.h"

#include <QComboBox>

#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/ui/messages/MessageSendProp.h"
#include "platform/resources/ResourceTable.h"
#include "platform/text/Conversion.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/ComboBoxEx.h"
#include "platform/ui/QtConvert.h"
#include "ui_MessagePageSettings.h"

namespace dravinsel {
namespace {

using namespace plat::ui;

constexpr int kOptValidity = 1140;
constexpr int kOptCentre = 1141;
constexpr int kOptReport = 1186;
constexpr int kOptConcatenate = 1016;
// The two modes form one radio group, addressed by its first and last id, so these ids must stay
// in sequence.
constexpr int kOptStandardised = 1198;
constexpr int kOptStandard = 1199;
constexpr int kOptStorage = 1148;
constexpr int kOptSaveNumber = 1018;
constexpr int kOptHelp = 1150;
// The header texts and their labels.
constexpr int kOptTextControls[] = {1142, 1143, 1144, 1145, 1146, 1147};
constexpr std::uint32_t kOptStorageBitmap = 131;

// A row of the storage list: string resource, picture and the value kept as item data, which
// becomes the message's storageChoice.
struct OptStorageChoice {
  std::uint32_t text;
  int image;
  int data;
};

}  // namespace

CMessagePageSettings::CMessagePageSettings(CMessageSendProp& sheet)
    : CMessagePageSettings(sheet, UiTemplate<Ui::MessagePageSettings>(192)) {}

CMessagePageSettings::CMessagePageSettings(CMessageSendProp& sheet, DialogTemplate dialogTemplate)
    : PropertyPage(std::move(dialogTemplate)), sheet_(sheet) {
  for (int id : {kOptConcatenate, kOptStandardised, kOptStandard}) {
    messageMap().OnCommand(static_cast<unsigned>(id), [this] {
      UpdateSubdivisionControls();
      sheet_.mainPage().Recount();
    });
  }
}

bool CMessagePageSettings::PhoneForcesStandard() const {
  // Without an ability callback the ability counts as 0 and both modes stay on offer.
  const auto& ems = sheet_.services().emsAbility;
  const int ability = ems ? ems() : 0;
  return ability == 1 || ability == 2;
}

bool CMessagePageSettings::OnInitDialog() {
  PropertyPage::OnInitDialog();
  (void)Item<ComboBox>(kOptValidity).SetCurSel(std::clamp(m_validity, 0, 3));
  FillCentres();
  FillStorage();
  CheckDlgButton(kOptReport, m_report ? 1 : 0);
  CheckDlgButton(kOptConcatenate, m_concatenate ? 1 : 0);
  CheckRadioButton(kOptStandardised, kOptStandard, m_mode == 0 ? kOptStandardised : kOptStandard);
  SetDlgItemText(1142, plat::AnsiToUtf8(m_first));
  SetDlgItemText(1143, plat::AnsiToUtf8(m_next));
  SetDlgItemText(1144, plat::AnsiToUtf8(m_last));
  // Must come last: it reads the controls back into the members, and would empty the header texts
  // if they were not yet in their fields.
  UpdateSubdivisionControls();
  return true;
}

// Row 0 is the default server, so centre n of the file is row n. An index outside the list falls
// back to row 0: with two centres there are three rows, and m_server 3 selects 0.
void CMessagePageSettings::FillCentres() {
  auto& combo = Item<ComboBox>(kOptCentre);
  combo.ResetContent();
  (void)combo.AddString("Default server");
  const auto& file = sheet_.services().centreFile;
  const CServiceCentreFile centres = file ? *file : CServiceCentreFile::Standard();
  for (const ServiceCentre& centre : centres.Read()) {
    (void)combo.AddString(plat::AnsiToUtf8(CServiceCentreFile::ItemText(centre)));
  }
  (void)combo.SetCurSel(m_server >= 0 && m_server < combo.GetCount() ? m_server : 0);
}

// Offers only places with a free slot; without a query both count as free. Rows and values differ:
// with room in the phone alone, the only row is 0 and carries the value 3. The selection therefore
// goes by value, with row 0 when the wanted one is not offered.
void CMessagePageSettings::FillStorage() {
  (void)images_.Create(kOptStorageBitmap, 16, 1, RGB(255, 0, 255));
  auto& combo = Item<ComboBoxEx>(kOptStorage);
  combo.SetImageList(&images_);
  const auto& query = sheet_.services().hasFreeSmsSlot;
  const bool sim = !query || query(storage::kSim);
  const bool phone = !query || query(storage::kPhone);
  std::vector<OptStorageChoice> choices;
  if (sim && phone) {
    choices.push_back({241, 14, 0});
    choices.push_back({242, 15, 1});
  }
  if (sim) choices.push_back({243, 1, 2});
  if (phone) choices.push_back({244, 2, 3});
  int selected = choices.empty() ? -1 : 0;
  for (const OptStorageChoice& c : choices) {
    const int row = combo.InsertItem(combo.GetCount(), plat::LoadResourceString(c.text).value_or(std::string()), c.image);
    (void)combo.SetItemData(row, static_cast<std::uintptr_t>(c.data));
    if (c.data == m_storage) selected = row;
  }
  (void)combo.SetCurSel(selected);
  CheckDlgButton(kOptSaveNumber, m_saveNumber && !choices.empty() ? 1 : 0);
  if (choices.empty()) {
    m_saveNumber = false;
    combo.EnableWindow(false);
    GetDlgItem(kOptSaveNumber)->EnableWindow(false);
  }
}

// Leaves the members alone before the page is built, which lets the other methods call it at any
// time.
void CMessagePageSettings::ReadControls() {
  if (widget() == nullptr) return;
  m_concatenate = IsDlgButtonChecked(kOptConcatenate) != 0;
  m_mode = GetCheckedRadioButton(kOptStandardised, kOptStandard) == kOptStandard ? 1 : 0;
  if (PhoneForcesStandard()) m_mode = 1;
  m_first = plat::Utf8ToAnsi(GetDlgItemText(1142));
  m_next = plat::Utf8ToAnsi(GetDlgItemText(1143));
  m_last = plat::Utf8ToAnsi(GetDlgItemText(1144));
}

void CMessagePageSettings::UpdateSubdivisionControls() {
  ReadControls();
  const bool forced = PhoneForcesStandard();
  for (int id : {kOptStandardised, kOptStandard}) {
    GetDlgItem(id)->ShowWindow(forced ? SW_HIDE : SW_SHOW);
    if (!forced) GetDlgItem(id)->EnableWindow(m_concatenate);
  }
  // The hidden buttons are set too, so that the next read finds the standard mode in them.
  if (forced) CheckRadioButton(kOptStandardised, kOptStandard, kOptStandard);
  const bool texts = m_concatenate && m_mode == 1;
  for (int id : kOptTextControls) GetDlgItem(id)->EnableWindow(texts);
  GetDlgItem(kOptHelp)->EnableWindow(texts);
}

ServiceCentre CMessagePageSettings::ApplyCentre() {
  auto* combo = qobject_cast<QComboBox*>(&Control(kOptCentre));
  const std::string typed = plat::Utf8ToAnsi(ToUtf8(combo->currentText()));
  const ServiceCentre centre = CServiceCentreFile::ParseCentreText(typed);
  // Only a text with both name and number is stored; a bare number is still returned for this
  // message.
  if (!centre.name.empty() && !centre.number.empty()) {
    const auto& file = sheet_.services().centreFile;
    CServiceCentreFile centres = file ? *file : CServiceCentreFile::Standard();
    (void)centres.Store(centre.name, centre.number);  // a refused name is not kept; the number still serves
  }
  return centre;
}

// The forced mode is applied here again because ReadControls returns early while there is no
// widget.
ComposerSubdivision CMessagePageSettings::CurrentSubdivision() {
  ReadControls();
  return {m_concatenate, PhoneForcesStandard() ? 1 : m_mode, m_first, m_next, m_last};
}

// The member is set first, for a page not yet built. Otherwise the button has to change before the
// update, which reads m_mode back from it.
void CMessagePageSettings::ShowMode(int mode) {
  m_mode = mode;
  if (widget() == nullptr) return;
  CheckRadioButton(kOptStandardised, kOptStandard, mode == 0 ? kOptStandardised : kOptStandard);
  UpdateSubdivisionControls();
}

// Holds only until the next UpdateSubdivisionControls, which enables the button by m_concatenate
// again.
void CMessagePageSettings::EnableStandardised(bool enable) {
  if (widget() != nullptr && !PhoneForcesStandard()) GetDlgItem(kOptStandardised)->EnableWindow(enable);
}

bool CMessagePageSettings::OnKillActive() {
  ReadControls();
  SetComposerSubdivision(sheet_.message(), {m_concatenate, m_mode, m_first, m_next, m_last});
  return true;
}

bool CMessagePageSettings::OnApply() {
  ReadControls();
  CMessageRecord& message = sheet_.message();
  m_report = IsDlgButtonChecked(kOptReport) != 0;
  m_validity = std::max(0, Item<ComboBox>(kOptValidity).GetCurSel());
  auto& storageCombo = Item<ComboBoxEx>(kOptStorage);
  const int row = storageCombo.GetCurSel();
  // With no row selected, as when no place has room, the former choice stays.
  m_storage = row >= 0 ? static_cast<int>(storageCombo.GetItemData(row)) : m_storage;
  m_saveNumber = IsDlgButtonChecked(kOptSaveNumber) != 0;
  message.deliveryReportRequested = m_report;
  message.validityChoice = m_validity;
  message.storageChoice = m_storage;

  message.serviceCentre = ApplyCentre().number;
  // Kind 2 needs concatenation, standardised mode and a text over the limit: with a limit of 160,
  // 161 gives 2 and 160 gives 0.
  message.kind = m_concatenate && m_mode == 0 && message.GetTextLength() > message.GetPartLimit() ? 2 : 0;
  message.longSms = message.kind == 2;
  return true;
}

}  // namespace dravinsel
