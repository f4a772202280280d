/*
 * Builds the wizard from three pages it owns and settings read from the device layer. The base
 * constructor runs before the pages exist, so the links between sheet and pages are made in the
 * body.
 */
#include "connect/device/wizard/AddWizard.h"

#include "connect/device/DeviceLayerServices.h"

namespace nuvgprs {

CAddWizard::CAddWizard(std::uint32_t captionId, plat::ui::Window* parent, int startPage)
    : CAddWizardBase(DeviceLayerServices().ApplicationLog(), HideComPortsOfTapiLines(), AddWizardText(captionId),
                     false, DeviceLayerServices().WiFiDetectSetting() != 0, parent, startPage, true),
      detectPage_(std::make_unique<CAddWiz1Dlg>()),
      typePage_(std::make_unique<CAddWiz2Dlg>()),
      devicePage_(std::make_unique<CAddWiz3Dlg>()) {
  AddPage(detectPage_.get());
  AddPage(typePage_.get());
  AddPage(devicePage_.get());
  // DoModal hands the stored choices to the pages through these pointers and skips a null one.
  m_page1 = detectPage_.get();
  m_page2 = typePage_.get();
  m_page3 = devicePage_.get();
  detectPage_->SetSheet(this);
  typePage_->SetSheet(this);
  devicePage_->SetSheet(this);
  SetWizardMode();
}

CAddWizard::~CAddWizard() = default;

}  // namespace nuvgprs
