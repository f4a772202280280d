/*
 * Runs the add-device wizard and its diagnosis dialog modally, handing the wizard's end code and
 * chosen line back as a plain outcome.
 */
#include "connect/network/controller/AddWizardRunner.h"

#include "connect/app/dialogs/DetectDiagDlg.h"
#include "connect/device/wizard/AddWizard.h"
#include "connect/network/controller/GPRSUI.h"
#include "platform/ui/PropertySheet.h"

namespace nuvgprs {

void ShowDetectDiagnosis(const DetectDiagnosisRequest& request, plat::ui::Window* parent) {
  CDetectDiagDlg diagnosis(request.irdaShown, request.wifiShown, parent);
  diagnosis.m_strTapi = request.tapi;
  diagnosis.m_strCom = request.com;
  diagnosis.m_strIrDA = request.irda;
  diagnosis.m_strWiFi = request.wifi;
  (void)diagnosis.DoModal();
}

// The returned function holds a reference to the controller, which must therefore outlive it.
AddWizardRunner MakeAddWizardRunner(CGPRSUI& controller) {
  return [&controller](std::uint32_t captionId, plat::ui::Window* parent) {
    CAddWizard wizard(captionId, parent);
    wizard.m_runDiagnosis = ShowDetectDiagnosis;
    // The wizard is a local object, so it must leave the controller's dialog stack before this
    // function returns.
    controller.PushDialog(&wizard);
    const int code = wizard.DoModal();
    controller.PopDialog();
    AddWizardOutcome outcome;
    // Only Finish is translated; another end code passes through unchanged, and the line is copied
    // in either case.
    outcome.code = code == plat::ui::ID_WIZFINISH ? AddWizardOutcome::kFinish : code;
    outcome.line = wizard.m_line;
    return outcome;
  };
}

}  // namespace nuvgprs
