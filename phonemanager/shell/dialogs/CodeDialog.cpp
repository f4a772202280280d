/*
 * Carries the work the SIM code dialogs share: keeping code fields to digits and running one code
 * operation on the phone. A derived dialog binds its fields in its constructor, and after that
 * each change passes through the filter. On OK it hands over the phone call as a function. The
 * call runs between pausing and resuming the polling, the stored code is then brought into line
 * with the result, and the dialog ends.
 */
#include "phonemanager/shell/dialogs/CodeDialog.h"

#include "connect/app/edition/EditionTexts.h"
#include "phonemanager/shell/dialogs/CodeKinds.h"
#include "phonemanager/shell/dialogs/MainFrameServices.h"
#include "phonemanager/shell/dialogs/PhoneDeviceServices.h"
#include "phonemanager/shell/dialogs/SyncManagerServices.h"
#include "phonemanager/shell/dialogs/SyncProgressDlg.h"
#include "platform/ui/Beep.h"
#include "platform/text/Format.h"
#include "platform/ui/Edit.h"

namespace dravinsel {

CodeDialog::CodeDialog(plat::ui::DialogTemplate dialogTemplate, int kind, MainFrameServices& frame)
    : Dialog(std::move(dialogTemplate), frame.MainWindow()), kind_(kind), frame_(frame) {}

std::string CodeDialog::DisplayName() const {
  return GetCodeKindName(kind_, frame_.EditionTexts());
}

std::string CodeDialog::WithName(std::string_view pattern) const {
  std::string text(pattern);
  // The first %s alone is replaced. The edition texts are applied afterwards, so they work on the
  // inserted name as well.
  const std::size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, DisplayName());
  return frame_.EditionTexts().SubstituteString(text);
}

void CodeDialog::BindCodeField(int id) {
  messageMap().OnControl(plat::ui::EN_CHANGE, static_cast<unsigned>(id), [this, id] { OnCodeFieldChange(id); });
}

void CodeDialog::OnCodeFieldChange(int id) {
  auto& field = Item<plat::ui::Edit>(id);
  const std::string text = field.GetWindowText();
  const std::string filtered = FilterCodeText(text);
  // Rewriting the field raises EN_CHANGE again, and this test ends that second round. "12a34"
  // becomes "1234" with the caret at 4, and filtering "1234" changes nothing.
  if (filtered == text) return;
  field.SetWindowText(filtered);  // its change notification finds the text clean
  field.SetSel(static_cast<int>(filtered.size()), static_cast<int>(filtered.size()));
  plat::ui::MessageBeep(plat::ui::MB_ICONEXCLAMATION);
}

void CodeDialog::ShowMessage(std::uint32_t textId) { frame_.MessageBoxRes(textId, plat::ui::MB_OK); }

SyncManagerServices* CodeDialog::sync() { return frame_.ActiveSyncManager(); }

void CodeDialog::RunCodeOperation(std::string_view status, const std::function<int(PhoneDeviceServices&)>& operation,
                                  std::string_view newCode, bool forgetOnFailure) {
  SyncManagerServices* manager = sync();
  PhoneDeviceServices* device = manager != nullptr ? manager->Device() : nullptr;
  if (device == nullptr) return EndDialog(plat::ui::IDCANCEL);
  int result = 0;
  // -1 stands for no count. The phone is asked after a failure, and 0 is still a count to show.
  int attemptsLeft = -1;
  {
    CSyncProgressDlg progress(&frame_, false);
    progress.m_nAnimationId = CSyncProgressDlg::kPhoneAnimation;
    progress.m_strTitle = "Please wait";
    // The operation runs even when the progress window could not be created.
    if (progress.Create(true)) {
      progress.EnableCancel(false);
      (void)progress.Step(status);
    }
    device->PausePolling();
    result = operation(*device);
    std::string remembered;
    bool remember = false;
    // Read for both outcomes: success needs the old remember flag, failure the old code.
    manager->GetProfileField(kind_, remembered, remember);
    if (result == 1) {
      manager->SetProfileField(kind_, remember, newCode);
      manager->ReadCodeStates();
    } else {
      if (forgetOnFailure && remember) manager->SetProfileField(kind_, false, remembered);
      attemptsLeft = device->GetCodeAttemptsLeft(kind_);
    }
    device->ResumePolling();
  }
  // Told once the progress window is gone and the main window usable again.
  if (result != 1) {
    // The cast keeps the shift by 16 in GetCodeErrorMessageId unsigned.
    std::string text = frame_.EditionTexts().LoadString(GetCodeErrorMessageId(static_cast<std::uint32_t>(result)));
    if (attemptsLeft >= 0) {
      text += "\n" + plat::Format(frame_.EditionTexts().LoadString(kAttemptsLeftTextId).c_str(), attemptsLeft);
    }
    (void)frame_.MessageBoxStr(text, plat::ui::MB_OK);
  }
  EndDialog(plat::ui::IDOK);
}

}  // namespace dravinsel
