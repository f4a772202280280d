// The view services: category folder names, the state texts and images of
// the cache and synchronisation states, the extension's icon table, the
// phone name of a path and the emptying of the cache's temporary folder.
#include <gtest/gtest.h>

#include <fstream>

#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/CacheLookups.h"
#include "kvshx/shell/CategoryNames.h"
#include "kvshx/shell/IconIndex.h"
#include "kvshx/shell/tests/ShellTestHost.h"

namespace {

class ViewServicesTest : public kvshxtest::ShellHostFixture {
 protected:
  // Reaches the names through Attach(), so a test that calls this has attached before it reads
  // CAppDatas::GetInstance() on its own, as the path test does.
  kvshx::CCategoryNames& Names() { return *Attach()->GetCategoryNames(); }
};

TEST_F(ViewServicesTest, FolderNamesAndTheirCategories) {
  struct FolderNameCase {
    std::u16string name;
    bool found;
    std::uint32_t category;
  };
  // Names match by exact spelling: another case or a trailing blank is a miss. A name can be found
  // and still have category 0, as "Mes Sonneries" and "Inconnu" show, so the return value and the
  // category are separate answers.
  const FolderNameCase cases[] = {
      {u"Mes Images", true, 1},    {u"Mes Sons", true, 2},   {u"Mes Vidéos", true, 8},
      {u"Mes Sonneries", true, 0}, {u"Inconnu", true, 0},    {u"mes images", false, 0},
      {u"Mes Tâches", true, 0},    {u"", false, 0},          {u"Mes Images ", false, 0},
  };
  kvshx::CCategoryNames& names = Names();
  for (const FolderNameCase& c : cases) {
    // 99 is no expected answer, so a miss that did not write its 0 would show.
    std::uint32_t category = 99;
    EXPECT_EQ(names.FindCategory(c.name, &category), c.found) << plat::WideToUtf8(c.name);
    EXPECT_EQ(category, c.category) << plat::WideToUtf8(c.name);
  }
  std::u16string name = u"untouched";
  // Category 4 has no folder name, and a failed lookup leaves the caller's string as it was.
  EXPECT_FALSE(names.GetName(4, name));
  EXPECT_EQ(name, u"untouched");
  EXPECT_TRUE(names.GetName(8, name));
  EXPECT_EQ(name, u"Mes Vidéos");
  EXPECT_EQ(kvshx::CCategoryNames::CategoryAt(2), 8u);
  EXPECT_EQ(kvshx::CCategoryNames::CategoryAt(3), 0u);
}

TEST_F(ViewServicesTest, PathOfAViewSetsTheCurrentFolder) {
  struct ViewPathCase {
    std::u16string path;
    std::u16string folder;
    std::uint32_t category;
  };
  // The folder is what follows the first separator, or the whole path when there is none. The
  // third path keeps both of its last parts, which together are no folder name, hence category 0.
  const ViewPathCase cases[] = {{u"Anna\\Mes Sons", u"Mes Sons", 2},
                                {u"Mes Images", u"Mes Images", 1},
                                {u"Anna\\Mes Images\\x", u"Mes Images\\x", 0},
                                {u"Anna\\", u"", 0}};
  kvshx::CCategoryNames& names = Names();
  for (const ViewPathCase& c : cases) {
    EXPECT_EQ(names.CategoryOfPath(c.path), c.category);
    // CategoryOfPath leaves the folder in the CAppDatas instance as a side effect, so it is
    // checked right after the call that set it.
    EXPECT_EQ(kvshx::CAppDatas::GetInstance()->GetCurrentFolderName(), c.folder);
  }
}

TEST_F(ViewServicesTest, StateTextsAndImages) {
  struct StateCase {
    bool cache;  // else synchronisation state
    std::uint32_t state;
    std::u16string text;
    bool known;
    int image;
  };
  // Synchronisation states match as whole values, so 6 (2 | 4) is unknown. Cache states are bits
  // with an order: 4 wins over 32, and 16 on top of 2 or 8 adds " (Modifié)" and turns the image
  // into 13. An unknown state returns false with image 0, yet still fills in a default text.
  const StateCase cases[] = {
      {false, 2, u"A Synchroniser", true, 7},
      {false, 4, u"Synchronisé", true, 8},
      {false, 8, u"Archivé", true, 9},
      {false, 0, u"A Synchroniser", false, 0},
      {false, 6, u"A Synchroniser", false, 0},
      {true, 2 | 16, u"Nouveau (Modifié)", true, 13},
      {true, 2, u"Nouveau", true, 10},
      {true, 4, u"Non Téléchargé", true, 11},
      {true, 8 | 16, u"Téléchargé (Modifié)", true, 13},
      {true, 8, u"Téléchargé", true, 12},
      {true, 16, u"Modifié", true, 13},
      {true, 32, u"A Supprimer", true, 14},
      {true, 4 | 32, u"Non Téléchargé", true, 11},
      {true, 0, u"Nouveau", false, 0},
      {true, 1 | 64, u"Nouveau", false, 0},
  };
  kvshx::CCategoryNames& names = Names();
  for (const StateCase& c : cases) {
    SCOPED_TRACE(std::string(c.cache ? "cache " : "sync ") + std::to_string(c.state));
    std::u16string text;
    if (c.cache) {
      EXPECT_EQ(names.GetCacheStateText(c.state, text, 260), c.known);
      EXPECT_EQ(kvshx::CCategoryNames::GetCacheStateImage(c.state), c.image);
    } else {
      EXPECT_EQ(names.GetSyncStateText(c.state, text, 260), c.known);
      EXPECT_EQ(kvshx::CCategoryNames::GetSyncStateImage(c.state), c.image);
    }
    EXPECT_EQ(text, c.text);
  }
  // The additions stay within the caller's buffer.
  std::u16string cut;
  // The size counts the terminator: 11 leaves room for 10 characters, so "Nouveau (Modifié)" is
  // cut after its M.
  EXPECT_TRUE(names.GetCacheStateText(2 | 16, cut, 11));
  EXPECT_EQ(cut, u"Nouveau (M");
}

TEST(ExtensionIcons, TableOfExtensions) {
  struct IconCase {
    std::u16string_view extension;
    int index;
  };
  // The match is on upper case with the dot: ".MP3" gives 18, while ".mp3" and "MP3" fall to 20,
  // the index for what the table lacks.
  const IconCase cases[] = {
      {u".MPEG", 19}, {u".MP3", 18},  {u".mp3", 20},   {u".SVG", 17},    {u".3GPP", 17}, {u".AMR", 26},
      {u".AWB", 26},  {u".MIDI", 26}, {u".JPEG", 21},  {u".BMP", 22},    {u".TIFF", 23}, {u".GIF", 24},
      {u".PNG", 25},  {u".EMS_AN", 25}, {u".MJPG", 27}, {u".XYZ", 20},   {u"", 20},      {u"MP3", 20},
  };
  for (const IconCase& c : cases) {
    EXPECT_EQ(kvshx::GetIconIndexForExtension(c.extension), c.index) << plat::WideToUtf8(c.extension);
  }
}

TEST(PhoneScreenName, IsThePathUpToItsFirstSeparator) {
  struct ScreenNameCase {
    std::u16string path;
    std::size_t bytes;
    std::u16string name;
  };
  // The size is in bytes of UTF-16 and includes the terminator: 10 bytes are 5 units, so 4
  // characters fit and "Anna's phone" becomes "Anna". A size of 0 gives an empty name.
  const ScreenNameCase cases[] = {{u"Anna\\Mes Images\\Photo", 520, u"Anna"},
                                  {u"Anna", 520, u"Anna"},
                                  {u"", 520, u""},
                                  {u"Anna's phone\\x", 10, u"Anna"},
                                  {u"Anna", 0, u""}};
  for (const ScreenNameCase& c : cases) {
    std::u16string name = u"old";
    kvshx::GetPhoneScreenName(c.path, name, c.bytes);
    EXPECT_EQ(name, c.name);
  }
}

class CacheTempFolderTest : public kvshxtest::ShellHostFixture {
 protected:
  void Start() {
    Install();
    ASSERT_TRUE(Attach()->InitCache());
  }
  std::filesystem::path TempFolder() const { return CacheFolder() / "temp"; }
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // the next step.
  void Put(const std::filesystem::path& path) { std::ofstream(path) << "x"; }
};

TEST_F(CacheTempFolderTest, EmptiesFilesButLeavesTheRest) {
  Start();
  Put(TempFolder() / "a.jpg");
  Put(TempFolder() / ".keep");
  Put(TempFolder() / "locked.png");
  std::filesystem::permissions(TempFolder() / "locked.png", std::filesystem::perms::owner_read);
  std::filesystem::create_directories(TempFolder() / "sub");
  Put(TempFolder() / "sub" / "inner.png");

  // The argument says whether read-only files go too: false leaves locked.png, true below removes
  // it. The dot file and the contents of the subfolder are passed over.
  kvshx::CleanCacheTempFolder(false);
  EXPECT_FALSE(std::filesystem::exists(TempFolder() / "a.jpg"));
  EXPECT_TRUE(std::filesystem::exists(TempFolder() / ".keep"));
  EXPECT_TRUE(std::filesystem::exists(TempFolder() / "locked.png"));
  EXPECT_TRUE(std::filesystem::exists(TempFolder() / "sub" / "inner.png"));
  kvshx::CleanCacheTempFolder(true);
  EXPECT_FALSE(std::filesystem::exists(TempFolder() / "locked.png"));
  EXPECT_TRUE(std::filesystem::exists(TempFolder() / "sub" / "inner.png"));
}

TEST_F(CacheTempFolderTest, StartEmptiesItOfReadOnlyFilesToo) {
  Start();
  // The file is dropped in while the module is detached, so its removal must come from the second
  // start and not from the first.
  kvshx::ModuleDetach();
  Put(TempFolder() / "left.jpg");
  std::filesystem::permissions(TempFolder() / "left.jpg", std::filesystem::perms::owner_read);
  ASSERT_TRUE(Attach()->InitCache());
  EXPECT_FALSE(std::filesystem::exists(TempFolder() / "left.jpg"));
}

TEST_F(CacheTempFolderTest, NeverTheRootFolderNorItsFile) {
  Start();
  kvshx::ModuleDetach();
  // A root file whose temporary folder is the root itself.
  const std::filesystem::path rootFile = CacheFolder() / "CacheRoot.xml";
  std::ofstream(rootFile, std::ios::trunc) << "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
                                           << "<root protocol-ver=\"0.1\" temp-relpath=\"\" />";
  Put(CacheFolder() / "keep.jpg");
  ASSERT_TRUE(Attach()->InitCache());
  kvshx::CleanCacheTempFolder(true);
  EXPECT_TRUE(std::filesystem::exists(rootFile));
  EXPECT_TRUE(std::filesystem::exists(CacheFolder() / "keep.jpg"));
}

TEST_F(CacheTempFolderTest, AFolderOutsideTheCacheRootIsNeverEmptied) {
  Start();
  kvshx::ModuleDetach();
  // The user's home, named by a root file edited by hand: as an absolute
  // path, climbing out of the root, and as the cache's parent.
  const std::filesystem::path home = dataRoot() / "user" / "home";
  std::filesystem::create_directories(home);
  const std::filesystem::path rootFile = CacheFolder() / "CacheRoot.xml";
  const std::string relative = std::filesystem::relative(home, CacheFolder()).string();
  // Three spellings of a folder outside the cache. The first two lead to home, where holiday.jpg
  // stands watch; ".." is the cache's parent, watched by letter.txt.
  for (const std::string& temp : {home.string(), relative, std::string("..")}) {
    SCOPED_TRACE(temp);
    Put(home / "holiday.jpg");
    Put(CacheFolder().parent_path() / "letter.txt");
    std::ofstream(rootFile, std::ios::trunc) << "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
                                             << "<root protocol-ver=\"0.1\" temp-relpath=\"" << temp << "\" />";
    ASSERT_TRUE(Attach()->InitCache());
    kvshx::CleanCacheTempFolder(true);
    EXPECT_TRUE(std::filesystem::exists(home / "holiday.jpg"));
    EXPECT_TRUE(std::filesystem::exists(CacheFolder().parent_path() / "letter.txt"));
    EXPECT_TRUE(std::filesystem::exists(rootFile));
    // Detached at the end of each round, so the next InitCache starts afresh with the root file
    // written for it.
    kvshx::ModuleDetach();
  }
}

}  // namespace
