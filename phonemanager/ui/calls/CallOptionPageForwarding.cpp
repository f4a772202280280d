/*
 * Reads, edits and applies the phone's call forwarding, one reason at a time. ReadFromPhone fills
 * the page members and, beside them, m_read, the state last known from the phone; DoDataExchange
 * moves the members to and from the controls. OnApply normalises the entered numbers, lets
 * PlanForwarding compare the page with m_read, and hands each reason that has steps to
 * ApplyReason, which updates m_read on success; after a refusal RestoreReason copies m_read back.
 * ReadFromPhone has to come before OnApply, since the comparison is only as good as m_read.
 */
#include "phonemanager/ui/calls/CallOptionPageForwarding.h"

#include "phonemanager/access/info/GSMInfoGeneric.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/ui/calls/CallOptionSheet.h"
#include "phonemanager/ui/contacts/SelectNumbersDlg.h"
#include "platform/text/Format.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/UiTypes.h"
#include "ui_CallOptionPageForwarding.h"

namespace dravinsel {
namespace {

// Progress step of reason 0; the reasons take steps 2 to 5, after the two of the General page and
// before the barring steps 6 and 7.
constexpr int kFirstForwardingStep = 2;
constexpr int kNoReplyReason = 2;
constexpr int kForwardingVoiceClass = 1;
// Said before anything is sent when a number may not go to the phone.
constexpr const char* kBadForwardingNumber =
    "The number \"%s\" (%s) cannot be sent to the phone: a forwarding number holds at most 31 digits, \"*\" and "
    "\"#\", with \"+\" in front for an international number.";

}  // namespace

CCallOptionPage_Forwarding::CCallOptionPage_Forwarding(CCallOptionSheet& sheet)
    : PropertyPage(plat::ui::UiTemplate<Ui::CallOptionPageForwarding>(kTemplate)), sheet_(sheet) {}

// A reason that cannot be read shows its error and keeps its members, and the loop goes on to the
// next; without a model that happens for each reason.
void CCallOptionPage_Forwarding::ReadFromPhone() {
  CGSMInfo_Generic* model = sheet_.model();
  for (int reason = 0; reason < kReasons; ++reason) {
    const int step = kFirstForwardingStep + reason;
    sheet_.StepProgress(callsheet::kReadingStatus, step, step);
    ForwardingEntry entry;
    entry.callClass = kForwardingVoiceClass;
    entry.type = 129;
    if (model == nullptr || model->GetCallForwarding(reason, kForwardingVoiceClass, &entry) != 1) {
      sheet_.ShowReadError(step);
      continue;
    }
    const auto r = static_cast<std::size_t>(reason);
    m_enabled[r] = entry.status == 1 ? 1 : 0;
    m_number[r] = entry.number;
    m_read[r] = {entry.status, entry.number, entry.type, entry.time};
    if (reason == kNoReplyReason) m_delayIndex = calloptions::DelayIndexOfTime(entry.time);
  }
}

// The flag keeps OnCommand from marking the page as modified while the base class sets up the
// controls.
bool CCallOptionPage_Forwarding::OnInitDialog() {
  initialising_ = true;
  const bool result = PropertyPage::OnInitDialog();
  initialising_ = false;
  return result;
}

void CCallOptionPage_Forwarding::DoDataExchange(plat::ui::DataExchange& dx) {
  const bool wasInitialising = initialising_;
  initialising_ = true;  // the edits' change notes while the page is filled are not the user's
  for (std::size_t r = 0; r < kChecks.size(); ++r) {
    plat::ui::DDX_Check(dx, kChecks[r], m_enabled[r]);
    plat::ui::DDX_Text(dx, kNumbers[r], m_number[r]);
  }
  plat::ui::DDX_CBIndex(dx, kDelay, m_delayIndex);
  // The previous value goes back rather than false, so an exchange that runs inside OnInitDialog
  // does not end that method's protection early.
  initialising_ = wasInitialising;
}

bool CCallOptionPage_Forwarding::OnCommand(unsigned id, unsigned code) {
  for (int r = 0; r < kReasons; ++r) {
    if (id == static_cast<unsigned>(kPicks[static_cast<std::size_t>(r)]) && code == plat::ui::BN_CLICKED) {
      PickNumber(r);
      return true;
    }
  }
  bool ours = id == static_cast<unsigned>(kDelay) && code == plat::ui::CBN_SELCHANGE;
  for (std::size_t r = 0; r < kChecks.size(); ++r) {
    ours = ours || (id == static_cast<unsigned>(kChecks[r]) && code == plat::ui::BN_CLICKED) ||
           (id == static_cast<unsigned>(kNumbers[r]) && code == plat::ui::EN_CHANGE);
  }
  if (ours && !initialising_) SetModified(true);
  return PropertyPage::OnCommand(id, code);
}

void CCallOptionPage_Forwarding::PickNumber(int reason) {
  CGSMSyncDoc* document = sheet_.context().document;
  if (document == nullptr) return;
  // Takes over what has been typed so far; otherwise the UpdateData(false) below would overwrite
  // those edits with older member values.
  if (IsWindow()) (void)UpdateData(true);
  CSelectNumbersDlg dlg(document, sheet_.context().profile, this);
  if (dlg.DoModal() != plat::ui::IDOK) return;
  // With several numbers selected the last in document order wins, whatever order they were picked
  // in; entries with an empty number do not count, and with none left the page stays as it was.
  const CContactNumber* last = nullptr;
  for (const auto& contact : document->contacts()) {
    for (int i = 0; i < contact->GetNumberCount(); ++i) {
      const CContactNumber& entry = contact->GetNumber(i);
      if (entry.IsSelected() && !entry.GetNumber().empty()) last = &entry;
    }
  }
  if (last == nullptr) return;
  m_number[static_cast<std::size_t>(reason)] = last->GetNumber();
  if (IsWindow()) UpdateData(false);
  // Needed explicitly, because DoDataExchange suppresses the change note of the edit it fills.
  SetModified(true);
}

bool CCallOptionPage_Forwarding::OnApply() {
  if (IsWindow() && !UpdateData(true)) return false;
  // Every number is checked before anything goes to the phone.
  std::array<std::string, 4> dial;
  for (int reason = 0; reason < kReasons; ++reason) {
    const auto r = static_cast<std::size_t>(reason);
    // An empty field leaves dial[r] empty, which PlanForwarding takes as a wish to erase a number
    // the phone holds.
    if (m_number[r].empty()) continue;
    const std::optional<std::string> number = calloptions::ForwardingDialNumber(m_number[r]);
    if (!number) {
      sheet_.ShowMessage(plat::Format(kBadForwardingNumber, m_number[r],
                                      CCallOptionSheet::FunctionName(kFirstForwardingStep + reason)));
      if (IsWindow()) GetDlgItem(kNumbers[r])->SetFocus();
      return false;
    }
    // The read number counts as entered again when only separators differ.
    dial[r] = *number == m_read[r].number ? m_read[r].number : *number;
  }
  if (sheet_.model() == nullptr) return true;
  bool progress = false;
  for (int reason = 0; reason < kReasons; ++reason) {
    const auto r = static_cast<std::size_t>(reason);
    // Called here only to see whether there is anything to send; ApplyReason works out the same
    // plan again from the same unchanged inputs.
    if (calloptions::PlanForwarding(reason, m_read[r], m_enabled[r] != 0, dial[r], m_delayIndex).empty()) {
      // Nothing to send (no number entered nor held): the page's state is
      // taken as the reason's, as after a sent change.
      m_read[r].status = m_enabled[r] != 0 ? 1 : 0;
      if (reason == kNoReplyReason && dial[r].empty()) m_read[r].time = calloptions::TimeOfDelayIndex(m_delayIndex);
      continue;
    }
    if (!progress) sheet_.BeginProgress(callsheet::kTransferTitle, 0);
    progress = true;
    if (!ApplyReason(reason, dial[r])) RestoreReason(reason);
  }
  if (progress) sheet_.EndProgress();
  if (IsWindow()) UpdateData(false);
  return true;
}

bool CCallOptionPage_Forwarding::ApplyReason(int reason, const std::string& number) {
  const auto r = static_cast<std::size_t>(reason);
  const int step = kFirstForwardingStep + reason;
  CGSMInfo_Generic* model = sheet_.model();
  sheet_.StepProgress(callsheet::kSettingStatus, step, -1);
  const bool ticked = m_enabled[r] != 0;
  for (const calloptions::ForwardingStep& s : calloptions::PlanForwarding(reason, m_read[r], ticked, number, m_delayIndex)) {
    int value = -1;
    int result = 0;
    if (s.kind == calloptions::ForwardingStep::Register) {
      ForwardingEntry entry;
      entry.reason = reason;
      entry.callClass = kForwardingVoiceClass;
      entry.number = s.number;
      entry.type = s.type;
      entry.time = s.time;
      result = model->SetCallForwarding(entry, &value);
    } else {
      result = model->SetCallForwardingMode(reason, s.mode, &value);
    }
    if (result != 1) {
      sheet_.ShowSetError(step, result);
      return false;
    }
    // Mode 4 erases the registration, so the record and the page are emptied. Falling through to
    // the lines below would store a ticked box as an active forwarding without a number.
    if (s.kind == calloptions::ForwardingStep::SetMode && s.mode == 4) {
      m_read[r] = {};
      m_enabled[r] = 0;
      m_number[r].clear();
      return true;
    }
  }
  // Reached only when every step was accepted; a refusal returns earlier and leaves m_read as
  // RestoreReason needs it.
  m_read[r].status = ticked ? 1 : 0;
  m_read[r].number = number;
  m_read[r].type = calloptions::NumberTypeOf(number);
  if (reason == kNoReplyReason) m_read[r].time = calloptions::TimeOfDelayIndex(m_delayIndex);
  m_number[r] = number;
  return true;
}

// Changes members only; the controls follow with the UpdateData(false) at the end of OnApply.
void CCallOptionPage_Forwarding::RestoreReason(int reason) {
  const auto r = static_cast<std::size_t>(reason);
  m_enabled[r] = m_read[r].status == 1 ? 1 : 0;
  m_number[r] = m_read[r].number;
  if (reason == kNoReplyReason) m_delayIndex = calloptions::DelayIndexOfTime(m_read[r].time);
}

}  // namespace dravinsel
