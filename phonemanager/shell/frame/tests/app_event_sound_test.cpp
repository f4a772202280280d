// The new-message sound as the user's sound scheme names it: a real WAVE
// file made by sox, the scheme entry in the user's registry, the sound
// played through the platform's sound to the null device, which records
// what it was given.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "phonemanager/shell/frame/AppEventSound.h"
#include "platform/files/Locations.h"
#include "platform/registry/RegKey.h"
#include "platform/sound/WaveFile.h"
#include "platform/sound/WaveOut.h"
#include "testing/DataRootFixture.h"

namespace dravinsel {
namespace {

namespace fs = std::filesystem;

// Runs ProvideAppEventSound and then PlayAppEventSound against different states of one registry
// entry, and reads the outcome from the entry and from the null device's history. SetEntry and
// Entry write and read the unnamed value of this key, and MakeSound supplies real files to name.
// The history and the entry outlive a single call, so the table test resets both before each case.
constexpr const char* kKey = "AppEvents\\Schemes\\Apps\\.Default\\MailBeep\\.Current";

class AppEventSoundTest : public nuvtest::DataRootFixture {
 protected:
  void SetUp() override {
    DataRootFixture::SetUp();
    // A skip in SetUp keeps the test body from running, so MakeSound can count on sox being there.
    if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox missing";
    plat::ClearNullWaveOutHistory();
  }
  // 0.25 s of a 1 kHz tone, 8000 Hz mono 16 bit: 2000 frames, 4000 bytes.
  fs::path MakeSound(const fs::path& file) {
    fs::create_directories(file.parent_path());
    // The single quotes keep a path with blanks together as one word for the shell.
    const std::string command = "sox -n -r 8000 -c 1 -b 16 '" + file.string() + "' synth 0.25 sine 1000 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return file;
  }
  static void SetEntry(std::string_view value, bool expandable = false) {
    plat::RegKey key = plat::RegKey::Create(plat::HKeyCurrentUser, kKey);
    ASSERT_TRUE(key);
    // The two value types differ in whether %NAME% parts are meant to be expanded, which the case
    // with the variable needs.
    ASSERT_EQ(expandable ? key.SetExpandString("", value) : key.SetString("", value), plat::err::Success);
  }
  static std::string Entry() {
    const plat::RegKey key = plat::RegKey::Open(plat::HKeyCurrentUser, kKey);
    // Two different markers tell a missing key from a key without the value. An empty string stays
    // a third answer, since an empty entry is a real choice of the user.
    return key ? key.GetString("", "<none>") : "<no key>";
  }
};

TEST_F(AppEventSoundTest, TheSchemeEntryIsPlayedAndTheSuitesSoundStandsInOnlyWhereThereIsNone) {
  const fs::path install = plat::LocationPath(plat::Location::Install);
  const fs::path own = MakeSound(install / "newmail.wav");
  const fs::path mine = MakeSound(dataRoot() / "sounds" / "mine.wav");
  setenv("NUV_TEST_SOUNDS", (dataRoot() / "sounds").c_str(), 1);
  struct Case {
    const char* name;
    // Runs after the old scheme has been deleted, so a case that does nothing here starts without
    // an entry.
    std::function<void()> before;  // the scheme as the user left it
    bool provided;                 // ProvideAppEventSound's answer
    std::string entry;             // the entry afterwards
    bool plays;
  } cases[] = {
      {"no entry: the suite's sound becomes it", [] {}, true, own.string(), true},
      {"the user's own file", [&] { SetEntry(mine.string()); }, true, mine.string(), true},
      {"the user's file through a variable", [] { SetEntry("%NUV_TEST_SOUNDS%/mine.wav", true); }, true,
       "%NUV_TEST_SOUNDS%/mine.wav", true},
      {"silence chosen: an empty entry is kept", [] { SetEntry(""); }, true, "", false},
      {"a file that is gone", [&] { SetEntry((dataRoot() / "gone.wav").string()); }, true,
       (dataRoot() / "gone.wav").string(), false},
      {"a path longer than the scheme holds", [&] { SetEntry(std::string(300, 'x') + ".wav"); }, true,
       std::string(300, 'x') + ".wav", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)plat::RegKey::Create(plat::HKeyCurrentUser, "AppEvents").DeleteSubTree("Schemes");
    // With the history emptied, the count of one further down belongs to this case alone.
    plat::ClearNullWaveOutHistory();
    c.before();
    // The suite's own file is offered in each case, yet the entry takes it just where there was
    // none. True means that an entry exists afterwards, not that it can be played: the missing
    // file and the 304-character path also give true.
    EXPECT_EQ(ProvideAppEventSound("MailBeep", "", own), c.provided);
    EXPECT_EQ(Entry(), c.entry);
    // Played synchronously, so the history is complete when it is read on the next line.
    EXPECT_EQ(PlayAppEventSound("MailBeep", ".Default", plat::kSoundSync), c.plays);
    const std::vector<plat::WaveOutRecord> played = plat::NullWaveOutHistory();
    if (!c.plays) {
      EXPECT_TRUE(played.empty());
      continue;
    }
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].bytes, 4000u);
    EXPECT_EQ(played[0].format.nSamplesPerSec, 8000u);
    EXPECT_EQ(played[0].format.nChannels, 1u);
  }
  // The variable belongs to the whole process and would otherwise be seen by later tests.
  unsetenv("NUV_TEST_SOUNDS");
}

// Without the suite's sound nothing is named, and nothing plays.
TEST_F(AppEventSoundTest, WithoutAnyFileNothingIsNamedAndNothingPlays) {
  EXPECT_FALSE(ProvideAppEventSound("MailBeep", ".Default", dataRoot() / "absent.wav"));
  // The refusal leaves no trace: not even the key is created.
  EXPECT_EQ(Entry(), "<no key>");
  EXPECT_FALSE(PlayAppEventSound("MailBeep", ".Default", plat::kSoundSync));
  EXPECT_TRUE(plat::NullWaveOutHistory().empty());
}

}  // namespace
}  // namespace dravinsel
