#pragma once
// A property sheet (CPropertySheet with CPropertyPage): a dialog with a tab
// per page and the sheet's own OK and Cancel. Each page is a dialog built
// from its template as a child of the tab control, so it keeps its control
// ids (two pages of one template do not mix). OK asks every page's OnApply
// in order (a page that refuses keeps the sheet open and is shown); Cancel
// ends the sheet and changes nothing.
//
// Activation: when the sheet opens, its active page gets OnSetActive; a
// change of tab asks the page left OnKillActive (false keeps it) and then
// the new one OnSetActive. OK asks the active page OnKillActive first.
//
// The test driver sees the page on show as the active dialog; a control
// the page does not have (OK, Cancel) is looked up in the sheet.
#include <string>
#include <vector>

#include "platform/ui/Dialog.h"

namespace plat::ui {

class PropertySheet;

class PropertyPage : public Dialog {
 public:
  using Dialog::Dialog;
  // True when the page's values are good and taken.
  virtual bool OnApply() { return true; }
  // The page is shown; false: it could not be (the sheet stays where it was).
  virtual bool OnSetActive() { return true; }
  // The page is left; false keeps it shown.
  virtual bool OnKillActive() { return true; }
  // The sheet the page is on (while the sheet is open).
  [[nodiscard]] PropertySheet* GetSheet() const { return sheet_; }

 private:
  friend class PropertySheet;
  PropertySheet* sheet_ = nullptr;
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
  [[nodiscard]] int GetActiveIndex() const { return active_; }
  [[nodiscard]] PropertyPage* GetPage(int index) const;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  std::string title_;
  void OnTabChanged(int index);

  std::vector<std::pair<PropertyPage*, std::string>> pages_;
  int active_ = 0;
  bool switching_ = false;
};

}  // namespace plat::ui
