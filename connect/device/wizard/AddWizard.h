#pragma once
// CAddWizard: the connection manager's add-device wizard, its three pages
// (151, 152, 153) on one sheet in wizard mode. The connection controller
// runs it modally and, after ID_WIZFINISH (12325), takes m_line as the
// current line:
//
//   CAddWizard wizard(169, parent);
//   if (wizard.DoModal() == plat::ui::ID_WIZFINISH) line = wizard.m_line;
//
// The hide flag follows the system's version (Windows 2000 and XP), infrared
// is not offered, wireless LAN when the application's WiFi_Detect setting
// is set, and the choices persist in the registry.
#include <cstdint>
#include <memory>

#include "connect/device/wizard/AddWizDetectPage.h"
#include "connect/device/wizard/AddWizDevicePage.h"
#include "connect/device/wizard/AddWizTypePage.h"
#include "connect/device/wizard/AddWizardBase.h"

namespace nuvgprs {

class CAddWizard : public CAddWizardBase {
 public:
  CAddWizard(std::uint32_t captionId, plat::ui::Window* parent = nullptr, int startPage = 0);
  ~CAddWizard() override;

 private:
  std::unique_ptr<CAddWiz1Dlg> detectPage_;
  std::unique_ptr<CAddWiz2Dlg> typePage_;
  std::unique_ptr<CAddWiz3Dlg> devicePage_;
};

}  // namespace nuvgprs
