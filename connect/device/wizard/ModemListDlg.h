#pragma once
// CModemListDlg: the modems declared on this machine, with their ports: the
// stand-in for the system's modem control panel, which the connection
// manager opens so the user can see, remove or move the modems dial-up
// uses (Linux has no modem list of its own; the modems are the records of
// platform/setup).
//
//   CModemListDlg dlg(parent);
//   dlg.DoModal();
//
// Remove takes the selected modem away (its record and its device); Move
// attaches it to the port chosen in the box (the ports present now). A
// failure is told in a message box and changes nothing.
#include <vector>

#include "platform/setup/SetupDevices.h"
#include "platform/ui/Dialog.h"

namespace nuvgprs {

class CModemListDlg : public plat::ui::Dialog {
 public:
  static constexpr std::uint32_t kTemplateId = 9100;
  static constexpr int kModemList = 1000;
  static constexpr int kRemove = 1001;
  static constexpr int kPorts = 1002;
  static constexpr int kMove = 1003;

  explicit CModemListDlg(plat::ui::Window* parent = nullptr);

 protected:
  bool OnInitDialog() override;

 private:
  void Refill();
  void OnRemove();
  void OnMove();
  void UpdateButtons();
  [[nodiscard]] int SelectedModem();

  std::vector<plat::DeclaredModem> modems_;
};

}  // namespace nuvgprs
