// The data folders of section Path: worked out, stored and created on the
// first start; taken as stored afterwards even when the special folders
// moved; the fallbacks when the system has no application-data folders.
#include <gtest/gtest.h>

#include <filesystem>

#include "phonemanager/shell/frame/DataFolders.h"
#include "phonemanager/shell/settings/AppProfile.h"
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

}  // namespace
}  // namespace dravinsel
