#pragma once
// The connection manager's SIM code entry (dialog 215), opened by the
// controller's SIM check while the phone waits for a code. It names the code
// (kind 2 SIM PIN, 3 phone PIN, 4 SIM PIN2, 5 SIM PUK, 6 SIM PUK2, 0 blocked;
// other kinds no name), warns that a wrong code may block the SIM, and takes
// the code in a centred password edit (1177) that keeps digits only, at
// most 8: any other character typed or pasted is removed where it stands,
// with the warning beep, and what the user typed around it stays.
//
// For the PUK kinds the dialog also asks the new PIN that the unblocking
// sets, twice (1178, 1179): no PIN is ever chosen for the user.
//
// OK checks the codes (4 to 8 digits; for a PUK both new PINs alike) and
// otherwise shows message 327 (or 331 when the new PINs differ) and stays
// open with empty fields. A valid entry is sent once with the model's
// EnterPin - a PUK kind as "+CPIN=<puk>,<new PIN>", others as the PIN alone -
// and the dialog ends with IDOK whatever the phone answered: the caller
// reads the PIN state again. Without a model object nothing is sent. No code
// is kept by the dialog after it ends, nor written anywhere but to the phone.
#include <string>
#include <string_view>

#include "platform/ui/Dialog.h"

namespace nuvgprs {

class CGSMInfo_Generic;

class CPinCodeDlg : public plat::ui::Dialog {
 public:
  static constexpr int kTemplateId = 215;
  static constexpr int kExplanation = 1170;
  static constexpr int kWarning = 1174;
  static constexpr int kKindName = 1176;
  static constexpr int kCode = 1177;
  static constexpr int kNewPin = 1178;
  static constexpr int kNewPinAgain = 1179;
  static constexpr int kNewPinLabel = 1180;
  static constexpr int kNewPinAgainLabel = 1181;
  static constexpr std::size_t kMaxDigits = 8;

  CPinCodeDlg(int kind, CGSMInfo_Generic* device, plat::ui::Window* parent = nullptr);
  ~CPinCodeDlg() override;

  // The kind's name (strings 308-313), empty for other kinds.
  [[nodiscard]] static std::string KindName(int kind);
  [[nodiscard]] static bool IsPukKind(int kind) { return kind == 5 || kind == 6; }
  // 4 to 8 decimal digits.
  [[nodiscard]] static bool IsValidCode(std::string_view code);
  // The text with every character but a digit removed, cut to 8 digits.
  [[nodiscard]] static std::string KeepCodeDigits(std::string_view text);

  // The phone's answer to the code sent (0 when nothing was sent).
  [[nodiscard]] int enterResult() const { return enterResult_; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void Initialise();
  void OnCodeChanged(int id);
  void Refuse(std::uint32_t messageId);

  int kind_;
  CGSMInfo_Generic* device_;
  int enterResult_ = 0;
};

}  // namespace nuvgprs
