#pragma once
// What the uninstaller shows: message boxes (with the Win32 styles and
// answers of platform/ui/UiTypes.h), the warning beep that stands for a box
// in quiet mode, and the modeless progress window (template 130: 1005 the
// step text, 1004 the bar, 1006 the current item). The program shows them
// with real windows (ProgressWnd.h); tests answer and record them.
#include <string_view>

namespace uninstaller {

class IUninstallUi {
 public:
  virtual ~IUninstallUi() = default;
  // The button pressed (IDOK, IDCANCEL, IDYES, IDNO).
  virtual int MessageBox(std::string_view text, std::string_view caption, unsigned style) = 0;
  virtual void Beep(unsigned type) = 0;

  virtual void CreateProgress(std::string_view caption) = 0;
  virtual void DestroyProgress() = 0;
  virtual void SetStepText(std::string_view text) = 0;
  virtual void SetItemText(std::string_view text) = 0;
  // The position is given modulo 100.
  virtual void SetProgressPos(int position) = 0;
  virtual void ShowProgressBar(bool show) = 0;
};

}  // namespace uninstaller
