#pragma once
// CAboutDlg: the connection manager's About box (dialog 131): the program
// icon, the edition's product name (1112, text 62502), the program's version
// in its four-part "Version a.b.c.d" form (1000, a CVersionStatic; "?" when
// the program has no version) and a Close button. Its title is text 62503.
// The edition texts come from the edition table of the connection manager.
#include "connect/app/application/VersionStatic.h"
#include "platform/ui/Dialog.h"

namespace nuvgprs {

class CAboutDlg : public plat::ui::Dialog {
 public:
  static constexpr int kTemplateId = 131;
  static constexpr int kProduct = 1112;
  static constexpr int kVersion = 1000;
  static constexpr int kIcon = 1099;

  explicit CAboutDlg(plat::ui::Window* parent = nullptr);

 protected:
  bool OnInitDialog() override;

 private:
  CVersionStatic version_;
};

}  // namespace nuvgprs
