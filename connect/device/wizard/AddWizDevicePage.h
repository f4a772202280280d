#pragma once
// CAddWizDevicePage: the devices the last search found, with their
// connection and type; the chosen one becomes the sheet's line record
// (ApplySelection) on Next, Finish or a double click. A serial port that a
// TAPI line of the search also uses asks first (No is the default, and
// stays). With nothing found the page says so (string 187), opens the
// diagnosis and refuses to be shown. CAddWiz3Dlg is the page on template
// 153, whose Back returns to page 151 after an automatic search.
#include <cstdint>

#include "connect/device/wizard/AddWizardIds.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/PropertySheet.h"

namespace nuvgprs {

class CAddWizardBase;

class CAddWizDevicePage : public plat::ui::PropertyPage {
 public:
  CAddWizDevicePage(plat::ui::DialogTemplate dialogTemplate, int backPage, const AddWizardIds& ids);

  void SetSheet(CAddWizardBase* sheet) { m_sheet = sheet; }
  // True when the selection may be taken; the sheet's selected item is then
  // the first selected row's data.
  bool ValidateSelection();

  int m_backPage;
  CAddWizardBase* m_sheet = nullptr;

 protected:
  bool OnInitDialog() override;
  bool OnSetActive() override;
  int OnWizardNext() override;
  int OnWizardBack() override;
  bool OnWizardFinish() override;

 private:
  void UpdateButtons();
  void OnDoubleClick();
  void OnDiagnosis();
  void FillList();

  AddWizardIds ids_;
  plat::ui::ImageList images_;
};

class CAddWiz3Dlg : public CAddWizDevicePage {
 public:
  explicit CAddWiz3Dlg(const AddWizardIds& ids = {});
};

}  // namespace nuvgprs
