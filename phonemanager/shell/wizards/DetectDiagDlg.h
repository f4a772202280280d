#pragma once
// The detection diagnosis (dialog 142): what the last detection said of
// each kind (TAPI, serial ports, infrared) in read-only fields. Without
// infrared the infrared row is hidden, the Close button moves up to where
// that row began and the dialog is shortened by as much.
#include <string>

#include "platform/ui/Dialog.h"

namespace dravinsel {

class CDetectDiagDlg : public plat::ui::Dialog {
 public:
  CDetectDiagDlg(bool infrared, plat::ui::Window* parent = nullptr);

  std::string m_tapi;
  std::string m_serial;
  std::string m_infrared;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(plat::ui::DataExchange& dx) override;

 private:
  bool infrared_;
};

}  // namespace dravinsel
