// The command dispatcher: fixed ids toggling settings (saved after every
// known command, never after an unknown one), the ranges carrying a profile
// or shortcut index (three profiles and two shortcuts: 6002 connects
// profile 2, 6003 and 6502 are no commands), the cap on indexes, the
// fallback found again by name after the connection flow re-sorted the
// list, the editing commands (the stored name kept while the wizard or the
// dialog runs, the questions' No, an automatic wireless profile refused),
// and Help without its page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connect/app/records/ProfileRecord.h"
#include "connect/network/controller/GPRSUI.h"
#include "connect/network/controller/tests/ControllerFixture.h"
#include "platform/registry/RegKey.h"

namespace nuvgprs::controllertest {
namespace {

// These tests send command ids to the controller's OnCmde and judge it by its return value, the
// app's lists and settings, and the message boxes. Hooks stand in for the connection flow, the
// shortcut start and the dialogs, so a test sees which entry a command reached without a phone. An
// id is a range's base plus a list index, so the order in which SetUp fills the lists decides what
// each id means. Answers to message boxes are queued before the command that raises them.
CONNPROFILE DispatchProfile(const char* name, std::uint32_t kind, const char* fallback = "") {
  CONNPROFILE p{};
  InitProfile(p);
  p.dwType = kind;
  SetProfileText(p.szName, name);
  SetProfileText(p.szFallback, fallback);
  if (kind == kProfileWlan) p.wlan.bUserDefined = 1;
  return p;
}

SHORTCUTINFO DispatchShortCut(const char* name) {
  SHORTCUTINFO s{};
  SetProfileText(s.szName, name);
  SetProfileText(s.szTarget, "/bin/true");
  // All shortcuts share one sort key, so the key cannot be what moves a renamed shortcut ahead of
  // another.
  s.nSortKey = 1000;
  return s;
}

// Looks only at whether the value exists, not at what it holds. Once a save has written it the
// answer stays true, so a test must check for "not saved" before it sends a known command.
bool SettingsWereSaved() {
  const plat::RegKey key = plat::RegKey::Open(plat::HKeyCurrentUser, "Software\\NUV\\NUVGPRS\\Settings");
  std::uint32_t value = 0;
  return key && key.QueryDword("SyncClock", &value) == plat::err::Success;
}

class CommandDispatchTest : public ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    // Alpha, Beta and Gamma take indexes 0, 1 and 2, already in alphabetical order. Only Gamma
    // names a fallback, so a failed connection of another profile ends there.
    app().AddProfile(DispatchProfile("Alpha", kProfileGprs));
    app().AddProfile(DispatchProfile("Beta", 1));
    app().AddProfile(DispatchProfile("Gamma", kProfileGprs, "Beta"));
    app().AddShortCut(DispatchShortCut("Mail"));
    app().AddShortCut(DispatchShortCut("Web"));
    ControllerCommandHooks& hooks = Controller().CommandHooks();
    // Records the profile's name at the moment of the call, because an index means something else
    // once the list has been sorted again.
    hooks.connect = [this](int index) {
      connected_.push_back(std::string(ProfileText(app().GetProfile(index).szName)));
      return connectResult_;
    };
    hooks.runShortCut = [this](const SHORTCUTINFO& shortcut) { ran_.push_back(std::string(ProfileText(shortcut.szName))); };
  }
  std::vector<std::string> connected_;
  std::vector<std::string> ran_;
  int connectResult_ = 1;
};

TEST_F(CommandDispatchTest, TheRangesCarryAnIndexOnlyWithinTheirList) {
  struct Case {
    unsigned id;
    int answer;
    // The empty lists matter as much as the filled ones: a refused id must not have connected or
    // run anything on its way to the answer 0.
    std::vector<std::string> connected;
    std::vector<std::string> ran;
  } const cases[] = {
      {6002, 1, {"Gamma"}, {}}, {6003, 0, {}, {}}, {6501, 1, {}, {"Web"}}, {6502, 0, {}, {}},
      {6000, 1, {"Alpha"}, {}}, {5999, 0, {}, {}}, {12345, 0, {}, {}},
  };
  for (const Case& c : cases) {
    connected_.clear();
    ran_.clear();
    EXPECT_EQ(Controller().OnCmde(c.id), c.answer) << c.id;
    EXPECT_EQ(connected_, c.connected) << c.id;
    EXPECT_EQ(ran_, c.ran) << c.id;
    // The mark has to be cleared on the refused ids too, or a single unknown id would leave the
    // controller busy.
    EXPECT_FALSE(Controller().IsCommandInProgress()) << c.id;
  }
}

TEST_F(CommandDispatchTest, AnUnknownIdSavesNothingAndAKnownOneSavesTheSettings) {
  // A change waits for the next save; an unknown id is no occasion for one.
  app().SetSettingsChanged();
  // 6003 is index 3 in a list of three, so it is refused although it lies just behind valid ids.
  EXPECT_EQ(Controller().OnCmde(6003), 0);
  EXPECT_EQ(Controller().OnCmde(40000), 0);
  EXPECT_FALSE(SettingsWereSaved());
  EXPECT_EQ(Controller().OnCmde(32835), 1);  // no action, and the settings go out
  EXPECT_TRUE(SettingsWereSaved());
}

TEST_F(CommandDispatchTest, SettingsTogglesAndChoices) {
  struct Case {
    unsigned id;
    // A pointer to member lets one loop set and read a different setting for each row. 32773 is
    // tried from 1 and from 0 to show a toggle, while 32820 gives 0 from both values and is
    // therefore a choice.
    std::uint32_t CNUVGPRSSettings::*setting;
    std::uint32_t before;
    std::uint32_t after;
  } const cases[] = {
      {32773, &CNUVGPRSSettings::autoStart, 1, 0},    {32773, &CNUVGPRSSettings::autoStart, 0, 1},
      {32786, &CNUVGPRSSettings::showStats, 1, 0},    {32789, &CNUVGPRSSettings::topStats, 0, 1},
      {32847, &CNUVGPRSSettings::syncClock, 0, 1},    {60096, &CNUVGPRSSettings::topMost, 1, 0},
      {32819, &CNUVGPRSSettings::speedConnexion, 0, 1}, {32820, &CNUVGPRSSettings::speedConnexion, 1, 0},
      {32820, &CNUVGPRSSettings::speedConnexion, 0, 0},
  };
  for (const Case& c : cases) {
    app().Settings().*c.setting = c.before;
    EXPECT_EQ(Controller().OnCmde(c.id), 1) << c.id;
    EXPECT_EQ(app().Settings().*c.setting, c.after) << c.id;
  }
  // The wireless detection flag twice comes back to where it was.
  const bool first = app().IsWiFiDetectOn();
  EXPECT_EQ(Controller().OnCmde(32841), 1);
  EXPECT_NE(app().IsWiFiDetectOn(), first);
  EXPECT_EQ(Controller().OnCmde(32841), 1);
  EXPECT_EQ(app().IsWiFiDetectOn(), first);
}

TEST_F(CommandDispatchTest, IdsBeyondTheCapAreNoCommands) {
  // Fills the list to one more than the cap, so that index kMaxCommandProfiles really exists. Only
  // the cap, and not the end of the list, can then refuse it.
  while (app().GetProfileCount() <= CGPRSUI::kMaxCommandProfiles) {
    app().AddProfile(DispatchProfile(("P" + std::to_string(app().GetProfileCount())).c_str(), kProfileGprs));
  }
  EXPECT_EQ(Controller().OnCmde(6000 + CGPRSUI::kMaxCommandProfiles - 1), 1);
  EXPECT_EQ(Controller().OnCmde(6000 + CGPRSUI::kMaxCommandProfiles), 0);
  EXPECT_EQ(Controller().OnCmde(55852 + CGPRSUI::kMaxCommandProfiles), 0);
  // This range stores the index as the default connection: 55855 minus 55852 gives 3.
  EXPECT_EQ(Controller().OnCmde(55852 + 3), 1);
  EXPECT_EQ(app().Settings().defaultConn, 3);
}

TEST_F(CommandDispatchTest, TheFallbackIsFoundByNameAfterTheFlowResortedTheList) {
  // The flow adds a profile in front (a new SIM's operator profiles): the
  // failed profile and its fallback both move.
  Controller().CommandHooks().connect = [this](int index) {
    connected_.push_back(std::string(ProfileText(app().GetProfile(index).szName)));
    // Only the first attempt changes the list. Gamma moves from 2 to 3 and Beta from 1 to 2, so an
    // index for Beta kept from before the sort would now reach Alpha.
    if (connected_.size() == 1) {
      app().AddProfile(DispatchProfile("Aardvark", kProfileGprs));
      app().SortProfiles();
    }
    return 0;
  };
  // The answer is 1 though both attempts failed: it says that the command was known, not that a
  // connection came up.
  EXPECT_EQ(Controller().OnCmde(6002), 1);
  EXPECT_EQ(connected_, (std::vector<std::string>{"Gamma", "Beta"}));
}

TEST_F(CommandDispatchTest, ModifyingKeepsTheStoredNameWhileTheWizardRuns) {
  std::string nameDuringWizard;
  // No list index is -2, so a wizard hook that was not called cannot pass for one that got the
  // right index.
  int excluded = -2;
  Controller().CommandHooks().profileWizard = [&](ProfileWizardRequest& request) {
    nameDuringWizard = std::string(ProfileText(app().GetProfile(1).szName));
    excluded = request.excludeIndex;
    EXPECT_TRUE(request.modify);
    SetProfileText(request.profile->szName, "Beta renamed");
    return ControllerCommandHooks::kWizardFinish;
  };
  EXPECT_EQ(Controller().OnCmde(14192 + 1), 1);
  EXPECT_EQ(nameDuringWizard, "Beta");
  EXPECT_EQ(excluded, 1);
  EXPECT_EQ(ProfileText(app().GetProfile(1).szName), "Beta renamed");
  // Cancel changes nothing.
  Controller().CommandHooks().profileWizard = [](ProfileWizardRequest& request) {
    // The wizard edits the request's record. Without kWizardFinish as the answer, this text must
    // not reach the stored profile.
    SetProfileText(request.profile->szName, "Never");
    return 2;
  };
  EXPECT_EQ(Controller().OnCmde(14192 + 1), 1);
  EXPECT_EQ(ProfileText(app().GetProfile(1).szName), "Beta renamed");
  // An automatic wireless profile is refused before the wizard.
  CONNPROFILE automatic = DispatchProfile("Hotspot", kProfileWlan);
  // The helper marks wireless profiles as user defined, so the flag is taken back here. The
  // profile lands at index 3, hence the id 14192 + 3.
  automatic.wlan.bUserDefined = 0;
  app().AddProfile(automatic);
  ui().AnswerNextMessageBox(plat::ui::IDOK);
  bool wizardRan = false;
  Controller().CommandHooks().profileWizard = [&](ProfileWizardRequest&) {
    wizardRan = true;
    return ControllerCommandHooks::kWizardFinish;
  };
  EXPECT_EQ(Controller().OnCmde(14192 + 3), 1);
  EXPECT_FALSE(wizardRan);
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(BoxTexts().back(), "This is an automatic connection profile, you can not modify it.");
  EXPECT_EQ(ui().MessageBoxes().back().style & plat::ui::MB_ICONMASK, 0u) << "a plain box";
}

TEST_F(CommandDispatchTest, DeletingAsksFirstAndRemovesOnlyOnYes) {
  ui().AnswerNextMessageBox(plat::ui::IDNO);
  // A No still counts as a handled command, so the count of three profiles is what shows that
  // nothing was removed.
  EXPECT_EQ(Controller().OnCmde(22384 + 1), 1);
  EXPECT_EQ(app().GetProfileCount(), 3);
  ASSERT_EQ(ui().MessageBoxes().size(), 1u);
  EXPECT_EQ(ui().MessageBoxes()[0].text, "Please confirm that you wish to delete the connection \"Beta\" ?");
  // The second button is the default, so pressing Enter by reflex does not confirm the deletion.
  EXPECT_EQ(ui().MessageBoxes()[0].style & plat::ui::MB_DEFMASK, plat::ui::MB_DEFBUTTON2);
  ui().AnswerNextMessageBox(plat::ui::IDYES);
  EXPECT_EQ(Controller().OnCmde(22384 + 1), 1);
  EXPECT_EQ(app().GetProfileCount(), 2);
  // Gamma has moved up from index 2 to 1, so sending the same id a third time would ask about
  // another profile.
  EXPECT_EQ(ProfileText(app().GetProfile(1).szName), "Gamma");
  // The phone-book entry could not be deleted (no dial-up here): a beep only.
  EXPECT_FALSE(ui().Beeps().empty());

  ui().AnswerNextMessageBox(plat::ui::IDYES);
  EXPECT_EQ(Controller().OnCmde(47460 + 0), 1);
  ASSERT_EQ(app().ShortCuts().size(), 1u);
  EXPECT_EQ(ProfileText(app().ShortCuts()[0].szName), "Web");
  EXPECT_EQ(BoxTexts().back(), "Are you sure you want to finally delete the shortcut \"Mail\"?");
}

TEST_F(CommandDispatchTest, ModifyingAShortcutKeepsItsNameWhileTheDialogRuns) {
  std::string nameDuringDialog;
  Controller().CommandHooks().shortCutDialog = [&](ShortCutDialogRequest& request) {
    nameDuringDialog = std::string(ProfileText(app().ShortCuts()[1].szName));
    EXPECT_EQ(request.excludeIndex, 1);
    SetProfileText(request.shortcut->szName, "Browser");
    return plat::ui::IDOK;
  };
  EXPECT_EQ(Controller().OnCmde(39268 + 1), 1);
  EXPECT_EQ(nameDuringDialog, "Web");
  std::vector<std::string> names;
  for (const SHORTCUTINFO& s : app().ShortCuts()) names.push_back(std::string(ProfileText(s.szName)));
  // The edited shortcut was at index 1 and is now at 0, so an index taken before the dialog no
  // longer points at it.
  EXPECT_EQ(names, (std::vector<std::string>{"Browser", "Mail"}));  // sorted again
}

TEST_F(CommandDispatchTest, HelpWithoutItsPageShowsNothing) {
  // The command is known, so it answers 1 even though there is no page to open.
  EXPECT_EQ(Controller().OnCmde(32825), 1);
  EXPECT_TRUE(ui().MessageBoxes().empty());
  EXPECT_FALSE(Controller().IsCommandInProgress());
}

}  // namespace
}  // namespace nuvgprs::controllertest
