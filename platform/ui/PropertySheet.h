#pragma once
// A property sheet (CPropertySheet with CPropertyPage): a dialog with a tab
// per page and the sheet's own OK and Cancel. Each page is a dialog built
// from its template as a child of the tab control, so it keeps its control
// ids (two pages of one template do not mix). OK asks every page's OnApply
// in order (a page that refuses keeps the sheet open and is shown); Cancel
// ends the sheet and changes nothing.
//
// The test driver sees the page on show as the active dialog; a control
// the page does not have (OK, Cancel) is looked up in the sheet.
#include <string>
#include <vector>

#include "platform/ui/Dialog.h"

namespace plat::ui {

class PropertyPage : public Dialog {
 public:
  using Dialog::Dialog;
  // True when the page's values are good and taken.
  virtual bool OnApply() { return true; }
};

class PropertySheet : public Dialog {
 public:
  static constexpr int kTabControlId = 12320;
  explicit PropertySheet(std::string_view title, Window* parent = nullptr);
  ~PropertySheet() override;
  // Not owned; added before DoModal, shown under its template's title unless given one.
  void AddPage(PropertyPage* page, std::string_view tabTitle = {});
  [[nodiscard]] int GetPageCount() const { return static_cast<int>(pages_.size()); }
  void SetActivePage(int index);

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  std::string title_;
  std::vector<std::pair<PropertyPage*, std::string>> pages_;
};

}  // namespace plat::ui
