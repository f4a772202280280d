#pragma once
// CMigrateWizard: the "Change of mobile" wizard, which brings the address
// book, the messages, the events and the tasks of another phone and its SIM
// card, of another synchronisation profile or of a file (.dvz, .vcf, .vcs)
// into the current profile. Its six pages:
//   369 the source (another phone, another profile, a file);
//   356, 357, 358 the detection of the source phone (the add-device
//        wizard's pages, infrared not offered, the detection choices kept
//        in "AddWizard" with the add-device wizard's);
//   359 the categories and memories to take, and the reading of a source
//        phone into the wizard's buffers;
//   360 add or replace, per category, and for a phone source the profile's
//        phone asked back.
// DoModal gives ID_WIZFINISH when the user finished; m_import then holds
// the source, the read and replace flags and the buffers, which the caller
// hands to ImportFromWizard (MigrationImport.h).
//
// The profile's own phone lets go of the port before the source phone is
// opened (it may be on the same cable), and at Finish it is connected again
// and its identity checked: when it is not back the user is told (17100)
// and the wizard stays. m_profileDisconnected says whether the caller still
// has to connect it (a Cancel after the source was read).
//
// Threads: the user-interface thread; the reading runs there with a wait
// cursor and the progress bar.
#include <cstdint>
#include <memory>
#include <string>

#include "phonemanager/data/document/MigrationImport.h"
#include "phonemanager/shell/wizards/AddWizardBase.h"
#include "phonemanager/shell/wizards/DetectPages.h"
#include "phonemanager/shell/wizards/MigrateReader.h"

namespace dravinsel {

class CSyncManager;
class CMigrateWizard;

namespace migratepage {
inline constexpr int kSource = 369;
inline constexpr int kDetectStart = 356;
inline constexpr int kDetectParams = 357;
inline constexpr int kDevices = 358;
inline constexpr int kData = 359;
inline constexpr int kDestination = 360;
}  // namespace migratepage

namespace migratetext {
inline constexpr std::uint32_t kCaption = 17102;
inline constexpr std::uint32_t kFilterWithCalendar = 17042;
inline constexpr std::uint32_t kFilter = 207;
inline constexpr std::uint32_t kPhoneNotBack = 17100;
inline constexpr std::uint32_t kNotRead = 17105;
inline constexpr std::uint32_t kSourceSilent = 17106;
}  // namespace migratetext

// Page 1: where the data comes from.
class CMigrateWiz0Dlg : public plat::ui::PropertyPage {
 public:
  explicit CMigrateWiz0Dlg(CMigrateWizard* sheet);

 protected:
  bool OnInitDialog() override;
  bool OnSetActive() override;
  int OnWizardNext() override;

 private:
  void UpdateEnabling();
  void OnBrowse();
  [[nodiscard]] int CheckedMode();

  CMigrateWizard* sheet_;
  bool filling_ = false;
};

// Pages 2 and 3 stay, saying so, when the detection found no device: the
// device page and the reading would have nothing to open.
class CMigrateWiz1Dlg : public CDetectStartPage {
 public:
  explicit CMigrateWiz1Dlg(CMigrateWizard* sheet);

 protected:
  bool OnInitDialog() override;
  int OnWizardNext() override;

 private:
  CMigrateWizard* wizard_;
};

class CMigrateWiz2Dlg : public CDetectParamsPage {
 public:
  explicit CMigrateWiz2Dlg(CMigrateWizard* sheet);

 protected:
  int OnWizardNext() override;

 private:
  CMigrateWizard* wizard_;
};

class CMigrateWiz3Dlg : public CDeviceChoicePage {
 public:
  explicit CMigrateWiz3Dlg(CMigrateWizard* sheet);
};

// Page 5: the categories and memories, and the reading of a source phone.
class CMigrateWiz4Dlg : public plat::ui::PropertyPage {
 public:
  explicit CMigrateWiz4Dlg(CMigrateWizard* sheet);
  ~CMigrateWiz4Dlg() override;
  // Closes the source phone (its port is free again).
  void CloseSource() { reader_.reset(); }

 protected:
  bool OnInitDialog() override;
  bool OnSetActive() override;
  int OnWizardNext() override;
  int OnWizardBack() override;

 private:
  void OnCategoryBox(int box);
  void OnMemoryBox(int box);
  void UpdateButtons();
  void ShowMemoryRows(bool show);
  void SetCategory(int box, bool enabled, bool checked);
  [[nodiscard]] bool Checked(int id);
  [[nodiscard]] bool OpenSource();
  void ReadSource();
  void TellUnreadCategories(int failedFlags);

  CMigrateWizard* sheet_;
  std::unique_ptr<CMigrateReader> reader_;
  bool memoryRowsShown_ = true;
  int memoryRowsHeight_ = 0;
};

// Page 6: add or replace, and the profile's phone back.
class CMigrateWiz5Dlg : public plat::ui::PropertyPage {
 public:
  explicit CMigrateWiz5Dlg(CMigrateWizard* sheet);

 protected:
  bool OnInitDialog() override;
  bool OnSetActive() override;
  int OnWizardBack() override;
  bool OnWizardFinish() override;

 private:
  void UpdateEnabling();

  CMigrateWizard* sheet_;
};

class CMigrateWizard : public CAddWizardBase {
 public:
  // `manager`: the current profile, its device and the other profiles;
  // `frame`: the message boxes and the code dialog.
  CMigrateWizard(std::uint32_t captionId, plat::ui::Window* parent, int startPage, nuvgprs::CLogClient* log,
                 CSyncManager* manager, MainFrameServices* frame);
  ~CMigrateWizard() override;

  // Deletes every record of every buffer.
  void ClearImportBuffers() { m_import.Clear(); }
  // Presets the source (before DoModal).
  void PresetSource(int mode, const std::filesystem::path& path);

  [[nodiscard]] CSyncManager* Manager() const { return manager_; }
  [[nodiscard]] MainFrameServices* Frame() const { return frame_; }
  // The profile's phone as "manufacturer model", and the profile's name.
  [[nodiscard]] std::string ProfilePhoneText() const;
  [[nodiscard]] std::string ProfileName() const;
  // Whether the profile's phone keeps events, tasks.
  [[nodiscard]] bool ProfileEvents() const;
  [[nodiscard]] bool ProfileTasks() const;
  // Lets the profile's phone go (before a source phone opens the port).
  void ReleaseProfilePhone();
  // Connects the profile's phone again (after the source phone let the
  // port go) and checks it is the profile's.
  [[nodiscard]] bool ReconnectProfilePhone();
  // After a detection run: true when it found a device to list; else the
  // user is told (187) and the detection page stays.
  [[nodiscard]] bool FoundSourceDevice();

  MigrationImport m_import;
  bool m_profileDisconnected = false;
  bool m_sourceModeSet = false;

  CMigrateWiz0Dlg m_page0;
  CMigrateWiz1Dlg m_page1;
  CMigrateWiz2Dlg m_page2;
  CMigrateWiz3Dlg m_page3;
  CMigrateWiz4Dlg m_page4;
  CMigrateWiz5Dlg m_page5;

 private:
  CSyncManager* manager_;
  MainFrameServices* frame_;
};

}  // namespace dravinsel
