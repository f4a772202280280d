#pragma once
// CProgressWnd: the uninstaller's modeless progress window (template 130):
// 1005 the step text, 1004 the bar (0 to 100, step 1), 1006 the current
// item. Always on top, centred on the screen, captioned at run time.
// CUninstallWindows is the program's IUninstallUi on it and on the
// platform's message boxes.
//
// UI thread only.
#include <memory>
#include <string>

#include "platform/ui/Dialog.h"
#include "tools/uninstaller/UninstallUi.h"

namespace uninstaller {

class CProgressWnd : public plat::ui::Dialog {
 public:
  static constexpr int kTemplateId = 130;
  static constexpr int kBar = 1004;
  static constexpr int kStep = 1005;
  static constexpr int kItem = 1006;

  explicit CProgressWnd(std::string caption);

  void SetPos(int position);
  void SetStep(std::string_view text);
  void SetItem(std::string_view text);
  void ShowBar(bool show);

 protected:
  bool OnInitDialog() override;

 private:
  std::string caption_;
};

class CUninstallWindows : public IUninstallUi {
 public:
  int MessageBox(std::string_view text, std::string_view caption, unsigned style) override;
  void Beep(unsigned type) override;
  void CreateProgress(std::string_view caption) override;
  void DestroyProgress() override;
  void SetStepText(std::string_view text) override;
  void SetItemText(std::string_view text) override;
  void SetProgressPos(int position) override;
  void ShowProgressBar(bool show) override;

  [[nodiscard]] CProgressWnd* progress() { return progress_.get(); }

 private:
  void Refresh();
  std::unique_ptr<CProgressWnd> progress_;
};

}  // namespace uninstaller
