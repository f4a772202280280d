#pragma once
// Switching the request of a code on or off (dialog 217): the code's state
// comes from the code-state block; the title says "Unlock %s" when the code
// is requested now, else "Lock the %s".
//
// OK refuses a code that is not 4 to 8 digits (327) and one that differs
// from the remembered code (320), each with a fresh start of the dialog;
// otherwise the phone switches the request (CodeDialog::RunCodeOperation).
// Cancel changes nothing.
#include "phonemanager/shell/dialogs/CodeDialog.h"

namespace dravinsel {

class CLockCodeDlg : public CodeDialog {
 public:
  CLockCodeDlg(int kind, MainFrameServices& parent);

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void Initialise();
  [[nodiscard]] const char* Pattern() const { return requested_ ? "Unlock %s" : "Lock the %s"; }

  bool requested_ = false;
};

}  // namespace dravinsel
