#pragma once
// "Detection of the operator impossible" (dialog 217): the mobile did not
// tell its operator, so no profile could be added for it; the user is asked
// whether to make one by hand. The result is 1 (IDOK, "&Yes") or 2
// (IDCANCEL, "&No", also Escape); either way m_bDoNotAskAgain holds the box
// "Do not ask &again" (1000), which the caller stores as "SkipDetectUserMsg".
// A caller that knows the real cause (no operator database) puts it in
// m_strCause, shown instead of the mobile's explanation.
#include <string>

#include "platform/ui/Dialog.h"

namespace nuvgprs {

class COperatorUndetectedDlg : public plat::ui::Dialog {
 public:
  static constexpr int kTemplateId = 217;
  static constexpr int kDoNotAskAgain = 1000;
  static constexpr int kExplanation = 1001;

  explicit COperatorUndetectedDlg(plat::ui::Window* parent = nullptr);

  bool m_bDoNotAskAgain = false;
  // The real reason, when it is not the mobile's (no operator database is
  // installed): shown in place of the explanation.
  std::string m_strCause;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
};

}  // namespace nuvgprs
