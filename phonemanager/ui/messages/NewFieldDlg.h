#pragma once
// "New field" (dialog 223): a new Text field ("str[n]" of MessageText with
// the text, n the highest index + 1) or a new list of choices (an empty
// first value "<name>[n]" of MessageList, then the list-of-choices dialog
// in edit mode so that the user enters its values). OK with an empty text
// does nothing and the dialog stays open.
#include "platform/ui/Dialog.h"

namespace dravinsel {

class CNewFieldDlg : public plat::ui::Dialog {
 public:
  explicit CNewFieldDlg(plat::ui::Window* parent = nullptr);

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void ShowKindLabel();
};

}  // namespace dravinsel
