// The profile store on a real registry database: the list as it is counted,
// profiles created whole or not at all, a profile removed from the middle
// (sections moved down with their numbers, files and codes), the caller
// group and ring-tone tables, and remembered codes kept only in the secret
// store.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "phonemanager/access/device/VirtualPhoneDevice.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/shell/dialogs/CodeKinds.h"
#include "phonemanager/sync/SyncManager.h"
#include "phonemanager/sync/tests/SyncTestSupport.h"
#include "platform/files/Locations.h"
#include "platform/registry/RegKey.h"
#include "platform/secrets/SecretStore.h"
#include "testing/DataRootFixture.h"

namespace dravinsel::synctest {
namespace {

namespace fs = std::filesystem;

// No main frame is given, only the scripted shell. The manager starts without a loaded list, so a
// test either calls LoadProfileList or creates profiles first.
class ProfileStoreTest : public nuvtest::DataRootFixture {
 protected:
  ProfileStoreTest() : DataRootFixture(nuvtest::RegistryKind::Files) {}

  // Writes the count and the current index straight into the registry, past the manager, so that a
  // test can store values that do not fit the sections.
  static void SetSettings(int number, int current) {
    plat::RegKey settings = plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\Dravinsel\\Settings");
    (void)settings.SetDword("NumberProfile", static_cast<std::uint32_t>(number));
    (void)settings.SetDword("DefaultProfile", static_cast<std::uint32_t>(current));
  }
  // Makes a section with just a name and a number, without a device or files. That is enough for
  // the list to count it.
  static void NameSection(int index, const std::string& name, int number) {
    plat::RegKey key = plat::RegKey::Create(plat::HKeyCurrentUser, ProfileKey(index));
    (void)key.SetString("Name", name);
    (void)key.SetDword("ProfileNumber", static_cast<std::uint32_t>(number));
  }
  // Real profiles made through the add-device wizard, named A, B, C ...
  void CreateReal(int count) {
    // Every call starts again at name A and port 3, whatever profiles exist already, so a second
    // call gives a second profile named A. Each CreateProfile uses up the one answer queued before
    // it.
    for (int i = 0; i < count; ++i) {
      shell.deviceAnswers.push_back(SerialLine(static_cast<std::uint32_t>(3 + i)));
      manager.SetProfileTexts({std::string(1, static_cast<char>('A' + i)), "about", "", ""});
      ASSERT_TRUE(manager.CreateProfile());
    }
  }

  // Declared before the manager, which holds its address, so it outlives the manager.
  ScriptedShell shell;
  CSyncManager manager{nullptr, &shell};
};

TEST_F(ProfileStoreTest, TheListIsTheRunOfNamedSectionsAndTheCurrentOneIsWithinIt) {
  struct Case {
    const char* name;
    int stored;
    std::vector<int> named;  // indexes with a Name
    int current;
    int count;
    int expectedCurrent;
  };
  // In the gap case 0 and 1 are named and 2 is not, so the count is 2 in spite of the stored 5 and
  // of sections 3 and 4. In the next case index 7 lies beyond three profiles, so 0 becomes
  // current.
  const Case cases[] = {
      {"none", 0, {}, 0, 0, 0},
      {"a gap ends the list", 5, {0, 1, 3, 4}, 1, 2, 1},
      {"a current profile beyond the list is the first", 3, {0, 1, 2}, 7, 3, 0},
      {"a larger stored count than sections", 4, {0}, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\Dravinsel");
    plat::RegKey app = plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\Dravinsel");
    // Clears indexes 0 to 5, more than any case uses, so that no section of an earlier case
    // lengthens the run.
    for (int i = 0; i < 6; ++i) (void)app.DeleteSubTree("Profile_" + std::to_string(i));
    SetSettings(c.stored, c.current);
    for (const int i : c.named) NameSection(i, "P" + std::to_string(i), i);
    // The same manager loads every case, so each load must replace the count and the current index
    // of the one before.
    EXPECT_EQ(manager.LoadProfileList(), c.expectedCurrent);
    EXPECT_EQ(manager.GetNumberProfile(), c.count);
    EXPECT_EQ(manager.IsNewProfile(), c.count == 0);
  }
}

TEST_F(ProfileStoreTest, ACreatedProfileIsWholeAndAFailedOneLeavesNothing) {
  (void)manager.LoadProfileList();
  // The add-device wizard not finished: nothing of a profile exists.
  shell.deviceAnswers.push_back(std::nullopt);
  EXPECT_FALSE(manager.CreateProfile());
  EXPECT_FALSE(KeyExists(ProfileKey(0)));
  EXPECT_EQ(manager.GetNumberProfile(), 0);
  const plat::RegKey settings = plat::RegKey::Open(plat::HKeyCurrentUser, "Software\\NUV\\Dravinsel\\Settings");
  // This counter in the settings hands out the profile numbers. Had the failed attempt raised it,
  // A would not get number 0 below.
  EXPECT_EQ(settings.GetDword("ProfileNumber", 0), 0u) << "no number used up";

  CreateReal(2);
  EXPECT_EQ(manager.GetNumberProfile(), 2);
  EXPECT_EQ(manager.GetDefaultProfile(), 1) << "the new profile is current";
  EXPECT_EQ(manager.GetProfileName(0), "A");
  EXPECT_EQ(manager.GetProfileNumber(0), 0);
  EXPECT_EQ(manager.GetProfileNumber(1), 1);
  EXPECT_FALSE(manager.IsVirtualProfile(1));
  const plat::RegKey second = plat::RegKey::Open(plat::HKeyCurrentUser, ProfileKey(1));
  // The second profile was answered with the line of port 3 + 1.
  EXPECT_EQ(second.GetDword("DevPort", 0), 4u) << "the device line is in the section";
  // The fallback 9 tells a stored 0 from a missing value.
  EXPECT_EQ(second.GetDword("Virtual", 9), 0u);

  // Numbers are never given twice, even after a removal.
  ASSERT_TRUE(manager.RemoveProfile(0));
  CreateReal(1);
  EXPECT_EQ(manager.GetProfileNumber(1), 2);

  // A profile left beyond the stored count by an unsaved removal is not
  // taken over by the next one.
  NameSection(2, "stale", 99);
  (void)plat::RegKey::Create(plat::HKeyCurrentUser, ProfileKey(2)).SetString("CG_1", "stale group");
  // Two profiles exist, so the new one takes index 2, right where the stale section lies. Its old
  // values have to be cleared first.
  ASSERT_TRUE(manager.CreateVirtualProfile());
  const plat::RegKey made = plat::RegKey::Open(plat::HKeyCurrentUser, ProfileKey(2));
  EXPECT_FALSE(made.HasValue("CG_1"));
  EXPECT_EQ(made.GetString("DevName"), "Virtual profile");
  EXPECT_EQ(made.GetDword("MemTelSIM", 0), 100u);
}

TEST_F(ProfileStoreTest, RemovingAProfileMovesTheLaterOnesDownWithTheirFilesAndCodes) {
  CreateReal(3);
  // SetProfileField works on the current profile, so C is made current for the first code and B
  // for the second. Saving files below goes by the current profile too.
  manager.SetDefaultProfile(2);
  manager.SetProfileField(kCodeSimPin, true, "2468");
  manager.SetDefaultProfile(1);
  manager.SetProfileField(kCodeSimPin, true, "1357");
  CGSMSyncDoc document(&manager);
  manager.SetDocument(&document);
  for (int i = 0; i < 3; ++i) {
    manager.SetDefaultProfile(i);
    ASSERT_TRUE(manager.SaveProfileFile());
    ASSERT_TRUE(manager.SaveBackupFile());
  }
  const fs::path folder = manager.GetDataFolder();
  manager.SetDefaultProfile(2);
  // The device is attached while C is current at index 2, so its section must be renamed when C
  // moves to 1.
  manager.AttachDevice(std::make_unique<CVirtualPhoneDevice>(nullptr));

  ASSERT_TRUE(manager.RemoveProfile(1));
  EXPECT_EQ(manager.GetDevice()->GetProfileSection(), "Profile_1") << "the open device follows its section";
  EXPECT_EQ(manager.GetNumberProfile(), 2);
  EXPECT_EQ(manager.GetDefaultProfile(), 1) << "the current profile is still C";
  EXPECT_EQ(manager.GetProfileName(1), "C");
  EXPECT_EQ(manager.GetProfileNumber(1), 2) << "it keeps its number";
  // Files are named by profile number, which a move leaves alone, so C's files keep their names
  // while its index changes from 2 to 1.
  EXPECT_EQ(manager.GetProfileFilePath(1), folder / "Profile_2.dvz");
  EXPECT_FALSE(KeyExists(ProfileKey(2))) << "nothing left at the old index";
  EXPECT_FALSE(fs::exists(folder / "Profile_1.dvz"));
  EXPECT_FALSE(fs::exists(folder / "Backup_1.dvz"));
  EXPECT_TRUE(fs::exists(folder / "Profile_0.dvz"));
  EXPECT_TRUE(fs::exists(folder / "Backup_2.dvz"));
  std::string code;
  bool remember = false;
  manager.GetProfileField(kCodeSimPin, code, remember);
  EXPECT_TRUE(remember);
  EXPECT_EQ(code, "2468") << "C's code moved with C, B's went with B";
  plat::SecretStore store("Dravinsel");
  // Codes, unlike files, are kept under the section's name, so C's code has to be moved from
  // Profile_2 to Profile_1 and nothing may stay under the old name.
  EXPECT_FALSE(store.Get(ProfileKey(2) + "/SIM PIN").has_value());
  const plat::RegKey settings = plat::RegKey::Open(plat::HKeyCurrentUser, "Software\\NUV\\Dravinsel\\Settings");
  EXPECT_EQ(settings.GetDword("NumberProfile", 0), 2u);
}

TEST_F(ProfileStoreTest, WithoutAnyDataFolderNoFileIsNamedAndNothingStops) {
  // No stored folder and the suite's user data location cannot be made.
  SetSettings(2, 0);
  NameSection(0, "A", 0);
  NameSection(1, "B", 1);
  fs::create_directories(dataRoot() / "user");
  // A plain file takes the place of the data folder, so the folder cannot be created.
  std::ofstream(dataRoot() / "user" / "data") << "not a folder";
  // Files of the same names in the folder the program runs in are not its.
  const fs::path elsewhere = dataRoot() / "elsewhere";
  fs::create_directories(elsewhere);
  std::ofstream(elsewhere / "Profile_0.dvz") << "someone's";
  std::ofstream(elsewhere / "Backup_0.dvz") << "someone's";
  const fs::path before = fs::current_path();
  // The current folder belongs to the whole process, so it is put back before the last checks.
  fs::current_path(elsewhere);
  (void)manager.LoadProfileList();
  EXPECT_EQ(manager.GetDataFolder(), fs::path());
  // An empty folder joined with a file name would give the relative path Profile_0.dvz, which here
  // would mean the foreign file.
  EXPECT_EQ(manager.GetProfileFilePath(0), fs::path()) << "not a bare name in the current folder";
  EXPECT_EQ(manager.GetBackupFilePath(0), fs::path());
  // Succeeds with no files to delete; B then moves to index 0.
  EXPECT_TRUE(manager.RemoveProfile(0));
  fs::current_path(before);
  EXPECT_EQ(manager.GetProfileName(0), "B");
  EXPECT_TRUE(fs::exists(elsewhere / "Profile_0.dvz"));
  EXPECT_TRUE(fs::exists(elsewhere / "Backup_0.dvz"));
}

TEST_F(ProfileStoreTest, ARemovalTheRegistryRefusesHalfWayKeepsEveryProfileAndItsFiles) {
  CreateReal(4);
  CGSMSyncDoc document(&manager);
  manager.SetDocument(&document);
  for (int i = 0; i < 4; ++i) {
    manager.SetDefaultProfile(i);
    ASSERT_TRUE(manager.SaveProfileFile());
  }
  manager.SetDefaultProfile(3);
  const fs::path folder = manager.GetDataFolder();

  // Removing B would move C and D down; the registry refuses the section
  // at index 1 that C would take.
  ASSERT_TRUE(RefuseKeyName("Profile_1", dataRoot()));
  EXPECT_FALSE(manager.RemoveProfile(1));
  ASSERT_TRUE(AllowKeyNames(dataRoot()));
  EXPECT_EQ(manager.GetNumberProfile(), 4);
  EXPECT_EQ(manager.GetDefaultProfile(), 3);

  // What the next start reads: all four, each with its number and file.
  CSyncManager restarted{nullptr, &shell};
  EXPECT_EQ(restarted.LoadProfileList(), 3);
  ASSERT_EQ(restarted.GetNumberProfile(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(restarted.GetProfileName(i), std::string(1, static_cast<char>('A' + i)));
    // Nothing was removed before, so index and number are still the same, and the file names can
    // be built from the index.
    EXPECT_EQ(restarted.GetProfileNumber(i), i);
    EXPECT_TRUE(fs::exists(folder / ("Profile_" + std::to_string(i) + ".dvz"))) << i;
  }

  // New profiles go after the four and replace none of them.
  shell.deviceAnswers.push_back(SerialLine(9));
  // E needs the queued device line; the virtual profile after it is made without one.
  manager.SetProfileTexts({"E", "about", "", ""});
  ASSERT_TRUE(manager.CreateProfile());
  ASSERT_TRUE(manager.CreateVirtualProfile());
  EXPECT_EQ(manager.GetNumberProfile(), 6);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(manager.GetProfileName(i), std::string(1, static_cast<char>('A' + i)));

  // Allowed again, the same removal is made whole.
  manager.SetDefaultProfile(3);
  ASSERT_TRUE(manager.RemoveProfile(1));
  EXPECT_EQ(manager.GetNumberProfile(), 5);
  EXPECT_EQ(manager.GetProfileName(1), "C");
  EXPECT_EQ(manager.GetProfileNumber(1), 2);
  EXPECT_EQ(manager.GetDefaultProfile(), 2) << "D is still current";
  EXPECT_FALSE(fs::exists(folder / "Profile_1.dvz"));
  // Six profiles became five, so index 5 must be empty.
  EXPECT_FALSE(KeyExists(ProfileKey(5)));
  EXPECT_FALSE(KeyExists("Software\\NUV\\Dravinsel\\RemovedProfile_1")) << "nothing of B is left";
}

TEST_F(ProfileStoreTest, TheDialogsReadWriteAndRemoveTextsOfTheCurrentProfile) {
  // Goes through the interface the dialogs use; the manager's own calls are then used to check
  // that both see the same value.
  SyncManagerServices& dialogs = manager;
  EXPECT_FALSE(dialogs.WriteProfileText("VoiceMail", "+33612")) << "no profile: nothing is written";
  EXPECT_EQ(dialogs.GetProfileText("VoiceMail"), "");
  CreateReal(2);
  ASSERT_TRUE(dialogs.WriteProfileText("VoiceMail", "+33612"));
  EXPECT_EQ(dialogs.GetProfileText("VoiceMail"), "+33612");
  EXPECT_EQ(manager.GetProfileString("VoiceMail", manager.GetDefaultProfile()), "+33612");
  EXPECT_TRUE(dialogs.DeleteProfileValue("VoiceMail"));
  EXPECT_EQ(dialogs.GetProfileText("VoiceMail"), "");
  const plat::RegKey section = plat::RegKey::Open(plat::HKeyCurrentUser, ProfileKey(manager.GetDefaultProfile()));
  std::string stored;
  // GetProfileText gives an empty text for a missing value as well, so only the result of
  // QueryString shows that the value itself is gone.
  EXPECT_NE(section.QueryString("VoiceMail", &stored), plat::err::Success) << "the value is gone, not emptied";
  EXPECT_TRUE(dialogs.DeleteProfileValue("VoiceMail")) << "removing what is not there is no failure";
  EXPECT_EQ(section.GetString("Name"), manager.GetProfileName(manager.GetDefaultProfile())) << "the rest stays";
}

TEST_F(ProfileStoreTest, ProfileTextsAndTypes) {
  CreateReal(1);
  // Index -1 means the current profile, here the only one.
  ASSERT_TRUE(manager.WriteProfileString("ProfileSerial", "SN:1", -1));
  ASSERT_TRUE(manager.WriteProfileString("ProfileSubscriber", "SB:2", -1));
  EXPECT_EQ(manager.GetPhoneText(), "SN:1") << "an empty phone comment shows the serial number";
  EXPECT_EQ(manager.GetSIMText(), "SB:2");
  ASSERT_TRUE(manager.WriteProfileString("PhoneComment", "my phone", -1));
  EXPECT_EQ(manager.GetPhoneText(), "my phone");
  EXPECT_FALSE(manager.WriteProfileInt("X", 1, 5)) << "outside the list nothing is written";
  // The list has one profile, so index 5 is outside it: the read gives 0 and not the fallback 7.
  // The fallback is for a value missing from an existing profile, as with ALEA_4 below.
  EXPECT_EQ(manager.GetProfileInt("X", 5, 7), 0);
  // An empty type asks for nothing in particular and matches a profile without a type. A given
  // type must be equal, including upper and lower case.
  EXPECT_TRUE(manager.ProfileTypeMatches(0, ""));
  EXPECT_FALSE(manager.ProfileTypeMatches(0, "Office")) << "no stored type";
  ASSERT_TRUE(manager.WriteProfileString("ProfileType", "Office", 0));
  EXPECT_TRUE(manager.ProfileTypeMatches(0, "Office"));
  EXPECT_FALSE(manager.ProfileTypeMatches(0, "office"));
  ASSERT_TRUE(manager.WriteProfileInt("ALEA_4", 17, 0));
  ASSERT_TRUE(manager.WriteProfileInt("ALEA_5", 18, 0));
  // Takes away the one value with this number; ALEA_5 must keep its 18.
  manager.DeleteProfileAlea(4);
  EXPECT_EQ(manager.GetProfileInt("ALEA_4", 0, -1), -1) << "the contacts' anchor is forgotten";
  EXPECT_EQ(manager.GetProfileInt("ALEA_5", 0, -1), 18);
  ASSERT_TRUE(manager.WriteProfileInt("PSContactCompatible", 1, 0));
  // PSContactEnabled is not stored yet, so PSContactCompatible decides. Once it is stored, its 0
  // wins over the compatible 1.
  EXPECT_TRUE(manager.IsContactIncremental(0)) << "the compatibility value is the default";
  ASSERT_TRUE(manager.WriteProfileInt("PSContactEnabled", 0, 0));
  EXPECT_FALSE(manager.IsContactIncremental(0));
}

TEST_F(ProfileStoreTest, CallerGroupsAndRingTonesKeepTheirFormInTheSection) {
  CreateReal(1);
  {
    plat::RegKey key = plat::RegKey::Create(plat::HKeyCurrentUser, ProfileKey(0));
    (void)key.SetString("CG_1", "Family");
    (void)key.SetString("cg_2", "Work");
    (void)key.SetString("RT_7", "Bells<LIST=classic>");
    (void)key.SetString("RT_8", "Plain");
  }
  ASSERT_TRUE(manager.LoadCallerGroups());
  // The prefix is found in either case, so cg_2 gives key 2 just as CG_1 gives key 1.
  EXPECT_EQ(manager.CallerGroups(), (CallerGroupMap{{"1", "Family"}, {"2", "Work"}}));
  ASSERT_TRUE(manager.LoadRingTones());
  // The part in <LIST=...> is split off as the list name; without it, as for tone 8, the list name
  // is empty.
  EXPECT_EQ(manager.RingTones().at("7"), (RingToneName{"Bells", "classic"}));
  EXPECT_EQ(manager.RingTones().at("8"), (RingToneName{"Plain", ""}));
  ASSERT_TRUE(manager.ReadCallerGroups()) << "no device: the table is loaded and saved again";
  ASSERT_TRUE(manager.ReadRingTones());
  const plat::RegKey key = plat::RegKey::Open(plat::HKeyCurrentUser, ProfileKey(0));
  EXPECT_EQ(key.GetString("CG_2"), "Work");
  // Saving writes the list part even when it is empty, so Plain comes back in a longer form than
  // it was stored in. Loading has to accept both.
  EXPECT_EQ(key.GetString("RT_8"), "Plain<LIST=>");
}

// A remembered PIN is in the secret store (a 0600 file) and nowhere else:
// neither in the registry database nor in the profile file.
TEST_F(ProfileStoreTest, ARememberedCodeIsOnlyInTheSecretStore) {
  CreateReal(1);
  plat::RegKey section = plat::RegKey::Create(plat::HKeyCurrentUser, ProfileKey(0));
  (void)section.SetString("SIM PIN", "9999");  // the earlier form, in the registry
  std::string code;
  // Starts as true, so the check below only passes if the call really sets it to false.
  bool remember = true;
  manager.GetProfileField(kCodeSimPin, code, remember);
  EXPECT_FALSE(remember);
  EXPECT_FALSE(section.HasValue("SIM PIN")) << "a legacy copy is deleted when read";

  manager.SetProfileField(kCodeSimPin, false, "7351");
  manager.GetProfileField(kCodeSimPin, code, remember);
  EXPECT_FALSE(remember);
  EXPECT_TRUE(code.empty()) << "not asked to remember: not kept";
  // With no code kept there is nothing to compare with, and any code passes. Once 7351 is
  // remembered, only that one does.
  EXPECT_TRUE(manager.GetCheckedProfileField(kCodeSimPin, "0000"));

  manager.SetProfileField(kCodeSimPin, true, "7351");
  manager.GetProfileField(kCodeSimPin, code, remember);
  EXPECT_TRUE(remember);
  EXPECT_EQ(code, "7351");
  EXPECT_TRUE(manager.GetCheckedProfileField(kCodeSimPin, "7351"));
  EXPECT_FALSE(manager.GetCheckedProfileField(kCodeSimPin, "7352"));
  // The registry holds just the mark that a code is remembered, not the code.
  EXPECT_EQ(section.GetDword("CK_SIM PIN", 0), 1u);

  CGSMSyncDoc document(&manager);
  manager.SetDocument(&document);
  // Saved while the code is remembered, so the profile file searched below had its chance to
  // contain it.
  ASSERT_TRUE(manager.SaveProfileFile());
  plat::SecretStore store("Dravinsel");
  struct stat st {};
  ASSERT_EQ(::stat(store.FilePath().c_str(), &st), 0);
  // The mask leaves the permission bits and drops the file type, so 0600 means read and write for
  // the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  for (const fs::path& file : {plat::LocationPath(plat::Location::UserConfig) / "user.hive.db",
                               manager.GetProfileFilePath(0)}) {
    SCOPED_TRACE(file.string());
    std::string bytes = ReadText(file);
    // SQLite can hold recent changes in the -wal file before they reach the database itself, so
    // the side files are searched along with it.
    for (const std::string suffix : {"-wal", "-shm"}) bytes += ReadText(file.string() + suffix);
    // An empty text would pass the search without proving anything.
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.find("7351"), std::string::npos);
  }

  manager.SetProfileField(kCodeSimPin, false, "7351");
  EXPECT_FALSE(store.Get(ProfileKey(0) + "/SIM PIN").has_value()) << "forgetting deletes it";
}

}  // namespace
}  // namespace dravinsel::synctest
