#pragma once
// Two questions an application shortcut may ask before it runs:
//
// CChooseConnDlg ("Choose your connection", dialog 187): the profile the
// shortcut names is gone (or it names none). The list (1007, in this
// order, never sorted) offers "<No previous connection>", "<Default
// connection profile>" and every profile by name; after OK `m_nResult` is
// -1 for no connection, -2 for the default profile, else the profile's
// index. It stays -2 until OK.
//
// CDefaultConnDlg ("Define a default connection", dialog 193): the shortcut
// uses the default profile and none is defined; after OK `m_nResult` is the
// chosen profile's index (the list position), -2 until then.
//
// Both read the application's profiles and change nothing; the caller acts.
#include <cstdint>
#include <string>

#include "platform/ui/Dialog.h"

namespace nuvgprs {

class CNUVGPRSApp;

class CChooseConnDlg : public plat::ui::Dialog {
 public:
  static constexpr int kTemplateId = 187;
  static constexpr int kText = 1002;
  static constexpr int kList = 1007;
  static constexpr std::int32_t kNoConnection = -1;
  static constexpr std::int32_t kDefaultConnection = -2;

  CChooseConnDlg(CNUVGPRSApp& app, std::string profileName, std::string shortcutName,
                 plat::ui::Window* parent = nullptr);

  std::int32_t m_nResult = kDefaultConnection;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  CNUVGPRSApp& app_;
  std::string profileName_;
  std::string shortcutName_;
};

class CDefaultConnDlg : public plat::ui::Dialog {
 public:
  static constexpr int kTemplateId = 193;
  static constexpr int kText = 1002;
  static constexpr int kList = 1007;

  CDefaultConnDlg(CNUVGPRSApp& app, std::string shortcutName, plat::ui::Window* parent = nullptr);

  std::int32_t m_nResult = -2;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  CNUVGPRSApp& app_;
  std::string shortcutName_;
};

}  // namespace nuvgprs
