// The wizard's pages for predefined operator profiles and for wireless LAN
// profiles, through real widgets: the operator database offered by country
// and operator (checked against crudini's reading of the same file), the
// serials stopping at a gap, names falling back to file names, the picked
// files imported (and the failures counted), a copy named after its base
// with its working entry made from the file's; the wireless page's checks,
// its round trips and the link speed with its unit.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "connect/app/records/ProfileFile.h"
#include "connect/app/wizard/WizProfile.h"
#include "connect/app/wizard/tests/WizardFixture.h"
#include "platform/text/StringUtil.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/UiTypes.h"
#include "testing/OracleProcess.h"

namespace nuvgprs {
namespace {

namespace fs = std::filesystem;
using wizardtest::WizardFixture;

// Each test puts an operator database and profile files into a folder of its own, opens the wizard
// modally and runs a script of clicks inside it. Scripts mostly copy what the pages show into
// locals, and the checks follow once the dialog has closed. OperatorPagesTest provides the folder,
// the modem and the readers of lists. WirelessPageTest builds on it but starts in edit mode with a
// finished profile, one step before page 225. Answers to message boxes have to be queued before
// the click that opens them.
constexpr const char* kOperatorDatabase =
    "; operator profiles\r\n"
    "[Operators]\r\n"
    "20801=Orange F,20801\r\n"
    "20802=SFR,xx20810\r\n"
    "20804=Hidden,20804\r\n"
    "26201=T-Mobile D,26201\r\n"
    "23401=Vodafone UK,23415\r\n"
    "90101=NoComma\r\n"
    "[208]\r\n"
    "01=orange.nuvgprs,orange-mms.nuvgprs\r\n"
    "Name01=Orange Internet,Orange MMS\r\n"
    "10=sfr.nuvgprs\r\n"
    "NameDefault=Generic\r\n"
    "[262]\r\n"
    "01=tmobile.nuvgprs\r\n"
    "[234]\r\n"
    "15=../evil.nuvgprs,voda.nuvgprs\r\n"
    "Name15=Evil,Vodafone\r\n"
    "[901]\r\n"
    "Default=other.nuvgprs\r\n";

// Sets up an install folder with a "profiles" directory beside the program path, which is where
// the wizard finds profiles.inf and the files it names. The helpers read the page on show, so they
// are called from within a running script.
class OperatorPagesTest : public WizardFixture {
 protected:
  void SetUp() override {
    WizardFixture::SetUp();
    if (IsSkipped()) return;
    ProvideDialUp();
    installDir_ = root_->root() / "install" / "bin";
    fs::create_directories(installDir_ / "profiles");
    app().SetProgramPath(installDir_ / "NUVGPRS");
    app().SetDialUpEntries(&app().DialUpPhoneBook());
    // With a modem declared, the check on page 140 passes and Next goes straight to the parameters
    // instead of the driver pages.
    DeclareModem();
  }
  fs::path Folder() { return installDir_ / "profiles"; }
  // Binary mode keeps the line ends exactly as the text gives them. The stream is a temporary, so
  // the file is closed and complete when the statement ends.
  void WriteDatabase(const std::string& text) { std::ofstream(Folder() / "profiles.inf", std::ios::binary) << text; }
  void WriteProfile(const std::string& file, const CONNPROFILE& p, const PhoneBookTrailer& t = {}) {
    const std::vector<std::uint8_t> bytes = FormatProfileFile(p, t);
    std::ofstream(Folder() / file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                           static_cast<std::streamsize>(bytes.size()));
  }
  // Includes row 0, the "all" entry, so indexes in the result are also the rows for SelectRow.
  std::vector<std::string> BoxItems(int id) {
    std::vector<std::string> items;
    auto& box = ui().Active().Item<plat::ui::ComboBox>(id);
    for (int i = 0; i < box.GetCount(); ++i) items.push_back(box.GetLBText(i));
    return items;
  }
  // A control that is no list widget gives an empty result instead of a crash, and the comparison
  // then fails.
  std::vector<std::string> ListItems(int id) {
    std::vector<std::string> items;
    auto* list = qobject_cast<QListWidget*>(&ui().Control(id));
    for (int i = 0; list != nullptr && i < list->count(); ++i) items.push_back(list->item(i)->text().toStdString());
    return items;
  }
  // A failed run, such as one for a missing key, gives an empty string; the loop over serial
  // numbers relies on that to find the end of a run. The trailing line break is trimmed so values
  // compare directly.
  std::string Crudini(const std::vector<std::string>& args) {
    std::vector<std::string> command = {"/usr/bin/crudini", "--get", (Folder() / "profiles.inf").string()};
    command.insert(command.end(), args.begin(), args.end());
    const auto run = nuvtest::RunOracle(command, root_->root());
    return run.exitCode == 0 ? std::string(plat::TrimRight(run.out)) : std::string();
  }
  // DoModal blocks until the wizard closes, so the script runs inside it and has to end with a
  // click that closes it. The result is the id the wizard closed with.
  int RunWizard(CWizProfile& wizard, const std::function<void()>& script) {
    return ui().RunModal([&] { return wizard.DoModal(); }, script);
  }
  fs::path installDir_;
};

// The database the build makes from the distribution's operator list: its
// countries and operators are offered, and a French operator's profiles
// are there to pick.
TEST_F(OperatorPagesTest, TheBuiltDatabaseOffersTheDistributionsOperators) {
#ifndef NUV_OPERATOR_DATABASE
  GTEST_SKIP() << "built without mobile-broadband-provider-info (scripts/setup.sh installs it)";
#else
  for (const auto& entry : fs::directory_iterator(NUV_OPERATOR_DATABASE)) {
    fs::copy_file(entry.path(), Folder() / entry.path().filename(), fs::copy_options::overwrite_existing);
  }
  // Confirms through the independent reader that the copied database has content, so a later
  // failure points to the wizard and not to empty data.
  ASSERT_FALSE(Crudini({"208", "01"}).empty()) << "Orange France's network is listed";
  CWizProfile wizard(app(), "Wizard", nullptr, 0);
  wizard.m_bNewConnection = true;
  std::vector<std::string> countries, french, frenchProfiles;
  (void)RunWizard(wizard, [&] {
    Next();
    ASSERT_EQ(Page(), 218);
    countries = BoxItems(CWiz8Profile::kCountries);
    // The row is looked up by name because its place depends on which countries the distribution
    // lists.
    const auto at = std::find(countries.begin(), countries.end(), "France");
    ASSERT_NE(at, countries.end());
    ui().SelectRow(CWiz8Profile::kCountries, static_cast<int>(at - countries.begin()));
    french = BoxItems(CWiz8Profile::kOperators);
    frenchProfiles = ListItems(CWiz8Profile::kMultipleList);
    Cancel();
  });
  // Only a few well-known entries are looked for, since the distribution's list may hold many more
  // and can change.
  for (const char* country : {"France", "Germany", "United Kingdom", "United States"}) {
    EXPECT_NE(std::find(countries.begin(), countries.end(), country), countries.end()) << country;
  }
  for (const char* network : {"Orange", "SFR", "Bouygues Telecom", "Free Mobile"}) {
    EXPECT_NE(std::find(french.begin(), french.end(), network), french.end()) << network;
  }
  EXPECT_NE(std::find(frenchProfiles.begin(), frenchProfiles.end(), "Free Mobile"), frenchProfiles.end());
#endif
}

// In the database an operator's value names a country section and a key: 20801 leads to key 01 of
// section 208, while the value of 20802 ends in 20810 and leads to key 10. That key has no name of
// its own, so NameDefault gives "Generic". Key 01 of section 262 has neither and shows its file
// name. In section 234 the first file is dropped together with its name, so the second file still
// gets the second name.
TEST_F(OperatorPagesTest, TheOfferGoesByCountryAndOperatorAsTheDatabaseSays) {
  WriteDatabase(kOperatorDatabase);
  CWizProfile wizard(app(), "Wizard", nullptr, 0);
  wizard.m_bNewConnection = true;
  std::vector<std::string> countries, allOperators, french, allProfiles, frenchProfiles, sfrProfiles;
  (void)RunWizard(wizard, [&] {
    Next();
    ASSERT_EQ(Page(), 218);
    countries = BoxItems(CWiz8Profile::kCountries);
    allOperators = BoxItems(CWiz8Profile::kOperators);
    allProfiles = ListItems(CWiz8Profile::kMultipleList);
    // Row 0 is the "all" entry and row 1 is France. The selection narrows both the operators and
    // the profiles.
    ui().SelectRow(CWiz8Profile::kCountries, 1);
    french = BoxItems(CWiz8Profile::kOperators);
    frenchProfiles = ListItems(CWiz8Profile::kMultipleList);
    // Row 2 counts in the list already narrowed to France, not in the full list read before.
    ui().SelectRow(CWiz8Profile::kOperators, 2);
    sfrProfiles = ListItems(CWiz8Profile::kMultipleList);
    Cancel();
  });
  EXPECT_EQ(countries, (std::vector<std::string>{"<All Countries>", "France", "Germany", "Other", "United Kingdom"}));
  // 20804 stays hidden behind the missing serial 03; a value without a comma has no name.
  EXPECT_EQ(allOperators, (std::vector<std::string>{"<All operators>", " (Other)", "Orange F (France)", "SFR (France)",
                                                    "T-Mobile D (Germany)", "Vodafone UK (United Kingdom)"}));
  // With one country chosen the names lose the country suffix they carry in the full list.
  EXPECT_EQ(french, (std::vector<std::string>{"<All operators>", "Orange F", "SFR"}));
  // Names by the operator's key, NameDefault, or the file names without
  // ".nuvgprs"; a file named with a path is never offered.
  EXPECT_EQ(allProfiles, (std::vector<std::string>{"other", "Orange Internet", "Orange MMS", "Generic", "tmobile", "Vodafone"}));
  EXPECT_EQ(frenchProfiles, (std::vector<std::string>{"Orange Internet", "Orange MMS", "Generic"}));
  EXPECT_EQ(sfrProfiles, (std::vector<std::string>{"Generic"}));

  // crudini's reading of the same file: the operators of each serial run,
  // and the files behind the French operators.
  std::set<std::string> expected;
  // Counts up from 01 and stops at the first missing serial. For 208 that is 03, so 20804 is not
  // expected either. Section 901 is left out because its operator has no name to compare.
  for (const std::string& country : {"208", "262", "234"}) {
    for (int serial = 1;; ++serial) {
      char key[8];
      std::snprintf(key, sizeof key, "%s%02d", country.c_str(), serial);
      const std::string value = Crudini({"Operators", key});
      if (value.empty()) break;
      expected.insert(value.substr(0, value.find(',')));
    }
  }
  std::set<std::string> shown;
  // Starts at 1 to pass over the "all" entry and skips the nameless one, which begins with a
  // space. Searching for " (" from the right removes just the country suffix, even if the name
  // itself held brackets.
  for (std::size_t i = 1; i < allOperators.size(); ++i) {
    const std::string& item = allOperators[i];
    if (item.front() != ' ') shown.insert(item.substr(0, item.rfind(" (")));
  }
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(Crudini({"208", "Name01"}), "Orange Internet,Orange MMS");
  EXPECT_EQ(Crudini({"208", "NameDefault"}), sfrProfiles.front());
}

TEST_F(OperatorPagesTest, ADamagedOrMissingDatabaseOffersWhatItCanRead) {
  // The cases show what each list depends on. A country needs its own section: 208 alone brings
  // France, an operator without that section does not. Profiles need an operator as well, so a
  // file in section 208 is not offered when no operator leads to it.
  struct Case {
    const char* what;
    std::string database;
    std::vector<std::string> countries;
    std::vector<std::string> profiles;
  } const cases[] = {
      {"no database", "", {"<All Countries>"}, {}},
      {"no Operators section", "[208]\n01=a.nuvgprs\n", {"<All Countries>", "France"}, {}},
      {"no country section", "[Operators]\n20801=Orange F,20801\n", {"<All Countries>"}, {}},
      {"a path for a file", "[Operators]\n20801=Orange F,20801\n[208]\n01=/etc/passwd,..\\x.nuvgprs,ok.nuvgprs\n",
       {"<All Countries>", "France"}, {"ok"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removing a file that does not exist is no error, so the first case needs no special
    // handling. An empty text means no file at all, not an empty one.
    fs::remove(Folder() / "profiles.inf");
    if (!c.database.empty()) WriteDatabase(c.database);
    CWizProfile wizard(app(), "Wizard", nullptr, 0);
    wizard.m_bNewConnection = true;
    std::vector<std::string> countries, profiles;
    std::string buttons;
    (void)RunWizard(wizard, [&] {
      Next();
      countries = BoxItems(CWiz8Profile::kCountries);
      profiles = ListItems(CWiz8Profile::kMultipleList);
      buttons = Buttons();
      Cancel();
    });
    EXPECT_EQ(countries, c.countries);
    EXPECT_EQ(profiles, c.profiles);
    // Nothing has been picked, so Finish stays disabled in every case, even the one that lists a
    // profile.
    EXPECT_EQ(buttons, "Back finish-off");
  }
}

TEST_F(OperatorPagesTest, PickedProfilesAreImportedAndTheCallerAddsNone) {
  WriteDatabase(kOperatorDatabase);
  auto profile = [](const char* name) {
    CONNPROFILE p{};
    InitProfile(p);
    SetProfileText(p.szName, name);
    SetProfileText(p.szAPN, "internet");
    return p;
  };
  WriteProfile("orange.nuvgprs", profile("Orange Internet"));
  WriteProfile("orange-mms.nuvgprs", profile("Orange MMS"));
  WriteProfile("tmobile.nuvgprs", profile("T-Mobile"));
  // sfr.nuvgprs is missing: its import fails and is counted.
  CWizProfile wizard(app(), "Wizard", nullptr, 0);
  wizard.m_bNewConnection = true;
  std::vector<std::string> buttons;
  const int result = RunWizard(wizard, [&] {
    Next();
    // Rows 1 to 4 are the two profiles of key 01, the one whose file was not written, and the one
    // from section 262. Picks add up in this list, so three files can be imported and one fails.
    for (const int row : {1, 2, 3, 4}) {
      ui().SelectRow(CWiz8Profile::kMultipleList, row);
      buttons.push_back(Buttons());
    }
    // The box opens during the click on Finish, so its answer has to be queued first.
    ui().AnswerNextMessageBox(plat::ui::IDOK);
    Finish();
  });
  // Finish was clicked, yet the wizard reports a cancel: the profiles are already in the
  // application, and a caller acting on Finish would add one more.
  EXPECT_EQ(result, plat::ui::IDCANCEL) << "the page imported the profiles itself";
  EXPECT_EQ(buttons.front(), "Back Finish");
  std::vector<std::string> names;
  for (int i = 0; i < app().GetProfileCount(); ++i) names.emplace_back(ProfileText(app().GetProfile(i).szName));
  std::sort(names.begin(), names.end());
  // The names come from the records inside the files, not from the list, which showed the last one
  // under its file name. Sorting beforehand makes the order of import irrelevant.
  EXPECT_EQ(names, (std::vector<std::string>{"Orange Internet", "Orange MMS", "T-Mobile"}));
  ASSERT_EQ(ui().MessageBoxes().size(), 1u);
  EXPECT_EQ(ui().MessageBoxes()[0].text, "1 of the selected profiles could not be imported.");
}

TEST_F(OperatorPagesTest, ACopyTakesTheNextFreeNameAndItsEntryFromTheFile) {
  WriteDatabase("[Operators]\n20801=Orange F,20801\n[208]\n01=base.nuvgprs\nName01=Base\n");
  CONNPROFILE base{};
  InitProfile(base);
  SetProfileText(base.szName, "Base file");
  SetProfileText(base.szAPN, "orange.fr");
  PhoneBookTrailer trailer;
  trailer.dns = {80, 10, 246, 2};
  trailer.dnsAlt = {80, 10, 246, 129};
  trailer.options = CWizProfile::kSpecificNameServers;
  WriteProfile("base.nuvgprs", base, trailer);
  // These two names are taken in advance. They are compared without regard to case, so "base" and
  // "BASE 2" block the first two choices and the copy becomes "base 3".
  app().AddProfile(Profile("base", 0));
  app().AddProfile(Profile("BASE 2", 0));
  CWizProfile wizard(app(), "Wizard", nullptr, 0);
  wizard.m_bNewConnection = true;
  std::string name, apn, nextButtons;
  std::vector<std::string> entriesOnTwo;
  const int result = RunWizard(wizard, [&] {
    // Copying changes page 218: it offers a single-choice list, and Next in place of Finish,
    // because the profile can still be edited.
    ui().Click(CWiz1Profile::kCopyPredefined);
    Next();
    ui().SelectRow(CWiz8Profile::kSingleList, 0);
    nextButtons = Buttons();
    Next();
    ASSERT_EQ(Page(), 140);
    name = ui().Text(CWiz2Profile::kName);
    // The working entry already exists when the name page is shown, made from the file's trailer.
    // Finish leaves one entry under the final name, so no scratch entry remains.
    entriesOnTwo = Entries();
    Next();
    apn = ui().Text(CWiz7Profile::kApnBox);
    Finish();
  });
  ASSERT_EQ(result, plat::ui::ID_WIZFINISH);
  EXPECT_EQ(nextButtons, "Back Next");
  EXPECT_EQ(name, "base 3");
  // The base name follows the file name, not "Base" from the database or "Base file" from the
  // record.
  EXPECT_EQ(wizard.m_strBaseName, "base");
  EXPECT_EQ(apn, "orange.fr");
  EXPECT_EQ(entriesOnTwo, (std::vector<std::string>{wizard.WorkingEntryName()}));
  ASSERT_EQ(Entries(), (std::vector<std::string>{"base 3"}));
  const auto entry = plat::ras::ReadEntry("base 3");
  ASSERT_TRUE(entry);
  // One byte from the start of the first address and one from the end of the second show that both
  // came over from the trailer, and the option bit shows that they are in force.
  EXPECT_EQ(entry->ipaddrDns.a, 80);
  EXPECT_EQ(entry->ipaddrDnsAlt.d, 129);
  EXPECT_NE(entry->dwfOptions & CWizProfile::kSpecificNameServers, 0u);
}

class WirelessPageTest : public OperatorPagesTest {
 protected:
  // A record that Finish accepts as it stands, so each test changes only what it is about.
  CONNPROFILE Wireless() {
    CONNPROFILE p = Profile("Cafe", kProfileWlan);
    SetProfileText(p.szSSID, "cafe");
    p.wlan.dwChannel = 6;
    p.wlan.bUserDefined = 1;
    return p;
  }
  // An edit run to page 9 with `script` there; the result and the record.
  int EditOnPage9(const CONNPROFILE& in, const std::function<void()>& script, CONNPROFILE& out) {
    app_->AddProfile(in);
    CWizProfile wizard(app(), "Wizard", nullptr, 1);
    wizard.SetProfile(in);
    wizard.m_bEditing = true;
    // The profile was added last, so its index is the count less one. Excluding it keeps page 140
    // from refusing the profile's own name as a duplicate.
    wizard.m_nExcludeIndex = app().GetProfileCount() - 1;
    const int result = RunWizard(wizard, [&] {
      // An edit run opens on the name page, so a single Next reaches the wireless page.
      Next();
      ASSERT_EQ(Page(), 225);
      script();
    });
    // The record is read back after a cancelled run too, so callers look at the result before they
    // rely on it.
    wizard.GetProfile(out);
    return result;
  }
};

TEST_F(WirelessPageTest, FinishChecksTheSsidAndTheKeys) {
  // keyLength is a row of the list: row 0 asks for 5 characters, row 1 for 13. Of the key fields,
  // 1106 is key 1, 1100 is key 2 and 1102 is key 4. The second case leaves key 1 empty and the
  // message names key 2, the one that was filled in wrongly.
  struct Case {
    const char* what;
    const char* ssid;
    bool wep;
    int keyLength;
    std::vector<std::pair<int, const char*>> keys;
    const char* message;
  } const cases[] = {
      {"no SSID", "", false, 0, {}, "The SSID of your WiFi connection is not specified."},
      {"a 5-character key with 128 bits", "cafe", true, 1, {{1100, "abcde"}}, "WEP key 2 must be 13 alphanumeric characters."},
      {"no key at all", "cafe", true, 0, {}, "WEP key 1 must be 5 alphanumeric characters."},
      {"good keys", "cafe", true, 1, {{1106, "abcdefghijklm"}, {1102, "ABCDEFGHIJKLM"}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CONNPROFILE out{};
    int pageAfter = 0;
    const int result = EditOnPage9(Wireless(), [&] {
      ui().Retype(CWiz9Profile::kSsid, c.ssid);
      if (c.wep) {
        ui().SetCheck(CWiz9Profile::kWep, true);
        ui().SelectRow(CWiz9Profile::kKeyLength, c.keyLength);
        for (const auto& [id, key] : c.keys) ui().Retype(id, key);
      }
      if (c.message != nullptr) ui().AnswerNextMessageBox(plat::ui::IDOK);
      Finish();
      // A refused Finish leaves the wizard open on the same page. The script has to cancel it, or
      // the modal loop would not end.
      if (c.message != nullptr) {
        pageAfter = Page();
        Cancel();
      }
    }, out);
    if (c.message == nullptr) {
      EXPECT_EQ(result, plat::ui::ID_WIZFINISH);
      EXPECT_TRUE(ui().MessageBoxes().empty());
      // What is stored is the number of characters, 13, not the selected row, 1.
      EXPECT_EQ(out.wlan.dwWepKeyLength, 13u);
      EXPECT_EQ(ProfileText(out.wlan.szWepKey4), "ABCDEFGHIJKLM");
    } else {
      EXPECT_EQ(result, plat::ui::IDCANCEL);
      EXPECT_EQ(pageAfter, 225);
      ASSERT_EQ(ui().MessageBoxes().size(), 1u);
      EXPECT_EQ(ui().MessageBoxes()[0].text, c.message);
      EXPECT_NE(ui().MessageBoxes()[0].style & plat::ui::MB_ICONERROR, 0u);
    }
    // The recorded message boxes would add up over the cases and upset the count of one.
    ui().ClearRecords();
    // Takes away the profile that EditOnPage9 added. Left in place, its name would count as taken
    // in the next case, and page 140 would not let the script pass.
    app_->RemoveProfileAt(app().GetProfileCount() - 1);
  }
}

TEST_F(WirelessPageTest, ChannelKeysAndSpeedGoRoundAndTheSsidStaysBounded) {
  // Speeds are stored in units of 100 bit/s: 110000 is 11,000,000 bit/s and shows as "11 MBPS",
  // 540 shows as "54000 BPS". A number typed without a unit is taken as bit/s, so 2000000 is saved
  // as 20000. Text that is no speed leaves the stored value as it was.
  struct Case {
    const char* what;
    std::uint32_t storedSpeed;
    const char* shownSpeed;
    const char* typedSpeed;  // null: untouched
    std::uint32_t savedSpeed;
  } const cases[] = {
      {"11 Mbit/s", 110000, "11 MBPS", nullptr, 110000},
      {"54000 bit/s", 540, "54000 BPS", nullptr, 540},
      {"typed with a unit", 0, "0 BPS", "54 MBPS", 540000},
      {"typed without one", 0, "0 BPS", "2000000", 20000},
      {"typed nonsense", 540, "54000 BPS", "fast", 540},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CONNPROFILE in = Wireless();
    std::memcpy(in.szSSID, "0123456789abcdefghijklmnopqrstuv", 32);  // the field's 32 bytes, no terminator
    in.wlan.dwLinkSpeed = c.storedSpeed;
    in.wlan.bWepEnabled = 1;
    in.wlan.dwWepKeyLength = 13;
    // The index counts from 0, so 3 means the fourth key, and button 1125 is expected to be
    // checked.
    in.wlan.dwWepKeyIndex = 3;
    SetProfileText(in.wlan.szWepKey4, "abcdefghijklm");
    std::string ssid, speed, keyLength, channel, keyShown;
    bool keyHidden = false;
    bool fourthChecked = false;
    CONNPROFILE out{};
    const int result = EditOnPage9(in, [&] {
      ssid = ui().Text(CWiz9Profile::kSsid);
      speed = ui().Text(CWiz9Profile::kLinkSpeed);
      keyLength = ui().Active().Item<plat::ui::ComboBox>(CWiz9Profile::kKeyLength).GetLBText(
          ui().SelectedRow(CWiz9Profile::kKeyLength));
      // Channels count from 1 and rows from 0: channel 6 is row 5. Choosing row 10 further down
      // therefore saves channel 11.
      channel = std::to_string(ui().SelectedRow(CWiz9Profile::kChannel) + 1);
      fourthChecked = ui().IsChecked(1125);
      // Must be read before the box that shows the keys is ticked, as that changes the field.
      keyHidden = qobject_cast<QLineEdit*>(&ui().Control(1102))->echoMode() == QLineEdit::Password;
      ui().SetCheck(CWiz9Profile::kShowKeys, true);
      keyShown = ui().Text(1102);
      if (c.typedSpeed != nullptr) ui().Retype(CWiz9Profile::kLinkSpeed, c.typedSpeed);
      ui().SelectRow(CWiz9Profile::kChannel, 10);
      Finish();
    }, out);
    ASSERT_EQ(result, plat::ui::ID_WIZFINISH);
    EXPECT_EQ(ssid, "0123456789abcdefghijklmnopqrstuv");
    EXPECT_EQ(speed, c.shownSpeed);
    EXPECT_EQ(keyLength, "128 Bits Wep");
    EXPECT_EQ(channel, "6");
    EXPECT_TRUE(fourthChecked);
    EXPECT_TRUE(keyHidden) << "keys are password fields until shown";
    EXPECT_EQ(keyShown, "abcdefghijklm");
    EXPECT_EQ(out.wlan.dwLinkSpeed, c.savedSpeed);
    EXPECT_EQ(out.wlan.dwChannel, 11u);
    EXPECT_EQ(out.wlan.dwWepKeyIndex, 3u);
    // The length is given because the 32 characters fill the field and leave no room for a
    // terminator; a plain C string would read on into the next field.
    EXPECT_EQ(std::string(out.szSSID, 32), "0123456789abcdefghijklmnopqrstuv");
    EXPECT_EQ(ProfileText(out.szSSID).size(), 32u);
    EXPECT_EQ(out.wlan.dwNetAttr1, 0u) << "the SSID does not run into the next field";
    app_->RemoveProfileAt(app().GetProfileCount() - 1);
  }
}

TEST_F(WirelessPageTest, KeysKeepLettersAndDigitsAndCancelledNetworkSettingsKeepTheAddresses) {
  CONNPROFILE in = Wireless();
  in.wlan.bIpSettings = 1;
  in.wlan.bDhcp = 0;
  SetProfileText(in.wlan.szIpAddress, "192.168.1.5");
  SetProfileText(in.wlan.szSubnetMask, "255.255.255.0");
  SetProfileText(in.wlan.szDns, "192.168.1.1");
  SetProfileText(in.wlan.szGateway, "192.168.1.254");
  std::string typedKey;
  CONNPROFILE out{};
  const int result = EditOnPage9(in, [&] {
    ui().SetCheck(CWiz9Profile::kWep, true);
    // The dash and the exclamation mark are refused with a beep each, which leaves "abcd" and
    // accounts for the two beeps checked at the end.
    ui().Type(1106, "ab-c!d");
    typedKey = qobject_cast<QLineEdit*>(&ui().Control(1106))->text().toStdString();
    // Four characters are too few for a 5-character key, so a valid one replaces them before
    // Finish.
    ui().Retype(1106, "abcde");
    (void)ui().RunModal([&] {
      // The click opens a second modal dialog and does not return until that closes. It therefore
      // runs in its own RunModal, whose script presses Cancel.
      ui().Click(CWiz9Profile::kNetwork);
      return 0;
    }, [&] { ui().Click(plat::ui::IDCANCEL); });
    Finish();
  }, out);
  ASSERT_EQ(result, plat::ui::ID_WIZFINISH);
  EXPECT_EQ(typedKey, "abcd");
  EXPECT_GE(ui().Beeps().size(), 2u);
  EXPECT_EQ(ProfileText(out.wlan.szIpAddress), "192.168.1.5");
  EXPECT_EQ(ProfileText(out.wlan.szGateway), "192.168.1.254");
  EXPECT_EQ(out.wlan.bDhcp, 0u);
}

TEST_F(WirelessPageTest, BothPagesAreShownOffscreen) {
  WriteDatabase(kOperatorDatabase);
  fs::create_directories(NUV_SCREENSHOT_DIR);
  CWizProfile wizard(app(), "Wizard", nullptr, 0);
  wizard.m_bNewConnection = true;
  (void)RunWizard(wizard, [&] {
    Next();
    ui().SelectRow(CWiz8Profile::kMultipleList, 1);
    // Taken while the script runs, since the wizard is on screen only during DoModal.
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*wizard.widget(), fs::path(NUV_SCREENSHOT_DIR) / "wizard-218-operators.png"));
    Cancel();
  });
  CONNPROFILE out{};
  CONNPROFILE in = Wireless();
  in.wlan.bWepEnabled = 1;
  in.wlan.dwWepKeyLength = 5;
  SetProfileText(in.wlan.szWepKey1, "abcde");
  (void)EditOnPage9(in, [&] {
    // The wizard is local to EditOnPage9 and out of reach here, so its window is found from the
    // page on show.
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*ui().Active().widget()->window(), fs::path(NUV_SCREENSHOT_DIR) / "wizard-225-wep.png"));
    Cancel();
  }, out);
}

}  // namespace
}  // namespace nuvgprs
