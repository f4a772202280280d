#pragma once
// "Wrong communication port declared for Windows modems" (dialog 149): on
// a system where the modem's port cannot be moved under the dial-up
// networking's feet, the user chooses how the modem and the phone come to
// the same port. `m_nChoice` is the chosen radio button (0 plug the phone
// on the modem's port, 1 move the modem and restart, 2 declare the modem
// again) after OK, -1 after Cancel.
#include <cstdint>
#include <string>

#include "platform/ui/Dialog.h"

namespace nuvgprs {

class CPortMismatchDlg : public plat::ui::Dialog {
 public:
  static constexpr int kTemplateId = 149;
  static constexpr int kFirstChoice = 1024;
  static constexpr int kLastChoice = 1026;
  static constexpr int kText = 1027;

  explicit CPortMismatchDlg(plat::ui::Window* parent = nullptr);

  std::uint32_t m_dwProfileKind = 0;
  std::uint32_t m_dwModemPort = 0;
  std::uint32_t m_dwPhonePort = 0;
  std::string m_strModemName;
  int m_nChoice = 0;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
};

}  // namespace nuvgprs
