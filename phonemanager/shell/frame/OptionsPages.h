#pragma once
// The five pages of the Options sheet (OptionsSheet.h), each on its own
// template: COptionsSyncPage (196 "Preferences"), COptionsNamesPage (197
// "Name format"), COptionsNumbersPage (198 "Number format"),
// COptionsMessagesPage (370 "Messages") and COptionsVCardMappingPage (729
// "vCard association"). The sheet loads their members before it runs and
// takes them back after OK; the pages move them in and out of their
// controls (and the messages and vCard pages also write what is theirs).
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "phonemanager/ui/messages/ServiceCentreFile.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/ReportList.h"

namespace dravinsel {

struct CAppSettings;
class CAppProfile;
class CGSMSyncDoc;
class CPhoneDevice;
class CSyncManager;

// What the pages reach: the settings block, the application's registry
// key, and - while a profile is open - its manager and device object.
struct OptionsContext {
  CAppSettings* settings = nullptr;
  CAppProfile* registry = nullptr;
  CGSMSyncDoc* document = nullptr;
  CSyncManager* manager = nullptr;  // null: no per-profile value is read or written
  CPhoneDevice* device = nullptr;
  // The service centres (the program folder's copy and the user's).
  std::optional<CServiceCentreFile> centres;
  // The voice-mail number's operator default ("logo.inf"); empty: the
  // program folder's.
  std::filesystem::path logoFile;
};

class COptionsSyncPage : public plat::ui::PropertyPage {
 public:
  static constexpr std::uint32_t kTemplate = 196;
  explicit COptionsSyncPage(OptionsContext& context);

  int m_forceSpeed = 0;       // bit/s, 0 automatic
  int m_pollPeriod = 50000;   // ms, -1 no polling
  int m_syncClock = 1;
  int m_confImport = 1;
  int m_storeFax = 0;
  int m_onNewMsg = 2;

  bool OnApply() override;

 protected:
  bool OnInitDialog() override;

 private:
  void OnPollClicked();
  OptionsContext& context_;
};

class COptionsNamesPage : public plat::ui::PropertyPage {
 public:
  static constexpr std::uint32_t kTemplate = 197;
  static constexpr int kList = 1013;
  static constexpr std::size_t kSuffixLimit = 10;
  explicit COptionsNamesPage(OptionsContext& context);

  std::array<std::string, 7> m_suffixes;

  bool OnApply() override;
  // Starts editing the row's suffix (an empty one starts empty).
  bool EditSuffix(int row);
  [[nodiscard]] plat::ui::ReportList& list() { return Item<plat::ui::ReportList>(kList); }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  bool OnNotify(plat::ui::NotifyHeader& header, plat::LResult& result) override;

 private:
  OptionsContext& context_;
  plat::ui::ImageList images_;
};

class COptionsNumbersPage : public plat::ui::PropertyPage {
 public:
  static constexpr std::uint32_t kTemplate = 198;
  static constexpr int kCountryCode = 1155;
  static constexpr int kTestNumber = 1025;
  static constexpr int kNational = 1157;
  static constexpr int kInternational = 1158;
  explicit COptionsNumbersPage(OptionsContext& context);

  std::string m_countryCode;
  int m_displayMode = 0;  // AutoNumberConv: 0 none, 1 international, 2 national
  std::string m_voiceMail;
  std::string m_emergency = "112";

  bool OnApply() override;
  // The page's own conversion record's country code.
  [[nodiscard]] const std::string& ConversionCode() const { return conversionCode_; }

 protected:
  bool OnInitDialog() override;

 private:
  void OnCountryCodeChanged();
  void ShowTestNumber();
  OptionsContext& context_;
  std::string conversionCode_;
  bool changing_ = false;
};

class COptionsMessagesPage : public plat::ui::PropertyPage {
 public:
  static constexpr std::uint32_t kTemplate = 370;
  static constexpr int kValidity = 1140;
  static constexpr int kCentre = 1141;
  static constexpr int kStorage = 1148;
  static constexpr int kAck = 1186;
  static constexpr int kSaveNumber = 1018;
  static constexpr int kConcatenate = 1016;
  static constexpr int kStandardised = 1198;
  static constexpr int kOwnTexts = 1199;
  static constexpr int kParameters = 1017;
  static constexpr int kInsertField = 1014;
  explicit COptionsMessagesPage(OptionsContext& context);

  int m_validity = 0;
  int m_server = 0;
  std::string m_serverText;
  int m_concatenate = 1;
  int m_saveNumber = 0;
  int m_ack = 0;
  int m_cutMode = 0;  // 0 standardised, 1 own texts
  int m_storage = 0;
  std::string m_first;
  std::string m_next;
  std::string m_last;

  bool OnSetActive() override;
  bool OnApply() override;
  [[nodiscard]] bool ListsFilled() const { return filled_; }

 protected:
  bool OnInitDialog() override;

 private:
  void FillLists();
  void UpdateEnabling();
  void OnParameters();
  void OnInsertField();
  OptionsContext& context_;
  plat::ui::ImageList images_;
  int centreCount_ = 0;
  bool filled_ = false;
};

class COptionsVCardMappingPage : public plat::ui::PropertyPage {
 public:
  static constexpr std::uint32_t kTemplate = 729;
  static constexpr int kFirstLabel = 730;
  static constexpr int kFirstCombo = 737;
  static constexpr int kFirstPicture = 1017;
  static constexpr int kRows = 7;
  explicit COptionsVCardMappingPage(OptionsContext& context);

  // The phone's vCard type chosen for each program number type, -1 none.
  std::array<int, kRows> m_choice{-1, -1, -1, -1, -1, -1, -1};
  bool m_modified = false;

  // Writes the choice into the manager's map and the profile's MAP_%d;
  // false when nothing was written.
  bool ApplyMapping();

 protected:
  bool OnInitDialog() override;

 private:
  void FillRow(int row);
  void OnRowChanged(int row);
  OptionsContext& context_;
  std::vector<std::string> phoneTypes_;
  bool filling_ = false;
};

}  // namespace dravinsel
