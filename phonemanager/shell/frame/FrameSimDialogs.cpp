// The main frame's side of a connection that meets a locked SIM card or is
// asked to change the operator: the code dialog over the model's code entry,
// the remembered code, the message for a refused code, and the operator
// choice over the phone's list.
#include <cstring>
#include <string>
#include <string_view>

#include "connect/app/edition/EditionTexts.h"
#include "phonemanager/access/info/GSMInfoGeneric.h"
#include "phonemanager/shell/dialogs/CodeKinds.h"
#include "phonemanager/shell/dialogs/OperatorDlg.h"
#include "phonemanager/shell/dialogs/OperatorRecord.h"
#include "phonemanager/shell/dialogs/PhoneDeviceServices.h"
#include "phonemanager/shell/dialogs/PinCodeDlg.h"
#include "phonemanager/shell/dialogs/SyncManagerServices.h"
#include "phonemanager/shell/frame/MainFrame.h"
#include "platform/text/AnsiLimits.h"
#include "platform/text/Format.h"
#include "platform/ui/MessageBox.h"

namespace dravinsel {
namespace {

// The model's information part as the PIN dialog's code entry.
class ModelCodeEntry final : public CodeEntryTarget {
 public:
  explicit ModelCodeEntry(CGSMInfo_Generic& model) : model_(model) {}

  int EnterPin(std::string_view code, const std::string_view* puk) override {
    entered_ = true;
    return model_.EnterPin(code, puk != nullptr ? *puk : std::string_view{});
  }
  [[nodiscard]] bool entered() const { return entered_; }

 private:
  CGSMInfo_Generic& model_;
  bool entered_ = false;
};

void CopyField(char* field, std::size_t size, std::string_view text) {
  std::memset(field, 0, size);
  const std::string cut = plat::CutAnsiBytes(text, size - 1);
  std::memcpy(field, cut.data(), cut.size());
}

OperatorRecord ToRecord(const OperatorEntry& entry) {
  OperatorRecord record;
  record.status = entry.status;
  CopyField(record.name, sizeof record.name, entry.longName);
  CopyField(record.shortName, sizeof record.shortName, entry.shortName);
  CopyField(record.numericCode, sizeof record.numericCode, entry.numeric);
  return record;
}

bool SameRecord(const OperatorRecord& a, const OperatorRecord& b) {
  return a.status == b.status && a.Name() == b.Name() && a.ShortName() == b.ShortName() &&
         a.NumericCode() == b.NumericCode();
}

}  // namespace

void CMainFrame::ShowRefusedCode(int simState, int enterResult, CGSMInfo_Generic& model) {
  std::string text = EditionTexts().LoadString(GetCodeErrorMessageId(static_cast<std::uint32_t>(enterResult)));
  // The phone's state after the refusal: a PIN that used its last try makes
  // the SIM ask for the PUK, whose count is then the one that matters.
  int state = model.GetPinState();
  if (state == kCodeReady || state == kCodeBlocked || state == info::kSimUnknown) state = simState;
  const int left = model.GetPinAttemptsLeft(state);
  if (left >= 0) text += "\n" + plat::Format(EditionTexts().LoadString(kAttemptsLeftTextId).c_str(), left);
  (void)MessageBoxStr(text, plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
}

int CMainFrame::ShowPinCodeDialog(int simState, CGSMInfo_Generic& model) {
  SyncManagerServices* sync = ActiveSyncManager();
  // A code the user asked to keep is entered without asking. It is tried
  // once: a refused code is forgotten at once, and the last try of a
  // counter is never spent on it, so that a stale code cannot block the SIM.
  if (sync != nullptr && !IsPukKind(simState)) {
    std::string code;
    bool remember = false;
    sync->GetProfileField(simState, code, remember);
    if (remember && IsValidCode(code) && model.GetPinAttemptsLeft(simState) != 1) {
      const int result = model.EnterPin(code, {});
      if (result == 1) return IMainFrame::kIdOk;
      sync->SetProfileField(simState, false, code);
      ShowRefusedCode(simState, result, model);
      if (model.GetPinState() != simState) return IMainFrame::kIdOk;  // the caller asks what the SIM wants now
    }
  }
  ModelCodeEntry entry(model);
  CPinCodeDlg dialog(simState, &entry, *this);
  if (dialog.DoModal() != plat::ui::IDOK) return 0;
  if (entry.entered() && dialog.enterResult() != 1) {
    // A refused code is never kept, even with "Keep the code" ticked.
    if (sync != nullptr) {
      std::string code;
      bool remember = false;
      sync->GetProfileField(simState, code, remember);
      if (remember) sync->SetProfileField(simState, false, code);
    }
    ShowRefusedCode(simState, dialog.enterResult(), model);
  }
  return IMainFrame::kIdOk;
}

int CMainFrame::ShowOperatorDialog(const std::vector<OperatorEntry>& operators, OperatorEntry* chosen) {
  if (chosen == nullptr) return 0;
  std::vector<OperatorRecord> records;
  records.reserve(std::min(operators.size(), kMaxOperators));
  for (const OperatorEntry& entry : operators) {
    if (records.size() == kMaxOperators) break;
    records.push_back(ToRecord(entry));
  }
  COperatorDlg dialog(records.data(), static_cast<int>(records.size()), EditionTexts(), MainWindow());
  if (dialog.DoModal() != plat::ui::IDOK) return 0;
  if (dialog.m_result.status == kOperatorAutomatic) {
    *chosen = OperatorEntry{};
    chosen->status = OperatorEntry::kAutomatic;
    chosen->longName = std::string(dialog.m_result.Name());
    chosen->shortName = std::string(dialog.m_result.ShortName());
    return IMainFrame::kIdOk;
  }
  // The phone's own entry, not the dialog's copy cut to its fields: the
  // selection names the operator as the phone listed it.
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (SameRecord(records[i], dialog.m_result)) {
      *chosen = operators[i];
      return IMainFrame::kIdOk;
    }
  }
  return 0;
}

}  // namespace dravinsel
