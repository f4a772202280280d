// The profile wizard driven headless through its real pages and sheet over
// a profile store on a real registry database: the first start, a
// demonstration profile, a real-phone profile with the names the info page
// refuses, the command line's profile type, using an existing profile, and
// Cancel leaving the store as it was, and the file date text of the
// backup choice. Each page's screenshot is kept.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "phonemanager/data/cmdline/GSMSyncCommandLineInfo.h"
#include "phonemanager/shell/wizards/ProfilePropSheet.h"
#include "phonemanager/sync/SyncManager.h"
#include "phonemanager/sync/tests/SyncTestSupport.h"
#include "platform/registry/RegKey.h"
#include "platform/ui/ComboBox.h"
#include "platform/files/Locations.h"
#include "testing/DataRootFixture.h"
#include "testing/uidriver/UiDriver.h"

namespace dravinsel {
namespace {

namespace fs = std::filesystem;
using plat::ui::ID_WIZBACK;
using plat::ui::ID_WIZFINISH;
using plat::ui::ID_WIZNEXT;

constexpr int kWizardHelpCheck = 1092;
constexpr int kWizardProfileCombo = 1054;
constexpr int kWizardUseRadio = 1089;
constexpr int kWizardNewRadio = 1090;
constexpr int kWizardShowAtStart = 1104;
constexpr int kWizardName = 1096;
constexpr int kWizardPhone = 1049;
// Controls are looked up on the page showing, so a number may recur: 1098 is this radio button on
// page 177 and a text field reading "100" on page 178.
constexpr int kWizardVirtualRadio = 1098;

// The directory is a build-time choice; without it the pictures go to the temporary directory. The
// name must be unique among the tests, since an equal name gives the same path.
fs::path WizardScreenshotPath(const std::string& name) {
#ifdef NUV_SCREENSHOT_DIR
  fs::create_directories(NUV_SCREENSHOT_DIR);
  return fs::path(NUV_SCREENSHOT_DIR) / (name + ".png");
#else
  return fs::temp_directory_path() / (name + ".png");
#endif
}

class ProfileWizardTest : public nuvtest::DataRootFixture {
 protected:
  ProfileWizardTest() : DataRootFixture(nuvtest::RegistryKind::Files) {}

  // The manager is already constructed as a member when this runs, so its profile list is loaded
  // here, after the base fixture has done its own set-up.
  void SetUp() override {
    DataRootFixture::SetUp();
    (void)manager.LoadProfileList();
  }
  // Queues a serial line answer before CreateProfile, so the shell has one ready when the profile
  // is made. The description becomes "about " plus the name, which a later test reads back from
  // the page. A failed ASSERT leaves only this helper, not the test that called it.
  void AddReal(const std::string& name, const std::string& type = {}) {
    shell.deviceAnswers.push_back(synctest::SerialLine(3));
    manager.SetProfileTexts({name, "about " + name, "", ""});
    ASSERT_TRUE(manager.CreateProfile());
    // The type is written straight to the key of the newest profile, whose index is the count less
    // one. This goes past the manager, so the test that needs types loads a fresh manager from the
    // store.
    if (!type.empty()) {
      (void)plat::RegKey::Create(plat::HKeyCurrentUser, synctest::ProfileKey(manager.GetNumberProfile() - 1))
          .SetString("ProfileType", type);
    }
  }
  void AddVirtual(const std::string& name) {
    manager.SetProfileTexts({name, "", "", ""});
    ASSERT_TRUE(manager.CreateVirtualProfile());
  }
  // Runs the wizard modally on the given manager and plays the script while it is open. The choice
  // is copied into the fixture because the sheet ends with this function, while the tests examine
  // the choice afterwards.
  int Run(CSyncManager& on, bool first, const std::function<void()>& script) {
    CProfilePropSheet sheet("Profile");
    const int result = ui.RunModal([&] { return sheet.RunWizard(&on, first); }, [&] {
      ui.Pump();
      script();
    });
    choice = sheet.Choice();
    return result;
  }
  // Pages are told apart by their dialog template number. The longest path here is 175, 173, 176,
  // 177, 178.
  [[nodiscard]] std::uint32_t Page() const { return ui.Active().templateId(); }
  void Shot(const std::string& name) {
    // The active window is the page; its parent is the sheet, so the picture takes in more than
    // the page alone.
    QWidget* sheet = ui.Active().GetParent()->widget();
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*sheet, WizardScreenshotPath(name)));
  }
  std::vector<std::string> Listed() {
    std::vector<std::string> names;
    auto& combo = ui.Active().Item<plat::ui::ComboBox>(kWizardProfileCombo);
    for (int i = 0; i < combo.GetCount(); ++i) names.push_back(combo.GetLBText(i));
    return names;
  }

  nuvtest::UiDriver ui;
  // Declared before the manager, which keeps a pointer to it: members are destroyed in reverse
  // order, so the shell outlives the manager.
  synctest::ScriptedShell shell;
  CSyncManager manager{nullptr, &shell};
  ProfileWizardChoice choice;
};

TEST_F(ProfileWizardTest, TheFirstStartCreatesADemonstrationProfileWithItsMemorySizes) {
  const int result = Run(manager, true, [&] {
    EXPECT_EQ(Page(), 175u);
    EXPECT_FALSE(ui.IsEnabled(ID_WIZBACK));
    Shot("profile_wizard_175_help");
    // The tick reaches the manager by the end of the wizard, where GetNoDisplayProfileHelp is
    // checked. The Cancel test makes the same tick and expects no effect.
    ui.SetCheck(kWizardHelpCheck, true);
    ui.Click(ID_WIZNEXT);
    // No profile yet: create is chosen, the list is off, Back and Next.
    EXPECT_EQ(Page(), 173u);
    EXPECT_TRUE(ui.IsChecked(kWizardNewRadio));
    EXPECT_FALSE(ui.IsEnabled(kWizardUseRadio));
    EXPECT_FALSE(ui.IsEnabled(kWizardProfileCombo));
    EXPECT_TRUE(ui.IsEnabled(ID_WIZBACK));
    EXPECT_TRUE(ui.IsVisible(ID_WIZNEXT));
    EXPECT_FALSE(ui.IsVisible(ID_WIZFINISH));
    Shot("profile_wizard_173_select");
    ui.Click(ID_WIZNEXT);
    EXPECT_EQ(Page(), 176u);
    EXPECT_EQ(ui.Text(kWizardName), "Profile 1");
    EXPECT_EQ(ui.Text(kWizardPhone), WizardUserName());
    Shot("profile_wizard_176_info");
    ui.Click(ID_WIZNEXT);
    EXPECT_EQ(Page(), 177u);
    EXPECT_TRUE(ui.IsVisible(ID_WIZFINISH));  // detection is the default: Finish
    // A demonstration profile needs one more page for its sizes, so the choice turns Finish into
    // Next.
    ui.ChooseRadio(kWizardVirtualRadio);
    EXPECT_TRUE(ui.IsVisible(ID_WIZNEXT));
    Shot("profile_wizard_177_create");
    ui.Click(ID_WIZNEXT);
    EXPECT_EQ(Page(), 178u);
    EXPECT_EQ(ui.Text(1101), "10");
    EXPECT_EQ(ui.Text(1100), "10");
    EXPECT_EQ(ui.Text(1099), "100");
    EXPECT_EQ(ui.Text(1098), "100");
    Shot("profile_wizard_178_virtual");
    ui.Click(ID_WIZFINISH);
  });
  // The wizard only reports what was chosen. Creating the profile is left to the caller, which the
  // lines below do from the texts and capacities.
  EXPECT_EQ(result, ProfileWizardChoice::kNewVirtualProfile);
  EXPECT_EQ(choice.texts.name, "Profile 1");
  EXPECT_EQ(choice.capacities.phoneMessages, 10);
  EXPECT_EQ(choice.capacities.simMessages, 10);
  EXPECT_EQ(choice.capacities.phonePhonebook, 100);
  EXPECT_EQ(choice.capacities.simPhonebook, 100);
  EXPECT_TRUE(manager.GetNoDisplayProfileHelp());
  EXPECT_TRUE(manager.IsNewProfile());
  // The store makes the profile the wizard described.
  manager.SetProfileTexts(choice.texts);
  manager.SetVirtualCapacities(choice.capacities);
  ASSERT_TRUE(manager.CreateVirtualProfile());
  EXPECT_EQ(manager.GetProfileName(0), "Profile 1");
  // The fallback is 0, so reading 10 proves that the size was really stored.
  EXPECT_EQ(manager.GetProfileInt("MemSmsSIM", 0), 10);
}

TEST_F(ProfileWizardTest, TheInfoPageRefusesAnEmptyNameAndOneAlreadyUsed) {
  AddReal("Profile 1");
  AddReal("Work");
  manager.SetNoDisplayProfileHelp(true);
  const int result = Run(manager, false, [&] {
    EXPECT_EQ(Page(), 173u);  // the help page is skipped
    // With profiles in the store, creating must be picked by hand; on an empty store it was
    // already chosen.
    ui.ChooseRadio(kWizardNewRadio);
    ui.Click(ID_WIZNEXT);
    EXPECT_EQ(Page(), 176u);
    // The proposed number is one above the count of stored profiles: two here give 3, none gave
    // "Profile 1" in the first test.
    EXPECT_EQ(ui.Text(kWizardName), "Profile 3");
    struct Refusal {
      const char* name;
      const char* text;
    };
    // The first two rows differ from the stored "Profile 1" and "Work" only in letter case, so the
    // comparison must ignore case.
    const Refusal refusals[] = {
        {"profile 1", "This name is already used, please chose a new one."},
        {"WORK", "This name is already used, please chose a new one."},
        {"", "You must give a name that will be used to select the profile."},
    };
    for (const Refusal& r : refusals) {
      SCOPED_TRACE(r.name);
      // Records of the previous row are dropped, so the count of one below belongs to this refusal
      // alone.
      ui.ClearRecords();
      ui.Retype(kWizardName, r.name);
      // The answer is queued before the click, because the message box is modal and the click
      // would otherwise wait on it.
      ui.AnswerNextMessageBox(plat::ui::IDOK);
      ui.Click(ID_WIZNEXT);
      ASSERT_EQ(ui.MessageBoxes().size(), 1u);
      EXPECT_EQ(ui.MessageBoxes()[0].text, r.text);
      EXPECT_EQ(Page(), 176u);
      // The window's focus is on the name (the offscreen window itself may
      // not be active again yet).
      EXPECT_EQ(ui.Active().widget()->window()->focusWidget(), &ui.Control(kWizardName));
    }
    ui.Retype(kWizardName, "Home");
    ui.Click(ID_WIZNEXT);
    EXPECT_EQ(Page(), 177u);
    ui.Click(ID_WIZFINISH);
  });
  EXPECT_EQ(result, ProfileWizardChoice::kNewRealProfile);
  EXPECT_EQ(choice.texts.name, "Home");
}

TEST_F(ProfileWizardTest, AnExistingProfileIsChosenWithItsStartOptions) {
  AddReal("Car");
  AddVirtual("Demo");
  manager.SetDefaultProfile(1);
  // Sets a known starting value, so the IsNewProfile check at the end tests the wizard's result.
  manager.SetNewProfile(false);
  const int result = Run(manager, false, [&] {
    ui.Click(ID_WIZNEXT);
    EXPECT_EQ(Page(), 173u);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Car", "Demo"}));
    EXPECT_EQ(ui.Text(kWizardProfileCombo), "Demo");  // the current profile
    EXPECT_TRUE(ui.IsVisible(ID_WIZFINISH));
    // Demo was added with an empty description, so the field is blank until Car is selected.
    EXPECT_EQ(ui.Text(1021), "");
    ui.SelectRow(kWizardProfileCombo, 0);
    EXPECT_EQ(ui.Text(1021), "about Car");
    // The port comes from the SerialLine(3) answer queued by AddReal.
    EXPECT_EQ(ui.Text(1022), "Phone on COM3");
    ui.SetCheck(kWizardShowAtStart, false);
    // A radio click keeps the box as the user left it.
    ui.ChooseRadio(kWizardNewRadio);
    EXPECT_EQ(ui.Text(1021), "");
    EXPECT_FALSE(ui.IsEnabled(kWizardProfileCombo));
    ui.ChooseRadio(kWizardUseRadio);
    EXPECT_FALSE(ui.IsChecked(kWizardShowAtStart));
    ui.Click(ID_WIZFINISH);
  });
  EXPECT_EQ(result, ProfileWizardChoice::kUseSelected);
  EXPECT_EQ(choice.selected, 0);
  EXPECT_EQ(manager.GetDefaultProfile(), 0);
  // Clearing the show-at-start box turns manual selection off; the radio clicks in between did not
  // tick it again.
  EXPECT_FALSE(manager.GetManualSelectProfile());
  EXPECT_FALSE(manager.IsNewProfile());
}

TEST_F(ProfileWizardTest, TheCommandLinesProfileTypeChoosesWhatIsListed) {
  AddReal("A", "Car");
  AddReal("B", "Office");
  AddReal("C");
  struct Case {
    const char* type;
    bool withVirtual;
    std::vector<std::string> listed;
  };
  const Case cases[] = {
      {"Office", false, {"B"}},
      {"office", false, {}},  // letter case counts
      {"Truck", false, {}},
      {"", false, {"A", "B", "C"}},
      {"Truck", true, {"Demo"}},  // a demonstration profile always passes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + (c.withVirtual ? " with the demonstration" : ""));
    // Only the last row adds the demonstration profile, and the count of 3 keeps it from being
    // added twice. The order matters: the profile stays in the store and passes every filter, so a
    // row placed after it would list Demo too.
    if (c.withVirtual && manager.GetNumberProfile() == 3) AddVirtual("Demo");
    CGSMSyncCommandLineInfo commandLine;
    if (*c.type != '\0') commandLine.ParseCommandLine(std::vector<std::string>{"/ProfileType", c.type});
    // A fresh manager over the same store picks up the types AddReal wrote directly and takes its
    // filter from this row's command line.
    CSyncManager typed(nullptr, &shell, nullptr, nullptr, &commandLine);
    (void)typed.LoadProfileList();
    typed.SetNoDisplayProfileHelp(true);
    (void)Run(typed, false, [&] {
      EXPECT_EQ(Listed(), c.listed);
      // With an empty list there is nothing to use, so that choice is off and creating is
      // preselected.
      EXPECT_EQ(ui.IsEnabled(kWizardUseRadio), !c.listed.empty());
      if (c.listed.empty()) EXPECT_TRUE(ui.IsChecked(kWizardNewRadio));
      ui.Click(plat::ui::IDCANCEL);
    });
  }
}

TEST_F(ProfileWizardTest, CancelLeavesTheStoreAsItWas) {
  AddReal("Car");
  manager.SetDefaultProfile(0);
  manager.SetManualSelectProfile(true);
  const int result = Run(manager, false, [&] {
    // Changes are made on two pages before Cancel, so the checks below would catch a page that
    // stored its values as soon as Next was clicked.
    ui.SetCheck(kWizardHelpCheck, true);
    ui.Click(ID_WIZNEXT);
    ui.SetCheck(kWizardShowAtStart, false);
    ui.ChooseRadio(kWizardNewRadio);
    ui.Click(ID_WIZNEXT);
    ui.Click(plat::ui::IDCANCEL);
  });
  EXPECT_EQ(result, ProfileWizardChoice::kCancelled);
  EXPECT_FALSE(manager.GetNoDisplayProfileHelp());
  EXPECT_TRUE(manager.GetManualSelectProfile());
  EXPECT_EQ(manager.GetNumberProfile(), 1);
}

}  // namespace
}  // namespace dravinsel

namespace dravinsel {
namespace {

TEST(FileDateText, TheMachinesShortDateAndTimeOfTheLastChange) {
  nuvtest::ScopedDataRoot root;
  const fs::path file = plat::LocationPath(plat::Location::UserData) / "Backup_3.dvz";
  // The temporary stream closes at the end of this statement. The time must be set after that, as
  // a later write would replace it.
  std::ofstream(file) << "[INFOS]\n";
  // 2024-03-01 12:34:56 UTC, shown in UTC and the C locale's forms.
  const timespec times[2] = {{1709296496, 0}, {1709296496, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  const char* savedTz = getenv("TZ");
  // Copied at once, because setenv may invalidate the text getenv returned. The pointer itself is
  // later used only to tell whether TZ was set.
  const std::string tz = savedTz != nullptr ? savedTz : "";
  setenv("TZ", "UTC", 1);
  tzset();
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(GetFileDateText(file), "03/01/24 12:34:56");
  // A file that does not exist gives an empty text, not an error.
  EXPECT_EQ(GetFileDateText(file.parent_path() / "missing.dvz"), "");
  unsetenv("LC_ALL");
  if (savedTz != nullptr) {
    setenv("TZ", tz.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  // The C library takes up a changed TZ on this call, so it is repeated after the restore to keep
  // UTC from leaking into later tests.
  tzset();
}

}  // namespace
}  // namespace dravinsel
