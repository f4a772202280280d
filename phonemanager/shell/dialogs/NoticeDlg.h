#pragma once
// A message box with a "Don't display this message again" box (dialog 207):
// the text, an icon of its kind (1 question, 2 information, anything else
// warning) with the matching beep, and the program's title as caption.
//
// Each click on the box writes its state (1 or 0) at once as the integer
// `settingName` of the current profile; with an empty name nothing is
// written. Callers show the notice only while that value is 0.
#include <string>

#include "platform/ui/Dialog.h"

namespace dravinsel {

class MainFrameServices;

class CNoticeDlg : public plat::ui::Dialog {
 public:
  static constexpr int kQuestion = 1;
  static constexpr int kInformation = 2;

  CNoticeDlg(MainFrameServices& parent, std::string message, int iconKind, std::string settingName);

  int m_nCheck = 0;
  std::string m_strText;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(plat::ui::DataExchange& dx) override;

 private:
  void OnCheck();

  MainFrameServices& frame_;
  std::string message_;
  int iconKind_;
  std::string settingName_;
};

}  // namespace dravinsel
