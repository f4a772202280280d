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
// Wizard mode (SetWizardMode before DoModal): one page at a time, no tabs,
// and the buttons Back (ID_WIZBACK), Next (ID_WIZNEXT), Finish
// (ID_WIZFINISH) and Cancel. The active page chooses which are offered with
// SetWizardButtons, or by posting kSetWizardButtons (WM_USER + 112) to the
// sheet with the PSWIZB_* flags as lParam: Back 1, Next 2, Finish 4 (in
// Next's place), disabled Finish 8. Next and Back ask the page
// (OnWizardNext / OnWizardBack): 0 goes to the neighbouring page, -1 stays,
// another value is the template id of the page to go to; the page left is
// asked OnKillActive first. A page whose OnSetActive answers false is not
// shown: the page that was left stays (when the sheet opens, on a page that
// refuses, the ones after it are tried). Finish asks OnWizardFinish, and the sheet
// ends with ID_WIZFINISH; Cancel (the button, Escape, the close box) asks
// the active page's OnQueryCancel and ends with IDCANCEL only when it
// agrees.
//
// The test driver sees the page on show as the active dialog; a control
// the page does not have (OK, Cancel, the wizard buttons) is looked up in
// the sheet.
#include <string>
#include <vector>

#include "platform/messages/MessageTypes.h"
#include "platform/ui/Dialog.h"

namespace plat::ui {

inline constexpr int ID_WIZBACK = 12323;
inline constexpr int ID_WIZNEXT = 12324;
inline constexpr int ID_WIZFINISH = 12325;
inline constexpr unsigned PSWIZB_BACK = 1;
inline constexpr unsigned PSWIZB_NEXT = 2;
inline constexpr unsigned PSWIZB_FINISH = 4;
inline constexpr unsigned PSWIZB_DISABLEDFINISH = 8;

class PropertySheet;

class PropertyPage : public Dialog {
 public:
  using Dialog::Dialog;
  // True when the page's values are good and taken.
  virtual bool OnApply() { return true; }
  // The page is shown; false: it could not be (the sheet stays where it was;
  // in wizard mode the page beyond it is tried).
  virtual bool OnSetActive() { return true; }
  // The page is left; false keeps it shown. (In wizard mode the controls'
  // values are taken first.)
  virtual bool OnKillActive() { return true; }
  // Wizard mode.
  // 0: the neighbouring page; -1: stay; else the template id of the target.
  virtual int OnWizardNext() { return 0; }
  virtual int OnWizardBack() { return 0; }
  // True ends the sheet with ID_WIZFINISH (the default takes the values).
  virtual bool OnWizardFinish() { return UpdateData(true); }
  // True lets Cancel end the sheet.
  virtual bool OnQueryCancel() { return true; }

  // The sheet the page is on (null before it is added).
  [[nodiscard]] PropertySheet* GetSheet() const { return sheet_; }
  // Marks the page changed (or not) for its sheet's Apply button (12321,
  // enabled while a page is modified; it applies every page as OK does,
  // without ending the sheet).
  void SetModified(bool changed = true);
  [[nodiscard]] bool IsModified() const { return modified_; }

 protected:
  // Enter and Escape in a page are the sheet's.
  void OnOK() override;
  void OnCancel() override;

 private:
  friend class PropertySheet;
  PropertySheet* sheet_ = nullptr;
  bool modified_ = false;
};

class PropertySheet : public Dialog {
 public:
  static constexpr int kTabControlId = 12320;
  static constexpr MessageId kSetWizardButtons = WM_USER + 112;
  static constexpr int kApplyId = 12321;

  explicit PropertySheet(std::string_view title, Window* parent = nullptr);
  ~PropertySheet() override;
  // Not owned; added before DoModal, shown under its template's title unless given one.
  void AddPage(PropertyPage* page, std::string_view tabTitle = {});
  [[nodiscard]] int GetPageCount() const { return static_cast<int>(pages_.size()); }
  [[nodiscard]] PropertyPage* GetPage(int index) const;
  [[nodiscard]] int GetPageIndex(const PropertyPage* page) const;
  // Before DoModal: the page shown first. In wizard mode while running:
  // activates that page (asking its OnSetActive).
  void SetActivePage(int index);
  [[nodiscard]] int GetActiveIndex() const { return active_; }
  [[nodiscard]] PropertyPage* GetActivePage() const { return GetPage(active_); }

  void SetWizardMode() { wizard_ = true; }
  [[nodiscard]] bool IsWizard() const { return wizard_; }
  // PSWIZB_* flags; 0 disables every wizard button (Cancel stays).
  void SetWizardButtons(unsigned flags);
  [[nodiscard]] unsigned GetWizardButtons() const { return wizardButtons_; }
  // What the buttons do, for the pages (a double click that finishes).
  void PressNext();
  void PressBack();
  void PressFinish();
  // Cancel as the button does (asking the active page in wizard mode), and
  // Enter: Next or Finish in wizard mode, OK otherwise.
  void PressCancel() { OnCancel(); }
  void PressDefault() { OnOK(); }
  // Every page's OnApply; false (and that page shown) at the first refusal.
  bool ApplyPages();
  // Enables Apply while a page is modified.
  void UpdateApplyButton();

  LResult WindowProc(MessageId message, WParam wParam, LParam lParam) override;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void LayOutTabs(int width, int height);
  void OnTabChanged(int index);
  void LayOutWizard(int width, int height);
  // Shows the page at `index` or the first beyond it in `step`'s direction
  // that accepts; false (nothing changed) when none does.
  bool Activate(int index, int step);
  void ShowPage(int index);

  std::string title_;
  std::vector<std::pair<PropertyPage*, std::string>> pages_;
  bool wizard_ = false;
  int active_ = 0;
  unsigned wizardButtons_ = PSWIZB_BACK | PSWIZB_NEXT;
  bool switching_ = false;
};

}  // namespace plat::ui
