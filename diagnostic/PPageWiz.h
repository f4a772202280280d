#pragma once
// The diagnostic wizard's seven pages (PSheetWiz.h gives their flow).
#include <cstdint>
#include <vector>

#include "connect/device/wizard/AddWizDevicePage.h"
#include "connect/device/wizard/AddWizTypePage.h"
#include "platform/ui/ImageList.h"
#include "diagnostic/TrackingFiles.h"
#include "platform/ui/PropertySheet.h"

namespace nuvdiag {

class CPSheetWiz;

// Template ids of the pages, in sheet order.
inline constexpr std::uint32_t kPage1 = 129;
inline constexpr std::uint32_t kPage21 = 133;
inline constexpr std::uint32_t kPage22 = 136;
inline constexpr std::uint32_t kPage3 = 137;
inline constexpr std::uint32_t kPage41 = 139;
inline constexpr std::uint32_t kPage42 = 140;
inline constexpr std::uint32_t kPage5 = 154;

// Welcome: run diagnostics (1004) or only send the tracking files (1007).
class CPPageWiz1 : public plat::ui::PropertyPage {
 public:
  static constexpr int kRunDiagnostics = 1004;
  static constexpr int kSendOnly = 1007;
  CPPageWiz1();
  CPSheetWiz* sheet = nullptr;

 protected:
  bool OnInitDialog() override;
  bool OnSetActive() override;
  int OnWizardNext() override;
};

// The kinds of device to search for, on the add-device wizard's search page.
class CPPageWiz21 : public nuvgprs::CAddWizTypePage {
 public:
  CPPageWiz21();
  CPSheetWiz* sheet = nullptr;
  int backTarget = static_cast<int>(kPage1);

 protected:
  bool OnInitDialog() override;
  int OnWizardNext() override;
  int OnWizardBack() override;
};

// The devices found, on the add-device wizard's list page.
class CPPageWiz22 : public nuvgprs::CAddWizDevicePage {
 public:
  CPPageWiz22();
  CPSheetWiz* sheet = nullptr;
  int backTarget = static_cast<int>(kPage21);

 protected:
  bool OnSetActive() override;
  int OnWizardNext() override;
  int OnWizardBack() override;
};

// The test results (1008) and "Show details" (1005). Each activation runs
// the tests anew, from timer 137 once the page is drawn, on a fresh
// connection to the detected device (Session.h); the wizard's buttons are
// off meanwhile.
class CPPageWiz3 : public plat::ui::PropertyPage {
 public:
  static constexpr int kResults = 1008;
  static constexpr int kDetails = 1005;
  static constexpr std::uintptr_t kRunTimer = 137;
  static constexpr std::uint32_t kTestImages = 149;
  CPPageWiz3();
  CPSheetWiz* sheet = nullptr;
  int backTarget = static_cast<int>(kPage22);

 protected:
  bool OnInitDialog() override;
  bool OnSetActive() override;
  void OnTimer(std::uintptr_t id) override;
  int OnWizardNext() override;
  int OnWizardBack() override;

 private:
  void RunTests();
  plat::ui::ImageList images_;
};

// The tracking files found (1002), and whether to send them (250 / 251).
class CPPageWiz41 : public plat::ui::PropertyPage {
 public:
  static constexpr int kFileList = 1002;
  static constexpr int kYes = 250;
  static constexpr int kNo = 251;
  CPPageWiz41();
  CPSheetWiz* sheet = nullptr;
  int backTarget = static_cast<int>(kPage3);
  [[nodiscard]] const std::vector<TrackingListing>& listed() const { return listed_; }

 protected:
  bool OnInitDialog() override;
  bool OnSetActive() override;
  int OnWizardNext() override;
  int OnWizardBack() override;

 private:
  void UpdateChoice();
  bool firstActivation_ = true;
  std::vector<TrackingListing> listed_;
};

// How to send: by email (1000) or another method (1003).
class CPPageWiz42 : public plat::ui::PropertyPage {
 public:
  static constexpr int kByMail = 1000;
  static constexpr int kOtherMethod = 1003;
  static constexpr int kFolderText = 1010;
  static constexpr int kMailText = 1011;
  CPPageWiz42();
  CPSheetWiz* sheet = nullptr;
  int backTarget = static_cast<int>(kPage41);

 protected:
  bool OnSetActive() override;
  int OnWizardNext() override;
  int OnWizardBack() override;

 private:
  bool firstActivation_ = true;
  std::string folderText_;
};

// Thanks; Finish.
class CPPageWiz5 : public plat::ui::PropertyPage {
 public:
  CPPageWiz5();
  CPSheetWiz* sheet = nullptr;
  int backTarget = static_cast<int>(kPage41);

 protected:
  bool OnSetActive() override;
  int OnWizardBack() override;
};

}  // namespace nuvdiag
