#pragma once
// Changing a code (dialog 216): the previous code (preset with the
// remembered one), the new code and its confirmation.
//
// OK refuses, in this order, each time with its message and a fresh start
// of the dialog: an empty previous code or one that differs from the
// remembered code (320: nothing is sent to the phone); any field that is not
// 4 to 8 digits (327); a new code that differs from its confirmation (319).
// Then the phone changes the code (CodeDialog::RunCodeOperation with "Changing
// %s."); a failure stops the remembering of the code. Cancel changes nothing.
#include "phonemanager/shell/dialogs/CodeDialog.h"

namespace dravinsel {

class CChangeCodeDlg : public CodeDialog {
 public:
  CChangeCodeDlg(int kind, MainFrameServices& parent);

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void Initialise();
  void Refuse(std::uint32_t textId);
};

}  // namespace dravinsel
