/*
 * Runs the settings and the profile against registry keys, checking values both through the
 * profile and directly in the key. The country code comes from a locale compiled during the test,
 * so the result does not depend on the machine's own locale. Loading also changes program-wide
 * number parameters and suffix marks, which the tests read back. Environment changes are undone by
 * ScopedEnv, and the marks are reset in TearDown.
 */
#include "phonemanager/shell/settings/AppSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "phonemanager/data/contacts/NumberTypeSuffixes.h"
#include "phonemanager/data/text/NumberConversionParams.h"
#include "phonemanager/shell/settings/LocaleCountryCode.h"
#include "testing/DataRootFixture.h"

// The C library keeps the search path it builds from LOCPATH when it loads
// a locale (newlocale never frees it); the tests below set LOCPATH, so the
// leak checker of sanitizer builds is told about that one allocation.
extern "C" const char* __lsan_default_suppressions() { return "leak:__argz_add_sep\n"; }

namespace dravinsel {
namespace {

// Sets an environment variable for the test's length.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // Copied into a string, since the setenv that follows may invalidate getenv's pointer. A
    // variable that was not set leaves saved_ empty, and the destructor then removes it instead of
    // setting it to an empty text.
    if (const char* old = std::getenv(name)) saved_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (saved_) ::setenv(name_, saved_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the callers here pass literals.
  const char* name_;
  std::optional<std::string> saved_;
};

// A locale of our own whose telephone category names a country code, made
// with the C library's localedef and found through LOCPATH.
class TestLocale {
 public:
  TestLocale(const std::filesystem::path& dir, const std::string& code) {
    const auto source = dir / "telephone.src";
    // The temporary stream closes at the end of this statement, so the source is complete on disk
    // before localedef reads it.
    std::ofstream(source) << "LC_TELEPHONE\ntel_int_fmt \"+%c %a %l\"\nint_prefix \"" << code
                          << "\"\nint_select \"00\"\nEND LC_TELEPHONE\n";
    // The source defines a single category; -c makes localedef write its output in spite of
    // warnings.
    const std::string command = "localedef -c -i '" + source.string() + "' -f ANSI_X3.4-1968 '" +
                                (dir / "xx_NUV").string() + "' >/dev/null 2>&1";
    (void)std::system(command.c_str());
    // The compiled file decides, not the exit status, because localedef can report warnings
    // through its status and still have written the locale.
    made_ = std::filesystem::exists(dir / "xx_NUV" / "LC_TELEPHONE");
    path_.emplace("LOCPATH", dir.string());
    // LC_ALL outranks LC_TELEPHONE and LANG, so the test's locale is taken whatever else the
    // environment names.
    all_.emplace("LC_ALL", "xx_NUV");
  }
  [[nodiscard]] bool made() const { return made_; }

 private:
  bool made_ = false;
  // Optional so that the variables are set in the constructor's body, after the locale has been
  // compiled. Destruction runs in reverse, restoring LC_ALL before LOCPATH.
  std::optional<ScopedEnv> path_;
  std::optional<ScopedEnv> all_;
};

class AppSettingsTest : public nuvtest::DataRootFixture {
 protected:
  void TearDown() override {
    // LoadSettings sets the marks for the whole program; without the reset a mark such as ":Mob"
    // would reach the tests that follow.
    ResetNumberTypeSuffixes();
    DataRootFixture::TearDown();
  }
  // Spells the path out instead of asking SectionPath, so the tests also check where the values
  // really lie. Create makes the key usable before anything has been saved.
  plat::RegKey SettingsKey() {
    return plat::RegKey::Create(plat::HKeyCurrentUser, std::string(kAppRegistryKey) + "\\Settings");
  }
};

TEST_F(AppSettingsTest, AFreshUserGetsTheDefaultsAndTheFirstSaveStoresAllValues) {
  // Must exist before LoadSettings, which asks the locale because no IntCode is stored yet, and
  // must live until then because its destructor restores the environment.
  const TestLocale locale(dataRoot(), "33");
  ASSERT_TRUE(locale.made());
  CAppProfile profile;
  CAppSettings s;
  s.backInfoTimeout = -7;  // overwritten by the load
  LoadSettings(s, profile);
  EXPECT_EQ(s.backInfoTimeout, 50000);
  EXPECT_EQ(s.backRITimeout, 5000);
  EXPECT_EQ(s.syncClock, 1);
  EXPECT_EQ(s.confImport, 1);
  EXPECT_EQ(s.storeFaxNum, 0);
  EXPECT_EQ(s.onNewMsg, 2);
  EXPECT_EQ(s.ringFile, "");
  EXPECT_EQ(s.dialListMaxDay, 100);
  EXPECT_EQ(s.emergencyCall, "112");
  EXPECT_EQ(s.numberFormat, 0);
  EXPECT_EQ(s.keepLOOpened, 0);
  EXPECT_EQ(s.suffixes, (std::array<std::string, 7>{"", ":M", ":F", ":A", ":S", ":P", ":FP"}));
  EXPECT_EQ(s.autoNumberConv, 0);
  EXPECT_EQ(s.intCode, "33");
  EXPECT_EQ(s.forceDTESpeed, 0);
  EXPECT_EQ(GetNumberConversionParams().internationalCode, "33");

  EXPECT_EQ(SaveSettings(s, profile), 0u);
  const plat::RegKey key = SettingsKey();
  // Compares the whole list, order included: it is the order in which SaveSettings writes. A new
  // setting has to be added here at the same place.
  EXPECT_EQ(key.ValueNames(),
            (std::vector<std::string>{"BackInfoTimeout", "BackRITimeout", "SyncClock", "ConfImport", "StoreFaxNum",
                                      "OnNewMsg", "RingFile", "DialListMaxDay", "EmergencyCall", "NumberFormat",
                                      "KeepLOOpened", "Suffix1", "Suffix2", "Suffix3", "Suffix4", "Suffix5",
                                      "Suffix6", "Suffix7", "AutoNumberConv", "IntCode", "ForceDTESpeed"}));
  EXPECT_EQ(key.GetString("IntCode"), "33");
  EXPECT_EQ(key.GetDword("BackInfoTimeout"), 50000u);
  EXPECT_EQ(key.GetString("Suffix7"), ":FP");
}

TEST_F(AppSettingsTest, StoredValuesComeBackAndSuffixPlaceholdersTakeTheBuiltinMark) {
  plat::RegKey key = SettingsKey();
  ASSERT_EQ(key.SetString("Suffix1", "__"), 0u);
  ASSERT_EQ(key.SetString("Suffix2", ""), 0u);
  ASSERT_EQ(key.SetString("Suffix3", "__"), 0u);
  ASSERT_EQ(key.SetString("Suffix4", "/assist"), 0u);
  ASSERT_EQ(key.SetDword("OnNewMsg", 4), 0u);
  ASSERT_EQ(key.SetDword("AutoNumberConv", 2), 0u);
  // Stored as 4294967295; the load has to give -1 again.
  ASSERT_EQ(key.SetDword("ForceDTESpeed", static_cast<std::uint32_t>(-1)), 0u);
  ASSERT_EQ(key.SetString("BackInfoTimeout", "not a number"), 0u);
  ASSERT_EQ(key.SetString("IntCode", "4912345678"), 0u);
  CAppProfile profile;
  CAppSettings s;
  LoadSettings(s, profile);
  EXPECT_EQ(s.suffixes[0], "");
  EXPECT_EQ(s.suffixes[1], "") << "an empty mark stays empty";
  EXPECT_EQ(s.suffixes[2], ":F");
  EXPECT_EQ(s.suffixes[3], "/assist");
  // The names written to the phone take the stored marks.
  struct Mark {
    int type;
    const char* suffix;
  };
  // Type 0 had the placeholder and its built-in mark is empty, type 1 was stored empty, and type 6
  // had no entry at all, so it takes the built-in ":FP".
  for (const Mark& m : {Mark{0, ""}, Mark{1, ""}, Mark{2, ":F"}, Mark{3, "/assist"}, Mark{6, ":FP"}}) {
    EXPECT_EQ(GetNumberTypeSuffix(m.type), m.suffix) << m.type;
  }
  EXPECT_EQ(s.onNewMsg, 4);
  EXPECT_EQ(s.forceDTESpeed, -1);
  EXPECT_EQ(s.backInfoTimeout, 50000) << "a value of another type gives the default";
  EXPECT_EQ(s.intCode, "4912345678") << "kept whole in the settings";
  const NumberConversionParams params = GetNumberConversionParams();
  EXPECT_EQ(params.internationalCode, "491234") << "only 6 characters reach the number conversion";
  EXPECT_EQ(params.display, NumberDisplay::National);

  s.emergencyCall = "911";
  s.suffixes[1] = ":Mob";
  ASSERT_EQ(SaveSettings(s, profile), 0u);
  CAppSettings again;
  // The save alone leaves the program's marks as they were; it is this second load that makes
  // ":Mob" the mark of type 1.
  LoadSettings(again, profile);
  EXPECT_EQ(again.emergencyCall, "911");
  EXPECT_EQ(again.suffixes[1], ":Mob");
  EXPECT_EQ(GetNumberTypeSuffix(1), ":Mob");
  EXPECT_EQ(again.forceDTESpeed, -1);
  EXPECT_EQ(again.intCode, "4912345678");
}

TEST_F(AppSettingsTest, WithoutALocaleCodeTheCodeStaysEmpty) {
  // The C locale names no calling code, so the fallback for a missing IntCode has nothing to offer
  // either.
  const ScopedEnv all("LC_ALL", "C");
  EXPECT_EQ(UserLocaleCountryCode(), "");
  CAppProfile profile;
  CAppSettings s;
  LoadSettings(s, profile);
  EXPECT_EQ(s.intCode, "");
  SetInternationalCode("1");
  EXPECT_EQ(GetNumberConversionParams().internationalCode, "1");
  // No code means asking the locale again, not keeping the old one: the "1" is replaced by the C
  // locale's empty code.
  SetInternationalCode(std::nullopt);
  EXPECT_EQ(GetNumberConversionParams().internationalCode, "");
}

TEST_F(AppSettingsTest, ProfileEntriesOfOtherSectionsAndDeletion) {
  CAppProfile profile;
  EXPECT_EQ(profile.GetProfileInt("Path", "Missing", 12), 12);
  EXPECT_EQ(profile.WriteProfileString("Path", "Export", "/home/u/export"), 0u);
  // Written as "Path" and "Export" but read in lower case: registry names ignore case.
  EXPECT_EQ(profile.GetProfileString("path", "export", ""), "/home/u/export");
  EXPECT_EQ(profile.WriteProfileString("Path", "Export", std::nullopt), 0u);
  EXPECT_EQ(profile.GetProfileString("Path", "Export", "gone"), "gone");
  // Deleting from a section that does not exist succeeds, since the entry is absent either way.
  EXPECT_EQ(profile.WriteProfileString("NoSuchSection", "X", std::nullopt), 0u);
  // A negative number makes the round trip through its unsigned form, 4294967276.
  EXPECT_EQ(profile.WriteProfileInt("MainFrame", "Left", -20), 0u);
  EXPECT_EQ(profile.GetProfileInt("MainFrame", "Left", 0), -20);
}

}  // namespace
}  // namespace dravinsel
