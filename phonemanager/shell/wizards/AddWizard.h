#pragma once
// CAddWizard: the add-device wizard, which declares the phone or modem a
// new profile reaches its phone through. Its three pages: preparing the
// detection (139), the detection's parameters (140) and the device to use
// (141); infrared is offered and the choices are kept in the registry.
// DoModal gives ID_WIZFINISH when the user finished; m_device is then the
// chosen device's record. Any other result leaves the record and the
// registry as they were.
#include <cstdint>

#include "phonemanager/shell/wizards/AddWizardBase.h"
#include "phonemanager/shell/wizards/DetectPages.h"

namespace dravinsel {

class CAddWiz1Dlg : public CDetectStartPage {
 public:
  explicit CAddWiz1Dlg(CAddWizardBase* sheet);
};

class CAddWiz2Dlg : public CDetectParamsPage {
 public:
  explicit CAddWiz2Dlg(CAddWizardBase* sheet);
};

class CAddWiz3Dlg : public CDeviceChoicePage {
 public:
  explicit CAddWiz3Dlg(CAddWizardBase* sheet);
};

class CAddWizard : public CAddWizardBase {
 public:
  // The profile store passes caption 169, the main window and page 0.
  CAddWizard(std::uint32_t captionId, plat::ui::Window* parent, int startPage, nuvgprs::CLogClient* log = nullptr);

  CAddWiz1Dlg m_page1;
  CAddWiz2Dlg m_page2;
  CAddWiz3Dlg m_page3;
};

}  // namespace dravinsel
