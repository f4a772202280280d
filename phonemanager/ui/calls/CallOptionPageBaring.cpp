#include "phonemanager/ui/calls/CallOptionPageBaring.h"

#include "phonemanager/access/channel/ATCommandText.h"
#include "phonemanager/access/info/GSMInfoGeneric.h"
#include "phonemanager/shell/dialogs/Pin2Dlg.h"
#include "phonemanager/ui/calls/CallOptionRules.h"
#include "phonemanager/ui/calls/CallOptionSheet.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/UiTypes.h"
#include "ui_CallOptionPageBaring.h"

namespace dravinsel {
namespace {

constexpr int kIncomingStep = 6;
constexpr int kOutgoingStep = 7;
// The result a code that cannot be sent stands for: "Wrong password".
constexpr int kUnsendableCode = (16 << 16) + 2;

// The first active facility's index (from 1), 0 when none is; -1 when the
// phone could not tell (the step's message is shown).
int ReadBarringChoice(CGSMInfo_Generic* model, const char* const* facilities, int count) {
  if (model == nullptr) return -1;
  for (int i = 0; i < count; ++i) {
    const int state = model->GetFacilityLock(facilities[i]);
    if (state == 2) return -1;
    if (state == 1) return i + 1;
  }
  return 0;
}

}  // namespace

CCallOptionPage_Baring::CCallOptionPage_Baring(CCallOptionSheet& sheet)
    : PropertyPage(plat::ui::UiTemplate<Ui::CallOptionPageBaring>(kTemplate)), sheet_(sheet) {}

void CCallOptionPage_Baring::ReadFromPhone() {
  sheet_.StepProgress(callsheet::kReadingStatus, kIncomingStep, kIncomingStep);
  const int incoming = ReadBarringChoice(sheet_.model(), calloptions::kIncomingFacilities.data(),
                                         static_cast<int>(calloptions::kIncomingFacilities.size()));
  if (incoming < 0) {
    sheet_.ShowReadError(kIncomingStep);
  } else {
    m_incomingRead = m_incoming = incoming;
  }
  sheet_.StepProgress(callsheet::kReadingStatus, kOutgoingStep, kOutgoingStep);
  const int outgoing = ReadBarringChoice(sheet_.model(), calloptions::kOutgoingFacilities.data(),
                                         static_cast<int>(calloptions::kOutgoingFacilities.size()));
  if (outgoing < 0) {
    sheet_.ShowReadError(kOutgoingStep);
  } else {
    m_outgoingRead = m_outgoing = outgoing;
  }
}

bool CCallOptionPage_Baring::OnInitDialog() {
  initialising_ = true;
  const bool result = PropertyPage::OnInitDialog();
  initialising_ = false;
  return result;
}

void CCallOptionPage_Baring::DoDataExchange(plat::ui::DataExchange& dx) {
  plat::ui::DDX_CBIndex(dx, kIncoming, m_incoming);
  plat::ui::DDX_CBIndex(dx, kOutgoing, m_outgoing);
}

bool CCallOptionPage_Baring::OnCommand(unsigned id, unsigned code) {
  const bool ours = code == plat::ui::CBN_SELCHANGE &&
                    (id == static_cast<unsigned>(kIncoming) || id == static_cast<unsigned>(kOutgoing));
  if (ours && !initialising_) SetModified(true);
  return PropertyPage::OnCommand(id, code);
}

int CCallOptionPage_Baring::ApplyChoice(int step, int chosen, const char* const* facilities, int count,
                                        const std::string& code) {
  sheet_.StepProgress(callsheet::kSettingStatus, step, -1);
  // Every facility of the choice is set, so a refused one does not leave the
  // others as they were; only a refused code stops at once, since every
  // further line would cost the card one more try.
  int failure = 1;
  for (int i = 0; i < count; ++i) {
    const int result = sheet_.model()->SetFacilityLock(facilities[i], chosen == i + 1, code, nullptr);
    if (result == 1) continue;
    // A phone that does not answer reports nothing (0): that shows as an
    // unknown error, never as a wrong code.
    if (failure == 1) failure = result;
    if (calloptions::IsCodeRefusal(result)) break;
  }
  return failure;
}

bool CCallOptionPage_Baring::OnApply() {
  if (IsWindow() && !UpdateData(true)) return false;
  if (sheet_.model() == nullptr) return true;
  const bool incomingChanged = m_incoming != m_incomingRead && m_incoming >= 0;
  const bool outgoingChanged = m_outgoing != m_outgoingRead && m_outgoing >= 0;
  if (!incomingChanged && !outgoingChanged) return true;
  std::string code;
  CPin2Dlg pin2(code, this);
  if (pin2.DoModal() != plat::ui::IDOK || code.empty()) return true;

  sheet_.BeginProgress(callsheet::kTransferTitle, 0);
  bool codeRefused = false;
  if (!atcommand::IsValidCode(code)) {
    // Nothing of it may go to the phone: it would cost a try or end the line.
    sheet_.ShowSetError(incomingChanged ? kIncomingStep : kOutgoingStep, kUnsendableCode);
    codeRefused = true;
    m_incoming = m_incomingRead;
    m_outgoing = m_outgoingRead;
  }
  if (incomingChanged && !codeRefused) {
    const int result = ApplyChoice(kIncomingStep, m_incoming, calloptions::kIncomingFacilities.data(),
                                   static_cast<int>(calloptions::kIncomingFacilities.size()), code);
    if (result == 1) {
      m_incomingRead = m_incoming;
    } else {
      sheet_.ShowSetError(kIncomingStep, result);
      m_incoming = m_incomingRead;
      codeRefused = calloptions::IsCodeRefusal(result);
    }
  }
  if (outgoingChanged && codeRefused) m_outgoing = m_outgoingRead;
  if (outgoingChanged && !codeRefused) {
    const int result = ApplyChoice(kOutgoingStep, m_outgoing, calloptions::kOutgoingFacilities.data(),
                                   static_cast<int>(calloptions::kOutgoingFacilities.size()), code);
    if (result == 1) {
      m_outgoingRead = m_outgoing;
    } else {
      sheet_.ShowSetError(kOutgoingStep, result);
      m_outgoing = m_outgoingRead;
    }
  }
  code.assign(code.size(), '\0');
  sheet_.EndProgress();
  if (IsWindow()) UpdateData(false);
  return true;
}

}  // namespace dravinsel
