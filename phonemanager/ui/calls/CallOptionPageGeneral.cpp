/*
 * Reads call waiting and the caller identity setting from the phone and sends back what the user
 * changed. Each has a page member and a read member; ReadFromPhone sets both alike, DoDataExchange
 * moves only the page member, and OnApply sends a function when the two differ. After a command
 * the pair agrees again: success copies the page value to the read one, a refusal the other way
 * round.
 */
#include "phonemanager/ui/calls/CallOptionPageGeneral.h"

#include "phonemanager/access/info/GSMInfoGeneric.h"
#include "phonemanager/ui/calls/CallOptionRules.h"
#include "phonemanager/ui/calls/CallOptionSheet.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/UiTypes.h"
#include "ui_CallOptionPageGeneral.h"

namespace dravinsel {
namespace {

constexpr int kWaitingStep = 0;
constexpr int kClirStep = 1;
constexpr int kVoiceClass = 1;

}  // namespace

CCallOptionPage_General::CCallOptionPage_General(CCallOptionSheet& sheet)
    : PropertyPage(plat::ui::UiTemplate<Ui::CallOptionPageGeneral>(kTemplate)), sheet_(sheet) {}

// A failed read shows an error and leaves that pair untouched, so it does not count as a change
// later.
void CCallOptionPage_General::ReadFromPhone() {
  CGSMInfo_Generic* model = sheet_.model();
  sheet_.StepProgress(callsheet::kReadingStatus, kWaitingStep, kWaitingStep);
  int status = 0;
  if (model != nullptr && model->GetCallWaiting(0, kVoiceClass, &status) == 1) {
    m_waitingRead = m_waiting = status == 1 ? 1 : 0;
  } else {
    sheet_.ShowReadError(kWaitingStep);
  }
  sheet_.StepProgress(callsheet::kReadingStatus, kClirStep, kClirStep);
  int setting = 0;
  int provisioning = 0;
  if (model != nullptr && model->GetCLIR(&setting, &provisioning) == 1) {
    // A value outside the table gives index -1: nothing is selected, and OnApply never sends that
    // index.
    m_clirReadIndex = m_clirIndex = calloptions::ClirIndexOfValue(setting);
  } else {
    sheet_.ShowReadError(kClirStep);
  }
}

// Control changes made during set-up are not the user's, so OnCommand must not mark the page for
// them.
bool CCallOptionPage_General::OnInitDialog() {
  initialising_ = true;
  const bool result = PropertyPage::OnInitDialog();
  initialising_ = false;
  return result;
}

void CCallOptionPage_General::DoDataExchange(plat::ui::DataExchange& dx) {
  plat::ui::DDX_Check(dx, kWaiting, m_waiting);
  plat::ui::DDX_CBIndex(dx, kClir, m_clirIndex);
}

bool CCallOptionPage_General::OnCommand(unsigned id, unsigned code) {
  const bool ours = (id == static_cast<unsigned>(kWaiting) && code == plat::ui::BN_CLICKED) ||
                    (id == static_cast<unsigned>(kClir) && code == plat::ui::CBN_SELCHANGE);
  if (ours && !initialising_) SetModified(true);
  return PropertyPage::OnCommand(id, code);
}

// The two functions are independent: a refused call waiting is reported and undone, and the
// identity setting is still sent. The result is true even then; only a failed exchange with the
// controls returns false.
bool CCallOptionPage_General::OnApply() {
  if (IsWindow() && !UpdateData(true)) return false;
  CGSMInfo_Generic* model = sheet_.model();
  if (model == nullptr) return true;
  const bool waitingChanged = m_waiting != m_waitingRead;
  const bool clirChanged = m_clirIndex != m_clirReadIndex && m_clirIndex >= 0;
  if (!waitingChanged && !clirChanged) return true;
  sheet_.BeginProgress(callsheet::kTransferTitle, 0);
  if (waitingChanged) {
    sheet_.StepProgress(callsheet::kSettingStatus, kWaitingStep, -1);
    int value = -1;
    const int result = model->SetCallWaiting(0, m_waiting != 0 ? 1 : 0, &value);
    if (result == 1) {
      m_waitingRead = m_waiting;
    } else {
      m_waiting = m_waitingRead;
      sheet_.ShowSetError(kWaitingStep, result);
    }
  }
  if (clirChanged) {
    sheet_.StepProgress(callsheet::kSettingStatus, kClirStep, -1);
    int value = -1;
    const int result = model->SetCLIR(calloptions::ClirValueOfIndex(m_clirIndex), &value);
    if (result == 1) {
      m_clirReadIndex = m_clirIndex;
    } else {
      m_clirIndex = m_clirReadIndex;
      sheet_.ShowSetError(kClirStep, result);
    }
  }
  sheet_.EndProgress();
  if (IsWindow()) UpdateData(false);
  return true;
}

}  // namespace dravinsel
