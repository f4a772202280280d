#pragma once
// The profile wizard's pages for predefined operator profiles and for
// wireless LAN profiles:
//
//   CWiz8Profile 218 "Selection of profiles": the operator database
//     "Profiles.inf" of the profiles folder offered by country (1088) and
//     operator (1089); the profiles in a one-choice list (1090, copying one
//     profile) or a several-choice list (1092, importing the picked ones).
//     Database keys: "Operators" "%03d%02d" (country, serial from 01, the
//     first missing serial ends the country) = "<name>,...<network in two
//     digits>"; section "<country>" keys "%02d" (network) and "Default" =
//     file names, "Name%02d" and "NameDefault" = the names shown, comma
//     separated in the files' order. A file name is only ever a plain name
//     inside the profiles folder: one with a path or ".." is not offered.
//   CWiz9Profile 225 "WiFi connection parameters": SSID 1098 (32 bytes at
//     most), channel 1103 (1-14), link speed 1104, WEP 1105 with key length
//     1107 (64 or 128 bits: 5 or 13 characters), the four keys 1106, 1100,
//     1101, 1102 (password edits, letters and digits only, 1126 shows them)
//     and the default key 1122-1125, the adapter's TCP/IP settings through
//     1095 (CWiFiSettingsDlg), 1056 export.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "connect/app/wizard/WizProfilePages.h"
#include "connect/network/wifidlg/WiFiSettingsDlg.h"

namespace nuvgprs {

class CIniFile;

class CWiz8Profile : public CWizProfilePage {
 public:
  static constexpr int kTemplateId = 218;
  static constexpr int kCountries = 1088;
  static constexpr int kOperators = 1089;
  static constexpr int kSingleList = 1090;
  static constexpr int kMultipleList = 1092;
  static constexpr int kListLabel = 1204;
  static constexpr const char* kDatabaseName = "Profiles.inf";

  CWiz8Profile();
  ~CWiz8Profile() override;

  std::vector<std::string> m_astrProfileFiles;
  // The picked files that could not be imported (the last Finish).
  int m_nFailedImports = 0;

 protected:
  bool OnInitDialog() override;
  bool OnSetActive() override;
  int OnWizardBack() override;
  int OnWizardNext() override;
  bool OnWizardFinish() override;

 private:
  void OpenDatabase();
  void FillCountries();
  void FillOperators();
  void FillProfiles();
  void ScanCountry(std::uint32_t country, const std::string& suffix);
  void UpdateButtons();
  [[nodiscard]] int CurrentList() const;
  [[nodiscard]] bool CopyMode() const;
  [[nodiscard]] std::vector<int> SelectedRows() const;
  [[nodiscard]] std::string Value(const std::string& section, const std::string& key) const;
  // Loads the picked file into the pages under a free name and rebuilds the
  // working entry from the file's; false (message shown) when it failed.
  bool LoadCopy(const std::string& file);

  struct Database;
  std::unique_ptr<Database> database_;
};

class CWiz9Profile : public CWizProfilePage {
 public:
  static constexpr int kTemplateId = 225;
  static constexpr int kNetwork = 1095;
  static constexpr int kSsid = 1098;
  static constexpr int kChannel = 1103;
  static constexpr int kLinkSpeed = 1104;
  static constexpr int kWep = 1105;
  static constexpr int kKeyLength = 1107;
  static constexpr int kWepGroup = 1116;
  static constexpr int kShowKeys = 1126;
  static constexpr int kExport = 1056;
  static constexpr std::array<int, 4> kKeyEdits = {1106, 1100, 1101, 1102};
  static constexpr int kFirstKeyRadio = 1122;
  static constexpr std::size_t kMaxSsid = 32;

  CWiz9Profile();

  CWiFiSettingsDlg m_WiFiSettings;
  bool m_bExport = false;
  bool m_bWEP = false;
  std::string m_strSSID;
  std::string m_strLinkSpeed;
  std::array<std::string, 4> m_astrKey;
  std::uint8_t m_byChannel = 1;
  std::int32_t m_nKeyLength = -1;
  std::int32_t m_nDefaultKey = 0;
  std::uint32_t m_dwNetAttr1 = 0;
  std::uint32_t m_dwNetAttr2 = 0;
  std::array<std::string, 5> m_astrAddress;
  // The stored speed (units of 100 bit/s) and the text it was shown as: an
  // untouched text keeps the stored speed.
  std::uint32_t m_dwStoredSpeed = 0;
  std::string m_strShownSpeed;

  // The link speed text of a stored speed ("11 MBPS", "54000 BPS").
  [[nodiscard]] static std::string SpeedText(std::uint32_t speed);
  // A typed speed back into units of 100 bit/s: a number with an optional
  // unit (BPS, KBPS, MBPS, any case); nothing for another text.
  [[nodiscard]] static std::optional<std::uint32_t> ParseSpeed(const std::string& text);
  // The speed Finish stores.
  [[nodiscard]] std::uint32_t SpeedToStore() const;

 protected:
  bool OnInitDialog() override;
  bool OnSetActive() override;
  int OnWizardBack() override;
  bool OnWizardFinish() override;
  void DoDataExchange(plat::ui::DataExchange& dx) override;

 private:
  void OnWepClicked();
  void EnableWep();
  void OnKeyEdited(std::size_t key);
  void OnShowKeys();
  void OnNetwork();

  bool filtering_ = false;
};

}  // namespace nuvgprs
