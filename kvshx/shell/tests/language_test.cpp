// How the interface language is chosen and its bundle loaded: the settings,
// the installation's and the user's languages, the primary-language and US
// English fallbacks, the extension's own texts last; and what is never a
// bundle.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/Language.h"
#include "kvshx/shell/ResourceModule.h"
#include "kvshx/shell/tests/ShellTestHost.h"
#include "platform/text/UserLanguage.h"

namespace {

using kvshx::CAppDatas;

constexpr char kMatchingVersionLine[] = "version 2.1.0.7 2.1.0.7";

class LanguageTest : public kvshxtest::ShellHostFixture {
 protected:
  // The file is named by the decimal language number, so 1031 gives shx_1031.Dll. Text 3502 comes
  // back as the name of category 1. The text is written unescaped, so a quote or backslash in it
  // would change the line.
  void WriteBundle(std::uint16_t lang, std::string_view text, const char* version = kMatchingVersionLine) {
    std::ofstream out(LanguageFolder() / ("shx_" + std::to_string(lang) + ".Dll"), std::ios::binary);
    out << "SHXLANG 1\n" << version << "\n3502 \"" << text << "\"\n";
  }
  // The folder name of pictures: the language the texts come from.
  std::u16string PicturesFolderName(CAppDatas* context) {
    std::u16string name;
    EXPECT_TRUE(context->GetCategoryNames()->GetName(1, name));
    return name;
  }
  void SetLocale(const char* locale) { ::setenv("LC_ALL", locale, 1); }
  // The environment belongs to the whole process, so a locale left set would reach later tests.
  void TearDown() override {
    ::unsetenv("LC_ALL");
    ShellHostFixture::TearDown();
  }
};

TEST_F(LanguageTest, ChoiceFallsBackStepByStep) {
  struct ChoiceCase {
    const char* name;
    std::vector<std::uint16_t> bundles;
    std::u16string expectedFolder;
    std::uint16_t expectedLang;
  };
  // 2057 is 0x0809: its low ten bits are the primary language 9, which 1033 (0x0409) shares. Each
  // row drops the bundle the row before it used, so the next fallback must answer. Falling back to
  // 9 keeps 2057 in m_wLangId; the later steps leave 1033 there.
  const ChoiceCase cases[] = {
      {"the bundle asked for", {2057, 9, 1033}, u"pictures 2057", 2057},
      {"its primary language, the setting kept", {9, 1033}, u"pictures 9", 2057},
      {"US English", {1033}, u"pictures 1033", 1033},
      {"the own French texts", {}, u"Mes Images", 1033},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    Install();
    // Bundles of the previous row would otherwise still be found and hide the fallback.
    std::filesystem::remove_all(LanguageFolder());
    std::filesystem::create_directories(LanguageFolder());
    for (std::uint16_t lang : c.bundles) WriteBundle(lang, "pictures " + std::to_string(lang));
    ASSERT_TRUE(kvshx::RegWriteString(plat::HKeyCurrentUser, kvshx::kUserAppKey, "LangID", u"2057"));
    CAppDatas* context = Attach();
    ASSERT_TRUE(context->InitCache());
    EXPECT_EQ(PicturesFolderName(context), c.expectedFolder);
    EXPECT_EQ(context->m_wLangId, c.expectedLang);
    kvshx::ModuleDetach();
  }
}

TEST_F(LanguageTest, InstallationLanguageThenTheUsers) {
  Install();
  WriteBundle(1031, "Meine Bilder");
  WriteBundle(1040, "Le mie immagini");
  ASSERT_TRUE(kvshx::RegWriteDword(plat::HKeyLocalMachine, kvshx::kMachineAppKey, "InstallLang", 1031));
  // The locale asks for Italian and that bundle exists, so German can win only because InstallLang
  // comes first.
  SetLocale("it_IT.UTF-8");
  CAppDatas* context = Attach();
  ASSERT_TRUE(context->InitCache());
  EXPECT_EQ(PicturesFolderName(context), u"Meine Bilder");
  EXPECT_EQ(context->m_wLangId, 1031);
  kvshx::ModuleDetach();

  (void)plat::RegDeleteTree(plat::HKeyLocalMachine, "Software\\Velmoran\\DVMultimedia");
  // With InstallLang gone, the locale decides. The Italian bundle written above is used again, so
  // Install must leave it in the folder.
  Install();
  context = Attach();
  ASSERT_TRUE(context->InitCache());
  EXPECT_EQ(PicturesFolderName(context), u"Le mie immagini");
  EXPECT_EQ(context->m_wLangId, 1040);
}

// Each file is the only one in the folder and stands for 1031, the language set in LangID. A
// refusal therefore finds no other bundle and must end at the own French texts.
TEST_F(LanguageTest, WhatIsNeverUsedAsABundle) {
  struct RefusedBundleCase {
    const char* name;
    std::function<void(const std::filesystem::path&)> write;
  };
  const RefusedBundleCase cases[] = {
      {"another version",
       [](const std::filesystem::path& path) {
         std::ofstream(path) << "SHXLANG 1\nversion 2.1.0.6 2.1.0.6\n3502 \"Bilder\"\n";
       }},
      {"an executable", [](const std::filesystem::path& path) { std::filesystem::copy_file("/bin/true", path); }},
      {"no version line", [](const std::filesystem::path& path) { std::ofstream(path) << "SHXLANG 1\n3502 \"B\"\n"; }},
      {"a file it names",
       [](const std::filesystem::path& path) {
         // Header and version are right, so the bitmap line alone causes the refusal.
         std::ofstream(path) << "SHXLANG 1\n" << kMatchingVersionLine << "\nbitmap 5 \"/etc/passwd\"\n";
       }},
      {"a folder", [](const std::filesystem::path& path) { std::filesystem::create_directory(path); }},
  };
  for (const RefusedBundleCase& c : cases) {
    SCOPED_TRACE(c.name);
    Install();
    std::filesystem::remove_all(LanguageFolder());
    std::filesystem::create_directories(LanguageFolder());
    c.write(LanguageFolder() / "shx_1031.Dll");
    ASSERT_TRUE(kvshx::RegWriteString(plat::HKeyCurrentUser, kvshx::kUserAppKey, "LangID", u"1031"));
    CAppDatas* context = Attach();
    ASSERT_TRUE(context->InitCache());
    EXPECT_EQ(PicturesFolderName(context), u"Mes Images");
    EXPECT_EQ(context->GetResourceModule(), context->GetModuleInstance());
    kvshx::ModuleDetach();
  }
}

// A bundle's captions of the dialogs, beside its texts.
TEST(LanguageBundleText, CaptionsOfTheDialogs) {
  std::string error;
  // The doubled backslash leaves the escape in the text as six characters, and that one escape
  // refuses the whole bundle, not just its line.
  const auto module = kvshx::CResourceModule::ParseBundle(
      "SHXLANG 1\nversion 1.2.3.4 5.6.7.8\ndialog 544 title \"Sprache\"\n3502 \"Bilder\"\n"
      "dialog 544 1091 \"W\\u00e4hlen\\n\"\ndialog 615 -1 \"x\"\n\tdialog 615 2 \"Abbrechen\"\n",
      error);
  ASSERT_EQ(module, nullptr) << "\\u is no escape of the texts";
  // The same text with the letter as its two UTF-8 bytes is accepted, and so are the newline
  // escape, the control number -1 and the line indented by a tab.
  const auto bundle = kvshx::CResourceModule::ParseBundle(
      "SHXLANG 1\nversion 1.2.3.4 5.6.7.8\ndialog 544 title \"Sprache\"\n3502 \"Bilder\"\n"
      "dialog 544 1091 \"W\xC3\xA4hlen\\n\"\ndialog 615 -1 \"x\"\n\tdialog 615 2 \"Abbrechen\"\n",
      error);
  ASSERT_NE(bundle, nullptr) << error;
  EXPECT_EQ(bundle->LoadStringUtf8(3502), "Bilder");
  EXPECT_EQ(bundle->LoadCaption(544, std::nullopt), "Sprache");
  EXPECT_EQ(bundle->LoadCaption(544, 1091), "W\xC3\xA4hlen\n");
  EXPECT_EQ(bundle->LoadCaption(544, 1), std::nullopt);
  // A dialog with captions for its controls but no title line gives no title, not an empty one.
  EXPECT_EQ(bundle->LoadCaption(615, std::nullopt), std::nullopt);
  EXPECT_EQ(bundle->CaptionedControls(615), (std::vector<int>{-1, 2}));
  EXPECT_EQ(bundle->CaptionedControls(544), (std::vector<int>{1091}));
  EXPECT_TRUE(bundle->HasTitle(544));
  EXPECT_FALSE(bundle->HasTitle(615));
  // The own module's dialogs are the templates' own.
  const auto own = kvshx::CResourceModule::LoadOwn();
  EXPECT_EQ(own->LoadCaption(544, std::nullopt), std::nullopt);
  EXPECT_TRUE(own->CaptionedControls(544).empty());
}

TEST(LanguageBundleText, ReasonsForRefusal) {
  struct BundleTextCase {
    std::string text;
    std::string reason;  // empty: accepted
  };
  const BundleTextCase cases[] = {
      {"SHXLANG 1\nversion 1.2.3.4 5.6.7.8\n9007 \"Achtung\"\n", ""},
      {"\xEF\xBB\xBFSHXLANG 1\r\nversion 1.2.3.4 5.6.7.8\r\n9007 \"A\"\r\n", ""},
      {"SHXLANG 2\nversion 1.2.3.4 5.6.7.8\n", "no \"SHXLANG 1\" line"},
      {"SHXLANG 1\nversion 1.2.3 5.6.7.8\n", "no version line"},
      {"SHXLANG 1\nversion 1.2.3.70000 5.6.7.8\n", "no version line"},
      {"SHXLANG 1\nversion 1.2.3.4 5.6.7.8\n9007 Achtung\n", "line 3"},
      {"SHXLANG 1\nversion 1.2.3.4 5.6.7.8\nicon 1 \"x.ico\"\n", "texts only"},
      {"SHXLANG 1\nversion 1.2.3.4 5.6.7.8\n1 \"\xC3\x28\"\n", "not UTF-8"},
      // The dialogs' captions.
      {"SHXLANG 1\nversion 1.2.3.4 5.6.7.8\ndialog 544 title \"Sprache\"\n  dialog 544 1091 \"W\\\"x\"  # c\n", ""},
      {"SHXLANG 1\nversion 1.2.3.4 5.6.7.8\n9007 \"A\"\ndialog 0 title \"x\"\n", "line 4: a caption line names its template"},
      {"SHXLANG 1\nversion 1.2.3.4 5.6.7.8\ndialog 544 caption \"x\"\n", "line 3: a caption line names \"title\""},
      {"SHXLANG 1\nversion 1.2.3.4 5.6.7.8\ndialog 544 1091 x\n", "line 3"},
      {"SHXLANG 1\nversion 1.2.3.4 5.6.7.8\ndialog 544 1091\n", "line 3"},
      {"SHXLANG 1\nversion 1.2.3.4 5.6.7.8\ndialog 544 1091 \"a\" \"b\"\n", "line 3"},
      {"SHXLANG 1\nversion 1.2.3.4 5.6.7.8\ndialog 544 1 \"a\"\ndialog 544 1 \"b\"\n", "line 4: the same caption"},
      {"SHXLANG 1\nversion 1.2.3.4 5.6.7.8\ndialog 544 title \"a\"\n\n9007 Achtung\n", "line 5"},
  };
  for (const BundleTextCase& c : cases) {
    std::string error;
    const auto module = kvshx::CResourceModule::ParseBundle(c.text, error);
    if (c.reason.empty()) {
      ASSERT_NE(module, nullptr) << error;
      // Both version groups end up in one list, so every accepted row must carry this same version
      // line.
      EXPECT_EQ(module->Version(), (kvshx::VersionNumbers{1, 2, 3, 4, 5, 6, 7, 8}));
      EXPECT_FALSE(module->IsOwn());
      EXPECT_FALSE(module->LoadPicture(543).has_value());
    } else {
      EXPECT_EQ(module, nullptr) << c.text;
      EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
  }
}

TEST(UserLanguage, FollowsTheLocale) {
  struct LocaleCase {
    const char* locale;
    std::uint16_t lang;
  };
  // Codeset and modifier do not change the result, a hyphen works like an underscore, and a
  // language alone takes its default country: "de" gives 0x0407. C, POSIX, an empty name and an
  // unknown locale give US English, 1033.
  const LocaleCase cases[] = {{"fr_FR.UTF-8", 1036}, {"de_DE@euro", 0x0407}, {"en_GB.UTF-8", 2057},
                              {"pt-BR", 0x0416},    {"de", 0x0407},         {"C", 1033},
                              {"POSIX", 1033},      {"", 1033},             {"xx_YY", 1033},
                              {"zh_HK.Big5", 0x0C04}};
  for (const LocaleCase& c : cases) EXPECT_EQ(plat::LangIdFromLocaleName(c.locale), c.lang) << c.locale;
  EXPECT_EQ(plat::LanguageDisplayName(1036).value_or(""), "Français (France)");
  // 9 is a primary language without a country, and has no display name.
  EXPECT_FALSE(plat::LanguageDisplayName(9).has_value());
}

}  // namespace
