#pragma once
// The first-run hint (dialog 137): "Click on the icon in the task bar to get
// the connected mobile features :", what the program does for the user
// (62508), and "Do not display this screen again" (1003). OK and Cancel
// both read the box into m_bDoNotShowAgain, which the caller stores as
// "HidePreview".
#include "platform/ui/Dialog.h"

namespace nuvgprs {

class CTaskbarHintDlg : public plat::ui::Dialog {
 public:
  static constexpr int kTemplateId = 137;
  static constexpr int kDoNotShowAgain = 1003;
  static constexpr int kText = 62508;

  explicit CTaskbarHintDlg(plat::ui::Window* parent = nullptr);

  bool m_bDoNotShowAgain = false;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
};

}  // namespace nuvgprs
