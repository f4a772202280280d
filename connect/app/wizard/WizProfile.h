#pragma once
// CWizProfile: the connection profile wizard, a modal property sheet in
// wizard mode over eight pages (index: the start page callers pass):
//
//   0 CWiz1Profile 139   1 CWiz2Profile 140   2 CWiz8Profile 218
//   3 CWiz3Profile 141   4 CWiz4Profile 142   5 CWiz6Profile 144
//   6 CWiz7Profile 146   7 CWiz9Profile 225
//
//   CWizProfile wizard(app, caption, parent, 1);     // an edit run
//   wizard.SetProfile(profile);
//   wizard.m_bEditing = true;
//   wizard.m_nExcludeIndex = index;                   // its own name is no clash
//   if (wizard.DoModal() == plat::ui::ID_WIZFINISH) wizard.GetProfile(profile);
//
// Runs: a new connection (start 0, m_bNewConnection), an edit (start 1,
// m_bEditing), and the modem declaration runs of repair, import and
// start-up (start 3, m_bDriverOnly). DoModal gives 12325 for Finish, 2 for
// Cancel - also for a new run that imported predefined profiles itself
// (creation mode 0) - and -1 without dial-up networking (message 1027, no
// page shown).
//
// The working phone-book entry: named like the product (edition text 2) -
// with a number after it when a profile has that name -
// the scratch copy of the profile's entry while the advanced and DNS
// settings are edited; on Finish it takes the profile's name (the entry of
// the starting name replaced), and DoModal deletes one left over. The
// starting name is the name page 2 first showed.
//
// Names are unique without regard to case (an entry and a file of "Office"
// are those of "office"); the edited profile's index (m_nExcludeIndex) is
// left out of that test and its stored record keeps its name meanwhile.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "connect/app/records/ProfileRecord.h"
#include "connect/app/wizard/WizOperatorPages.h"
#include "connect/app/wizard/WizProfilePages.h"
#include "platform/ui/PropertySheet.h"

namespace nuvgprs {

class CNUVGPRSApp;

class CWizProfile : public plat::ui::PropertySheet {
 public:
  static constexpr int kMessageDuplicateName = 1017;
  static constexpr int kMessageNoModem = 1020;
  static constexpr int kMessageEntryFailed = 1023;
  static constexpr int kMessageNoDialUp = 1027;
  // The RASEO_SpecificNameServers option of a phone-book entry.
  static constexpr std::uint32_t kSpecificNameServers = 0x00000004;

  CWizProfile(CNUVGPRSApp& app, std::string_view caption, plat::ui::Window* parent = nullptr, int startPage = 0);
  ~CWizProfile() override;

  void SetProfile(const CONNPROFILE& profile);
  void GetProfile(CONNPROFILE& profile) const;
  int DoModal() override;

  [[nodiscard]] CNUVGPRSApp& App() const { return app_; }
  // The run's connection type (page 1).
  [[nodiscard]] std::uint32_t Type() const { return static_cast<std::uint32_t>(m_Page1.m_nType); }
  // The export box of the run's last page.
  [[nodiscard]] bool GetExport() const;
  // The working entry's name: the product name, or that name numbered when
  // a profile has it.
  [[nodiscard]] const std::string& WorkingEntryName() const { return workingName_; }
  // Whether a profile other than m_nExcludeIndex has the name (case ignored).
  [[nodiscard]] bool NameTaken(std::string_view name) const;
  [[nodiscard]] std::vector<std::string> ProfileNames() const;
  // The parameters page of a dial-up type: 144 for GSM data and CDMA (the
  // page whose fields the record takes), 146 for packet data.
  [[nodiscard]] static int ParametersPage(std::uint32_t type) { return type == 0 ? 146 : 144; }
  // Every page to a new record's values of the run's type (page 1's "Create
  // a new connection").
  void LoadNewRecord();

  // The working entry made when missing (copied from the entry of the
  // starting name when there is one); false when an entry operation failed.
  bool PrepareWorkingEntry();
  // Finish of pages 6 and 7: the profile's entry in place under its name,
  // the telephone number written when given; false when an operation failed.
  bool PlaceEntry(const std::string* phoneNumber);
  // Message 1023 over the sheet.
  void ShowEntryFailed();

  CWiz1Profile m_Page1;
  CWiz2Profile m_Page2;
  CWiz8Profile m_Page8;
  CWiz3Profile m_Page3;
  CWiz4Profile m_Page4;
  CWiz6Profile m_Page6;
  CWiz7Profile m_Page7;
  CWiz9Profile m_Page9;

  bool m_bNewConnection = false;
  bool m_bDriverOnly = false;
  std::string m_strBaseName;
  std::int32_t m_nCreationMode = 0;
  std::uint32_t m_dwReserved1 = 0;
  bool m_bEditing = false;
  int m_nExcludeIndex = -1;

 private:
  void LoadPacketPage(const CONNPROFILE& profile);
  void LoadCircuitPage(const CONNPROFILE& profile);
  void LoadWlanPage(const CONNPROFILE& profile);

  CNUVGPRSApp& app_;
  std::string workingName_;
};

}  // namespace nuvgprs
