// The extension's settings as the registry holds them: the installation's
// folders, the user's preferences with their clamping, the list settings
// records, and what Write_Registry stores.
#include <gtest/gtest.h>

#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/RegistryAccess.h"
#include "kvshx/shell/tests/ShellTestHost.h"

namespace {

using kvshx::CAppDatas;

// Runs the settings through the registry in both directions: a test stores raw values and calls
// Read_Registry, or sets fields and calls Write_Registry, then checks the other side. Nothing here
// calls InitCache, so each read and write is an explicit call on the context that Attach returns.
// ModuleDetach ends that context, and a following Attach gives one whose settings have to come
// from the registry. A test may end while still attached, because the fixture's TearDown detaches
// too.
class AppSettingsTest : public kvshxtest::ShellHostFixture {
 protected:
  // A failed ASSERT_TRUE returns from this helper only; the calling test runs on and reads
  // whatever was stored before.
  void SetUserText(const char* value, std::u16string_view text) {
    ASSERT_TRUE(kvshx::RegWriteString(plat::HKeyCurrentUser, kvshx::kUserAppKey, value, text));
  }
  void SetUserBytes(const char* value, const std::vector<std::uint8_t>& bytes) {
    ASSERT_TRUE(kvshx::RegWriteBinary(plat::HKeyCurrentUser, kvshx::kUserAppKey, value, bytes));
  }
};

TEST_F(AppSettingsTest, MachineFoldersGetTheirSeparator) {
  struct FolderCase {
    std::u16string stored;
    std::u16string read;
  };
  // These two lengths sit on either side of the limit: 258 characters plus the separator make 259,
  // which is still kept, while a text already 259 long comes back without one.
  const std::u16string long258(258, u'a');
  const std::u16string long259(259, u'b');
  const FolderCase cases[] = {
      {u"C:\\Suite", u"C:\\Suite\\"},     {u"C:\\Suite\\", u"C:\\Suite\\"}, {u"", u""},
      {u"/opt/suite/", u"/opt/suite/"}, {long258, long258 + u"\\"},         {long259, long259},
  };
  // One context serves the whole table, so each read must replace the result of the last: the
  // empty path follows "C:\Suite\" and has to come back empty.
  CAppDatas* context = Attach();
  for (const FolderCase& c : cases) {
    WriteMachineValue(kvshx::kMachineSuiteKey, "TolviPath", c.stored);
    WriteMachineValue(kvshx::kMachineAppKey, "AppPath", u"App");
    context->Read_Registry();
    EXPECT_EQ(context->m_szTolviPath, c.read);
    // The stored "App" is appended to the suite folder as read, then gets its own separator. An
    // empty suite folder gives just "App\", and the longest case gives 259 + 4 = 263 characters,
    // so the joined path is not cut at 259.
    EXPECT_EQ(context->m_szAppFolder, c.read + u"App\\");
  }
  // Names of files keep their form; the version is read untouched.
  WriteMachineValue(kvshx::kMachineAppKey, "CacheConfigFile", u"Root.xml");
  WriteMachineValue(kvshx::kMachineAppKey, "Version", u"2.1");
  context->Read_Registry();
  EXPECT_EQ(context->m_szCacheConfigFile, u"Root.xml");
  EXPECT_EQ(context->m_szVersion, u"2.1");
}

TEST_F(AppSettingsTest, UserPreferencesAreClamped) {
  struct PreferenceCase {
    const char* value;
    std::u16string text;
    // A pointer to member lets one table check different fields of the context.
    std::int32_t CAppDatas::*field;
    std::int32_t expected;
  };
  // Arbitrage is held to 0..2 and the switches to 0..1. Leading digits count, so "12abc" is 12 and
  // ends as 1, while "x" counts as 0. An empty Arbitrage gives 2, not the 0 that a plain
  // conversion would give.
  const PreferenceCase cases[] = {
      {"Arbitrage", u"7", &CAppDatas::m_nArbitration, 2},
      {"Arbitrage", u"-3", &CAppDatas::m_nArbitration, 0},
      {"Arbitrage", u"1", &CAppDatas::m_nArbitration, 1},
      {"Arbitrage", u"", &CAppDatas::m_nArbitration, 2},
      {"Confirmation", u"5", &CAppDatas::m_bNoSaveConfirmation, 1},
      {"Confirmation", u"x", &CAppDatas::m_bNoSaveConfirmation, 0},
      {"AskToDelete", u"+1", &CAppDatas::m_bNoDeleteConfirmation, 1},
      {"ErrDirectX", u"-1", &CAppDatas::m_bNoDirectXWarning, 0},
      {"Achivage", u"0", &CAppDatas::m_bArchive, 0},
      {"Achivage", u"12abc", &CAppDatas::m_bArchive, 1},
  };
  for (const PreferenceCase& c : cases) {
    SCOPED_TRACE(std::string(c.value) + "=" + plat::WideToUtf8(c.text));
    CAppDatas* context = Attach();
    SetUserText(c.value, c.text);
    context->Read_Registry();
    EXPECT_EQ(context->*c.field, c.expected);
    kvshx::ModuleDetach();
  }
}

TEST_F(AppSettingsTest, LanguageSetting) {
  struct LanguageCase {
    std::optional<std::u16string> stored;
    std::uint16_t read;
  };
  // An absent value and an empty one both leave 0, but a text that converts to zero, "0" or "abc",
  // selects 1033.
  const LanguageCase cases[] = {{std::nullopt, 0}, {u"0", 1033}, {u"abc", 1033}, {u"1036", 1036}, {u"", 0}};
  for (const LanguageCase& c : cases) {
    CAppDatas* context = Attach();
    if (c.stored) SetUserText("LangID", *c.stored);
    context->Read_Registry();
    EXPECT_EQ(context->m_wLangId, c.read);
    kvshx::ModuleDetach();
    (void)plat::RegDeleteTree(plat::HKeyCurrentUser, "Software\\Velmoran");
  }
}

TEST_F(AppSettingsTest, ColumnWidthsSurviveWhole) {
  CAppDatas* context = Attach();
  // 300 does not fit in a byte, so this width shows whether more than the twelve-byte record is
  // stored.
  context->SetColumnWidth(0, 2, 300);
  context->SetColumnWidth(3, 9, 70);
  // Direction 0 is used because 1 is what a context holds when no record is accepted; a lost value
  // would show.
  context->SetSortDirection(1, 0);
  context->SetSortColumn(1, 4);
  context->Write_Registry();

  // The original record keeps the low 8 bits; the new one the width.
  std::array<std::uint8_t, 12> record{};
  ASSERT_TRUE(kvshx::RegReadBinary(plat::HKeyCurrentUser, kvshx::kUserAppKey, "myPictures", record));
  // Bytes 0 and 1 hold the sort direction and column, so column 2 has its width at 2 + 2 = 4, and
  // 300 - 256 = 44.
  EXPECT_EQ(record[4], 44);
  kvshx::ModuleDetach();

  context = Attach();
  context->Read_Registry();
  kvshx::CViewSettings pictures, sounds, videos, other;
  ASSERT_TRUE(context->GetViewSettings(0, &pictures));
  ASSERT_TRUE(context->GetViewSettings(1, &sounds));
  ASSERT_TRUE(context->GetViewSettings(3, &videos));
  EXPECT_EQ(pictures.m_nColumnWidths[2], 300);
  EXPECT_EQ(videos.m_nColumnWidths[9], 70);
  EXPECT_EQ(sounds.m_nSortDirection, 0);
  EXPECT_EQ(sounds.m_nSortColumn, 4);
  // Category 10 is none of the ten.
  EXPECT_FALSE(context->GetViewSettings(10, &other));
  context->SetColumnWidth(10, 0, 99);
  context->SetColumnWidth(0, 10, 99);
  // Fetched again because the structure was filled before the two calls. Category 10 and column 10
  // are both out of range, so neither 99 may land in column 0.
  ASSERT_TRUE(context->GetViewSettings(0, &pictures));
  EXPECT_EQ(pictures.m_nColumnWidths[0], 0);
}

TEST_F(AppSettingsTest, ListRecordsOfOtherSizes) {
  struct RecordCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::int32_t direction, column, width0;
  };
  // A short record fills what it covers and the remaining widths stay 0. One longer than twelve
  // bytes is ignored whole: none of its nines arrive, and direction 1 and column 0 remain.
  const RecordCase cases[] = {
      {"twelve bytes", {0, 3, 80, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, 3, 80},
      {"shorter", {0, 2}, 0, 2, 0},
      {"twenty bytes", std::vector<std::uint8_t>(20, 9), 1, 0, 0},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.name);
    CAppDatas* context = Attach();
    SetUserBytes("myVideos", c.bytes);
    context->Read_Registry();
    kvshx::CViewSettings videos;
    // Category 3 is the one stored under "myVideos".
    ASSERT_TRUE(context->GetViewSettings(3, &videos));
    EXPECT_EQ(videos.m_nSortDirection, c.direction);
    EXPECT_EQ(videos.m_nSortColumn, c.column);
    EXPECT_EQ(videos.m_nColumnWidths[0], c.width0);
    kvshx::ModuleDetach();
  }
}

TEST_F(AppSettingsTest, WriteStoresEveryPreference) {
  CAppDatas* context = Attach();
  context->m_bNoSaveConfirmation = 1;
  context->m_bNoDeleteConfirmation = 1;
  context->m_wLangId = 1031;
  // 0 differs from the 2 that an empty value yields, so reading 0 back proves it was stored.
  context->m_nArbitration = 0;
  context->m_bArchive = 0;
  context->m_nAudioEncoderId = 27;
  context->m_wAudioChannels = 2;
  context->Write_Registry();
  struct StoredText {
    const char* value;
    std::u16string text;
  };
  // ErrDirectX is not set above; its "0" is the value a new context starts with, and it is written
  // all the same.
  const StoredText texts[] = {{"Confirmation", u"1"}, {"ErrDirectX", u"0"}, {"AskToDelete", u"1"},
                              {"LangID", u"1031"},   {"Arbitrage", u"0"},  {"Achivage", u"0"}};
  for (const StoredText& t : texts) {
    std::u16string text;
    ASSERT_TRUE(kvshx::RegReadString(plat::HKeyCurrentUser, kvshx::kUserAppKey, t.value, text)) << t.value;
    EXPECT_EQ(text, t.text) << t.value;
  }
  // The audio values are stored as numbers, unlike the preferences above, which are decimal text.
  std::uint32_t number = 0;
  ASSERT_TRUE(kvshx::RegReadDword(plat::HKeyCurrentUser, kvshx::kUserAppKey, "AudioEncoderID", number));
  EXPECT_EQ(number, 27u);
  ASSERT_TRUE(kvshx::RegReadDword(plat::HKeyCurrentUser, kvshx::kUserAppKey, "AudioChannels", number));
  EXPECT_EQ(number, 2u);
  // Read back by a fresh context: the same values.
  kvshx::ModuleDetach();
  context = Attach();
  context->Read_Registry();
  EXPECT_EQ(context->m_wLangId, 1031);
  EXPECT_EQ(context->m_nArbitration, 0);
  EXPECT_EQ(context->m_nAudioEncoderId, 27u);
}

}  // namespace
