// The Diagnosis button's dialog until the connection manager's dialog 154
// is there to be called: the four reports in one information box.
#include "connect/device/wizard/AddWizardBase.h"
#include "platform/ui/MessageBox.h"

namespace nuvgprs {

void RunDetectDiagnosis(const DetectDiagnosisRequest& request, plat::ui::Window* parent) {
  std::string text = request.tapi + "\n\n" + request.com;
  if (request.irdaShown) text += "\n\n" + request.irda;
  if (request.wifiShown) text += "\n\n" + request.wifi;
  (void)plat::ui::MessageBox(parent, text, "Device detection diagnosis", plat::ui::MB_OK | plat::ui::MB_ICONINFORMATION);
}

}  // namespace nuvgprs
