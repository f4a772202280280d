#pragma once
// The window shown while a dial-up connection is hung up (dialog 148):
// "Disconnecting from "<name>"..." as its title and "Closing line..." as
// its status. Modeless, with no way to cancel: the Cancel button of the
// template is hidden and the window ends just below where it was. The
// caller sets the name, creates it, hangs up and destroys it.
#include <string>

#include "platform/ui/Dialog.h"

namespace nuvgprs {

class CCloseLineDlg : public plat::ui::Dialog {
 public:
  static constexpr int kTemplateId = 148;
  static constexpr int kStatus = 1002;

  explicit CCloseLineDlg(plat::ui::Window* centreOver = nullptr);

  std::string m_strName;

 protected:
  bool OnInitDialog() override;
  // Nothing: a hang-up under way is not cancelled.
  void OnCancel() override {}

 private:
  plat::ui::Window* centreOver_;
};

}  // namespace nuvgprs
