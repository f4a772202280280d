#include "diagnostic/DiagnosticApp.h"

#include "connect/app/edition/EditionTexts.h"
#include "connect/network/wifi/WIFIDetect.h"
#include "diagnostic/DiagLayerServices.h"
#include "diagnostic/PSheetWiz.h"
#include "platform/registry/RegKey.h"
#include "platform/ui/PropertySheet.h"

namespace nuvdiag {

// The detector is made with the program: it loads the access library,
// opens its start-up log and runs the adapter detection once before the
// wizard shows.
CDiagnosticApp::CDiagnosticApp()
    : services_(std::make_unique<CDiagLayerServices>()), detector_(std::make_unique<nuvgprs::CWIFIDetect>()) {}

CDiagnosticApp::~CDiagnosticApp() {
  // The board objects go with the detector, before the layer's services.
  detector_.reset();
  services_.reset();
}

bool CDiagnosticApp::ReadWlanOption() {
  auto key = plat::RegKey::Open(plat::HKeyLocalMachine, "SOFTWARE\\NUV\\Dravinsel\\Install");
  if (!key.valid()) return false;
  return key.GetDword("WiFiOption", 0) == 1;
}

bool CDiagnosticApp::EnsureWlanDetector() {
  if (!detector_->IsLinked()) return false;
  if (wlanBoard_ != nullptr) return true;
  wlanBoard_ = detector_->Instanciate("", true);
  return wlanBoard_ != nullptr;
}

bool CDiagnosticApp::InitInstance() {
  wlanBoard_ = nullptr;
  wlanOption_ = ReadWlanOption();
  int result = 0;
  {
    CPSheetWiz sheet(1, nullptr, 0, wlanOption_);
    sheet.SetWlanHost(this);
    result = sheet.DoModal();
  }
  nuvedition::FreeEditionTexts();
  return result == plat::ui::ID_WIZFINISH;
}

}  // namespace nuvdiag
