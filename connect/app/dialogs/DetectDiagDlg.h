#pragma once
// "Device detection diagnosis" (dialog 154), opened by the add-device
// wizard's "&Diagnosis" button: what the last search found, in four
// read-only fields from top to bottom - the TAPI report (1026), the COM
// report (1004), the infrared report (1003) and the wireless LAN report
// (1007) - each with its icon (1309, 1310, 1096, 1110), and "Close".
//
//   CDetectDiagDlg diag(irdaSearched, wifiSearched, wizard);
//   diag.m_strTapi = ...; diag.m_strCom = ...; diag.m_strIrDA = ...; diag.m_strWiFi = ...;
//   diag.DoModal();
//
// A section not shown is hidden with its icon, what lies below it moves up
// by the distance between the tops of the two fields, and the window gets
// shorter by as much; without the fourth section the Close button moves up
// to where that field began.
#include <string>

#include "platform/ui/Dialog.h"

namespace nuvgprs {

class CDetectDiagDlg : public plat::ui::Dialog {
 public:
  static constexpr int kTemplateId = 154;
  static constexpr int kTapiReport = 1026;
  static constexpr int kComReport = 1004;
  static constexpr int kIrdaReport = 1003;
  static constexpr int kWiFiReport = 1007;
  static constexpr int kTapiIcon = 1309;
  static constexpr int kComIcon = 1310;
  static constexpr int kIrdaIcon = 1096;
  static constexpr int kWiFiIcon = 1110;
  static constexpr int kClose = plat::ui::IDCANCEL;

  CDetectDiagDlg(bool showIrDA, bool showWiFi, plat::ui::Window* parent = nullptr);

  std::string m_strTapi;
  std::string m_strCom;
  std::string m_strIrDA;
  std::string m_strWiFi;

 protected:
  bool OnInitDialog() override;

 private:
  // Moves the control up by `distance` pixels (nothing when it is missing).
  void MoveUp(int id, int distance);
  void Shorten(int distance);

  bool showIrDA_;
  bool showWiFi_;
};

}  // namespace nuvgprs
