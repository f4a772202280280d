// The data folders of section Path: worked out, stored and created on the
// first start; taken as stored afterwards even when the special folders
// moved; the fallbacks when the system has no application-data folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "phonemanager/shell/frame/DataFolders.h"
#include "phonemanager/shell/settings/AppProfile.h"
#include "platform/files/Locations.h"
#include "testing/DataRootFixture.h"

namespace dravinsel {
namespace {

namespace fs = std::filesystem;

class DataFoldersTest : public nuvtest::DataRootFixture {
 protected:
  DataFolderSources Sources(bool special) {
    DataFolderSources sources;
    const fs::path root = dataRoot();
    if (special) {
      fs::create_directories(root / "common-appdata");
      fs::create_directories(root / "user-appdata");
      sources.commonAppData = [root] { return std::optional<fs::path>(root / "common-appdata"); };
      sources.userAppData = [root] { return std::optional<fs::path>(root / "user-appdata/"); };
    } else {
      sources.commonAppData = [] { return std::optional<fs::path>(); };
      sources.userAppData = [] { return std::optional<fs::path>(); };
    }
    sources.programFolder = root / "program";
    fs::create_directories(sources.programFolder);
    sources.makerFolder = "NUV";
    sources.userName = "ada";
    return sources;
  }
  CAppProfile profile;
};

TEST_F(DataFoldersTest, TheFirstStartStoresAndCreatesTheFoldersAndLaterStartsKeepThem) {
  const DataFolders first = InitDataFolders(profile, Sources(true));
  EXPECT_EQ(first.common, dataRoot() / "common-appdata" / "NUV" / "Dravinsel");
  EXPECT_EQ(first.user, dataRoot() / "user-appdata" / "NUV" / "Dravinsel");
  EXPECT_TRUE(fs::is_directory(first.common));
  EXPECT_TRUE(fs::is_directory(first.user));
  EXPECT_EQ(profile.GetProfileInt("Path", "Init", 0), 1);
  EXPECT_EQ(profile.GetProfileString("Path", "AppData", ""), first.user.string());
  EXPECT_EQ(profile.GetProfileString("Path", "CommonAppData", ""), first.common.string());

  // The special folders move: the stored values hold.
  DataFolderSources moved = Sources(true);
  const fs::path root = dataRoot();
  moved.userAppData = [root] { return std::optional<fs::path>(root / "elsewhere"); };
  const DataFolders second = InitDataFolders(profile, moved);
  EXPECT_EQ(second.user, first.user);
  EXPECT_EQ(second.common, first.common);
  EXPECT_FALSE(fs::exists(root / "elsewhere" / "NUV"));
}

TEST_F(DataFoldersTest, WithoutSpecialFoldersDataGoesBesideTheProgramAndUnderTheUsersName) {
  const fs::path program = dataRoot() / "program";
  fs::create_directories(program / "data" / "ada");
  fs::create_directories(program / "data" / "ada1");
  const DataFolders folders = InitDataFolders(profile, Sources(false));
  EXPECT_EQ(folders.common, program / "data");
  EXPECT_EQ(folders.user, program / "data" / "ada2") << "the first free numbered variant";
  EXPECT_TRUE(fs::is_directory(folders.user));
}

TEST_F(DataFoldersTest, StoredValuesAreTrustedOnlyOnceInitIsSet) {
  (void)profile.WriteProfileString("Path", "AppData", (dataRoot() / "planted").string());
  const DataFolders folders = InitDataFolders(profile, Sources(true));
  EXPECT_EQ(folders.user, dataRoot() / "user-appdata" / "NUV" / "Dravinsel") << "Init was 0: worked out anew";
}

TEST_F(DataFoldersTest, AProgramWhoseFileCannotBeFoundLooksInTheCommonDataFolder) {
  const DataFolders folders = InitDataFolders(profile, Sources(true));
  EXPECT_EQ(ProgramFolderOf("/opt/nuv/bin/Dravinsel", profile), fs::path("/opt/nuv/bin"));
  EXPECT_EQ(ProgramFolderOf({}, profile), folders.common);
  EXPECT_EQ(ProgramFolderOf("Dravinsel", profile), folders.common) << "a bare name says no folder";
}

// A folder the system cannot make: a plain file sits where it would go.
void BlockFolder(const fs::path& where) {
  fs::create_directories(where.parent_path());
  std::ofstream(where) << "not a folder";
}

TEST_F(DataFoldersTest, LocationsThatCannotBeHadGiveNothingAndTheFallbacksAreUsed) {
  // The suite's own locations fail (as without a home folder): the system's
  // sources give nothing instead of stopping the start.
  BlockFolder(dataRoot() / "common");
  BlockFolder(dataRoot() / "user" / "data");
  fs::create_directories(dataRoot() / "program");
  DataFolderSources sources = SystemDataFolderSources(dataRoot() / "program", "NUV");
  sources.userName = "ada";
  ASSERT_TRUE(sources.commonAppData && sources.userAppData);
  EXPECT_EQ(sources.commonAppData(), std::nullopt);
  EXPECT_EQ(sources.userAppData(), std::nullopt);
  DataFolders folders = InitDataFolders(profile, sources);
  EXPECT_EQ(folders.error, "");
  EXPECT_EQ(folders.common, dataRoot() / "program" / "data");
  EXPECT_EQ(folders.user, dataRoot() / "program" / "data" / "ada");
  EXPECT_TRUE(fs::is_directory(folders.user));

  // A special folder under which the maker's folder cannot be made is
  // passed over the same way.
  (void)profile.WriteProfileInt("Path", "Init", 0);
  DataFolderSources blocked = Sources(true);
  BlockFolder(dataRoot() / "user-appdata" / "NUV");
  folders = InitDataFolders(profile, blocked);
  EXPECT_EQ(folders.common, dataRoot() / "common-appdata" / "NUV" / "Dravinsel");
  EXPECT_EQ(folders.user, folders.common / "ada");
  EXPECT_TRUE(fs::is_directory(folders.user));
}

TEST_F(DataFoldersTest, WhenNoSourceGivesAFolderTheResultSaysWhy) {
  // Nothing beside the program either: nothing is stored, so the next
  // start works it out again.
  BlockFolder(dataRoot() / "program" / "data");
  DataFolders folders = InitDataFolders(profile, Sources(false));
  EXPECT_NE(folders.error.find("common data folder"), std::string::npos) << folders.error;
  EXPECT_NE(folders.error.find((dataRoot() / "program" / "data").string()), std::string::npos) << folders.error;
  EXPECT_EQ(profile.GetProfileString("Path", "CommonAppData", ""), "");
  EXPECT_EQ(profile.GetProfileString("Path", "AppData", ""), "");

  // The user's own folder does not hang on the common one.
  (void)profile.WriteProfileInt("Path", "Init", 0);
  DataFolderSources userOnly = Sources(true);
  BlockFolder(dataRoot() / "common-appdata" / "NUV");
  folders = InitDataFolders(profile, userOnly);
  EXPECT_NE(folders.error.find("common data folder"), std::string::npos) << folders.error;
  EXPECT_EQ(folders.user, dataRoot() / "user-appdata" / "NUV" / "Dravinsel");
  EXPECT_TRUE(fs::is_directory(folders.user));
  EXPECT_EQ(profile.GetProfileString("Path", "AppData", ""), folders.user.string());
  EXPECT_EQ(profile.GetProfileString("Path", "CommonAppData", ""), "");

  // A stored user folder that cannot be made any more.
  fs::remove(dataRoot() / "program" / "data");
  const fs::path stored = dataRoot() / "gone" / "ada";
  BlockFolder(stored);
  (void)profile.WriteProfileString("Path", "AppData", stored.string());
  folders = InitDataFolders(profile, Sources(false));
  EXPECT_NE(folders.error.find("user's data folder"), std::string::npos) << folders.error;
  EXPECT_NE(folders.error.find(stored.string()), std::string::npos) << folders.error;
}

}  // namespace
}  // namespace dravinsel
