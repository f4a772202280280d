#pragma once
// The choice of the mobile network operator (dialog 134): automatic
// selection, or manual selection among the operators the phone found, listed
// with their status picture and sorted by name.
//
// In automatic mode the list is disabled and "&Select" enabled; in manual
// mode "&Select" is enabled only while the selected operator is available or
// current, so a forbidden or unknown operator can never be chosen. OK fills
// the result: a copy of the chosen operator, or status -1, "< AUTOMATIC >"
// and "AUTO" for automatic selection. Cancel leaves the result untouched.
//
// At most 16 operators are shown; a status outside 0 to 3 (a phone's odd
// answer) is shown and treated as unknown.
#include <vector>

#include "phonemanager/shell/dialogs/OperatorRecord.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/ReportList.h"

namespace nuvedition {
class CEditionTexts;
}

namespace dravinsel {

class COperatorDlg : public plat::ui::Dialog {
 public:
  COperatorDlg(const OperatorRecord* operators, int count, const nuvedition::CEditionTexts& edition,
               plat::ui::Window* parent = nullptr);

  OperatorRecord m_result;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void FillList();
  void SetMode(bool manual);
  void UpdateSelectButton();
  [[nodiscard]] const OperatorRecord* SelectedOperator();

  std::vector<OperatorRecord> operators_;
  const nuvedition::CEditionTexts& edition_;
  plat::ui::ImageList images_;
  bool manual_ = false;
};

}  // namespace dravinsel
