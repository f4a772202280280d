#pragma once
// The diagnostic wizard's small dialogs.
//
// CPinCodeDlg (215): the code the phone asks for (kind 2 SIM PIN, 3 phone
// PIN, 4 SIM PIN2, 5 SIM PUK, 6 SIM PUK2, 0 blocked; other kinds no name).
// The edit (1177) shows a star per character and keeps decimal digits only:
// a character that is no digit is taken out again with the warning beep.
// There is no limit of digits here; the device layer sends only a code it
// may send. For a PUK kind the dialog also asks the new PIN twice (1178,
// 1179), since a phone unblocks a SIM only with the PIN it is to have.
// OK with a code of digits sends it once (a PUK as "+CPIN=<puk>,<new PIN>")
// and ends with IDOK whatever the phone answered; otherwise message 327 (or
// 331 when the new PINs differ) and the fields are filled again. Cancel
// ends with IDCANCEL and sends nothing. No code is kept after OK.
//
// CDetectDiagDlg (142, "Device detection diagnosis"): the four reports of
// the last search in read-only fields - TAPI (1026), serial ports (1006),
// infrared (1003) and wireless LAN (1015) - and Close (2). A row the sheet
// does not offer is hidden; what lies below moves up and the dialog gets
// shorter by as much.
//
// CInitPhoneDlg (155): "Initializing cell phone...", modeless, while the
// mobile detection talks to the phone.
#include <cstdint>
#include <string>
#include <string_view>

#include "connect/device/wizard/AddWizardBase.h"
#include "platform/ui/Dialog.h"

namespace nuvgprs {
class CGSMInfo_Generic;
}

namespace nuvdiag {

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

  CPinCodeDlg(int kind, nuvgprs::CGSMInfo_Generic* device, plat::ui::Window* parent = nullptr);

  // The kind's name (strings 308-313), empty for other kinds.
  [[nodiscard]] static std::string KindName(int kind);
  [[nodiscard]] static bool IsPukKind(int kind) { return kind == 5 || kind == 6; }
  // A non-empty text of decimal digits.
  [[nodiscard]] static bool IsDigits(std::string_view text);

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void Fill();
  void OnCodeChanged(int id);

  int kind_;
  nuvgprs::CGSMInfo_Generic* device_;
};

class CDetectDiagDlg : public plat::ui::Dialog {
 public:
  static constexpr int kTemplateId = 142;
  static constexpr int kIrdaReport = 1003;
  static constexpr int kComReport = 1006;
  static constexpr int kTapiReport = 1026;
  static constexpr int kWiFiReport = 1015;
  static constexpr int kIrdaIcon = 1512;
  static constexpr int kWiFiIcon = 1110;
  static constexpr int kClose = 2;

  CDetectDiagDlg(const nuvgprs::DetectDiagnosisRequest& request, plat::ui::Window* parent = nullptr);

 protected:
  bool OnInitDialog() override;

 private:
  void MoveUp(int id, int distance);
  void Shorten(int distance);

  nuvgprs::DetectDiagnosisRequest request_;
};

// Puts icon resource `icon` into the picture control of a dialog or page.
void ShowIcon(plat::ui::Window& dialog, int control, std::uint32_t icon);

// The Diagnostic button's dialog, as the sheet hands it to the list page.
void RunDiagDetectDiagnosis(const nuvgprs::DetectDiagnosisRequest& request, plat::ui::Window* parent);

class CInitPhoneDlg : public plat::ui::Dialog {
 public:
  static constexpr int kTemplateId = 155;
  explicit CInitPhoneDlg(plat::ui::Window* parent = nullptr);
};

}  // namespace nuvdiag
