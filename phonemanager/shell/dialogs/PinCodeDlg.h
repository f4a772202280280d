#pragma once
// The entry of the code the phone waits for (dialog 215), when a connection
// finds the SIM card or the phone locked: the kind's name and a warning (for
// a PUK: that the new PIN will be the preset one), the code field, and
// "Keep the code".
//
// OK with a code that is not 4 to 8 digits shows message 327 and starts the
// dialog again. Otherwise the code and the box go to the profile store (the
// code is kept only when the box is ticked, see SyncManagerServices.h) and,
// when there is a code-entry target, the code is entered on the phone: a PUK
// with the preset new PIN, any other kind as it is; then the dialog ends
// with IDOK and the caller checks the phone's state again. Cancel changes
// nothing.
//
// SetRemembering(false) keeps the dialog away from the profile store
// entirely: the migration wizard asks a *source* phone's code with it,
// which must never overwrite the current profile's remembered code.
#include <string>

#include "phonemanager/shell/dialogs/CodeDialog.h"

namespace dravinsel {

class CodeEntryTarget;

class CPinCodeDlg : public CodeDialog {
 public:
  CPinCodeDlg(int kind, CodeEntryTarget* target, MainFrameServices& parent);

  void SetRemembering(bool remembering) { remembering_ = remembering; }
  // The result of the phone's EnterPin (0 when no target was asked).
  [[nodiscard]] int enterResult() const { return enterResult_; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void Initialise();

  CodeEntryTarget* target_;
  bool remembering_ = true;
  int enterResult_ = 0;
};

}  // namespace dravinsel
