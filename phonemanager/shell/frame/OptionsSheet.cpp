/*
 * Runs the Options sheet and carries values between the pages and their stores. The constructor
 * collects the settings, registry, document, manager and device in context_, which the pages share
 * by reference. DoModal loads the page members, runs the sheet and calls ApplyResults on IDOK.
 * ApplyResults compares the pages with the old settings before overwriting them, because the
 * differences decide whether the poll thread is told and whether NumberFormatChanged reports true.
 */
#include "phonemanager/shell/frame/OptionsSheet.h"

#include <QWidget>

#include "phonemanager/access/device/PhoneDevice.h"
#include "phonemanager/access/threads/BackGSMInfo.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/shell/frame/FrameApp.h"
#include "phonemanager/shell/settings/AppProfile.h"
#include "phonemanager/shell/settings/AppSettings.h"
#include "phonemanager/sync/SyncManager.h"
#include "phonemanager/ui/calls/VoiceMailDlg.h"
#include "platform/resources/ResourceTable.h"

namespace dravinsel {
namespace {

CAppProfile& OptionsRegistry() {
  // Built on the first call and kept until the program ends, so the pointer in context_ outlives
  // the sheet.
  static CAppProfile registry;
  return registry;
}

}  // namespace

COptionsSheet::COptionsSheet(std::uint32_t captionId, FrameApp& app, plat::ui::Window* parent, int startPage)
    : PropertySheet(plat::LoadResourceString(captionId).value_or("Options"), parent),
      app_(app),
      sync_(context_),
      names_(context_),
      numbers_(context_),
      messages_(context_) {
  // The pages above were constructed with a reference to a still empty context_; its fields are
  // set here, before the sheet runs and before the vCard page is made.
  context_.settings = &app.GetSettings();
  context_.registry = &OptionsRegistry();
  context_.document = app.GetDocument();
  // Each of these pointers depends on the one before it, so a non-null device means that document
  // and manager are non-null as well.
  context_.manager = context_.document != nullptr ? app.GetSyncManager() : nullptr;
  context_.device = context_.manager != nullptr ? context_.manager->GetDevice() : nullptr;
  AddPage(&sync_);
  AddPage(&names_);
  AddPage(&numbers_);
  AddPage(&messages_);
  if (context_.device != nullptr && context_.device->IsVCardEnabled() != 0) {
    vCard_ = std::make_unique<COptionsVCardMappingPage>(context_);
    AddPage(vCard_.get());
  }
  // With four pages a start page of 4 is out of range and opens page 0; with the vCard page added
  // it opens that one.
  SetActivePage(startPage >= 0 && startPage < GetPageCount() ? startPage : 0);
}

COptionsSheet::~COptionsSheet() = default;

void COptionsSheet::LoadPages() {
  const CAppSettings& s = *context_.settings;
  sync_.m_pollPeriod = s.backInfoTimeout;
  sync_.m_syncClock = s.syncClock;
  sync_.m_confImport = s.confImport;
  sync_.m_storeFax = s.storeFaxNum;
  sync_.m_onNewMsg = s.onNewMsg;
  sync_.m_forceSpeed = s.forceDTESpeed;
  names_.m_suffixes = s.suffixes;
  numbers_.m_countryCode = s.intCode;
  numbers_.m_displayMode = s.autoNumberConv;
  numbers_.m_emergency = s.emergencyCall;

  // Without a manager these members keep what they hold, on a new sheet the defaults from their
  // class.
  if (context_.manager != nullptr) {
    messages_.m_validity = context_.manager->GetProfileInt("ProfileValidity", -1, 0);
    messages_.m_serverText = context_.manager->GetProfileString("ProfileServerString", -1);
    messages_.m_server = context_.manager->GetProfileInt("ProfileServer", -1, 0);
    if (vCard_) vCard_->m_choice = context_.manager->GetNumberTypeMap();
  }
  const CAppProfile& registry = *context_.registry;
  messages_.m_ack = registry.GetProfileInt(kSettingsSection, "SMS_Ack", 0);
  messages_.m_storage = registry.GetProfileInt(kSettingsSection, "SMS_SaveMemory", 0);
  messages_.m_saveNumber = registry.GetProfileInt(kSettingsSection, "SMS_SaveNumber", 0);
  messages_.m_concatenate = registry.GetProfileInt(kSettingsSection, "SMS_Concatenate", 1);
  messages_.m_cutMode = registry.GetProfileInt(kSettingsSection, "SMS_CutMode", 0);
  // The default has two steps: resource string 245, and the literal when that string is missing
  // too.
  messages_.m_first = registry.GetProfileString(kSettingsSection, "SMS_ConcatenateFirst",
                                                plat::LoadResourceString(245).value_or("#BEGINNING: &t"));
  messages_.m_next = registry.GetProfileString(kSettingsSection, "SMS_ConcatenateNext",
                                               plat::LoadResourceString(246).value_or("#[&p/&n] &t"));
  messages_.m_last = registry.GetProfileString(kSettingsSection, "SMS_ConcatenateLast",
                                               plat::LoadResourceString(247).value_or("#END: &t"));
}

bool COptionsSheet::OnInitDialog() {
  const bool ok = PropertySheet::OnInitDialog();
  if (QWidget* apply = FindControl(kApplyId)) apply->hide();
  return ok;
}

int COptionsSheet::DoModal() {
  // The flags describe one run; without the reset a cancelled second run would still report the
  // changes of the first.
  numberFormatChanged_ = false;
  vCardMappingChanged_ = false;
  LoadPages();
  const int result = PropertySheet::DoModal();
  if (result == plat::ui::IDOK) ApplyResults();
  return result;
}

void COptionsSheet::ApplyResults() {
  CAppSettings& s = *context_.settings;
  CBackGSMInfo* poll = context_.device != nullptr ? context_.device->GetPollThread() : nullptr;
  // Compared before the assignment, so an unchanged period does not disturb a running poll thread.
  if (sync_.m_pollPeriod != s.backInfoTimeout) {
    if (poll != nullptr) (void)poll->SetNewFreq(static_cast<std::uint32_t>(sync_.m_pollPeriod));
    s.backInfoTimeout = sync_.m_pollPeriod;
  }
  s.confImport = sync_.m_confImport;
  s.storeFaxNum = sync_.m_storeFax;
  s.syncClock = sync_.m_syncClock;
  s.onNewMsg = sync_.m_onNewMsg;
  if (sync_.m_forceSpeed != s.forceDTESpeed) {
    if (poll != nullptr) (void)poll->SetDTESpeed(static_cast<std::uint32_t>(sync_.m_forceSpeed));
    s.forceDTESpeed = sync_.m_forceSpeed;
  }
  s.suffixes = names_.m_suffixes;

  // Only the display or, under a conversion, its country code changes how
  // numbers are shown.
  numberFormatChanged_ = numbers_.m_displayMode != s.autoNumberConv ||
                         (numbers_.m_displayMode != 0 && numbers_.m_countryCode != s.intCode);
  // With display mode 0 before and after, a code changed from 44 to 49 does not count; under mode
  // 1 the same change does, and the document is marked modified.
  if (numberFormatChanged_ && context_.document != nullptr) context_.document->SetModifiedFlag(true);
  s.intCode = numbers_.m_countryCode;
  s.autoNumberConv = numbers_.m_displayMode;
  SetInternationalCode(s.intCode.empty() ? std::nullopt : std::optional<std::string_view>(s.intCode));
  s.emergencyCall = numbers_.m_emergency;
  // Saved before the load below, so that the load finds the new values.
  app_.SaveSettings();
  // Loading puts the suffixes and the display mode into the program's
  // number records, as the settings do at start-up.
  app_.LoadSettings();

  // The numbers page reads this number in its own OnInitDialog, not through LoadPages. A page that
  // was never created leaves it at its initial empty string, and the stored number is then not
  // overwritten.
  if (!numbers_.m_voiceMail.empty() && context_.manager != nullptr) {
    (void)CVoiceMailDlg::SetVoiceMailNumber(context_.manager, numbers_.m_voiceMail);
  }
  if (vCard_ && vCard_->m_modified) {
    (void)vCard_->ApplyMapping();
    vCardMappingChanged_ = true;
  }
}

}  // namespace dravinsel
