#pragma once
// The pages of the connection profile wizard (CWizProfile, WizProfile.h),
// one class per template:
//
//   CWiz1Profile 139 "Add a connection": how the profile is made (1086 use
//     a predefined one, 1087 create one, 1091 copy and change a predefined
//     one) and, for a new one, its type (1005 packet data, 1006 GSM data,
//     1008 CDMA - never offered, 1007 wireless LAN - with the install's
//     wireless option only).
//   CWiz2Profile 140 "Connection description": name 1006 (63 characters,
//     none of \ / : * ? " < > | kept as typed), comment 1007 (251), the
//     fallback list 1076 (packet data and wireless LAN only).
//   CWiz3Profile 141 / CWiz4Profile 142: the modem driver's declaration and
//     its check.
//   CWiz6Profile 144: GSM data (and CDMA) parameters - number 1008, call type
//     1011/1012, user 1006, password 1007, domain 1009, 1082 "Request
//     connection information", 1013 DNS/Proxy, 1010 advanced settings, 1071
//     the mobile's commands, 1056 export.
//   CWiz7Profile 146: packet-data parameters - the access point box 1016 with
//     1017 "De&lete", the same credentials and buttons, 1011 the QoS sheet.
//   CWiz8Profile 218 / CWiz9Profile 225: predefined operator profiles and
//     wireless LAN parameters (WizOperatorPages.h).
//
// The pages keep their values in their fields from construction on; the
// sheet's SetProfile and GetProfile go through the fields only. Every page
// puts the focus in its first field when it is shown; Enter is Next or
// Finish, Escape cancels (the sheet's).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "connect/network/qos/QOSSheet.h"
#include "platform/ui/PropertySheet.h"

namespace nuvgprs {

class CWizProfile;

// What every page of the wizard shares: the sheet, the caption with its
// edition tokens replaced, the buttons posted to the sheet.
class CWizProfilePage : public plat::ui::PropertyPage {
 public:
  using PropertyPage::PropertyPage;
  [[nodiscard]] CWizProfile& Sheet() const;
  // The page's caption (its template's title, tokens replaced).
  [[nodiscard]] const std::string& Title() const { return m_strTitle; }

 protected:
  bool OnInitDialog() override;
  void SetButtons(unsigned flags);
  void FocusFirst(int id);

  std::string m_strTitle;

 private:
  // Enter anywhere but in a multi-line field is the sheet's Next or Finish.
  class EnterKeyWatch;
};

class CWiz1Profile : public CWizProfilePage {
 public:
  static constexpr int kTemplateId = 139;
  static constexpr int kUsePredefined = 1086;
  static constexpr int kCreateNew = 1087;
  static constexpr int kCopyPredefined = 1091;
  static constexpr int kSelectLabel = 1093;
  static constexpr int kTypePacket = 1005;
  static constexpr int kTypeGsm = 1006;
  static constexpr int kTypeWlan = 1007;
  static constexpr int kTypeCdma = 1008;

  CWiz1Profile();

  std::int32_t m_nType = 0;
  std::uint32_t m_bReadOnly = 0;
  bool m_bTypeChanged = false;

 protected:
  bool OnInitDialog() override;
  bool OnSetActive() override;
  int OnWizardNext() override;

 private:
  void OnCreationChoice(int id);
  void OnTypeClicked();
  void ReadType();
  void EnableTypes(bool enable);
  void ShowWindowOf(int id, bool show);
};

class CWiz2Profile : public CWizProfilePage {
 public:
  static constexpr int kTemplateId = 140;
  static constexpr int kName = 1006;
  static constexpr int kComment = 1007;
  static constexpr int kFallback = 1076;
  static constexpr int kDefinitionGroup = 1079;
  static constexpr int kFallbackGroup = 1080;
  static constexpr int kFallbackText = 1081;
  static constexpr std::size_t kMaxComment = 251;

  CWiz2Profile();

  std::string m_strStartName;
  std::string m_strFallback;
  std::string m_strComment;
  std::string m_strName;
  // The starting name was taken (the first showing of the page).
  bool m_bStartNameTaken = false;

 protected:
  bool OnInitDialog() override;
  bool OnSetActive() override;
  int OnWizardBack() override;
  int OnWizardNext() override;
  void DoDataExchange(plat::ui::DataExchange& dx) override;

 private:
  void OnNameChanged();
  void ReadControls();
  void WriteControls();

  bool filtering_ = false;
};

class CWiz3Profile : public CWizProfilePage {
 public:
  static constexpr int kTemplateId = 141;
  static constexpr int kTitleLine = 1025;
  static constexpr int kInstructions = 1022;
  static constexpr int kInstallText = 1033;

  CWiz3Profile();

  std::string m_strInstallText;

  // String 1040 with the run's modem and port.
  [[nodiscard]] std::string Instructions() const;

 protected:
  bool OnSetActive() override;
  int OnWizardBack() override;
  int OnWizardNext() override;
};

class CWiz4Profile : public CWizProfilePage {
 public:
  static constexpr int kTemplateId = 142;

  CWiz4Profile();

 protected:
  bool OnSetActive() override;
  int OnWizardNext() override;
  bool OnWizardFinish() override;
};

// The fields pages 6 and 7 share: the credentials, the mobile's commands,
// the proxy, the security values captured from the phone-book entry.
class CWizDialUpPage : public CWizProfilePage {
 public:
  static constexpr int kUser = 1006;
  static constexpr int kPassword = 1007;
  static constexpr int kDomain = 1009;
  static constexpr int kAdvanced = 1010;
  static constexpr int kDnsProxy = 1013;
  static constexpr int kExport = 1056;
  static constexpr int kMobile = 1071;
  static constexpr int kRequestInfo = 1082;
  // A new page's security values: custom, data encryption, encryption type
  // (3: when available), EAP, PAP, SPAP, CHAP, MS-CHAP, MS-CHAP v2, W95
  // MS-CHAP, multilink.
  static constexpr std::array<std::uint32_t, 11> kNewSecurity = {0, 0, 3, 0, 1, 1, 1, 1, 1, 0, 0};

  using CWizProfilePage::CWizProfilePage;

  std::string m_strInitCommands;
  std::string m_strProxyAddress;
  std::int32_t m_nProxyPort = 0;
  std::string m_strUser;
  std::string m_strPassword;
  std::string m_strDomain;
  bool m_bExport = false;
  bool m_bRequestInfo = false;
  std::array<std::uint32_t, 11> m_adwSecurity = kNewSecurity;

 protected:
  void ExchangeCredentials(plat::ui::DataExchange& dx);
  void OnMobile();
  void OnDnsProxy();
  // Opens the system's editor of the working entry; the captured values
  // taken back. False (message 1023 shown) when an entry operation failed.
  bool EditWorkingEntry(bool circuitPage);
  void CaptureSecurity(std::uint32_t options, std::uint32_t options2, std::uint32_t encryption);
  int OnWizardBack() override { return 140; }
};

class CWiz6Profile : public CWizDialUpPage {
 public:
  static constexpr int kTemplateId = 144;
  static constexpr int kTitleLine = 1103;
  static constexpr int kNumber = 1008;
  static constexpr int kAnalog = 1011;
  static constexpr int kDigital = 1012;

  CWiz6Profile();

  std::int32_t m_nCallType = 0;
  std::string m_strPhoneNumber;

 protected:
  bool OnInitDialog() override;
  bool OnSetActive() override;
  bool OnWizardFinish() override;
  void DoDataExchange(plat::ui::DataExchange& dx) override;

 private:
  void OnNumberChanged();
  void UpdateButtons();
  void OnAdvanced();

  bool filtering_ = false;
};

class CWiz7Profile : public CWizDialUpPage {
 public:
  static constexpr int kTemplateId = 146;
  static constexpr int kQos = 1011;
  static constexpr int kApnBox = 1016;
  static constexpr int kDelete = 1017;
  static constexpr int kTitleLine = 1139;
  static constexpr int kApnText = 1140;

  CWiz7Profile();
  ~CWiz7Profile() override;

  CQOSSheet m_QOSSheet;
  std::string m_strAPN;
  std::vector<std::string> m_astrAPNList;
  // The page was shown in this run (its list is written when the run ends).
  bool m_bShown = false;

  // The box's items into the list (the page's deactivation).
  void TakeApnList();
  // The list into the user's hive (the end of the run).
  void SaveApnList();

 protected:
  bool OnInitDialog() override;
  bool OnSetActive() override;
  bool OnKillActive() override;
  bool OnQueryCancel() override;
  bool OnWizardFinish() override;
  void DoDataExchange(plat::ui::DataExchange& dx) override;

 private:
  class FocusWatch;
  void OnApnLeft();
  void OnApnEdited();
  void OnDelete();
  void OnQos();
  void FillApnBox();

  FocusWatch* focusWatch_ = nullptr;
  bool filtering_ = false;
};

}  // namespace nuvgprs
