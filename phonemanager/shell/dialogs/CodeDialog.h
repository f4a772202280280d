#pragma once
// What the SIM code dialogs (PIN entry, code change, code lock) share: the
// code kind they are about, the main frame they run over, the display name
// of the kind, and the code fields that take digits only.
//
// A code field (one bound with BindCodeField) is checked after every change:
// when its text holds anything but decimal digits or more than 8 of them,
// the offending characters are taken out, the rest is put back with the
// caret at its end, and the warning beep sounds (FilterCodeText, CodeKinds.h).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/ui/Dialog.h"

namespace dravinsel {

class MainFrameServices;
class PhoneDeviceServices;
class SyncManagerServices;

class CodeDialog : public plat::ui::Dialog {
 public:
  CodeDialog(plat::ui::DialogTemplate dialogTemplate, int kind, MainFrameServices& frame);

  [[nodiscard]] int kind() const { return kind_; }

 protected:
  // The kind's display name through the edition texts ("PIN code for SIM card").
  [[nodiscard]] std::string DisplayName() const;
  // A text with %s replaced by the display name.
  [[nodiscard]] std::string WithName(std::string_view pattern) const;
  void BindCodeField(int id);
  // The frame's standard message box with a string of the program.
  void ShowMessage(std::uint32_t textId);
  [[nodiscard]] MainFrameServices& frame() { return frame_; }
  [[nodiscard]] SyncManagerServices* sync();
  // One code operation on the phone: a progress dialog (no details, the
  // phone animation, "Please wait", `status`, Cancel disabled), polling
  // paused around `operation`; on result 1 `newCode` is handed to the
  // profile store with the remember flag it had and the code states are
  // read again; any other result shows its message (GetCodeErrorMessageId)
  // and, with forgetOnFailure, stops the remembering of the kind's code.
  // The dialog then ends with IDOK. Without a connected device nothing is
  // sent and the dialog ends with IDCANCEL.
  void RunCodeOperation(std::string_view status, const std::function<int(PhoneDeviceServices&)>& operation,
                        std::string_view newCode, bool forgetOnFailure);

 private:
  void OnCodeFieldChange(int id);

  int kind_;
  MainFrameServices& frame_;
};

}  // namespace dravinsel
