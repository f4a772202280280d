// The settings, profile and shortcut store on real hive files: what the
// hive holds is read back with the sqlite3 tool (as another program would),
// the autostart entry is checked with desktop-file-validate, and a write the
// database refuses half-way is made by a trigger put into the hive file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "connect/app/application/NUVGPRSApp.h"
#include "platform/registry/RegKey.h"
#include "platform/registry/Registry.h"
#include "platform/secrets/SecretStore.h"
#include "platform/text/StringUtil.h"
#include "testing/DataRootFixture.h"
#include "testing/OracleProcess.h"
#include "testing/SecretServiceSession.h"

namespace nuvgprs {
namespace {

// The tests open the hive by these literal paths, so a key moved in the application has to be
// moved here as well.
constexpr const char* kProfilesKey = "Software\\NUV\\NUVGPRS\\Profiles";
constexpr const char* kShortCutsKey = "Software\\NUV\\NUVGPRS\\ShortCuts";
constexpr const char* kSettingsKey = "Software\\NUV\\NUVGPRS\\Settings";

// Stands in for the user interface: it keeps the string ids of the errors shown, counts the
// refreshes and answers the fallback dialog with a preset choice and result.
class RecordingStoreHost : public IAppHost {
 public:
  void ShowErrorRes(std::uint32_t stringId, std::uint32_t error) override { errors.push_back(stringId); }
  void RefreshConnections() override { ++refreshes; }
  int RunFallbackDialog(const std::string& failed, std::string& fallback, bool mayChange) override {
    // The old fallback has to be noted before the next line overwrites it. The choice is handed
    // back even when the dialog is fixed or cancelled, so it is left to the application to decide
    // whether to keep it.
    shownFor = failed + (mayChange ? " (may change)" : " (fixed)") + " was " + fallback;
    fallback = choice;
    return dialogResult;
  }
  std::string shownFor;
  std::string choice;
  int dialogResult = 0;
  std::vector<std::uint32_t> errors;
  int refreshes = 0;
};

// Only a GPRS profile gets an access point, made from its name: "Work" gives "apn.Work". A test
// whose secrets are lost reads it to see that the rest of the record survived.
CONNPROFILE StoreProfile(std::uint32_t kind, std::string_view name, std::string_view password = {}) {
  CONNPROFILE p;
  InitProfile(p);
  p.dwType = kind;
  SetProfileText(p.szName, name);
  SetProfileText(p.szPassword, password);
  if (kind == kProfileGprs) SetProfileText(p.szAPN, "apn." + std::string(name));
  return p;
}

class ProfileStoreTest : public nuvtest::DataRootFixture {
 protected:
  // Hives in real files are needed here, since sqlite3 opens them from another process.
  ProfileStoreTest() : DataRootFixture(nuvtest::RegistryKind::Files) {}
  void SetUp() override {
    // The base set-up comes first, and TearDown goes the other way round, so the application lives
    // only while its data root exists. The program path has a space in it to make the quoting of
    // the autostart command matter.
    DataRootFixture::SetUp();
    app_.emplace(nullptr, &host_);
    app_->SetProgramPath("/opt/nuv suite/bin/NUVGPRS");
  }
  void TearDown() override {
    app_.reset();
    DataRootFixture::TearDown();
  }

  // Every value of the user's hive as "name=HEX" lines, read by sqlite3.
  std::string HiveDump() {
    // The flush below has to come before the query, or sqlite3 could miss values not yet in the
    // file. EXPECT is used because ASSERT cannot return from a function that yields a string.
    const std::string file = plat::RegistryHiveFile(plat::HKeyCurrentUser).string();
    (void)plat::RegFlushKey(plat::HKeyCurrentUser);
    const auto run = nuvtest::RunOracle({"/usr/bin/sqlite3", "-readonly", file, "SELECT name || '=' || hex(data) FROM vals;"},
                                        dataRoot());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
  }
  // sqlite's hex() writes capital digits, so a text searched for in the dump has to be encoded the
  // same way.
  static std::string Hex(std::string_view text) { return plat::HexEncode(text); }

  // Writes a value past the application, so a test can plant records of other lengths, under other
  // names or with clear passwords. It returns void because ASSERT needs that.
  void StoreRaw(const std::string& name, const void* data, std::size_t size) {
    plat::RegKey key = plat::RegKey::Create(plat::HKeyCurrentUser, kProfilesKey);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    ASSERT_EQ(key.SetBinary(name, plat::RegBytes(bytes, bytes + size)), 0u);
  }
  std::vector<std::string> StoredNames(const char* path) {
    return plat::RegKey::Open(plat::HKeyCurrentUser, path).ValueNames();
  }
  std::vector<std::string> LoadedNames() {
    std::vector<std::string> names;
    for (int i = 0; i < app_->GetProfileCount(); ++i) names.emplace_back(ProfileText(app_->GetProfile(i).szName));
    return names;
  }

  // Declared before app_, which holds its address, so that it is destroyed after it.
  RecordingStoreHost host_;
  std::optional<CNUVGPRSApp> app_;
};

TEST_F(ProfileStoreTest, TheFirstStartWritesEveryDefaultAndTheAutostartEntry) {
  // Without the option WiFi_Detect would not be among the values written.
  app_->SetWiFiOption(true);
  app_->LoadSettings();
  // Writing the defaults must not leave the settings marked as changed.
  EXPECT_FALSE(app_->SettingsChanged());
  const plat::RegKey settings = plat::RegKey::Open(plat::HKeyCurrentUser, kSettingsKey);
  // ~0u is -1 as a DWORD: for DefaultConn it means no default profile.
  const std::vector<std::pair<const char*, std::uint32_t>> numbers{
      {"SyncClock", 0},      {"TopMost", 0},        {"AutoStart", 1},      {"ShowStats", 1},    {"ExpandStats", 0},
      {"TopStats", 1},       {"StatsPosY", ~0u},    {"StatsPosX", ~0u},    {"LogPosY", ~0u},    {"LogPosX", ~0u},
      {"LogSizeY", ~0u},     {"LogSizeX", ~0u},     {"SpeedConnexion", 1}, {"SkinInUse", 1},    {"DefaultConn", ~0u},
      {"HidePreview", 0},    {"GPRS", 0},           {"3G", 0},             {"AutoBauds", 0},    {"IsPCMIACard", 0},
      {"GSMSpeed", 0},       {"GPRSSpeed", 0},      {"IsFirstLaunch", 1},  {"WiFi_ProfileId", 0}, {"WiFi_Detect", 1}};
  for (const auto& [name, value] : numbers) {
    // A number found nowhere in the table, so a query that leaves the variable untouched fails the
    // comparison. The "x" below does the same for the texts.
    std::uint32_t stored = 12345;
    EXPECT_EQ(settings.QueryDword(name, &stored), 0u) << name;
    EXPECT_EQ(stored, value) << name;
  }
  for (const char* name : {"SkinPath", "IMSI", "GPRSModemName", "GSMModemName", "Manufacturer", "Model", "WiFi_ProfileName"}) {
    std::string text = "x";
    EXPECT_EQ(settings.QueryString(name, &text), 0u) << name;
    EXPECT_EQ(text, "") << name;
  }
  EXPECT_FALSE(settings.HasValue("IsMultiplex")) << "read, never written";
  EXPECT_TRUE(plat::RegKey::Open(plat::HKeyCurrentUser, "Software\\NUV\\NUVGPRS\\Line").valid());

  const plat::RegKey run = plat::RegKey::Open(plat::HKeyCurrentUser, CNUVGPRSApp::kRunKey);
  EXPECT_EQ(run.GetString("NUVGPRS"), "\"/opt/nuv suite/bin/NUVGPRS\" tray");
  const auto entry = CNUVGPRSApp::AutostartEntryPath();
  ASSERT_TRUE(std::filesystem::exists(entry));
  // The newline in the searched text pins the end of the command: nothing may follow "tray".
  EXPECT_NE(nuvtest::ReadWholeFile(entry).find("Exec=\"/opt/nuv suite/bin/NUVGPRS\" tray\n"), std::string::npos);
  const auto check = nuvtest::RunOracle({"/usr/bin/desktop-file-validate", entry.string()}, dataRoot());
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
  EXPECT_EQ(check.out + check.err, "") << "no warning either";

  app_->Settings().autoStart = 0;
  // Assigning to Settings() does not raise the changed flag, and SaveSettings writes nothing
  // without it. This call is what makes the new autoStart reach the hive and remove both the Run
  // value and the desktop entry.
  app_->SetSettingsChanged();
  app_->SaveSettings();
  EXPECT_FALSE(plat::RegKey::Open(plat::HKeyCurrentUser, CNUVGPRSApp::kRunKey).HasValue("NUVGPRS"));
  EXPECT_FALSE(std::filesystem::exists(entry));
  app_->SaveSettings();  // nothing changed: nothing written, and no error for the missing value
}

TEST_F(ProfileStoreTest, AutostartEntriesOfAwkwardProgramPathsStayValid) {
  for (const char* path : {"/usr/bin/NUVGPRS", "/home/a b/$HOME/`x`/100%/NUVGPRS", "/tmp/back\\slash/\"q\"/NUVGPRS"}) {
    app_->SetProgramPath(path);
    // Loading the settings writes the autostart entry again with the current program path, so each
    // turn checks a new file content.
    app_->LoadSettings();
    const auto entry = CNUVGPRSApp::AutostartEntryPath();
    const auto check = nuvtest::RunOracle({"/usr/bin/desktop-file-validate", entry.string()}, dataRoot());
    EXPECT_EQ(check.exitCode, 0) << path << ": " << check.out << check.err;
  }
  const std::string text = nuvtest::ReadWholeFile(CNUVGPRSApp::AutostartEntryPath());
  // The entry of the last path. A backslash is escaped once for the quoted argument and once more
  // for the desktop file's string, so one becomes four. A quote becomes \" and then \\", that is
  // two backslashes and the quote.
  EXPECT_NE(text.find("Exec=\"/tmp/back\\\\\\\\slash/\\\\\"q\\\\\"/NUVGPRS\" tray"), std::string::npos) << text;
}

TEST_F(ProfileStoreTest, SettingsReadBackCutAtTheirLimits) {
  {
    plat::RegKey key = plat::RegKey::Create(plat::HKeyCurrentUser, kSettingsKey);
    // 22 digits are stored and the first 19 come back; the model below is cut from 200 characters
    // to 127.
    ASSERT_EQ(key.SetString("IMSI", "2080112345678901234567"), 0u);
    ASSERT_EQ(key.SetString("Model", std::string(200, 'M')), 0u);
    ASSERT_EQ(key.SetString("TopMost", "1"), 0u);  // of the wrong type: the default
    ASSERT_EQ(key.SetDword("DefaultConn", 2), 0u);
    ASSERT_EQ(key.SetDword("IsMultiplex", 1), 0u);
  }
  // Set only to show that a load clears it instead of keeping what was in memory.
  app_->Settings().revision = "R1";
  app_->LoadSettings();
  EXPECT_EQ(app_->Settings().imsi, "2080112345678901234");
  EXPECT_EQ(app_->Settings().model, std::string(127, 'M'));
  EXPECT_EQ(app_->Settings().topMost, 0u);
  EXPECT_EQ(app_->Settings().defaultConn, 2);
  EXPECT_EQ(app_->Settings().isMultiplex, 1u);
  EXPECT_EQ(app_->Settings().revision, "");
  EXPECT_FALSE(plat::RegKey::Open(plat::HKeyCurrentUser, kSettingsKey).HasValue("WiFi_Detect")) << "no wireless option";
}

TEST_F(ProfileStoreTest, EveryStoredNumberIsLoadedAndTheSaveRenumbers) {
  const CONNPROFILE a = StoreProfile(kProfileGprs, "A"), b = StoreProfile(kProfileGprs, "B"), d = StoreProfile(kProfileWlan, "D");
  StoreRaw("Profile1", &a, sizeof a);
  StoreRaw("Profile2", &b, sizeof b);
  StoreRaw("Profile4", &d, sizeof d);
  // A record of 588 bytes is accepted too, with its name at offset 4 and its access point at 516.
  // The zero filling supplies the terminators that memcpy does not copy.
  std::vector<std::uint8_t> old588(588, 0);
  std::memcpy(old588.data() + 4, "Old", 3);
  std::memcpy(old588.data() + 516, "old.apn", 7);
  StoreRaw("Profile7", old588.data(), old588.size());
  // Neither 1000 nor 4800 bytes is the length of a profile. Both values must be passed over by the
  // load without ending it.
  std::vector<std::uint8_t> odd(1000, 0x41);
  StoreRaw("Profile9", odd.data(), odd.size());
  std::vector<std::uint8_t> tooLong(4800, 0);
  StoreRaw("Profile10", tooLong.data(), tooLong.size());
  StoreRaw("Profile03", &a, sizeof a);  // not a number this store writes

  ASSERT_TRUE(app_->LoadProfiles());
  // The gaps at 3, 5 and 6 do not stop the load, and the list follows the stored numbers.
  EXPECT_EQ(LoadedNames(), (std::vector<std::string>{"A", "B", "D", "Old"}));
  EXPECT_EQ(ProfileText(app_->GetProfile(3).szAPN), "old.apn");
  ASSERT_TRUE(app_->SaveProfiles());
  std::vector<std::string> stored;
  for (const std::string& name : StoredNames(kProfilesKey)) {
    // The references to the secrets lie in the same key and begin with the same word, so they are
    // left out of the comparison.
    if (name.rfind("ProfileSecret", 0) != 0) stored.push_back(name);
  }
  std::sort(stored.begin(), stored.end());
  // The profiles from 1, 2, 4 and 7 now lie at 1 to 4, and the values 7, 9 and 10 are gone.
  // Profile03 was neither loaded nor removed.
  EXPECT_EQ(stored, (std::vector<std::string>{"Profile03", "Profile1", "Profile2", "Profile3", "Profile4"}))
      << "renumbered, the lengths of no profile gone";
  ASSERT_TRUE(app_->LoadProfiles());
  EXPECT_EQ(LoadedNames(), (std::vector<std::string>{"A", "B", "D", "Old"}));
}

TEST_F(ProfileStoreTest, AShrinkingListRemovesTheValuesPastItsEnd) {
  for (const char* name : {"P1", "P2", "P3", "P4", "P5"}) app_->AddProfile(StoreProfile(kProfileGprs, name, "pw"));
  ASSERT_TRUE(app_->SaveProfiles());
  // The higher index goes first, so that 4 still means P5. Removing index 0 then leaves P2, P3 and
  // P4.
  app_->RemoveProfileAt(4);
  app_->RemoveProfileAt(0);
  ASSERT_TRUE(app_->SaveProfiles());
  const plat::RegKey key = plat::RegKey::Open(plat::HKeyCurrentUser, kProfilesKey);
  // Three profiles remain, so values 4 and 5 must go together with their secret references, or the
  // next load would bring old profiles back.
  for (const char* gone : {"Profile4", "Profile5", "ProfileSecret4", "ProfileSecret5"}) EXPECT_FALSE(key.HasValue(gone)) << gone;
  CNUVGPRSApp again(nullptr, nullptr);
  ASSERT_TRUE(again.LoadProfiles());
  ASSERT_EQ(again.GetProfileCount(), 3);
  EXPECT_EQ(ProfileText(again.GetProfile(0).szName), "P2");
  // This is P4, stored as the fourth and now the third: its password must have moved with it.
  EXPECT_EQ(ProfileText(again.GetProfile(2).szPassword), "pw");
}

TEST_F(ProfileStoreTest, AWriteFailingHalfWayLosesNothingStored) {
  for (const char* name : {"Home", "Office", "Travel"}) app_->AddProfile(StoreProfile(kProfileGprs, name, std::string("pw-") + name));
  ASSERT_TRUE(app_->SaveProfiles());

  // The list is sorted anew (a new profile first) and saved; then one is
  // removed and another added, and the database refuses the third value.
  CONNPROFILE added = StoreProfile(kProfileGprs, "Airport", "pw-Airport");
  app_->AddProfile(added);
  app_->SortProfiles();
  // The hive now holds Airport, Home, Office and Travel, stored by the sort itself. The removal
  // and the addition that follow change only the list in memory, or the comparison with this dump
  // would fail.
  const std::string before = HiveDump();
  app_->RemoveProfileAt(1);
  app_->AddProfile(StoreProfile(kProfileGprs, "Bus", "pw-Bus"));
  host_.errors.clear();
  // The list to be saved is Airport, Office, Travel and Bus, so Profile3 changes from Office to
  // Travel and sets the trigger off after Profile2 may already have been written. ABORT undoes
  // only the refused statement, so taking back the earlier ones is left to the code that saves.
  const std::string sql =
      "CREATE TRIGGER refuse_third BEFORE UPDATE ON vals WHEN NEW.name = 'Profile3' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;";
  const auto trigger = nuvtest::RunOracle({"/usr/bin/sqlite3", plat::RegistryHiveFile(plat::HKeyCurrentUser).string(), sql}, dataRoot());
  ASSERT_EQ(trigger.exitCode, 0) << trigger.err;
  EXPECT_FALSE(app_->SaveProfiles());
  // Exactly one message for the whole failed save; the list was cleared before it.
  EXPECT_EQ(host_.errors, std::vector<std::uint32_t>{1025});
  EXPECT_TRUE(HiveDump() == before) << "every stored value as it was";

  CNUVGPRSApp reader(nullptr, nullptr);
  ASSERT_TRUE(reader.LoadProfiles());
  ASSERT_EQ(reader.GetProfileCount(), 4);
  EXPECT_EQ(ProfileText(reader.GetProfile(0).szName), "Airport");
  // Each password was built from its profile's name, so a reference pointing at another profile's
  // secrets would show here.
  for (int i = 0; i < 4; ++i) {
    const std::string name(ProfileText(reader.GetProfile(i).szName));
    EXPECT_EQ(ProfileText(reader.GetProfile(i).szPassword), "pw-" + name) << "the secrets it points at are kept too";
  }
}

TEST_F(ProfileStoreTest, NoPasswordOrKeyReachesTheHive) {
  CONNPROFILE wlan = StoreProfile(kProfileWlan, "Cafe");
  wlan.wlan.bWepEnabled = 1;
  // The test keys are 13 characters long to match, and they fill the first and the last of the
  // four places.
  wlan.wlan.dwWepKeyLength = 13;
  SetProfileText(wlan.wlan.szWepKey1, "WepKeyNumber1");
  SetProfileText(wlan.wlan.szWepKey4, "WepKeyNumber4");
  app_->AddProfile(StoreProfile(kProfileGprs, "Work", "S3cretPassw0rd"));
  app_->AddProfile(wlan);
  ASSERT_TRUE(app_->SaveProfiles());
  const std::string dump = HiveDump();
  // The dump holds the data as hex digits, so a search for the plain text would find nothing even
  // if the secret were there.
  for (const char* secret : {"S3cretPassw0rd", "WepKeyNumber1", "WepKeyNumber4"}) {
    EXPECT_EQ(dump.find(Hex(secret)), std::string::npos) << secret;
  }
  EXPECT_NE(dump.find("ProfileSecret2="), std::string::npos);

  CNUVGPRSApp reader(nullptr, nullptr);
  ASSERT_TRUE(reader.LoadProfiles());
  EXPECT_EQ(ProfileText(reader.GetProfile(0).szPassword), "S3cretPassw0rd");
  EXPECT_EQ(ProfileText(reader.GetProfile(1).wlan.szWepKey1), "WepKeyNumber1");
  EXPECT_EQ(ProfileText(reader.GetProfile(1).wlan.szWepKey4), "WepKeyNumber4");
  EXPECT_EQ(reader.GetProfile(1).wlan.dwWepKeyLength, 13u);

  // Secrets that cannot be found again (the store of another machine) stay empty.
  std::filesystem::remove(plat::SecretStore("NUVGPRS").FilePath());
  CNUVGPRSApp elsewhere(nullptr, nullptr);
  // Missing secrets do not make the load fail: the profiles come back with empty passwords and
  // everything else in place.
  ASSERT_TRUE(elsewhere.LoadProfiles());
  EXPECT_EQ(ProfileText(elsewhere.GetProfile(0).szPassword), "");
  EXPECT_EQ(ProfileText(elsewhere.GetProfile(0).szAPN), "apn.Work");
}

// Thirty wireless profiles, each with a password and four keys of its own.
std::vector<CONNPROFILE> ThirtyProfilesWithSecrets() {
  std::vector<CONNPROFILE> list;
  for (int i = 1; i <= 30; ++i) {
    const std::string n = std::to_string(i);
    // The number is part of every secret, so a mix-up between two profiles cannot go unnoticed.
    // For profile 7 the password has 9 + 1 + 1 + 40 = 51 characters.
    CONNPROFILE p = StoreProfile(kProfileWlan, "Net " + n, "Password-" + n + "-" + std::string(40, 'p'));
    p.wlan.bWepEnabled = 1;
    p.wlan.dwWepKeyLength = 13;
    // The padding evens out the four labels, so all keys of one profile have the same length: 27
    // characters for profile 7 and 28 for profile 30.
    SetProfileText(p.wlan.szWepKey1, "KeyOne" + n + std::string(20, 'a'));
    SetProfileText(p.wlan.szWepKey2, "KeyTwo" + n + std::string(20, 'b'));
    SetProfileText(p.wlan.szWepKey3, "KeyThree" + n + std::string(18, 'c'));
    SetProfileText(p.wlan.szWepKey4, "KeyFour" + n + std::string(19, 'd'));
    list.push_back(p);
  }
  return list;
}

// The password first, then keys 1 to 4, as strings of their own, so that two profiles can be
// compared in one step.
std::vector<std::string> SecretsOf(const CONNPROFILE& p) {
  return {std::string(ProfileText(p.szPassword)), std::string(ProfileText(p.wlan.szWepKey1)),
          std::string(ProfileText(p.wlan.szWepKey2)), std::string(ProfileText(p.wlan.szWepKey3)),
          std::string(ProfileText(p.wlan.szWepKey4))};
}

// A new application has nothing in memory and must read everything back, as after a restart.
// Profiles are compared by position, so a changed order fails as well. A failing ASSERT leaves
// only this helper, and the calling test goes on.
void ExpectAllThirtyBack(const std::vector<CONNPROFILE>& saved) {
  CNUVGPRSApp restarted(nullptr, nullptr);
  ASSERT_TRUE(restarted.LoadProfiles());
  ASSERT_EQ(restarted.GetProfileCount(), static_cast<int>(saved.size()));
  for (std::size_t i = 0; i < saved.size(); ++i) {
    const CONNPROFILE& back = restarted.GetProfile(static_cast<int>(i));
    EXPECT_EQ(ProfileText(back.szName), ProfileText(saved[i].szName));
    EXPECT_EQ(SecretsOf(back), SecretsOf(saved[i])) << ProfileText(saved[i].szName);
  }
}

TEST_F(ProfileStoreTest, AnyNumberOfProfilesSavesWithItsSecrets) {
  std::vector<CONNPROFILE> list = ThirtyProfilesWithSecrets();
  for (const CONNPROFILE& p : list) app_->AddProfile(p);
  ASSERT_TRUE(app_->SaveProfiles());
  EXPECT_TRUE(host_.errors.empty());
  ExpectAllThirtyBack(list);
  // A later change is saved too, and the store keeps only the current set.
  SetProfileText(list[29].szPassword, "Changed");
  // The same change goes into the list and, through the returned reference, into the application,
  // because the next check compares the two.
  app_->GetProfile(29) = list[29];
  ASSERT_TRUE(app_->SaveProfiles());
  ExpectAllThirtyBack(list);
  const std::string dump = HiveDump();
  for (const CONNPROFILE& p : list) {
    for (const std::string& secret : SecretsOf(p)) EXPECT_EQ(dump.find(Hex(secret)), std::string::npos) << secret;
  }
  // The beginning of one password, so that a shortened copy would be found too.
  EXPECT_EQ(dump.find(Hex("Password-29")), std::string::npos);
  std::ifstream file(plat::SecretStore("NUVGPRS").FilePath());
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // 30 profiles and the header make 31 lines. Had the first save's set stayed beside the second,
  // there would be 61.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 31) << "a header and one line for each profile";
}

// With a Secret Service in the session (GNOME Keyring on the test's own
// bus) the secrets are kept there: none is in any file of the data root.
class ProfileKeyringTest : public ProfileStoreTest {};

TEST_F(ProfileKeyringTest, TheSessionsSecretServiceHoldsTheSecretsAndNoFileDoes) {
  nuvtest::SecretServiceSession keyring(dataRoot() / "session");
  // Where no Secret Service can be started the test is skipped. Where one runs, the next line
  // makes sure it is really used, or the checks below would pass without telling anything about
  // the keyring.
  if (!keyring.ready()) GTEST_SKIP() << keyring.why();
  ASSERT_TRUE(plat::SecretStore::UsesSecretService());
  std::vector<CONNPROFILE> list = ThirtyProfilesWithSecrets();
  for (const CONNPROFILE& p : list) app_->AddProfile(p);
  ASSERT_TRUE(app_->SaveProfiles());
  ExpectAllThirtyBack(list);
  SetProfileText(list[0].szPassword, "Changed");
  app_->GetProfile(0) = list[0];
  ASSERT_TRUE(app_->SaveProfiles());
  ExpectAllThirtyBack(list);
  // Two saves of 30 profiles would leave 60 items if the earlier set were not removed.
  EXPECT_EQ(keyring.CountItems("scope", "NUVGPRS"), 30) << "one item for each profile, the earlier set gone";
  // A start in a session without the service finds none of them and
  // still saves its sorted list: the keyring keeps them for the next.
  ::setenv("NUV_SECRET_SERVICE", "0", 1);
  {
    CNUVGPRSApp elsewhere(nullptr, nullptr);
    // The load succeeds with empty passwords, and the save that follows must not take them for
    // deleted ones: it has to keep the references, or the check after the service returns would
    // find nothing.
    ASSERT_TRUE(elsewhere.LoadProfiles());
    EXPECT_EQ(ProfileText(elsewhere.GetProfile(0).szPassword), "");
    ASSERT_TRUE(elsewhere.SaveProfiles());
  }
  ::setenv("NUV_SECRET_SERVICE", "1", 1);
  ExpectAllThirtyBack(list);

  (void)plat::RegFlushKey(plat::HKeyCurrentUser);
  // The flush before this loop brings pending registry values into the files that are searched.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dataRoot())) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const CONNPROFILE& p : list) {
      for (const std::string& secret : SecretsOf(p)) {
        // A secret could lie in a file as it is, or as hex with capital or small digits, so each
        // is looked for in all three forms.
        for (const std::string& form : {secret, Hex(secret), plat::HexEncode(secret, false)}) {
          EXPECT_EQ(bytes.find(form), std::string::npos) << secret << " in " << entry.path();
        }
      }
    }
  }
}

// A start whose secret store cannot be read (the file opened to others
// until the user mends its mode, the keyring of another session) still
// sorts and saves the list: the secrets it could not read stay stored and
// come back at the next start that can read them; a password the user
// types meanwhile replaces them.
TEST_F(ProfileStoreTest, SecretsThatCannotBeReadAtOneStartAreStillThereAtTheNext) {
  app_->AddProfile(StoreProfile(kProfileGprs, "Work", "KeptPassword"));
  app_->AddProfile(StoreProfile(kProfileGprs, "Home", "HomePassword"));
  ASSERT_TRUE(app_->SaveProfiles());
  const std::filesystem::path file = plat::SecretStore("NUVGPRS").FilePath();
  std::filesystem::permissions(file, std::filesystem::perms::group_read | std::filesystem::perms::others_read,
                               std::filesystem::perm_options::add);
  {
    CNUVGPRSApp blind(nullptr, nullptr);
    (void)blind.LoadProfiles();
    // What LoadProfiles returns is ignored here: the test asks only that both profiles are listed
    // although their secrets could not be read.
    ASSERT_EQ(blind.GetProfileCount(), 2);
    EXPECT_EQ(ProfileText(blind.GetProfile(0).szPassword), "") << "a file others may write is not believed";
    blind.SortProfiles(CompareProfilesForList);
    // Renamed meanwhile (the wizard's Modify, a wireless network's new
    // name), and moved by a removal before it and a sort: each record
    // still points at its own secrets.
    blind.AddProfile(StoreProfile(kProfileGprs, "Aaa", ""));
    blind.SortProfiles(CompareProfilesForList);
    // The name is changed through the returned reference, so neither the old name nor the place in
    // the list can lead back to the secrets any more. The link has to travel with the record.
    SetProfileText(blind.GetProfileByName("Work").szName, "Office");
    blind.SortProfiles(CompareProfilesForList);
    blind.RemoveProfileAt(blind.FindProfileIndex("Aaa"));
    // This save succeeds although the store is unreadable, since no profile holds a new secret.
    // The empty passwords mean "not read" and must not overwrite the stored ones.
    ASSERT_TRUE(blind.SaveProfiles());
  }
  std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::replace);
  {
    CNUVGPRSApp mended(nullptr, nullptr);
    ASSERT_TRUE(mended.LoadProfiles());
    ASSERT_EQ(mended.GetProfileCount(), 2);
    EXPECT_EQ(ProfileText(mended.GetProfileByName("Office").szPassword), "KeptPassword");
    EXPECT_EQ(ProfileText(mended.GetProfileByName("Home").szPassword), "HomePassword");
  }
  std::filesystem::permissions(file, std::filesystem::perms::others_read, std::filesystem::perm_options::add);
  {
    CNUVGPRSApp retyped(nullptr, nullptr);
    (void)retyped.LoadProfiles();
    SetProfileText(retyped.GetProfileByName("Home").szPassword, "TypedAgain");
    // Unlike the save above, this one has a secret to write. It must report failure, and the
    // passwords stored before must outlive it, which the last check on "Office" shows.
    EXPECT_FALSE(retyped.SaveProfiles()) << "the new password cannot go where others read";
  }
  std::filesystem::permissions(file, std::filesystem::perms::others_read, std::filesystem::perm_options::remove);
  {
    // The failed password lived only in the object before, so it is entered again in a new one.
    CNUVGPRSApp retyped(nullptr, nullptr);
    ASSERT_TRUE(retyped.LoadProfiles());
    SetProfileText(retyped.GetProfileByName("Home").szPassword, "TypedAgain");
    ASSERT_TRUE(retyped.SaveProfiles());
  }
  CNUVGPRSApp reader(nullptr, nullptr);
  ASSERT_TRUE(reader.LoadProfiles());
  EXPECT_EQ(ProfileText(reader.GetProfileByName("Office").szPassword), "KeptPassword");
  EXPECT_EQ(ProfileText(reader.GetProfileByName("Home").szPassword), "TypedAgain");
}

TEST_F(ProfileStoreTest, SecretsStoredInTheClearByAnOlderVersionMoveOutAtOnce) {
  CONNPROFILE legacy = StoreProfile(kProfileGprs, "Legacy", "OldClearPass");
  StoreRaw("Profile1", &legacy, sizeof legacy);
  // Shows first that the dump does reveal a clear password; without this the search after the load
  // would prove nothing.
  ASSERT_NE(HiveDump().find(Hex("OldClearPass")), std::string::npos);
  ASSERT_TRUE(app_->LoadProfiles());
  EXPECT_EQ(ProfileText(app_->GetProfile(0).szPassword), "OldClearPass");
  // No SaveProfiles was called: loading alone must move the password out of the hive.
  EXPECT_EQ(HiveDump().find(Hex("OldClearPass")), std::string::npos);
  CNUVGPRSApp reader(nullptr, nullptr);
  ASSERT_TRUE(reader.LoadProfiles());
  EXPECT_EQ(ProfileText(reader.GetProfile(0).szPassword), "OldClearPass");
  // The uninstaller's read: the name at offset 4 of the stored value.
  const plat::RegBytes stored = plat::RegKey::Open(plat::HKeyCurrentUser, kProfilesKey).GetBinary("Profile1");
  // The value keeps its full length after the move, with the name still where another program
  // reads it.
  ASSERT_EQ(stored.size(), kProfileSize);
  EXPECT_STREQ(reinterpret_cast<const char*>(stored.data() + 4), "Legacy");
}

TEST_F(ProfileStoreTest, AutomaticOperatorNamesAreKeptUpToTwenty) {
  // The first 20 names are kept and 21 and 22 are turned away. "Operator 3", added again below, is
  // already there and must not appear twice.
  for (int i = 1; i <= 22; ++i) app_->AddAutoOperatorName("Operator " + std::to_string(i));
  app_->AddAutoOperatorName("Operator 3");
  EXPECT_EQ(app_->AutoOperatorNames().size(), 20u);
  // The names travel with the profiles: SaveProfiles stores them and LoadProfiles brings them back
  // in the same order.
  ASSERT_TRUE(app_->SaveProfiles());
  CNUVGPRSApp reader(nullptr, nullptr);
  ASSERT_TRUE(reader.LoadProfiles());
  EXPECT_EQ(reader.AutoOperatorNames(), app_->AutoOperatorNames());
  EXPECT_TRUE(reader.IsAutoOperatorName("Operator 20"));
  EXPECT_FALSE(reader.IsAutoOperatorName("Operator 21"));
}

TEST_F(ProfileStoreTest, ShortcutsStoreOnlyTheUsersOwnWithoutGaps) {
  // Type 0x10002 is the one not stored. Type 3, the third in memory, therefore becomes ShortCut2
  // and leaves no gap.
  for (const std::uint32_t type : {0u, 0x10002u, 3u}) {
    SHORTCUTINFO s{};
    s.dwType = type;
    SetProfileText(s.szName, "type " + std::to_string(type));
    app_->AddShortCut(s);
  }
  ASSERT_TRUE(app_->SaveShortCuts());
  auto names = StoredNames(kShortCutsKey);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"ShortCut1", "ShortCut2"}));
  {
    plat::RegKey key = plat::RegKey::Create(plat::HKeyCurrentUser, kShortCutsKey);
    ASSERT_EQ(key.SetBinary("ShortCut5", plat::RegBytes(607, 0)), 0u);
  }
  // The load replaces the list of three in memory with the two that were stored.
  ASSERT_TRUE(app_->LoadShortCuts());
  ASSERT_EQ(app_->ShortCuts().size(), 2u) << "a value of 607 bytes is no shortcut";
  EXPECT_EQ(ProfileText(app_->ShortCuts()[1].szName), "type 3");
  app_->ShortCuts().pop_back();
  ASSERT_TRUE(app_->SaveShortCuts());
  // One shortcut is left, so the save removes ShortCut2 and also the planted ShortCut5, although 3
  // and 4 never existed.
  EXPECT_EQ(StoredNames(kShortCutsKey), std::vector<std::string>{"ShortCut1"});
}

TEST_F(ProfileStoreTest, SortingKeepsTheDefaultProfile) {
  // Sorting goes by kind first and then by name, so Alpha comes before Zed among the profiles of
  // kind 0, followed by Gsm (1) and Wifi (3).
  for (const auto& [kind, name] : std::vector<std::pair<std::uint32_t, const char*>>{{3, "Wifi"}, {0, "Zed"}, {1, "Gsm"}, {0, "Alpha"}}) {
    app_->AddProfile(StoreProfile(kind, name));
  }
  app_->Settings().defaultConn = 2;  // "Gsm"
  app_->SortProfiles();
  EXPECT_EQ(LoadedNames(), (std::vector<std::string>{"Alpha", "Zed", "Gsm", "Wifi"}));
  // Gsm happens to stand at 2 both before and after the sort, yet the settings are expected to be
  // marked as changed.
  EXPECT_EQ(app_->Settings().defaultConn, 2);
  EXPECT_TRUE(app_->SettingsChanged());
  // The four additions ask for no refresh; the sort asks for one.
  EXPECT_EQ(host_.refreshes, 1);
  app_->Settings().defaultConn = 3;
  app_->RemoveProfileAt(0);
  EXPECT_EQ(app_->Settings().defaultConn, 2) << "still Wifi";
}

TEST_F(ProfileStoreTest, WirelessProfilesAreWalkedInListOrder) {
  CONNPROFILE out;
  EXPECT_FALSE(app_->GetFirstWlanProfile(out));
  // W1 and W2 lie at 1 and 3, so the walk has to step over the profiles of other kinds.
  for (const auto& [kind, name] : std::vector<std::pair<std::uint32_t, const char*>>{{0, "G"}, {3, "W1"}, {1, "D"}, {3, "W2"}}) {
    app_->AddProfile(StoreProfile(kind, name));
  }
  ASSERT_TRUE(app_->GetFirstWlanProfile(out));
  EXPECT_EQ(ProfileText(out.szName), "W1");
  ASSERT_TRUE(app_->GetNextWlanProfile(out));
  EXPECT_EQ(ProfileText(out.szName), "W2");
  EXPECT_FALSE(app_->GetNextWlanProfile(out));
  // A further call after the end must not start again at W1.
  EXPECT_FALSE(app_->GetNextWlanProfile(out)) << "past the end";
  EXPECT_EQ(app_->GetProfileType("D"), 1);
  EXPECT_EQ(app_->GetProfileType("d"), -1) << "names are found as they are written";
}

TEST_F(ProfileStoreTest, SectionNumbersOfTheApplicationKey) {
  // Nothing is stored yet, so the default passed in comes back.
  EXPECT_EQ(app_->GetProfileInt("AddWizard", "AutoDetect", 1), 1);
  ASSERT_TRUE(app_->WriteProfileInt("AddWizard", "Item2", -3));
  EXPECT_EQ(app_->GetProfileInt("AddWizard", "Item2", 0), -3);
  // Negative numbers are stored as DWORDs in two's complement: -3 is 2^32 - 3, or 0xFFFFFFFD.
  EXPECT_EQ(plat::RegKey::Open(plat::HKeyCurrentUser, "Software\\NUV\\NUVGPRS\\AddWizard").GetDword("Item2"), 0xFFFFFFFDu);
  {
    plat::RegKey key = plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\NUVGPRS\\AddWizard");
    ASSERT_EQ(key.SetString("Item3", "4"), 0u);
  }
  EXPECT_EQ(app_->GetProfileInt("AddWizard", "Item3", 9), 9) << "a text is no number";
}

TEST_F(ProfileStoreTest, TheFallbackIsStoredOnlyWhereItMayChange) {
  CONNPROFILE readOnly = StoreProfile(kProfileGprs, "Operator");
  // Read-only fixes the fallback of this GPRS profile, but not that of the read-only wireless one
  // below.
  readOnly.bReadOnly = 1;
  SetProfileText(readOnly.szFallback, "Old");
  CONNPROFILE detected = StoreProfile(kProfileWlan, "Detected");
  detected.bReadOnly = 1;  // made from a scanned network
  app_->AddProfile(readOnly);
  app_->AddProfile(detected);
  app_->AddProfile(StoreProfile(kProfileGprs, "Mine"));
  // The cases build on each other: profile 2 is first cancelled with result 0 and must still have
  // no fallback when it is asked again. Result 7 then stores the choice just as 1 does, so it is
  // not only 1 that counts as accepted.
  struct Case {
    int index;
    int result;
    const char* shown;
    const char* stored;
  } cases[] = {
      {0, 1, "Operator (fixed) was Old", "Old"},
      {1, 1, "Detected (may change) was ", "B"},
      {2, 0, "Mine (may change) was ", ""},
      {2, 7, "Mine (may change) was ", "B"},
  };
  host_.choice = "B";
  for (const Case& c : cases) {
    host_.dialogResult = c.result;
    EXPECT_EQ(app_->AskFallback(c.index), c.result);
    EXPECT_EQ(host_.shownFor, c.shown);
    EXPECT_EQ(ProfileText(app_->GetProfile(c.index).szFallback), c.stored) << c.shown;
  }
  host_.choice = std::string(80, 'f');
  host_.dialogResult = 1;
  EXPECT_EQ(app_->AskFallback(2), 1);
  // A choice of 80 characters is cut to 63 instead of being refused.
  EXPECT_EQ(ProfileText(app_->GetProfile(2).szFallback).size(), 63u);
  CNUVGPRSApp reader(nullptr, nullptr);
  ASSERT_TRUE(reader.LoadProfiles());
  // The test never calls SaveProfiles, so AskFallback itself must have stored the change.
  EXPECT_EQ(ProfileText(reader.GetProfile(1).szFallback), "B") << "saved";
}

}  // namespace
}  // namespace nuvgprs
