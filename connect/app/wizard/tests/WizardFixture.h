#pragma once
// What the profile wizard's tests share: the platform's dial-up provider
// bound by name in a data root of the build tree, the user's hive in files
// (so sqlite3 can read it), real widgets driven headless, and the suite's
// modem declared on a pty when a run needs it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/records/ProfileRecord.h"
#include "connect/app/wizard/WizProfile.h"
#include "connect/device/NUVLine.h"
#include "platform/ras/RasPhoneBook.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryHives.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/PropertySheet.h"
#include "testing/SuiteModem.h"
#include "testing/TrustedDataRoot.h"
#include "testing/uidriver/UiDriver.h"

namespace nuvgprs::wizardtest {

inline constexpr const char* kWizardModemKey =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E96D-E325-11CE-BFC1-08002BE10318}\\0000";

class WizardFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    root_.emplace(std::filesystem::path(RASAPI32_PROVIDER).parent_path(), "nuvtest-wizard");
    if (!root_->trusted()) GTEST_FAIL() << "the build folder is not a trusted place for code: " << root_->why();
    savedBackend_ = plat::SelectedRegistryBackend();
    plat::SelectRegistryBackend(plat::RegistryBackend::Files);
    (void)plat::ui::EnsureQtApplication();
    ui_ = std::make_unique<nuvtest::UiDriver>();
    app_ = std::make_unique<CNUVGPRSApp>();
  }
  void TearDown() override {
    app_.reset();
    ui_.reset();
    if (master_ >= 0) ::close(master_);
    if (root_ && root_->trusted()) plat::SelectRegistryBackend(savedBackend_);
    root_.reset();
  }

 public:
  // The steps of a table of runs act through these.
  nuvtest::UiDriver& ui() { return *ui_; }
  CNUVGPRSApp& app() { return *app_; }
  void ProvideDialUp() { root_->Provide(RASAPI32_PROVIDER, "Rasapi32.so"); }

  // The suite's modem on a pty, the mobile's line on its COM port.
  void DeclareModem() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(::grantpt(master_), 0);
    ASSERT_EQ(::unlockpt(master_), 0);
    const std::uint16_t com = nuvtest::DeclareSuiteModem(::ptsname(master_), kWizardModemKey, "");
    ASSERT_NE(com, 0u);
    app().GetLine().SetTypeAndName(4, "Phone");
    app().GetLine().SetComDevice(com, 57600);
  }
  // A TAPI line that is no modem of this machine: the check fails without
  // declaring anything.
  void ModemMissing() {
    app().GetLine().SetTypeAndName(nuvline::kTypeTapi, "Phone");
    app().GetLine().SetTapiDevice(0x7E57, 3);
  }

  static CONNPROFILE Profile(const char* name, std::uint32_t type) {
    CONNPROFILE p{};
    InitProfile(p);
    p.dwType = type;
    SetProfileText(p.szName, name);
    return p;
  }

  // The page on show and the wizard buttons offered ("Back Next",
  // "Back Finish", "Back finish-off" for a disabled Finish).
  int Page() { return static_cast<int>(ui().Active().templateId()); }
  std::string Buttons() {
    std::string out;
    auto add = [&out](const char* word) { out += out.empty() ? word : std::string(" ") + word; };
    if (ui().IsEnabled(plat::ui::ID_WIZBACK)) add("Back");
    if (ui().IsVisible(plat::ui::ID_WIZNEXT)) add(ui().IsEnabled(plat::ui::ID_WIZNEXT) ? "Next" : "next-off");
    if (ui().IsVisible(plat::ui::ID_WIZFINISH)) add(ui().IsEnabled(plat::ui::ID_WIZFINISH) ? "Finish" : "finish-off");
    return out;
  }
  void Next() { ui().Click(plat::ui::ID_WIZNEXT); }
  void Back() { ui().Click(plat::ui::ID_WIZBACK); }
  void Finish() { ui().Click(plat::ui::ID_WIZFINISH); }
  void Cancel() { ui().Click(plat::ui::IDCANCEL); }

  // The phone-book's entry names, sorted as the phone book lists them.
  static std::vector<std::string> Entries() { return plat::ras::EntryNames(); }

 protected:
  std::optional<nuvtest::TrustedDataRoot> root_;
  plat::RegistryBackend savedBackend_{};
  std::unique_ptr<nuvtest::UiDriver> ui_;
  std::unique_ptr<CNUVGPRSApp> app_;
  int master_ = -1;
};

}  // namespace nuvgprs::wizardtest
