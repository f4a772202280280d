/*
 * Runs one voice call from a modal dialog on a single thread. After the window is up, a posted
 * command suspends the poll thread and prepares the controls; RunCall then blocks inside the
 * model's dial or answer loop. That loop reports through CallDlgEvent to OnCallEvent, which
 * updates the display, pumps window messages and returns whether to go on. Button handlers
 * therefore run nested inside RunCall, so during a call they only set flags, which the next
 * callback and the code after the loop act on.
 */
#include "phonemanager/ui/calls/CallDlg.h"

#include <cstdio>

#include "connect/app/edition/EditionTexts.h"
#include "phonemanager/access/info/GSMInfoGeneric.h"
#include "phonemanager/access/threads/BackGSMInfo.h"
#include "phonemanager/data/calendar/CalendarItem.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/shell/dialogs/StandardMessageBox.h"
#include "platform/clock/Clock.h"
#include "platform/clock/SystemTime.h"
#include "platform/resources/ResourceTable.h"
#include "platform/text/Format.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/ProgressBar.h"
#include "platform/ui/UiTypes.h"
#include "ui_CallDlg.h"

namespace dravinsel {
namespace {

constexpr std::uint32_t kCallDlgInitialisingModem = 9901;
constexpr std::uint32_t kCallDlgCannotCommunicate = 9902;
constexpr std::uint32_t kCallDlgDialling = 9903;
constexpr std::uint32_t kCallDlgDialError = 9904;
constexpr std::uint32_t kCallDlgConnected = 9905;
constexpr std::uint32_t kCallDlgDisconnected = 9906;
constexpr std::uint32_t kCallDlgBusy = 9907;
constexpr std::uint32_t kCallDlgHungUp = 9908;
constexpr std::uint32_t kCallDlgCloseCaption = 710;
// The bar's positions run from 0 to 199, so the range set in SetUp and the modulo in StepProgress
// both depend on this value.
constexpr int kCallDlgProgressSteps = 200;
constexpr std::uint32_t kCallDlgCloseAfterEndMs = 2000;

// A missing string resource gives an empty text, so a caller never has to handle an absent one.
std::string CallDlgText(std::uint32_t id) { return plat::LoadResourceString(id).value_or(""); }

// The data pointer has to be the dialog itself, as RunCall passes it; the cast has no check.
int CallDlgEvent(int event, const char* text, void* data) { return static_cast<CCallDlg*>(data)->OnCallEvent(event, text); }

}  // namespace

// Splits the seconds and lets the calendar's clock format do the layout. For example 3723 s gives
// 1 h, 2 min and 3 s, shown as "01:02:03".
std::string CallDurationText(std::uint32_t seconds) {
  const std::uint32_t hours = seconds / 3600;
  const std::uint32_t minutes = seconds % 3600 / 60;
  const std::uint32_t rest = seconds % 60;
  if (hours > 23) {
    // Beyond a day the time format has no hour for it.
    char text[32];
    // 90061 s is 25 h, 1 min and 1 s, written "25:01:01". Even the largest 32-bit value has only
    // seven hour digits, so the buffer is large enough.
    std::snprintf(text, sizeof text, "%u:%02u:%02u", hours, minutes, rest);
    return text;
  }
  // The date is a mere filler that makes the structure a valid time; only the clock part is
  // wanted.
  plat::SystemTime t{};
  t.year = 2000;
  t.month = 1;
  t.day = 1;
  t.hour = static_cast<std::uint16_t>(hours);
  t.minute = static_cast<std::uint16_t>(minutes);
  t.second = static_cast<std::uint16_t>(rest);
  return CCalendarItem::FormatCalendarClock(t, CalendarTimeFlags::kForce24Hour | CalendarTimeFlags::kNoTimeMarker);
}

// The name is tried first, so an entry whose name looks like a number wins over an entry holding
// that number. The result points at the document's entry and is not the caller's to delete.
const CContactNumber* FindCallEntry(const CGSMSyncDoc& document, std::string_view key) {
  if (key.empty()) return nullptr;
  if (const CContactNumber* named = document.FindEntryByName(key)) return named;
  return document.FindNumber(key);
}

CCallDlg::CCallDlg(CBackGSMInfo* poll, CGSMInfo_Generic* model, plat::ui::Window* parent)
    : Dialog(plat::ui::UiTemplate<Ui::CallDlg>(calldlg::kTemplate), parent), poll_(poll), model_(model) {
  // Equal start and stop ticks leave the stopwatch halted with no time elapsed until the call
  // connects.
  stopwatch_.Stop();
  stopwatch_.startTick = stopwatch_.stopTick;
}

CCallDlg::~CCallDlg() {
  // The poll thread polls again when the dialog had stopped it.
  if (wasPolling_ && poll_ != nullptr) poll_->Release();
}

bool CCallDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  // RunCall replaces this caption with the hang-up text, so the original is kept to be put back
  // after the call.
  callCaption_ = GetDlgItemText(plat::ui::IDOK);
  SetDlgItemText(calldlg::kName, m_name);
  GetDlgItem(calldlg::kHandsFree)->ShowWindow(plat::ui::SW_HIDE);
  GetDlgItem(calldlg::kProgress)->ShowWindow(plat::ui::SW_HIDE);
  // Calling stays impossible until SetUp has halted the poll thread and found a model;
  // EnableCallButton turns the button on later.
  GetDlgItem(plat::ui::IDOK)->EnableWindow(false);
  messageMap().OnControl(plat::ui::EN_CHANGE, calldlg::kNumber, [this] { EnableCallButton(); });
  // The set-up runs once the window is on the screen.
  (void)PostMessage(plat::WM_COMMAND, calldlg::kSetUpCommand, 0);
  return true;
}

// Limits the number to 31 characters. The check box exchanges an int, hence the detour around the
// bool member.
void CCallDlg::DoDataExchange(plat::ui::DataExchange& dx) {
  plat::ui::DDX_Text(dx, calldlg::kNumber, m_number);
  plat::ui::DDV_MaxChars(dx, calldlg::kNumber, m_number, 31);
  int handsFree = handsFree_ ? 1 : 0;
  plat::ui::DDX_Check(dx, calldlg::kHandsFree, handsFree);
  handsFree_ = handsFree != 0;
}

bool CCallDlg::OnCommand(unsigned id, unsigned code) {
  // The flag lets the set-up run once only; a repeated command goes to the base class like any
  // other.
  if (id == calldlg::kSetUpCommand && code == 0 && !setUpDone_) {
    setUpDone_ = true;
    SetUp();
    return true;
  }
  return Dialog::OnCommand(id, code);
}

void CCallDlg::SetUp() {
  SetStatus(CallDlgText(kCallDlgInitialisingModem));
  if (poll_ != nullptr && poll_->IsRunning()) {
    // Noted before the suspension because the destructor resumes the thread only when this dialog
    // was the one to stop it.
    wasPolling_ = true;
    poll_->Suspend();
    (void)poll_->WaitIdle(plat::kInfinite);
  }
  // Tested after the suspension, so on this path too the destructor restarts the polling.
  if (model_ == nullptr) {
    (void)StandardMessageBoxStr(this, nuvedition::GetEditionTexts(), CallDlgText(kCallDlgCannotCommunicate),
                                plat::ui::MB_ICONEXCLAMATION);
    EndDialog(plat::ui::IDCANCEL);
    return;
  }
  // Only the lowest bit of the answer counts here. Where it is set, hands-free starts out checked;
  // otherwise the box stays hidden and the call is dialled without the flag.
  if ((model_->SupportsHandsFree() & 1) != 0) {
    handsFree_ = true;
    CheckDlgButton(calldlg::kHandsFree, 1);
    GetDlgItem(calldlg::kHandsFree)->ShowWindow(plat::ui::SW_SHOW);
  }
  SetStatus("");
  auto& progress = Item<plat::ui::ProgressBar>(calldlg::kProgress);
  progress.SetRange32(0, kCallDlgProgressSteps - 1);
  progress.SetStep(1);
  EnableCallButton();
  // Answering needs no click: the call runs from within the set-up command, which returns only
  // when the call is over.
  if (m_answer) RunCall();
}

void CCallDlg::EnableCallButton() {
  // During a call the same button means hang up and must stay enabled, whatever happens to the
  // number field.
  if (inCall_) return;
  GetDlgItem(plat::ui::IDOK)->EnableWindow(!GetDlgItemText(calldlg::kNumber).empty() || m_answer);
}

void CCallDlg::SetStatus(const std::string& text) { SetDlgItemText(calldlg::kStatus, text); }

// The button has two meanings. In a call this handler runs from the message pump inside
// OnCallEvent, so it only leaves a request, and the callback's return value hands that to the
// model's loop.
void CCallDlg::OnOK() {
  if (inCall_) {
    hangUpRequest_ = true;
    return;
  }
  RunCall();
}

void CCallDlg::OnCancel() {
  // Remembered even during a call: ending the dialog is left to RunCall, which is still on the
  // stack and uses the controls once the loop returns.
  closing_ = true;
  if (inCall_) {
    hangUpRequest_ = true;
    return;
  }
  EndDialog(plat::ui::IDCANCEL);
}

// Blocks until the model's loop is over, then restores the controls for another try or closes the
// dialog.
void CCallDlg::RunCall() {
  if (model_ == nullptr) return;
  GetDlgItem(calldlg::kProgress)->ShowWindow(plat::ui::SW_HIDE);
  SetDlgItemText(plat::ui::IDOK, GetDlgItemText(calldlg::kHangUpButton));
  if (!UpdateData(true)) return;
  if (document_ != nullptr && !m_number.empty()) {
    const CContactNumber* entry = FindCallEntry(*document_, m_number);
    m_name = entry != nullptr ? entry->GetName() : std::string();
    // The field may hold a name; the entry's own number replaces it, and that is what gets
    // dialled. Without a match the typed text is kept and the name is emptied.
    if (entry != nullptr) m_number = entry->GetNumber();
    UpdateData(false);
  }
  SetDlgItemText(calldlg::kName, m_name);
  SetDlgItemText(calldlg::kDuration, "");
  GetDlgItem(calldlg::kNumber)->EnableWindow(false);
  // A request left from the previous call would otherwise stop this one at its first callback.
  hangUpRequest_ = false;
  inCall_ = true;
  if (m_answer) {
    (void)model_->AnswerAndWait(&CallDlgEvent, this, 0);
  } else {
    (void)model_->DialAndWait(&CallDlgEvent, this, m_number, handsFree_ ? kCallHandsFree : 0);
  }
  GetDlgItem(calldlg::kNumber)->EnableWindow(true);
  // Covers a loop that returns after connecting without having reported the end of the call.
  if (stopwatch_.running) stopwatch_.Stop();
  SetDlgItemText(plat::ui::IDOK, callCaption_);
  // Has to be cleared before EnableCallButton, which does nothing while a call is marked as
  // running.
  inCall_ = false;
  EnableCallButton();
  GetDlgItem(calldlg::kProgress)->ShowWindow(plat::ui::SW_HIDE);
  if (m_answer) {
    EndAfterCall();
    return;
  }
  if (closing_) EndDialog(plat::ui::IDCANCEL);
}

void CCallDlg::EndAfterCall() {
  // An answered call's dialog says so and closes two seconds after the end.
  SetDlgItemText(plat::ui::IDCANCEL, CallDlgText(kCallDlgCloseCaption));
  GetDlgItem(plat::ui::IDOK)->EnableWindow(false);
  // The wait pumps messages every 50 ms so the window keeps painting and Cancel still works.
  // Cancel sets closing_, which ends the wait early; if it was already pressed during the call,
  // there is no wait.
  const std::uint64_t until = plat::TickCount64() + kCallDlgCloseAfterEndMs;
  while (!closing_ && plat::TickCount64() < until) {
    plat::ui::PumpWaitingMessages();
    plat::Sleep(50);
  }
  EndDialog(plat::ui::IDCANCEL);
}

// Runs on each report from the model's loop. Whatever the event, it moves the bar, refreshes the
// duration and lets pending messages through before it answers: 1 to continue, 0 once a hang-up
// was requested.
int CCallDlg::OnCallEvent(int event, const char* text) {
  switch (event) {
    case callevent::kDialling:
      SetStatus(plat::Format(CallDlgText(kCallDlgDialling), text != nullptr ? text : m_number.c_str()));
      inCall_ = true;
      GetDlgItem(calldlg::kProgress)->ShowWindow(plat::ui::SW_SHOW);
      break;
    case callevent::kError:
      (void)StandardMessageBoxStr(this, nuvedition::GetEditionTexts(), CallDlgText(kCallDlgDialError),
                                  plat::ui::MB_ICONEXCLAMATION);
      break;
    case callevent::kConnected:
      SetStatus(CallDlgText(kCallDlgConnected));
      // A repeated connected event must not restart the time already counted.
      if (!stopwatch_.running) stopwatch_.Start();
      // No real second equals -1, so the very first one, zero, is displayed too.
      lastSecond_ = -1;
      (void)Item<plat::ui::ProgressBar>(calldlg::kProgress).SetPos(0);
      break;
    case callevent::kEnded:
      SetStatus(CallDlgText(kCallDlgDisconnected));
      // The duration as the call ended, however long the last wait was.
      ShowDuration();
      // Stopped only after the display, since ShowDuration does nothing on a halted stopwatch.
      if (stopwatch_.running) stopwatch_.Stop();
      break;
    case callevent::kBusy:
      (void)StandardMessageBoxStr(this, nuvedition::GetEditionTexts(), CallDlgText(kCallDlgBusy),
                                  plat::ui::MB_ICONINFORMATION);
      break;
    case callevent::kWaitOver:
      SetStatus(CallDlgText(kCallDlgHungUp));
      (void)Item<plat::ui::ProgressBar>(calldlg::kProgress).SetPos(0);
      break;
    default: break;
  }
  StepProgress();
  ShowDuration();
  plat::ui::PumpWaitingMessages();
  // Read after the pump, so a click handled just now takes effect with this very return.
  return hangUpRequest_ ? 0 : 1;
}

// Goes round after the last step: 198 moves to 199, then 199 to 0. While hidden, the bar is held
// at 0 so that it starts from the left when shown.
void CCallDlg::StepProgress() {
  auto& progress = Item<plat::ui::ProgressBar>(calldlg::kProgress);
  if (!progress.IsWindowVisible()) {
    (void)progress.SetPos(0);
    return;
  }
  (void)progress.SetPos((progress.GetPos() + 1) % kCallDlgProgressSteps);
}

void CCallDlg::ShowDuration() {
  if (!stopwatch_.running) return;
  const std::int64_t second = stopwatch_.GetElapsed() / 1000;
  // Callbacks may come many times a second; the text is set only when the whole second changes. An
  // elapsed 61500 gives 61, shown as "00:01:01".
  if (second == lastSecond_) return;
  lastSecond_ = second;
  SetDlgItemText(calldlg::kDuration, CallDurationText(static_cast<std::uint32_t>(second)));
}

}  // namespace dravinsel
