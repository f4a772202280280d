/*
 * Shows the SMS defaults of the Options sheet and writes them back when the sheet applies. The
 * sheet puts the stored values into the m_ members first; OnInitDialog then sets the check boxes
 * and radio buttons, and the first OnSetActive fills the lists. That fill raises filled_, without
 * which OnApply writes nothing. OnApply reads the controls back into the members and splits them
 * between the registry section and the profile reached through the manager.
 */
#include <QComboBox>

#include "phonemanager/shell/frame/OptionsPages.h"
#include "phonemanager/shell/settings/AppProfile.h"
#include "phonemanager/shell/settings/AppSettings.h"
#include "phonemanager/sync/SyncManager.h"
#include "phonemanager/ui/messages/InsertionFieldsDlg.h"
#include "phonemanager/ui/messages/StandardSubdivisionDlg.h"
#include "platform/resources/ResourceTable.h"
#include "platform/text/Conversion.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/ComboBoxEx.h"
#include "ui_OptionsMessagesPage.h"

namespace dravinsel {
namespace {

constexpr std::uint32_t kMessagesDefaultServer = 248;
constexpr std::uint32_t kMessagesStorageBitmap = 131;

// text is a resource string id, image an index into the list made from kMessagesStorageBitmap, and
// value the number stored as SMS_SaveMemory: {243, 1, 2} shows string 243 with image 1 and stores
// 2.
struct MessagesStorageEntry {
  std::uint32_t text;
  int image;
  int value;
};
constexpr MessagesStorageEntry kMessagesStorage[] = {{241, 14, 0}, {242, 15, 1}, {243, 1, 2}, {244, 2, 3}};

std::string MessagesText(std::uint32_t id) { return plat::LoadResourceString(id).value_or(std::string()); }

}  // namespace

COptionsMessagesPage::COptionsMessagesPage(OptionsContext& context)
    : PropertyPage(plat::ui::UiTemplate<Ui::OptionsMessagesPage>(kTemplate)), context_(context) {
  messageMap().OnCommand(kParameters, [this] { OnParameters(); });
  messageMap().OnCommand(kInsertField, [this] { OnInsertField(); });
  for (int id : {kConcatenate, kStandardised, kOwnTexts}) messageMap().OnCommand(id, [this] { UpdateEnabling(); });
}

bool COptionsMessagesPage::OnInitDialog() {
  PropertyPage::OnInitDialog();
  CheckDlgButton(kAck, m_ack != 0 ? 1 : 0);
  CheckDlgButton(kSaveNumber, m_saveNumber != 0 ? 1 : 0);
  CheckDlgButton(kConcatenate, m_concatenate != 0 ? 1 : 0);
  CheckRadioButton(kStandardised, kOwnTexts, m_cutMode == 1 ? kOwnTexts : kStandardised);
  return true;
}

bool COptionsMessagesPage::OnSetActive() {
  // Filled once per page: a second fill would add the storage rows again and put the selections
  // back to the loaded values. UpdateEnabling reads the buttons, so it needs OnInitDialog to have
  // set them.
  if (!filled_) {
    FillLists();
    UpdateEnabling();
    filled_ = true;
  }
  return true;
}

void COptionsMessagesPage::FillLists() {
  // An index outside the list falls back to row 0: with four entries 3 is kept, while 4 and -1
  // become 0.
  auto& validity = Item<plat::ui::ComboBox>(kValidity);
  (void)validity.SetCurSel(m_validity >= 0 && m_validity < validity.GetCount() ? m_validity : 0);

  auto& centres = Item<plat::ui::ComboBox>(kCentre);
  // The default entry takes row 0, so the first centre of the file is row 1, and m_server counts
  // the same way.
  centres.ResetContent();
  (void)centres.AddString(MessagesText(kMessagesDefaultServer));
  const CServiceCentreFile file = context_.centres ? *context_.centres : CServiceCentreFile::Standard();
  for (const ServiceCentre& centre : file.Read()) {
    (void)centres.AddString(plat::AnsiToUtf8(CServiceCentreFile::ItemText(centre)));
  }
  // Counts the default row too: three centres in the file give 4, which is the row a centre
  // appended after them would get.
  centreCount_ = centres.GetCount();
  (void)centres.SetCurSel(m_server >= 0 && m_server < centreCount_ ? m_server : 0);

  // Without a profile's device the storage list stays empty.
  if (context_.document == nullptr || context_.device == nullptr) return;
  (void)images_.Create(kMessagesStorageBitmap, 16, 1, plat::ui::RGB(255, 0, 255));
  auto& storage = Item<plat::ui::ComboBoxEx>(kStorage);
  storage.SetImageList(&images_);
  // The selection goes by the stored value and not by position; a value found in no entry leaves
  // row 0 selected.
  int selected = 0;
  for (const MessagesStorageEntry& entry : kMessagesStorage) {
    const int row = storage.InsertItem(storage.GetCount(), MessagesText(entry.text), entry.image);
    (void)storage.SetItemData(row, static_cast<std::uintptr_t>(entry.value));
    if (entry.value == m_storage) selected = row;
  }
  (void)storage.SetCurSel(selected);
}

void COptionsMessagesPage::UpdateEnabling() {
  // The two members follow the buttons here, so OnApply calls this first to have them current
  // before it writes them.
  m_concatenate = IsDlgButtonChecked(kConcatenate) != 0 ? 1 : 0;
  m_cutMode = GetCheckedRadioButton(kStandardised, kOwnTexts) == kOwnTexts ? 1 : 0;
  GetDlgItem(kParameters)->EnableWindow(m_cutMode == 1);
  GetDlgItem(kStandardised)->EnableWindow(m_concatenate != 0);
  GetDlgItem(kOwnTexts)->EnableWindow(m_concatenate != 0);
}

void COptionsMessagesPage::OnParameters() {
  // The dialog works on copies, and Cancel leaves the members as they were. The registry gets the
  // texts later, in OnApply.
  CStandardSubdivisionDlg dlg(this);
  dlg.m_first = m_first;
  dlg.m_next = m_next;
  dlg.m_last = m_last;
  if (dlg.DoModal() != plat::ui::IDOK) return;
  m_first = dlg.m_first;
  m_next = dlg.m_next;
  m_last = dlg.m_last;
}

void COptionsMessagesPage::OnInsertField() {
  CInsertionFieldsDlg dlg(nullptr, nullptr, this);
  dlg.SetDocument(context_.document);
  (void)dlg.DoModal();
}

bool COptionsMessagesPage::OnApply() {
  // A page never opened keeps what was stored.
  if (!filled_ || widget() == nullptr || context_.registry == nullptr) return true;
  UpdateEnabling();
  m_ack = IsDlgButtonChecked(kAck) != 0 ? 1 : 0;
  m_saveNumber = IsDlgButtonChecked(kSaveNumber) != 0 ? 1 : 0;
  m_validity = std::max(0, Item<plat::ui::ComboBox>(kValidity).GetCurSel());
  CAppProfile& registry = *context_.registry;
  if (context_.manager != nullptr) (void)context_.manager->WriteProfileInt("ProfileValidity", m_validity, -1);
  (void)registry.WriteProfileInt(kSettingsSection, "SMS_Ack", m_ack);
  (void)registry.WriteProfileInt(kSettingsSection, "SMS_SaveNumber", m_saveNumber);
  (void)registry.WriteProfileInt(kSettingsSection, "SMS_Concatenate", m_concatenate);
  (void)registry.WriteProfileInt(kSettingsSection, "SMS_CutMode", m_cutMode);
  auto& storage = Item<plat::ui::ComboBoxEx>(kStorage);
  // With no selected row, as when FillLists stopped before the storage list, m_storage and the
  // registry value stay untouched.
  if (const int row = storage.GetCurSel(); row >= 0) {
    m_storage = static_cast<int>(storage.GetItemData(row));
    (void)registry.WriteProfileInt(kSettingsSection, "SMS_SaveMemory", m_storage);
  }
  (void)registry.WriteProfileString(kSettingsSection, "SMS_ConcatenateFirst", std::string_view(m_first));
  (void)registry.WriteProfileString(kSettingsSection, "SMS_ConcatenateNext", std::string_view(m_next));
  (void)registry.WriteProfileString(kSettingsSection, "SMS_ConcatenateLast", std::string_view(m_last));

  auto* combo = qobject_cast<QComboBox*>(&Control(kCentre));
  const std::string typed = plat::Utf8ToAnsi(combo->currentText().toStdString());
  const int index = combo->currentIndex();
  // Editing the text of a QComboBox does not by itself move currentIndex, so the index alone
  // proves nothing. With row 2 selected and its text then changed, the index can still be 2 but
  // the texts differ, and the entry counts as typed.
  const bool chosen = index >= 0 && combo->itemText(index) == combo->currentText();
  if (!chosen) {
    // A typed "Name [number]" is kept for next time; a name that would
    // change the file's structure is refused and nothing is written.
    const ServiceCentre centre = CServiceCentreFile::ParseCentreText(typed);
    if (!centre.name.empty() && !centre.number.empty()) {
      CServiceCentreFile file = context_.centres ? *context_.centres : CServiceCentreFile::Standard();
      (void)file.Store(centre.name, centre.number);
    }
  }
  if (context_.manager != nullptr) {
    if (chosen) {
      m_server = index;
      m_serverText = typed;
    } else {
      m_serverText = typed;
      m_server = centreCount_;  // where the new centre stands next time
    }
    (void)context_.manager->WriteProfileInt("ProfileServer", m_server, -1);
    (void)context_.manager->WriteProfileString("ProfileServerString", m_serverText, -1);
  }
  return true;
}

}  // namespace dravinsel
