#pragma once
// The two status windows of one text line: "Mobile initialisation..."
// (dialog 155), shown while the controller opens and checks the mobile, and
// "Installing driver. Please wait..." (dialog 200), shown while a modem
// driver is installed. Both are modeless; the caller creates them
// (Create), works, and destroys them (DestroyWindow).
//
// CMobileInitDlg centres itself over the window it is given at construction
// (the application's dialog parent of the desktop: the skinned main window
// when it is in use, none for the screen). CDriverInstallDlg centres itself
// only over a skinned main window; without one it keeps its place.
#include "platform/ui/Dialog.h"

namespace nuvgprs {

class CMobileInitDlg : public plat::ui::Dialog {
 public:
  static constexpr int kTemplateId = 155;
  explicit CMobileInitDlg(plat::ui::Window* centreOver = nullptr);

 protected:
  bool OnInitDialog() override;

 private:
  plat::ui::Window* centreOver_;
};

class CDriverInstallDlg : public plat::ui::Dialog {
 public:
  static constexpr int kTemplateId = 200;
  explicit CDriverInstallDlg(plat::ui::Window* skinnedMainWindow = nullptr);

 protected:
  bool OnInitDialog() override;

 private:
  plat::ui::Window* skinned_;
};

}  // namespace nuvgprs
