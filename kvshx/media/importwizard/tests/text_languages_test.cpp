// The texts the media side shows (the picture editor's tooltips and
// questions, the player's labels, hints and messages, the import wizard's)
// in each language bundle the installation brings: the English bundle
// gives every one of them in English, looked up before the libraries' own
// French tables, and the French installation keeps the tables' texts as
// they are.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/ResourceModule.h"
#include "kvshx/media/importwizard/tests/ShippedBundle.h"
#include "platform/resources/ResourceScript.h"
#include "platform/text/Unicode.h"
#include "testing/OracleProcess.h"

namespace {

namespace fs = std::filesystem;

// The trace texts (the graph's and the engine's steps, the failed platform
// calls, the mixer's): written to the trace log, never shown.
bool IsTraceText(std::uint32_t id) { return id >= 10000 && id < 13000; }

// The string entries of a resource script, by id.
std::map<std::uint32_t, std::string> StringsOf(const fs::path& script) {
  std::vector<plat::ScriptEntry> entries;
  plat::ScriptError error;
  EXPECT_TRUE(plat::ParseResourceScript(nuvtest::ReadWholeFile(script), entries, error))
      << script << ": " << error.message;
  std::map<std::uint32_t, std::string> strings;
  for (const plat::ScriptEntry& entry : entries)
    if (entry.kind == plat::ResourceKind::String) strings[entry.id] = entry.text;
  return strings;
}

using languages_test::ShippedBundle;

// The shown texts of every table of the media libraries (each file of
// theirs the build compiles in), by id, with the table that holds each.
struct MediaText {
  std::string table;
  std::string french;
};
std::map<std::uint32_t, MediaText> MediaTexts() {
  std::map<std::uint32_t, MediaText> texts;
  for (const auto& entry : fs::recursive_directory_iterator(KVSHX_MEDIA_SOURCES)) {
    if (entry.path().extension() != ".strings" || entry.path().string().find("/tests/") != std::string::npos) continue;
    for (const auto& [id, text] : StringsOf(entry.path()))
      if (!IsTraceText(id)) texts[id] = {fs::relative(entry.path(), KVSHX_MEDIA_SOURCES).string(), text};
  }
  return texts;
}

// A French word: a letter with an accent, or a French sign (« »).
bool HoldsFrench(const std::string& text) {
  for (const char* sign : {"à", "â", "ä", "ç", "é", "è", "ê", "ë", "î", "ï", "ô", "ö", "û", "ù", "ü", "ÿ", "œ", "æ",
                           "À", "Â", "Ç", "É", "È", "Ê", "Î", "Ô", "Û", "Œ", "«", "»"})
    if (text.find(sign) != std::string::npos) return true;
  return false;
}

TEST(MediaTextLanguages, TheEnglishBundleGivesEveryShownTextInEnglishAndFrenchKeepsTheLibrariesOwn) {
  const std::map<std::uint32_t, MediaText> media = MediaTexts();
  // The tables the panes show from (the walk found them).
  std::set<std::string> tables;
  for (const auto& [id, text] : media) tables.insert(text.table);
  for (const char* table : {"picture/editor/editor.strings", "player/player.strings"})
    EXPECT_EQ(tables.count(table), 1u) << table;

  const std::unique_ptr<kvshx::CResourceModule> english = ShippedBundle("english");
  const std::unique_ptr<kvshx::CResourceModule> french = ShippedBundle("french");
  ASSERT_NE(english, nullptr);
  ASSERT_NE(french, nullptr);
  kvshx::CAppDatas* context = kvshx::CAppDatas::GetInstance();
  ASSERT_NE(context, nullptr);
  struct Language {
    const char* name;
    const kvshx::CResourceModule* module;
  };
  for (const Language& language : {Language{"english", english.get()}, Language{"french", french.get()}}) {
    SCOPED_TRACE(language.name);
    context->SetResourceModule(language.module);
    for (const auto& [id, text] : media) {
      SCOPED_TRACE(text.table + " " + std::to_string(id) + " \"" + text.french + "\"");
      const std::string shown = plat::WideToUtf8(context->LoadStringOrOwn(id));
      if (language.module == french.get()) {
        // The bundle's own text where it has one, else the library's, as it stands.
        EXPECT_EQ(shown, french->LoadStringUtf8(id).value_or(text.french));
        continue;
      }
      const std::optional<std::string> translated = english->LoadStringUtf8(id);
      ASSERT_TRUE(translated.has_value()) << "no English text: the French one shows";
      EXPECT_EQ(shown, *translated) << "the bundle's text comes before the library's";
      EXPECT_NE(shown, text.french);
      EXPECT_FALSE(HoldsFrench(shown)) << shown;
    }
  }
  context->SetResourceModule(nullptr);
}

// The English bundle has every text of the French one, no other than those
// and the media libraries' shown texts, and no French word in any line
// (texts and dialog captions).
TEST(MediaTextLanguages, TheEnglishBundleHasTheFrenchBundlesIdsAndNoFrench) {
  const std::map<std::uint32_t, std::string> french = StringsOf(fs::path(KVSHX_LANGUAGE_TEXTS) / "french.strings");
  const std::map<std::uint32_t, MediaText> media = MediaTexts();
  const std::unique_ptr<kvshx::CResourceModule> english = ShippedBundle("english");
  ASSERT_NE(english, nullptr);
  for (const auto& [id, text] : french)
    EXPECT_TRUE(english->LoadStringUtf8(id).has_value()) << id << " \"" << text << "\" has no English text";
  std::istringstream lines(nuvtest::ReadWholeFile(fs::path(KVSHX_LANGUAGE_TEXTS) / "english.strings"));
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    if (line.empty() || line.front() == '#') continue;
    EXPECT_FALSE(HoldsFrench(line)) << "line " << number << ": " << line;
    if (line.rfind("dialog ", 0) == 0) continue;
    const std::uint32_t id = std::uint32_t(std::stoul(line));
    EXPECT_TRUE(french.count(id) != 0 || media.count(id) != 0) << "line " << number << ": a text no one shows";
  }
}

}  // namespace
