#pragma once
// "Authentication informations" (dialog 207): the domain (1009), the user
// name (1006) and the password (1007, a password edit) asked when a
// connection is dialled. Each field takes at most 63 characters, what the
// profile record holds. The caller sets the three strings, shows the dialog
// and takes them back after OK; Cancel leaves them as they were.
#include <string>

#include "platform/ui/Dialog.h"

namespace nuvgprs {

class CAuthInfoDlg : public plat::ui::Dialog {
 public:
  static constexpr int kTemplateId = 207;
  static constexpr int kDomain = 1009;
  static constexpr int kUser = 1006;
  static constexpr int kPassword = 1007;
  static constexpr int kFieldChars = 63;

  explicit CAuthInfoDlg(plat::ui::Window* parent = nullptr);

  std::string m_strDomain;
  std::string m_strUser;
  std::string m_strPassword;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
};

}  // namespace nuvgprs
