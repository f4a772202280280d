#pragma once
// The PIN2 asked before call barring is changed (dialog 7705, "PIN Code 2"):
// one digits-only field; OK copies its text into the caller's string,
// Cancel empties the caller's string.
#include <string>

#include "platform/ui/Dialog.h"

namespace dravinsel {

class CPin2Dlg : public plat::ui::Dialog {
 public:
  CPin2Dlg(std::string& code, plat::ui::Window* parent);

 protected:
  void OnOK() override;
  void OnCancel() override;

 private:
  std::string& code_;
};

}  // namespace dravinsel
