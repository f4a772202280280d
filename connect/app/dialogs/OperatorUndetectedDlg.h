#pragma once
// "Detection of the operator impossible" (dialog 217): the mobile did not
// tell its operator, so no profile could be added for it; the user is asked
// whether to make one by hand. The result is 1 (IDOK, "&Yes") or 2
// (IDCANCEL, "&No", also Escape); either way m_bDoNotAskAgain holds the box
// "Do not ask &again" (1000), which the caller stores as "SkipDetectUserMsg".
#include "platform/ui/Dialog.h"

namespace nuvgprs {

class COperatorUndetectedDlg : public plat::ui::Dialog {
 public:
  static constexpr int kTemplateId = 217;
  static constexpr int kDoNotAskAgain = 1000;

  explicit COperatorUndetectedDlg(plat::ui::Window* parent = nullptr);

  bool m_bDoNotAskAgain = false;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
};

}  // namespace nuvgprs
