#pragma once
// CAddWizDetectPage: the wizard's first page: an automatic search of every
// kind and every COM port (recommended), or the expert device-type page.
// With the automatic choice Next searches and jumps to the device page,
// skipping the device-type page; a search the user stopped keeps the page,
// ready for another attempt. CAddWiz1Dlg is the page on template 151.
#include <cstdint>

#include "connect/device/wizard/AddWizSearchPage.h"
#include "connect/device/wizard/AddWizardIds.h"

namespace nuvgprs {

class CAddWizDetectPage : public CAddWizSearchPage {
 public:
  CAddWizDetectPage(plat::ui::DialogTemplate dialogTemplate, int nextPage, const AddWizardIds& ids);

  // The automatic search, on the user-interface thread.
  void RunAutoDetection();

  int m_nextPage;
  // 1 when "Detect the mobile automatically" is the choice.
  std::uint32_t m_automatic = 1;

 protected:
  bool OnInitDialog() override;
  bool OnSetActive() override;
  int OnWizardNext() override;
  bool OnWizardFinish() override;
  void OnSearchStopping() override;

 private:
  void OnChoice();
  void SetNextButtons();

  int automaticRadio_;
  int manualRadio_;
  int notice_;
};

class CAddWiz1Dlg : public CAddWizDetectPage {
 public:
  explicit CAddWiz1Dlg(const AddWizardIds& ids = {});
};

}  // namespace nuvgprs
