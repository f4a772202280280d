#pragma once
// CWEPKeysDlg (template 243): the WEP keys of a protected network. Four
// keys of letters and digits (anything else typed is taken out at once,
// with a beep), their length ("64 Bits Wep": 5 characters, "128 Bits
// Wep": 13) and the key that transmits. OK checks every key typed against
// the length ("WEP key %d must be %d alphanumeric characters.", the dialog
// stays open) and needs at least one key.
//
// The keys are secrets: the edits show them masked unless the user ticks
// "Show the keys", and they are never traced. The caller takes them after
// OK and clears the dialog with ForgetKeys once they are applied.
#include <array>
#include <cstdint>
#include <string>

#include "connect/network/wifidlg/WiFiDialogHost.h"
#include "platform/ui/Dialog.h"

namespace nuvgprs {

class CWEPKeysDlg : public plat::ui::Dialog {
 public:
  static constexpr int kTemplateId = 243;
  static constexpr int kLengthList = 1107;
  static constexpr int kKeyEdits[4] = {1106, 1100, 1101, 1102};
  static constexpr int kFirstRadio = 1122;
  static constexpr int kLastRadio = 1125;
  static constexpr int kExplanation = 1115;
  static constexpr int kShowKeys = 1126;

  CWEPKeysDlg(IWiFiDialogHost& host, plat::ui::Window* parent = nullptr);
  ~CWEPKeysDlg() override;

  std::array<std::string, 4> m_keys;
  // In: the length entry to select (0 "64 Bits Wep", 1 "128 Bits Wep").
  // After OK: the keys' length, 5 or 13.
  std::uint32_t m_dwWepKeyLength = 0;
  std::uint32_t m_dwTransmitKey = 0;

  // Overwrites the keys held by the dialog.
  void ForgetKeys();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void OnKeyChanged(int index);
  void OnShowKeys();

  IWiFiDialogHost& host_;
  bool cleaning_ = false;
};

}  // namespace nuvgprs
