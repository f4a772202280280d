#pragma once
// The two status windows of one text line: "Mobile initialisation..."
// (dialog 155), shown while the controller opens and checks the mobile, and
// "Installing driver. Please wait..." (dialog 200), shown while a modem
// driver is installed. Both are modeless; the caller creates them
// (Create), works, and destroys them (DestroyWindow).
//
// While a modal window of the program is up (a question, an error, the PIN
// dialog) a status window steps aside, and comes back once it is gone if
// the work goes on: the line it shows would otherwise stay as an empty
// rectangle under the message box, its text covered.
//
// CMobileInitDlg centres itself over the window it is given at construction
// (the application's dialog parent of the desktop: the skinned main window
// when it is in use, none for the screen). CDriverInstallDlg centres itself
// only over a skinned main window; without one it keeps its place.
#include "platform/ui/Dialog.h"

namespace nuvgprs {

// Hides `window` while another modal window of the program is shown.
void StepAsideForModalWindows(plat::ui::Dialog& window);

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
