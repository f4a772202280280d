// The profile wizard through real widgets: the page flow of every kind of
// run (buttons offered, Back targets, the modem pages), the refusals on the
// way (a name taken whatever its case, the modem still missing, no dial-up
// networking), the record to pages and back per type, the phone-book entry
// left after Finish and after Cancel, the remembered access point names in
// the hive as sqlite3 reads them, and what the fields refuse as typed.
#include <gtest/gtest.h>

#include <QWidget>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "connect/app/application/AppTexts.h"
#include "connect/app/wizard/ProfileWizardRules.h"
#include "connect/app/wizard/WizProfile.h"
#include "connect/app/wizard/tests/WizardFixture.h"
#include "platform/core/SystemVersion.h"
#include "platform/registry/RegKey.h"
#include "platform/text/StringUtil.h"
#include "platform/ui/UiTypes.h"
#include "testing/OracleProcess.h"

namespace nuvgprs {
namespace {

using wizardtest::WizardFixture;
constexpr int kFinish = plat::ui::ID_WIZFINISH;

// Each run blocks in DoModal while a script drives the pages, so what a script reads leaves it
// through locals captured by reference and is checked once the wizard has closed. Dial-up
// networking and the modem are set up before the wizard is built, since both decide which pages a
// run can reach.
class ProfileWizardTest : public WizardFixture {
 protected:
  // Runs the wizard with `script` on screen; its result.
  int RunWizard(CWizProfile& wizard, const std::function<void()>& script) {
    // The first callable opens the modal dialog and the second acts while it is open. A script is
    // a lambda of its own, so a failed ASSERT inside it returns from the script only. The test
    // body goes on after RunModal, which is why the tests that need a finished run assert the
    // result again outside.
    return ui().RunModal([&] { return wizard.DoModal(); }, script);
  }
  std::string StoredApnList() {
    (void)plat::RegFlushKey(plat::HKeyCurrentUser);
    // sqlite3 is another process and sees only what is in the hive file, so the key is flushed
    // first. The row comes back as type, colon and upper-case hex, for example 7:00. The query
    // selects by value name alone, so a second value called APNList under any key of this hive
    // would add a line and break the comparisons.
    const auto run = nuvtest::RunOracle({"/usr/bin/sqlite3", "-readonly", plat::RegistryHiveFile(plat::HKeyCurrentUser).string(),
                                         "SELECT type || ':' || hex(data) FROM vals WHERE name = 'APNList';"},
                                        root_->root());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // sqlite3 ends its row with a line break, which has to go before the text can be compared for
    // equality.
    return std::string(plat::TrimRight(run.out));
  }
};

// One step of a run: what the user does, then the page and buttons shown.
struct WizardStep {
  // The action gets the test as an argument instead of capturing it, so the lambdas in the tables
  // can be built before any wizard exists.
  std::function<void(ProfileWizardTest&)> action;
  int page;
  const char* buttons;
};

// A table of runs, each a list of steps. After each step the page number and the button text must
// match, so a row such as next, back, next shows that Back returns to the page the run came from
// and that the way forward is still the same afterwards.
TEST_F(ProfileWizardTest, EachRunWalksItsPagesWithTheirButtonsAndBackTargets) {
  ProvideDialUp();
  // The id is captured by value because the returned lambda outlives this call and runs later,
  // from the step table.
  auto click = [](int id) { return [id](ProfileWizardTest& t) { t.ui().Click(id); }; };
  auto next = [](ProfileWizardTest& t) { t.Next(); };
  auto back = [](ProfileWizardTest& t) { t.Back(); };
  // Does nothing, so that a row can check the page and buttons the wizard opens with.
  auto none = [](ProfileWizardTest&) {};
  // start is the page index given to the wizard, not the dialog number: in these rows 0 opens 139,
  // 1 opens 140 and 3 opens 141. editedType matters only when editing is set. modem decides where
  // Next on 140 leads for packet data, to 146 with it and to 141 without it. The wireless LAN rows
  // reach 225 with no modem.
  struct Case {
    const char* what;
    int start;
    bool editing;
    bool driverOnly;
    bool modem;
    bool wifi;
    std::uint32_t editedType;
    std::vector<WizardStep> steps;
  } const cases[] = {
      {"new packet data",
       0, false, false, true, false, 0,
       {{none, 139, "Next"},
        {click(CWiz1Profile::kCreateNew), 139, "Next"},
        {next, 140, "Back Next"},
        {back, 139, "Next"},
        {next, 140, "Back Next"},
        {next, 146, "Back Finish"},
        {back, 140, "Back Next"},
        {next, 146, "Back Finish"}}},
      {"new GSM data",
       0, false, false, true, false, 0,
       {{click(CWiz1Profile::kCreateNew), 139, "Next"},
        {click(CWiz1Profile::kTypeGsm), 139, "Next"},
        {next, 140, "Back Next"},
        {next, 144, "Back finish-off"},
        {[](ProfileWizardTest& t) { t.ui().Type(CWiz6Profile::kNumber, "0"); }, 144, "Back Finish"},
        {back, 140, "Back Next"}}},
      {"new wireless LAN",
       0, false, false, false, true, 0,
       {{click(CWiz1Profile::kCreateNew), 139, "Next"},
        {click(CWiz1Profile::kTypeWlan), 139, "Next"},
        {next, 140, "Back Next"},
        {next, 225, "Back Finish"},
        {back, 140, "Back Next"}}},
      {"new packet data without the modem",
       0, false, false, false, false, 0,
       {{click(CWiz1Profile::kCreateNew), 139, "Next"},
        {next, 140, "Back Next"},
        {next, 141, "Back Next"},
        {back, 140, "Back Next"},
        {next, 141, "Back Next"}}},
      {"predefined profiles",
       0, false, false, true, false, 0,
       {{next, 218, "Back finish-off"}, {back, 139, "Next"}}},
      {"copy of a predefined profile",
       0, false, false, true, false, 0,
       {{click(CWiz1Profile::kCopyPredefined), 139, "Next"}, {next, 218, "Back next-off"}, {back, 139, "Next"}}},
      {"edit packet data", 1, true, false, true, false, 0, {{none, 140, "Next"}, {next, 146, "Back Finish"}, {back, 140, "Next"}}},
      {"edit GSM data", 1, true, false, true, false, 1, {{none, 140, "Next"}, {next, 144, "Back finish-off"}}},
      // A CDMA profile is edited on the page whose fields its record takes.
      {"edit CDMA", 1, true, false, true, false, 2, {{none, 140, "Next"}, {next, 144, "Back finish-off"}}},
      {"edit wireless LAN", 1, true, false, false, false, 3, {{none, 140, "Next"}, {next, 225, "Back Finish"}}},
      {"modem declaration", 3, false, true, false, false, 0, {{none, 141, "Next"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new application per row keeps the profiles added by an earlier editing row out of this
    // one. The exclude index of 0 below relies on that, as the edited profile has to be the first
    // in the list.
    app_ = std::make_unique<CNUVGPRSApp>();
    app().SetWiFiOption(c.wifi);
    // The modem state is set on the application just made and before the wizard is built, so each
    // row starts from its own state and not from that of the row before.
    if (c.modem) {
      DeclareModem();
    } else {
      ModemMissing();
    }
    CWizProfile wizard(app(), "Wizard", nullptr, c.start);
    if (c.editing) {
      // The profile is both added to the application and given to the wizard. The list is what the
      // name check compares against, and excluding index 0 lets the run pass page 140 with the
      // name unchanged.
      CONNPROFILE edited = Profile("Edited", c.editedType);
      if (c.editedType == 3) edited.wlan.bUserDefined = 1;
      app().AddProfile(edited);
      wizard.SetProfile(edited);
      wizard.m_bEditing = true;
      wizard.m_nExcludeIndex = 0;
    } else if (c.driverOnly) {
      wizard.m_bDriverOnly = true;
    } else {
      wizard.m_bNewConnection = true;
    }
    std::vector<std::string> seen;
    const int result = RunWizard(wizard, [&] {
      for (const WizardStep& step : c.steps) {
        step.action(*this);
        // Lets pending events run, so that the page and the buttons are read after the step has
        // taken effect.
        ui().Pump();
        seen.push_back(std::to_string(Page()) + " " + Buttons());
        // The step was recorded just above, so seen.size() is its number counted from 1, and a
        // failure names the step within the row.
        EXPECT_EQ(Page(), step.page) << seen.size();
        EXPECT_EQ(Buttons(), step.buttons) << seen.size();
      }
      Cancel();
    });
    EXPECT_EQ(result, plat::ui::IDCANCEL);
    // The streamed text is evaluated only when the expectation fails, that is when there is at
    // least one box, so front() is not called on an empty list.
    EXPECT_TRUE(ui().MessageBoxes().empty()) << ui().MessageBoxes().front().text;
    ui().ClearRecords();
    // master_ is a file descriptor, and -1 stands for none open. It is closed at the end of each
    // row, so that descriptors do not pile up over the table and the next row can declare a modem
    // again.
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }
}

// Many networks give their default access point to a phone that names
// none, so an empty access point is a connection like any other.
TEST_F(ProfileWizardTest, APacketDataProfileMayLeaveTheAccessPointEmpty) {
  ProvideDialUp();
  DeclareModem();
  CWizProfile wizard(app(), "Wizard", nullptr, 0);
  wizard.m_bNewConnection = true;
  const int result = RunWizard(wizard, [&] {
    ui().Click(CWiz1Profile::kCreateNew);
    Next();
    ui().Retype(CWiz2Profile::kName, "Default network");
    Next();
    ASSERT_EQ(Page(), 146);
    // Retyping with empty text clears whatever the box may have proposed, so the run finishes with
    // a truly empty access point.
    ui().Retype(CWiz7Profile::kApnBox, "");
    Finish();
  });
  ASSERT_EQ(result, kFinish);
  EXPECT_TRUE(ui().MessageBoxes().empty()) << ui().MessageBoxes().front().text;
  CONNPROFILE made{};
  wizard.GetProfile(made);
  EXPECT_EQ(ProfileText(made.szAPN), "");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"Default network"}));
  // A multi-string without names is its closing zero byte alone, hence type 7 and the single byte
  // 00. The value is still written, not left out.
  EXPECT_EQ(StoredApnList(), "7:00") << "nothing remembered for an empty name";
}

// The name is not retyped, so the proposal itself has to end up in the record and in the phone
// book. With number 1 taken in lower case, the first free proposal is number 2. The remaining
// fields are typed on their pages and read back from the record.
TEST_F(ProfileWizardTest, ANewPacketDataProfileFinishesWithOneEntryOfItsName) {
  ProvideDialUp();
  DeclareModem();
  app().AddProfile(Profile("my internet connection 1", 0));  // taken whatever its case
  CWizProfile wizard(app(), "Wizard", nullptr, 0);
  wizard.m_bNewConnection = true;
  std::string proposed;
  const int result = RunWizard(wizard, [&] {
    ui().Click(CWiz1Profile::kCreateNew);
    Next();
    proposed = ui().Text(CWiz2Profile::kName);
    ui().Type(CWiz2Profile::kComment, "the office");
    Next();
    ASSERT_EQ(Page(), 146);
    // Checked before anything is typed on the page, because typing into a field would move the
    // focus by itself.
    EXPECT_TRUE(ui().HasFocus(CWiz7Profile::kApnBox));
    ui().Type(CWiz7Profile::kApnBox, "web.op");
    ui().Type(CWizDialUpPage::kUser, "me");
    ui().Type(CWizDialUpPage::kPassword, "secret");
    ui().SetCheck(CWizDialUpPage::kRequestInfo, true);
    Finish();
  });
  ASSERT_EQ(result, kFinish);
  EXPECT_EQ(proposed, "My Internet connection 2");
  CONNPROFILE made{};
  wizard.GetProfile(made);
  EXPECT_EQ(made.dwType, 0u);
  EXPECT_EQ(ProfileText(made.szName), "My Internet connection 2");
  EXPECT_EQ(ProfileText(made.szComment), "the office");
  EXPECT_EQ(ProfileText(made.szAPN), "web.op");
  EXPECT_EQ(ProfileText(made.szUserName), "me");
  EXPECT_EQ(ProfileText(made.szPassword), "secret");
  EXPECT_EQ(made.bAskCredentials, 1u);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"My Internet connection 2"}));
}

// Two runs share one phone book. The first makes the entry Home with its number, and the second
// edits that profile and must rename the entry, not add another next to it.
TEST_F(ProfileWizardTest, AGsmProfilesNumberGoesIntoItsEntryAndAnEditRenamesTheEntry) {
  ProvideDialUp();
  DeclareModem();
  {
    CWizProfile wizard(app(), "Wizard", nullptr, 0);
    wizard.m_bNewConnection = true;
    ASSERT_EQ(RunWizard(wizard, [&] {
                ui().Click(CWiz1Profile::kCreateNew);
                ui().Click(CWiz1Profile::kTypeGsm);
                Next();
                ui().Retype(CWiz2Profile::kName, "Home");
                Next();
                ui().Type(CWiz6Profile::kNumber, "0612345678");
                ui().Click(CWiz6Profile::kDigital);
                Finish();
              }),
              kFinish);
    CONNPROFILE made{};
    wizard.GetProfile(made);
    EXPECT_EQ(made.dwType, 1u);
    EXPECT_EQ(made.dwDataCallType, 1u);
    // The finished record is put into the list here so that the second run finds it as profile 0,
    // the index used both to load the record and to leave it out of the name check.
    app().AddProfile(made);
  }
  ASSERT_EQ(Entries(), (std::vector<std::string>{"Home"}));
  EXPECT_STREQ(plat::ras::ReadEntry("Home")->szLocalPhoneNumber, "0612345678");

  // The edit shows the entry's number; a new name takes the entry along.
  CWizProfile wizard(app(), "Wizard", nullptr, 1);
  wizard.SetProfile(app().GetProfile(0));
  wizard.m_bEditing = true;
  wizard.m_nExcludeIndex = 0;
  std::string shown;
  ASSERT_EQ(RunWizard(wizard, [&] {
              ui().Retype(CWiz2Profile::kName, "House");
              Next();
              // Read before the number is retyped. The number is compared with the one the first
              // run left in the phone-book entry, so this shows that the edit page is filled on
              // the way in.
              shown = ui().Text(CWiz6Profile::kNumber);
              ui().Retype(CWiz6Profile::kNumber, "0699");
              Finish();
            }),
            kFinish);
  EXPECT_EQ(shown, "0612345678");
  // Exactly one entry may be left. Had the edit written a new entry without taking the old one
  // along, Home would be listed as well.
  ASSERT_EQ(Entries(), (std::vector<std::string>{"House"}));
  EXPECT_STREQ(plat::ras::ReadEntry("House")->szLocalPhoneNumber, "0699");
  // The stored record kept its name while the wizard ran.
  EXPECT_EQ(ProfileText(app().GetProfile(0).szName), "Home");
}

TEST_F(ProfileWizardTest, ANameTakenWhateverItsCaseKeepsPageTwoAndTheEditedProfileIsNoClash) {
  ProvideDialUp();
  DeclareModem();
  app().AddProfile(Profile("Office", 0));
  app().AddProfile(Profile("Home", 1));
  struct Case {
    const char* typed;
    // Index of the profile left out of the name check, with -1 for none. Office is 0 and Home is
    // 1: OFFICE with 0 passes because only the edited profile bears that name, while home with 0
    // is refused because of profile 1.
    int exclude;
    bool refused;
  } const cases[] = {{"Office", -1, true}, {"office", -1, true}, {"OFFICE", 0, false}, {"home", 0, true}, {"Elsewhere", -1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    CWizProfile wizard(app(), "Wizard", nullptr, 1);
    wizard.SetProfile(app().GetProfile(0));
    wizard.m_bEditing = true;
    wizard.m_nExcludeIndex = c.exclude;
    int page = 0;
    (void)RunWizard(wizard, [&] {
      // The answer is queued before Next, since the message box is modal and opens inside that
      // call. Queued afterwards, it would come too late to close the box.
      if (c.refused) ui().AnswerNextMessageBox(plat::ui::IDOK);
      ui().Retype(CWiz2Profile::kName, c.typed);
      Next();
      page = Page();
      ui().Pump();
      // The window is not active again under the offscreen platform once the
      // box is gone: its focus widget is where the focus returns.
      if (c.refused) EXPECT_EQ(ui().Control(CWiz2Profile::kName).window()->focusWidget(), &ui().Control(CWiz2Profile::kName));
      Cancel();
    });
    EXPECT_EQ(page, c.refused ? 140 : 146);
    // Records are cleared at the end of each row, so the count belongs to this row alone, and an
    // accepted name must raise no box at all. The ASSERT also guards the index 0 used below.
    ASSERT_EQ(ui().MessageBoxes().size(), c.refused ? 1u : 0u);
    if (c.refused) {
      EXPECT_EQ(ui().MessageBoxes()[0].text, "This connection name is already used, please chose a new one.");
      EXPECT_NE(ui().MessageBoxes()[0].style & plat::ui::MB_ICONEXCLAMATION, 0u);
    }
    ui().ClearRecords();
  }
}

// Starts on 141, goes on to 142 and tries to leave it with the modem still missing. Both kinds of
// run must show the message and return to 141, although one leaves 142 by Finish and the other by
// Next.
TEST_F(ProfileWizardTest, TheModemStillMissingSendsPageFourBackToPageThree) {
  ProvideDialUp();
  ModemMissing();
  struct Case {
    bool driverOnly;
    const char* buttonsOnFour;
  } const cases[] = {{false, "Back Next"}, {true, "Back Finish"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.driverOnly);
    CWizProfile wizard(app(), "Wizard", nullptr, 3);
    wizard.m_bDriverOnly = c.driverOnly;
    wizard.m_bNewConnection = !c.driverOnly;
    std::string onFour;
    int after = 0;
    const int result = RunWizard(wizard, [&] {
      // The modem list stands in for the system's modem panel.
      (void)ui().RunModal([&] {
        // Next does not return until the modem list it opens is closed, so it runs inside a modal
        // run of its own whose script cancels the list. Page 142 can be read only after that.
        Next();
        return 0;
      }, [&] { ui().Click(plat::ui::IDCANCEL); });
      onFour = std::to_string(Page()) + " " + Buttons();
      // The modem list has been dealt with by now, so this answer is for the box raised by the
      // Finish or Next that follows.
      ui().AnswerNextMessageBox(plat::ui::IDOK);
      if (c.driverOnly) {
        Finish();
      } else {
        Next();
      }
      after = Page();
      Cancel();
    });
    EXPECT_EQ(result, plat::ui::IDCANCEL);
    EXPECT_EQ(onFour, std::string("142 ") + c.buttonsOnFour);
    EXPECT_EQ(after, 141);
    ASSERT_FALSE(ui().MessageBoxes().empty());
    // The last box is the one that counts here. The check that the list is not empty has to come
    // first, as back() on an empty list is undefined.
    EXPECT_EQ(ui().MessageBoxes().back().text,
              "The mobile driver could not be found. Please, check all the steps in this wizard to install it correctly.");
    ui().ClearRecords();
  }
}

TEST_F(ProfileWizardTest, WithoutDialUpNetworkingNoPageIsShown) {
  CWizProfile wizard(app(), "Wizard", nullptr, 0);
  ui().AnswerNextMessageBox(plat::ui::IDOK);
  // DoModal is called directly, without a script, because no page appears for one to act on. The
  // result is -1, which tells this case from a run the user cancelled.
  EXPECT_EQ(wizard.DoModal(), -1);
  ASSERT_EQ(ui().MessageBoxes().size(), 1u);
  // Its provider is not installed here: the message names the file.
  const std::string& text = ui().MessageBoxes()[0].text;
  // rfind with position 0 can match only at the start, so this is a prefix test. The fixed
  // beginning and the end of the provider's path are checked, while the folder before it and the
  // loader's own text after it may vary.
  EXPECT_EQ(text.rfind("Dial-up networking is not available: its provider could not be loaded (", 0), 0u) << text;
  EXPECT_NE(text.find("/providers/Rasapi32.so: "), std::string::npos) << text;
  EXPECT_NE(ui().MessageBoxes()[0].style & plat::ui::MB_ICONERROR, 0u);
}

// No window is shown here: SetProfile fills the page objects and GetProfile reads them back. What
// a type has no use for must come back empty or zero, and what the pages do not edit must survive
// unchanged.
TEST_F(ProfileWizardTest, TheRecordGoesToThePagesAndBackPerType) {
  auto packet = Profile("Packet", 0);
  SetProfileText(packet.szComment, "c");
  SetProfileText(packet.szFallback, "Backup");
  SetProfileText(packet.szUserName, "u");
  SetProfileText(packet.szPassword, "p");
  SetProfileText(packet.szDomain, "d");
  SetProfileText(packet.szInitCommands, "+CGQREQ=1");
  SetProfileText(packet.szProxyAddress, "proxy");
  packet.dwProxyPort = 8080;
  SetProfileText(packet.szAPN, "internet");
  packet.bAskCredentials = 1;
  // Set to a value that stands out so that a loss shows. This member and bReadOnly are expected
  // back for all four types, so GetProfile must carry them over and not start from a blank record.
  packet.dwReserved1 = 77;
  packet.bReadOnly = 1;
  // The page does not hold the stored 31 but a position in its list, kBestEffortPosition. Both
  // directions are checked: the position after loading, and 31 again in the record that comes out.
  packet.qos.dwQosReqMean = 31;
  packet.qos.dwQosMinMean = 31;
  packet.qos.dwQosReqPeak = 4;
  packet.bRequireCHAP = 0;
  packet.dwEncryptionType = 2;
  auto gsm = Profile("Gsm", 1);
  gsm.dwDataCallType = 1;
  // A fallback is kept for type 0 only. It is set here so that the empty text expected for types 1
  // and 2 proves that it was dropped.
  SetProfileText(gsm.szFallback, "ignored");
  SetProfileText(gsm.szUserName, "g");
  gsm.bAskCredentials = 2;  // loaded as on only for exactly 1
  auto cdma = Profile("Cdma", 2);
  SetProfileText(cdma.szUserName, "c");
  auto wlan = Profile("Wlan", 3);
  // The 26 letters and 6 digits fill the 32 bytes exactly. Reading the field must therefore stop
  // at its size and not look for a zero byte, both when the page is loaded and when the result is
  // compared.
  std::memcpy(wlan.szSSID, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", 32);  // 32 bytes, no terminator
  wlan.wlan.dwChannel = 11;
  wlan.wlan.bWepEnabled = 1;
  // Matches the key text set below: abcdefghijklm has 13 characters.
  wlan.wlan.dwWepKeyLength = 13;
  wlan.wlan.dwWepKeyIndex = 2;
  SetProfileText(wlan.wlan.szWepKey3, "abcdefghijklm");
  wlan.wlan.bIpSettings = 1;
  wlan.wlan.bDhcp = 0;
  SetProfileText(wlan.wlan.szIpAddress, "192.168.1.5");
  SetProfileText(wlan.wlan.szSubnetMask, "255.255.255.0");
  SetProfileText(wlan.wlan.szDns, "192.168.1.1");
  SetProfileText(wlan.wlan.szGateway, "192.168.1.254");
  wlan.wlan.dwLinkSpeed = 110000;
  wlan.wlan.bUserDefined = 1;

  for (const CONNPROFILE& in : {packet, gsm, cdma, wlan}) {
    SCOPED_TRACE(in.dwType);
    CWizProfile wizard(app(), "Wizard");
    wizard.SetProfile(in);
    CONNPROFILE out{};
    wizard.GetProfile(out);
    EXPECT_EQ(out.dwType, in.dwType);
    EXPECT_EQ(ProfileText(out.szName), ProfileText(in.szName));
    EXPECT_EQ(out.dwReserved1, in.dwReserved1);
    EXPECT_EQ(out.bReadOnly, in.bReadOnly);
    if (in.dwType == 0) {
      EXPECT_EQ(ProfileText(out.szFallback), "Backup");
      EXPECT_EQ(ProfileText(out.szAPN), "internet");
      EXPECT_EQ(ProfileText(out.szProxyAddress), "proxy");
      EXPECT_EQ(out.dwProxyPort, 8080u);
      EXPECT_EQ(ProfileText(out.szInitCommands), "+CGQREQ=1");
      EXPECT_EQ(out.bAskCredentials, 1u);
      EXPECT_EQ(wizard.m_Page7.m_QOSSheet.m_R97Page.m_nReqMean, CR97QOSDlg::kBestEffortPosition);
      EXPECT_EQ(out.qos.dwQosReqMean, 31u);
      EXPECT_EQ(out.qos.dwQosMinMean, 31u);
      EXPECT_EQ(out.qos.dwQosReqPeak, 4u);
      EXPECT_EQ(out.dwEncryptionType, 2u);
      EXPECT_EQ(out.bRequireCHAP, 0u);
      EXPECT_EQ(ProfileText(out.umts.szSduErrorRatio[0]).empty(), false);
    } else if (in.dwType == 1 || in.dwType == 2) {
      EXPECT_EQ(ProfileText(out.szFallback), "");
      EXPECT_EQ(ProfileText(out.szUserName), ProfileText(in.szUserName));
      // The GSM record went in with 2, which loads as off and so comes out as 0. A check box has
      // no third state to keep the 2 in.
      EXPECT_EQ(out.bAskCredentials, 0u);
      EXPECT_EQ(out.dwDataCallType, in.dwType == 1 ? 1u : 0u);
      // Default QoS: no packet-data block of its own.
      EXPECT_EQ(out.qos.dwQosReqPeak, 0u);
    } else {
      EXPECT_EQ(ProfileText(out.szSSID), "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
      EXPECT_EQ(out.wlan.dwChannel, 11u);
      EXPECT_EQ(out.wlan.dwWepKeyLength, 13u);
      EXPECT_EQ(out.wlan.dwWepKeyIndex, 2u);
      EXPECT_EQ(ProfileText(out.wlan.szWepKey3), "abcdefghijklm");
      EXPECT_EQ(out.wlan.bDhcp, 0u);
      EXPECT_EQ(ProfileText(out.wlan.szGateway), "192.168.1.254");
      EXPECT_EQ(ProfileText(out.wlan.szDns), "192.168.1.1");
      EXPECT_EQ(out.wlan.dwLinkSpeed, 110000u) << "an untouched speed keeps its stored value";
      EXPECT_EQ(out.wlan.bUserDefined, 1u);
      EXPECT_EQ(ProfileText(out.szUserName), "");
    }
  }
}

// The name server dialog is what brings the working entry into being. Cancelling first the dialog
// and then the wizard must leave the phone book as empty as it was.
TEST_F(ProfileWizardTest, CancelLeavesNoWorkingEntryBehind) {
  ProvideDialUp();
  DeclareModem();
  CWizProfile wizard(app(), "Wizard", nullptr, 0);
  wizard.m_bNewConnection = true;
  std::vector<std::string> during;
  const int result = RunWizard(wizard, [&] {
    ui().Click(CWiz1Profile::kCreateNew);
    Next();
    Next();
    ui().RunModal([&] {
      ui().Click(CWizDialUpPage::kDnsProxy);
      return 0;
    }, [&] {
      // Taken while the dialog is open. Without this the empty list at the end would prove little,
      // since the entry might never have been made.
      during = Entries();
      ui().Click(plat::ui::IDCANCEL);
    });
    Cancel();
  });
  EXPECT_EQ(result, plat::ui::IDCANCEL);
  EXPECT_EQ(during, (std::vector<std::string>{wizard.WorkingEntryName()}));
  EXPECT_TRUE(Entries().empty());
}

// The dialog writes to two places: the name servers go into the working entry, and the proxy goes
// into the profile record. After Finish the servers must be found in the entry Office, and the
// working entry must be gone.
TEST_F(ProfileWizardTest, TheDnsDialogWritesTheWorkingEntryAndFinishLeavesOnlyTheProfilesEntry) {
  ProvideDialUp();
  DeclareModem();
  CWizProfile wizard(app(), "Wizard", nullptr, 0);
  wizard.m_bNewConnection = true;
  const int result = RunWizard(wizard, [&] {
    ui().Click(CWiz1Profile::kCreateNew);
    Next();
    ui().Retype(CWiz2Profile::kName, "Office");
    Next();
    ui().RunModal([&] {
      ui().Click(CWizDialUpPage::kDnsProxy);
      return 0;
    }, [&] {
      // Control 1039 chooses fixed addresses and 1036 takes the first of them. 1081 turns the
      // proxy on, with its host in 1079 and its port in 1080.
      ui().ChooseRadio(1039);
      ui().Retype(1036, "10.0.0.1");
      ui().SetCheck(1081, true);
      ui().Retype(1079, "proxy.op");
      ui().Retype(1080, "3128");
      ui().Click(plat::ui::IDOK);
    });
    ui().Retype(CWiz7Profile::kApnBox, "internet");
    Finish();
  });
  ASSERT_EQ(result, kFinish);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"Office"}));
  const auto entry = plat::ras::ReadEntry("Office");
  ASSERT_TRUE(entry);
  EXPECT_NE(entry->dwfOptions & CWizProfile::kSpecificNameServers, 0u);
  EXPECT_EQ(entry->ipaddrDns.a, 10);
  EXPECT_EQ(entry->ipaddrDns.d, 1);
  CONNPROFILE made{};
  wizard.GetProfile(made);
  EXPECT_EQ(ProfileText(made.szProxyAddress), "proxy.op");
  EXPECT_EQ(made.dwProxyPort, 3128u);
}

// The scratch entry is named like the product, and so may be a profile: the
// wizard's clean-up must never take that profile's entry with it.
TEST_F(ProfileWizardTest, AProfileNamedLikeTheProductKeepsItsEntry) {
  ProvideDialUp();
  const std::string product = ProductName();
  // With an empty product name the rows would no longer give a profile the same name as the
  // scratch entry, and the test would lose its point.
  ASSERT_FALSE(product.empty());
  struct Case {
    const char* what;
    bool existing;        // a profile of that name is there before the run
    // Null stands for the product's own name, which is not known when the table is written.
    const char* newName;  // the name typed on page 2
    bool finish;
    std::vector<std::string> entriesAfter;
  } const cases[] = {
      {"another profile made", true, "Office", true, {"Office", product}},
      {"run cancelled", true, "Office", false, {product}},
      {"the new profile takes the product's name", false, nullptr, true, {product}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app_ = std::make_unique<CNUVGPRSApp>();
    if (master_ >= 0) ::close(master_);
    master_ = -1;
    DeclareModem();
    // The entries live in the phone book and not in the application object, so a new application
    // does not remove what the previous row left. The exact lists compared below need an empty
    // start.
    for (const std::string& name : Entries()) ASSERT_TRUE(app().DeleteRASConnection(name));
    if (c.existing) {
      app().AddProfile(Profile(product.c_str(), 0));
      ASSERT_TRUE(app().CreateRASConnection(0, product));
      auto entry = plat::ras::ReadEntry(product);
      ASSERT_TRUE(entry);
      // The number is a mark. If the wizard deleted this entry and made another of the same name,
      // the list of names would look right, but the number would be gone.
      std::strcpy(entry->szLocalPhoneNumber, "*99***7#");
      ASSERT_EQ(plat::ras::SetEntry(product, *entry, sizeof *entry), 0u);
    }
    // This loop does not clear the recorded boxes, so it compares with the count taken just before
    // the run.
    const std::size_t boxesBefore = ui().MessageBoxes().size();
    CWizProfile wizard(app(), "Wizard", nullptr, 0);
    wizard.m_bNewConnection = true;
    const int result = RunWizard(wizard, [&] {
      ui().Click(CWiz1Profile::kCreateNew);
      Next();
      ui().Retype(CWiz2Profile::kName, c.newName != nullptr ? c.newName : product.c_str());
      Next();
      // Opening the dialog and accepting it makes the wizard write its working entry. Without this
      // step the clean-up would have nothing to remove, and the clash of names would not be put to
      // the test.
      ui().RunModal([&] {
        ui().Click(CWizDialUpPage::kDnsProxy);
        return 0;
      }, [&] { ui().Click(plat::ui::IDOK); });
      ui().Retype(CWiz7Profile::kApnBox, "internet");
      if (c.finish) {
        Finish();
      } else {
        Cancel();
      }
    });
    EXPECT_EQ(result, c.finish ? kFinish : plat::ui::IDCANCEL);
    EXPECT_EQ(ui().MessageBoxes().size(), boxesBefore) << "no entry failure";
    std::vector<std::string> entries = Entries(), expected = c.entriesAfter;
    // Both lists are sorted because the order of the entries in the phone book is not part of the
    // rule.
    std::sort(entries.begin(), entries.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries, expected);
    if (c.existing) {
      const auto kept = plat::ras::ReadEntry(product);
      ASSERT_TRUE(kept);
      EXPECT_STREQ(kept->szLocalPhoneNumber, "*99***7#");
    }
  }
}

// Three runs on the same hive, each starting from the list the one before it left, so their order
// must stay as it is. The list is kept after Cancel as well as after Finish, for names added and
// for names deleted.
TEST_F(ProfileWizardTest, TheAccessPointNamesTypedAreRememberedInTheHive) {
  ProvideDialUp();
  DeclareModem();
  // Goes to the access point page with the default type and the proposed name, then hands over to
  // onPage7, which must end the run itself with Finish or Cancel.
  auto run = [&](const std::function<void()>& onPage7) {
    CWizProfile wizard(app(), "Wizard", nullptr, 0);
    wizard.m_bNewConnection = true;
    return RunWizard(wizard, [&] {
      ui().Click(CWiz1Profile::kCreateNew);
      Next();
      Next();
      onPage7();
    });
  };
  // A name typed and left becomes an item, and the list is in the hive after the run.
  std::string proposed = "?";
  // The starting text ? shows that the script ran: only reading the box can turn it into the empty
  // text expected below. Clicking the user field takes the focus off the box, and that makes the
  // typed name an item.
  EXPECT_EQ(run([&] {
              proposed = ui().Text(CWiz7Profile::kApnBox);
              ui().Type(CWiz7Profile::kApnBox, "web.op");
              ui().Click(CWizDialUpPage::kUser);
              Cancel();
            }),
            plat::ui::IDCANCEL);
  EXPECT_EQ(proposed, "");
  // The length is given because the text holds zero bytes, and a plain C string would end at the
  // first. Six characters, the name's zero byte and the closing one make 8.
  EXPECT_EQ(StoredApnList(), "7:" + plat::HexEncode(std::string("web.op\0\0", 8)));
  EXPECT_EQ(Entries(), std::vector<std::string>{});

  // One remembered name is proposed; with two none is.
  EXPECT_EQ(run([&] {
              proposed = ui().Text(CWiz7Profile::kApnBox);
              ui().Retype(CWiz7Profile::kApnBox, "internet");
              Finish();
            }),
            kFinish);
  EXPECT_EQ(proposed, "web.op");
  // Nine bytes for internet with its zero byte, seven for web.op with its own, and the closing
  // one: 17.
  EXPECT_EQ(StoredApnList(), "7:" + plat::HexEncode(std::string("internet\0web.op\0\0", 17)));
  EXPECT_EQ(run([&] {
              proposed = ui().Text(CWiz7Profile::kApnBox);
              // Delete with a name not in the list only empties the text.
              ui().Retype(CWiz7Profile::kApnBox, "nothere");
              ui().Click(CWiz7Profile::kDelete);
              EXPECT_EQ(ui().Text(CWiz7Profile::kApnBox), "");
              // The box takes names whatever their case, as it adds them.
              ui().Retype(CWiz7Profile::kApnBox, "WEB.OP");
              ui().Click(CWiz7Profile::kDelete);
              Cancel();
            }),
            plat::ui::IDCANCEL);
  EXPECT_EQ(proposed, "");
  // Deleting WEB.OP removed web.op, while the failed attempt with nothere removed nothing.
  // Internet is left, eight characters and two zero bytes.
  EXPECT_EQ(StoredApnList(), "7:" + plat::HexEncode(std::string("internet\0\0", 10)));
}

TEST_F(ProfileWizardTest, TheFieldsRefuseWhatTheirTextCannotHold) {
  ProvideDialUp();
  DeclareModem();
  struct Case {
    const char* what;
    bool gsm;
    int page;
    int field;
    const char* typed;
    const char* kept;
  } const cases[] = {
      {"a name with a slash and a colon", false, 140, CWiz2Profile::kName, "Of/fi:ce", "Office"},
      {"an access point with a quote", false, 146, CWiz7Profile::kApnBox, "inter\"net;", "internet"},
      {"a number with letters", true, 144, CWiz6Profile::kNumber, "06ab12", "0612"},
  };
  // Taken once for the whole table. The name row is the only one that compares with it and it
  // comes first, so no beep of another row can be counted in its place.
  const std::size_t beepsBefore = ui().Beeps().size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CWizProfile wizard(app(), "Wizard", nullptr, 0);
    wizard.m_bNewConnection = true;
    std::string shown;
    (void)RunWizard(wizard, [&] {
      ui().Click(CWiz1Profile::kCreateNew);
      if (c.gsm) ui().Click(CWiz1Profile::kTypeGsm);
      Next();
      // The name page is one Next away from the first page, and the access point and number pages
      // are two.
      if (c.page != 140) Next();
      ASSERT_EQ(Page(), c.page);
      // The text goes in as typed and is read back at once: Of/fi:ce must leave Office, and 06ab12
      // must leave 0612. The field itself does the cleaning, before any button is pressed.
      ui().Retype(c.field, c.typed);
      shown = ui().Text(c.field);
      Cancel();
    });
    EXPECT_EQ(shown, c.kept);
    if (c.field == CWiz2Profile::kName) EXPECT_GT(ui().Beeps().size(), beepsBefore) << "the refusal is heard";
  }
}

// Opens the wizard directly on each of its pages by index and saves a picture named after the
// dialog number, so the table below also shows which index belongs to which dialog.
TEST_F(ProfileWizardTest, EveryPageIsShownOffscreen) {
  ProvideDialUp();
  ModemMissing();
  app().SetWiFiOption(true);
  std::filesystem::create_directories(NUV_SCREENSHOT_DIR);
  const std::pair<int, const char*> pages[] = {{0, "wizard-139.png"}, {1, "wizard-140.png"}, {2, "wizard-218.png"},
                                               {3, "wizard-141.png"}, {4, "wizard-142.png"}, {5, "wizard-144.png"},
                                               {6, "wizard-146.png"}, {7, "wizard-225.png"}};
  for (const auto& page : pages) {
    const int index = page.first;
    const auto& file = page.second;
    CWizProfile wizard(app(), "Wizard", nullptr, index);
    wizard.m_bNewConnection = true;
    (void)RunWizard(wizard, [&] {
      // Taken inside the script, because the page is on screen only while DoModal runs. The folder
      // must exist by then.
      EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*wizard.widget(), std::filesystem::path(NUV_SCREENSHOT_DIR) / file));
      Cancel();
    });
  }
}

}  // namespace
}  // namespace nuvgprs

namespace nuvgprs {
namespace {

// Changes the process-wide system version for one scope and puts the old one back at its end, also
// when an ASSERT leaves the test early. The old version is saved in the initializer list, which
// runs before the body sets the new one.
class SystemVersionScope {
 public:
  explicit SystemVersionScope(const plat::SystemVersion& version) : saved_(plat::SystemVersion::Current()) {
    plat::SystemVersion::SetCurrent(version);
  }
  ~SystemVersionScope() { plat::SystemVersion::SetCurrent(saved_); }

 private:
  plat::SystemVersion saved_;
};

// The editor is given the same input in every row, so the differences in what is captured come
// from the system version alone. In these rows XP and 6.0 keep all of it, 5.0 loses element 10,
// and NT 4 and 98 keep the values a new profile has.
TEST_F(ProfileWizardTest, TheAdvancedSettingsAreTheEntryEditorsAndWhatItChangesIsCapturedPerSystem) {
  ProvideDialUp();
  using Security = std::array<std::uint32_t, 11>;
  const Security untouched = CWizDialUpPage::kNewSecurity;
  const Security edited = {0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1};
  Security editedNoMultilink = edited;
  editedNoMultilink[10] = 0;
  struct Case {
    const char* what;
    plat::SystemVersion version;
    bool gsm;
    Security captured;
  } const cases[] = {
      {"packet data on XP", plat::SystemVersion::WindowsXp(), false, edited},
      {"packet data on NT 6.0", plat::SystemVersion{true, 6, 0}, false, edited},
      {"packet data on 2000", plat::SystemVersion{true, 5, 0}, false, editedNoMultilink},
      {"packet data on NT 4", plat::SystemVersion{true, 4, 0}, false, untouched},
      {"packet data on 98", plat::SystemVersion::Windows98(), false, untouched},
      {"GSM data on XP", plat::SystemVersion::WindowsXp(), true, edited},
      {"GSM data on 98", plat::SystemVersion::Windows98(), true, untouched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Stands before the application and the wizard so that both are built under the row's version.
    // It ends with the loop body, so the next row saves the real version again.
    const SystemVersionScope version(c.version);
    app_ = std::make_unique<CNUVGPRSApp>();
    DeclareModem();
    // NT 4 tells dial-up networking installed by its service key.
    (void)plat::RegKey::Create(plat::HKeyLocalMachine, "SYSTEM\\CurrentControlSet\\Services\\RemoteAccess");
    CWizProfile wizard(app(), "Wizard", nullptr, 0);
    wizard.m_bNewConnection = true;
    std::vector<std::string> whileEditing;
    std::string numberBack;
    const int result = RunWizard(wizard, [&] {
      ui().Click(CWiz1Profile::kCreateNew);
      if (c.gsm) ui().Click(CWiz1Profile::kTypeGsm);
      Next();
      ui().Retype(CWiz2Profile::kName, "Office");
      Next();
      if (c.gsm) ui().Type(CWiz6Profile::kNumber, "0612");
      (void)ui().RunModal([&] {
        ui().Click(CWizDialUpPage::kAdvanced);
        return 0;
      }, [&] {
        whileEditing = Entries();
        // The number typed on the page is in the entry the editor shows.
        if (c.gsm) EXPECT_EQ(ui().Text(100), "0612");
        // For GSM data the new number has to travel from the editor to the working entry, from
        // there back to the field on the page, and at Finish into the entry Office.
        ui().Retype(100, c.gsm ? "0699" : "*99#");
        // Sets all nine boxes, on for 108 and off for the others, so that the result does not
        // depend on the state the editor opens with.
        for (int id = 101; id <= 109; ++id) ui().SetCheck(id, id == 108);
        ui().SelectRow(110, 1);
        ui().SetCheck(111, true);
        ui().Click(plat::ui::IDOK);
      });
      if (c.gsm) numberBack = ui().Text(CWiz6Profile::kNumber);
      if (!c.gsm) ui().Retype(CWiz7Profile::kApnBox, "internet");
      Finish();
    });
    ASSERT_EQ(result, kFinish);
    EXPECT_EQ(whileEditing, (std::vector<std::string>{wizard.WorkingEntryName()}));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"Office"}));
    if (c.gsm) {
      EXPECT_EQ(numberBack, "0699");
      EXPECT_STREQ(plat::ras::ReadEntry("Office")->szLocalPhoneNumber, "0699");
    }
    CONNPROFILE made{};
    wizard.GetProfile(made);
    Security security{};
    // Copies eleven 32-bit members at once, starting at bCustomAuth. This holds only while those
    // members follow each other in CONNPROFILE in the order of the Security array. A member
    // inserted among them would shift the values.
    std::memcpy(security.data(), &made.bCustomAuth, sizeof security);
    EXPECT_EQ(security, c.captured);
    // Leaves the phone book empty for the next row, which expects Office to be the only entry
    // after its own run.
    ASSERT_TRUE(app().DeleteRASConnection("Office"));
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }
}

}  // namespace
}  // namespace nuvgprs

namespace nuvgprs {
namespace {

// Uses the keyboard alone once the type of run is chosen. Return must act as Next even though the
// focus is in a text field, and Escape must end the run as Cancel does.
TEST_F(ProfileWizardTest, EnterGoesOnEscapeCancelsAndEachPageStartsInItsFirstField) {
  ProvideDialUp();
  DeclareModem();
  CWizProfile wizard(app(), "Wizard", nullptr, 0);
  wizard.m_bNewConnection = true;
  std::vector<std::string> seen;
  const int result = RunWizard(wizard, [&] {
    ui().Click(CWiz1Profile::kCreateNew);
    ui().PressKey(Qt::Key_Return);
    // Page and focus are joined in one text, so a failure shows at once which of the two was
    // wrong.
    seen.push_back(std::to_string(Page()) + (ui().HasFocus(CWiz2Profile::kName) ? " name" : " ?"));
    ui().PressKey(Qt::Key_Return);
    seen.push_back(std::to_string(Page()) + (ui().HasFocus(CWiz7Profile::kApnBox) ? " apn" : " ?"));
    ui().PressKey(Qt::Key_Escape);
  });
  EXPECT_EQ(result, plat::ui::IDCANCEL);
  EXPECT_EQ(seen, (std::vector<std::string>{"140 name", "146 apn"}));
}

}  // namespace
}  // namespace nuvgprs

namespace nuvgprs {
namespace {

TEST_F(ProfileWizardTest, TheModemIsFoundAmongTheLinesWithoutDeclaringOne) {
  ModemMissing();
  EXPECT_FALSE(app().IsWindowsModemDeclared(0));
  EXPECT_FALSE(app().CheckWindowsModem(0)) << "a TAPI line of another machine is not declared again";
  DeclareModem();
  // The same question as at the start, now with a modem present. It must be answered yes for both
  // indexes, not only for the first.
  EXPECT_TRUE(app().IsWindowsModemDeclared(0));
  EXPECT_TRUE(app().IsWindowsModemDeclared(1));
}

}  // namespace
}  // namespace nuvgprs

namespace nuvgprs {
namespace {

// Both modem pages show the same instructions, with the modem's name and the phone's port filled
// in. The port is a full one such as COM5 when the line is a COM port, and the bare word COM when
// it is a TAPI line.
TEST_F(ProfileWizardTest, TheModemPagesNameTheModemAndThePhonesPort) {
  ProvideDialUp();
  struct Case {
    const char* what;
    bool comLine;
  } const cases[] = {{"a TAPI line", false}, {"a COM port", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app_ = std::make_unique<CNUVGPRSApp>();
    if (c.comLine) {
      DeclareModem();
    } else {
      ModemMissing();
    }
    // Asked for only after the modem has been declared or removed, as that decides which line the
    // application has. The expected text is built from the application's own answers and not from
    // a fixed port number.
    const std::string port = c.comLine ? "COM" + std::to_string(app().GetLine().GetPort()) : "COM";
    const std::string modem = app().GetModemName(0);
    CWizProfile wizard(app(), "Wizard", nullptr, 3);
    wizard.m_bDriverOnly = true;
    std::string title, onThree, onFour;
    (void)RunWizard(wizard, [&] {
      title = ui().Text(CWiz3Profile::kTitleLine);
      onThree = ui().Text(CWiz3Profile::kInstructions);
      (void)ui().RunModal([&] {
        Next();
        return 0;
      }, [&] { ui().Click(plat::ui::IDCANCEL); });
      // Read after Next with the same control id as before. Pages 141 and 142 share the id, so
      // this is the text of the page now showing.
      onFour = ui().Text(CWiz3Profile::kInstructions);
      Cancel();
    });
    EXPECT_EQ(title, "The mobile driver is not installed.");
    const std::string expected = "- In the list, select manufacturer : \t\t\"NUV\",\n\t\t\t  model : \t\"" + modem +
                                 "\".\n\n- Select port " + port +
                                 " on wich the mobile is connected.\n\n- Select \"Terminate\" and close the screen to continue from this wizard.";
    EXPECT_EQ(onThree, expected);
    EXPECT_EQ(onFour, expected);
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }
}

}  // namespace
}  // namespace nuvgprs

namespace nuvgprs {
namespace {

// Edits an existing profile that has both a record and a phone-book entry. The mobile's commands
// belong to the record and the name servers to the entry, so the end of the run is checked in both
// places.
TEST_F(ProfileWizardTest, TheMobilesCommandsAndTheNameServersAreEditedFromThePage) {
  ProvideDialUp();
  DeclareModem();
  auto profile = Profile("Office", 0);
  SetProfileText(profile.szInitCommands, "AT+CMEE=1");
  app().AddProfile(profile);
  ASSERT_TRUE(app().CreateRASConnection(0, "Office"));
  {
    // The profile's entry names its own servers.
    auto entry = plat::ras::ReadEntry("Office");
    ASSERT_TRUE(entry);
    // The option bit says that the entry brings its own servers, so it is set together with the
    // address. The other option bits are kept.
    entry->dwfOptions |= CWizProfile::kSpecificNameServers;
    entry->ipaddrDns = {10, 0, 0, 1};
    ASSERT_EQ(plat::ras::SetEntry("Office", *entry, sizeof *entry), 0u);
  }
  CWizProfile wizard(app(), "Wizard", nullptr, 1);
  wizard.SetProfile(profile);
  wizard.m_bEditing = true;
  wizard.m_nExcludeIndex = 0;
  std::string commandsShown, portShown, primaryShown;
  const int result = RunWizard(wizard, [&] {
    Next();
    // Cancel keeps the commands, OK takes the edited text.
    (void)ui().RunModal([&] {
      ui().Click(CWizDialUpPage::kMobile);
      return 0;
    }, [&] {
      commandsShown = ui().Text(1072);
      ui().Retype(1072, "AT+CGQREQ=1");
      ui().Click(plat::ui::IDCANCEL);
    });
    // Checked between the two openings of the dialog. After the second one, accepted with the same
    // text, it could no longer be seen whether Cancel had kept the old commands.
    EXPECT_EQ(wizard.m_Page7.m_strInitCommands, "AT+CMEE=1");
    (void)ui().RunModal([&] {
      ui().Click(CWizDialUpPage::kMobile);
      return 0;
    }, [&] {
      ui().Retype(1072, "AT+CGQREQ=1");
      ui().Click(plat::ui::IDOK);
    });
    // Back to automatic name servers; a port of 0 shows empty.
    (void)ui().RunModal([&] {
      ui().Click(CWizDialUpPage::kDnsProxy);
      return 0;
    }, [&] {
      portShown = ui().Text(1080);
      // Read before the radio button is changed, so it shows what the dialog was given from the
      // entry and not what the script chose.
      primaryShown = ui().IsChecked(1039) ? "addresses" : "automatic";
      ui().ChooseRadio(1038);
      ui().Click(plat::ui::IDOK);
    });
    ui().Retype(CWiz7Profile::kApnBox, "internet");
    Finish();
  });
  ASSERT_EQ(result, plat::ui::ID_WIZFINISH);
  EXPECT_EQ(commandsShown, "AT+CMEE=1");
  EXPECT_EQ(portShown, "");
  EXPECT_EQ(primaryShown, "addresses") << "the entry's servers were given to the dialog";
  CONNPROFILE out{};
  wizard.GetProfile(out);
  EXPECT_EQ(ProfileText(out.szInitCommands), "AT+CGQREQ=1");
  ASSERT_EQ(Entries(), (std::vector<std::string>{"Office"}));
  // Choosing automatic servers must clear the option bit in the entry Office itself. A bit left
  // set would keep the old address in use.
  EXPECT_EQ(plat::ras::ReadEntry("Office")->dwfOptions & CWizProfile::kSpecificNameServers, 0u);
}

}  // namespace
}  // namespace nuvgprs

namespace nuvgprs {
namespace {

// The name passes page 140, whose rules have nothing against a leading dot, and is refused only
// when Finish writes the entry. The wizard must then stay open on its last page, so that the user
// can still go back or cancel.
TEST_F(ProfileWizardTest, AnEntryThePhoneBookRefusesKeepsThePageWithMessage1023) {
  ProvideDialUp();
  DeclareModem();
  CWizProfile wizard(app(), "Wizard", nullptr, 0);
  wizard.m_bNewConnection = true;
  int pageAfter = 0;
  const int result = RunWizard(wizard, [&] {
    ui().Click(CWiz1Profile::kCreateNew);
    Next();
    // The phone book takes no name that begins with a dot.
    ui().Retype(CWiz2Profile::kName, ".Office");
    Next();
    // Queued after the second Next and before Finish, as Finish is the call that raises the box.
    ui().AnswerNextMessageBox(plat::ui::IDOK);
    ui().Retype(CWiz7Profile::kApnBox, "internet");
    Finish();
    pageAfter = Page();
    Cancel();
  });
  EXPECT_EQ(result, plat::ui::IDCANCEL);
  EXPECT_EQ(pageAfter, 146);
  ASSERT_EQ(ui().MessageBoxes().size(), 1u);
  EXPECT_EQ(ui().MessageBoxes()[0].text, "Could not create or modify the RAS entry.");
  // In a message box style these bits hold the icon, so zero means that none was asked for.
  EXPECT_EQ(ui().MessageBoxes()[0].style & 0xF0u, 0u) << "a plain box";
  EXPECT_TRUE(Entries().empty());
}

}  // namespace
}  // namespace nuvgprs
