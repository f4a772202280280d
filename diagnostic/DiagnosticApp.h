#pragma once
// CDiagnosticApp: the diagnostic wizard's program object: its wireless LAN
// detector, made with it (its start-up log "WiFiStartup.rlg" in the
// temporary folder and one adapter detection), and the one modal wizard
// the program runs.
//
//   nuvdiag::CDiagnosticApp app;
//   return app.InitInstance() ? 0 : 1;
//
// Wireless LAN tests are offered exactly when HKLM
// "SOFTWARE\NUV\Dravinsel\Install" "WiFiOption" is the DWORD 1.
#include <memory>

#include "diagnostic/DiagDevice.h"

namespace nuvgprs {
class CNDIS_Generic;
class CWIFIDetect;
}  // namespace nuvgprs

namespace nuvdiag {

class CDiagLayerServices;

class CDiagnosticApp : public IDiagWlanHost {
 public:
  CDiagnosticApp();
  ~CDiagnosticApp() override;
  CDiagnosticApp(const CDiagnosticApp&) = delete;
  CDiagnosticApp& operator=(const CDiagnosticApp&) = delete;

  // Runs the wizard; true when it ended with Finish.
  bool InitInstance();
  bool EnsureWlanDetector() override;
  [[nodiscard]] nuvgprs::CNDIS_Generic* wlanBoard() const override { return wlanBoard_; }
  [[nodiscard]] bool wlanOption() const { return wlanOption_; }
  [[nodiscard]] static bool ReadWlanOption();

 private:
  std::unique_ptr<CDiagLayerServices> services_;
  std::unique_ptr<nuvgprs::CWIFIDetect> detector_;
  nuvgprs::CNDIS_Generic* wlanBoard_ = nullptr;
  bool wlanOption_ = false;
};

}  // namespace nuvdiag
