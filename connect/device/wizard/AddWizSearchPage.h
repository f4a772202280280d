#pragma once
// What the two pages that start a search share: they are the search's view
// (IDetectView: captions and the status text) and, through their progress
// bar, its progress (IDetectProgress); while the search runs every wizard
// button is off and Cancel only stops it (string 17500 in the status text,
// the sheet's Cancel disabled until the search ended).
#include <string>

#include "connect/device/DetectView.h"
#include "platform/ui/PropertySheet.h"

namespace nuvgprs {

class CAddWizardBase;

class CAddWizSearchPage : public plat::ui::PropertyPage, public IDetectView, public IDetectProgress {
 public:
  CAddWizSearchPage(plat::ui::DialogTemplate dialogTemplate, int progressId, int statusId);

  // IDetectView
  void SetItemText(int id, std::string_view text) override;
  void EnableItem(int id, bool enable) override;
  bool HandleDialogMessage(const plat::Message& message) override;
  // IDetectProgress
  void SetRange(int low, int high) override;
  void SetPos(int position) override;
  void Show() override;

  // Links the page to its sheet (CAddWizard does it as it adds the pages).
  void SetSheet(CAddWizardBase* sheet) { m_sheet = sheet; }
  [[nodiscard]] bool IsRunning() const { return m_running; }
  [[nodiscard]] bool WasStopped() const { return m_stopped; }

  bool m_running = false;
  bool m_stopped = false;
  CAddWizardBase* m_sheet = nullptr;

 protected:
  bool OnQueryCancel() override;
  void ShowItem(int id, bool show);
  void EnableCancel(bool enable);
  [[nodiscard]] bool IsFirstPage() const;
  // The progress bar as the search's progress, when the template has one.
  [[nodiscard]] IDetectProgress* ProgressOrNone();
  // Controls hidden by a Cancel besides the status text (the notice).
  virtual void OnSearchStopping() {}

  int progressId_;
  int statusId_;
};

}  // namespace nuvgprs
