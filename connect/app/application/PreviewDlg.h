#pragma once
// CPreviewDlg: the first-run hint (dialog 137) that the program's features
// are reached through its tray icon, with the check box "Do not display
// this screen again" (1001), read after the box closes.
#include "platform/ui/Dialog.h"

namespace nuvgprs {

class CPreviewDlg : public plat::ui::Dialog {
 public:
  static constexpr int kTemplateId = 137;
  static constexpr int kHideAgain = 1001;

  explicit CPreviewDlg(plat::ui::Window* parent = nullptr);
  [[nodiscard]] bool HideAgain() const { return hideAgain_; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  bool hideAgain_ = false;
};

}  // namespace nuvgprs
