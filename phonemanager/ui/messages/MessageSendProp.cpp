/*
 * Runs the SMS composer sheet and keeps what its two pages share: the message record, the
 * recipients and the services. The caller fills the main page and adds recipients first, then
 * calls Run, which loads the settings into the options page, prepares the record from both pages
 * and shows the sheet. After a result of 1 the caller reads the record and the recipient numbers
 * back.
 */
#include "phonemanager/ui/messages/MessageSendProp.h"

#include <algorithm>

#include "phonemanager/access/device/MessageCodes.h"
#include "phonemanager/access/device/PhoneProfile.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/shell/settings/AppProfile.h"
#include "phonemanager/shell/settings/AppSettings.h"

namespace dravinsel {

CMessageSendProp::CMessageSendProp(std::string_view caption, SmsComposerServices services, plat::ui::Window* parent)
    : PropertySheet(caption, parent), services_(std::move(services)), caption_(caption) {
  SetPages(std::make_unique<CMessagePageMain>(*this), std::make_unique<CMessagePageSettings>(*this));
}

// Leaves both page pointers null, so a derived sheet must call SetPages before anything uses
// mainPage(), settingsPage() or Run.
CMessageSendProp::CMessageSendProp(std::string_view caption, SmsComposerServices services, plat::ui::Window* parent,
                                   WithoutPages)
    : PropertySheet(caption, parent), services_(std::move(services)), caption_(caption) {}

// The sheet keeps ownership of the pages and gives AddPage plain pointers; the main page is added
// first.
void CMessageSendProp::SetPages(std::unique_ptr<CMessagePageMain> main, std::unique_ptr<CMessagePageSettings> settings) {
  mainPage_ = std::move(main);
  settingsPage_ = std::move(settings);
  AddPage(mainPage_.get());
  AddPage(settingsPage_.get());
}

// Defined here because the header only forward-declares CContactNumber, and destroying the
// recipients' unique_ptrs needs the complete type.
CMessageSendProp::~CMessageSendProp() = default;

// The index stays right only until an earlier recipient is removed, which shifts the later ones
// down.
int CMessageSendProp::AddRecipient(std::unique_ptr<CContactNumber> entry) {
  recipients_.push_back(std::move(entry));
  return static_cast<int>(recipients_.size()) - 1;
}

bool CMessageSendProp::RemoveRecipient(const CContactNumber* entry) {
  const auto before = recipients_.size();
  // Entries are matched by address, not by number. After a true result the caller's pointer is
  // dangling.
  std::erase_if(recipients_, [entry](const std::unique_ptr<CContactNumber>& r) { return r.get() == entry; });
  return recipients_.size() != before;
}

CContactNumber* CMessageSendProp::GetRecipient(int index) const {
  // An index out of range gives null; Run relies on this when it asks for recipient 0 of an empty
  // list.
  return index >= 0 && index < GetRecipientCount() ? recipients_[static_cast<std::size_t>(index)].get() : nullptr;
}

CContactNumber* CMessageSendProp::FindRecipient(std::string_view number) const {
  for (const auto& r : recipients_) {
    if (r->CompareNumber(number) == 0) return r.get();
  }
  return nullptr;
}

std::vector<std::string> CMessageSendProp::RecipientNumbers() const {
  std::vector<std::string> numbers;
  for (const auto& r : recipients_) numbers.push_back(r->GetNumber());
  return numbers;
}

void CMessageSendProp::LoadSettings() {
  CMessagePageSettings& s = *settingsPage_;
  const CAppProfile fallback;
  // A default-constructed profile stands in when there are no settings, so the reads below need no
  // null test. It is bound by reference and must live as long as app.
  const CAppProfile& app = services_.settings != nullptr ? *services_.settings : fallback;
  s.m_report = app.GetProfileInt(kSettingsSection, "SMS_Ack", 0) != 0;
  s.m_storage = app.GetProfileInt(kSettingsSection, "SMS_SaveMemory", 0);
  s.m_saveNumber = app.GetProfileInt(kSettingsSection, "SMS_SaveNumber", 0) != 0;
  s.m_concatenate = app.GetProfileInt(kSettingsSection, "SMS_Concatenate", 1) != 0;
  // Values other than 1 are read as mode 0, so a stored 5 gives 0.
  s.m_mode = app.GetProfileInt(kSettingsSection, "SMS_CutMode", 0) == 1 ? 1 : 0;
  const int ems = services_.emsAbility ? services_.emsAbility() : 0;
  // The phone's ability overrides the stored choice: with ability 2 and SMS_CutMode 0, the mode
  // still becomes 1.
  if (ems == 1 || ems == 2) s.m_mode = 1;
  s.m_first = app.GetProfileString(kSettingsSection, "SMS_ConcatenateFirst", "#BEGINNING: &t");
  s.m_next = app.GetProfileString(kSettingsSection, "SMS_ConcatenateNext", "#[&p/&n] &t");
  s.m_last = app.GetProfileString(kSettingsSection, "SMS_ConcatenateLast", "#END: &t");
  // Without a bound phone profile the options page keeps the validity and service centre values it
  // already had.
  if (services_.profile != nullptr && services_.profile->IsBound()) {
    s.m_validity = services_.profile->ReadInt("ProfileValidity", 0);
    s.m_server = services_.profile->ReadInt("ProfileServer", 0);
    s.m_serverText = services_.profile->ReadString("ProfileServerString");
  }
}

bool CMessageSendProp::OnInitDialog() {
  if (m_modify) SetWindowText("Modify message");
  const bool result = PropertySheet::OnInitDialog();
  // The composers have no Apply button: OK sends or saves.
  if (FindControl(kApplyId) != nullptr) GetDlgItem(kApplyId)->ShowWindow(plat::ui::SW_HIDE);
  return result;
}

int CMessageSendProp::Run(CGSMSyncDoc* document) {
  if (document == nullptr) return -1;
  document_ = document;
  // Settings are loaded first because the lines below copy them from the options page into the
  // record. Values a caller puts in the settings read here are overwritten.
  LoadSettings();
  CMessagePageSettings& s = *settingsPage_;
  message_.SetInsertionFieldTable(document->GetInsertionFieldTable());
  SetComposerSubdivision(message_, {s.m_concatenate, s.m_mode, s.m_first, s.m_next, s.m_last});
  message_.SetTextAndEncoding(&mainPage_->m_text);
  message_.SetSubdivisionHeader(mainPage_->m_title);
  message_.validityChoice = s.m_validity;
  message_.deliveryReportRequested = s.m_report;
  // Only the number of the "name [number]" text is kept; a text without a bracket gives an empty
  // service centre.
  message_.serviceCentre = CServiceCentreFile::ParseCentreText(s.m_serverText).number;
  message_.ems = m_ems;
  if (m_ems) message_.kind = 1;
  const int result = DoModal();
  // Any result other than OK and Cancel is also reported as -1, the same as a missing document.
  if (result != plat::ui::IDOK) return result == plat::ui::IDCANCEL ? 2 : -1;
  // A message to be stored takes the first recipient's number if the option is on and there is a
  // recipient; otherwise its number is set to empty. EMS records skip this step.
  if (!m_ems && message_.pendingAction == msgaction::kStore) {
    const CContactNumber* first = GetRecipient(0);
    const std::string number = s.m_saveNumber && first != nullptr ? first->GetNumber() : std::string();
    message_.SetNumber(&number);
  }
  return 1;
}

}  // namespace dravinsel
