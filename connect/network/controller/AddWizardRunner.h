#pragma once
// How the controller's detection runs the add-device wizard: a function the
// program installs (the wizard's own run, modal over the given parent), so
// that the controller needs nothing of the wizard but what it hands back.
// Without one the detection finds nothing, as a cancelled wizard.
#include <cstdint>
#include <functional>

#include "connect/device/NUVLine.h"

namespace plat::ui {
class Window;
}

namespace nuvgprs {

struct AddWizardOutcome {
  static constexpr int kFinish = 12325;  // ID_WIZFINISH
  int code = 0;        // kFinish when the user ended with Finish
  CNUVLine line;       // the chosen device (type 7: a wireless LAN adapter, its block in the parameters)
};

// (caption string id, parent window) -> what the user chose.
using AddWizardRunner = std::function<AddWizardOutcome(std::uint32_t captionId, plat::ui::Window* parent)>;

class CGPRSUI;
struct DetectDiagnosisRequest;

// The add-device wizard itself, on the controller's dialog stack while it
// runs, its "&Diagnosis" button showing ShowDetectDiagnosis.
[[nodiscard]] AddWizardRunner MakeAddWizardRunner(CGPRSUI& controller);
// The detection diagnosis (dialog 154) of the wizard's last search.
void ShowDetectDiagnosis(const DetectDiagnosisRequest& request, plat::ui::Window* parent);

}  // namespace nuvgprs
