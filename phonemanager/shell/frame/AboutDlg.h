#pragma once
// CAboutDlg: the About box (dialog 100). The product name and web address
// of the edition, the program's version in its prefixed, dotted,
// four-number form, and the credits text of string 800; without credits
// the OK button moves up to where the credits frame began and the dialog
// shrinks by as much.
#include <string>

#include "phonemanager/shell/frame/VersionLabel.h"
#include "platform/ui/Dialog.h"

namespace nuvedition {
class CEditionTexts;
}

namespace dravinsel {

class CAboutDlg : public plat::ui::Dialog {
 public:
  static constexpr int kVersionLabel = 1122;
  static constexpr int kCredits = 1317;
  static constexpr int kCreditsFrame = 1318;
  static constexpr int kProduct = 21601;
  static constexpr int kWebAddress = 21602;

  CAboutDlg(const nuvedition::CEditionTexts& edition, plat::ui::Window* parent);

  std::string m_strCredits;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(plat::ui::DataExchange& dx) override;

 private:
  const nuvedition::CEditionTexts& edition_;
  CVersionLabel version_;
};

}  // namespace dravinsel
