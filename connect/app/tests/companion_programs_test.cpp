// The companion programs as the install leaves them: found through the
// suite's install key and NUV.ini, missing when their file is, and the
// built-in shortcut entries they get. Also what this program does without
// its built-in skin, and the error text of its boxes.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "connect/app/application/CompanionPrograms.h"
#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/application/SkinOptions.h"
#include "platform/files/Locations.h"
#include "platform/registry/RegKey.h"
#include "platform/skin/SkinKit.h"
#include "platform/ui/MessagePump.h"
#include "testing/DataRootFixture.h"

namespace nuvgprs {
namespace {

namespace fs = std::filesystem;

// Each test builds an install out of three parts: files below the data root, values in the
// registry and sections of NUV.ini. The lookups have to agree with all three, so a test can leave
// out one part at a time.
class CompanionProgramsTest : public nuvtest::DataRootFixture {
 protected:
  // The stream is a temporary that closes at the end of its statement, so the file is complete on
  // return. No execute permission is set: the lookups tested here ask for the file's presence and
  // do not start it.
  fs::path MakeProgram(const fs::path& folder, std::string_view name) {
    fs::create_directories(folder);
    const fs::path path = folder / name;
    std::ofstream(path) << "#!/bin/sh\n";
    return path;
  }
  static void SetInstallValue(std::string_view name, const std::string& value) {
    auto key = plat::RegKey::Create(plat::HKeyLocalMachine, CNUVGPRSApp::kSuiteInstallKey);
    (void)key.SetString(name, value);
  }
  // Opening the stream empties the file, so each call replaces NUV.ini as a whole. Sections that
  // are wanted together have to be in one text.
  static void WriteNuvIni(const std::string& text) {
    std::ofstream(plat::LocationPath(plat::Location::MachineConfig) / "NUV.ini") << text;
  }
};

TEST_F(CompanionProgramsTest, EachProgramIsFoundWhereTheInstallSaysAndOnlyWhenItsFileExists) {
  CNUVGPRSApp app;
  // The table has four rows, 0 to 3, and each must give an empty command on a bare system.
  for (int row = 0; row < 4; ++row) EXPECT_EQ(app.GetCompanionCommand(row), "") << "nothing installed: " << row;
  EXPECT_EQ(app.GetNUVDiagPath(), "");

  // The space in the folder's name shows that these commands come back as plain paths, without
  // quotes. The shortcut targets made from them are quoted.
  const fs::path suite = dataRoot() / "suite programs";
  const fs::path faxFolder = dataRoot() / "fax";
  SetInstallValue("Path", suite.string());
  // The separator at the end is on purpose, here and in the fax folder below: joining must work
  // with it and without it.
  SetInstallValue("CommonPath", suite.string() + "/");
  WriteNuvIni("[FAX-General]\nPathInstall=" + faxFolder.string() + "/\n\n[Brasquel_2]\nPathInstall=" +
              (dataRoot() / "photo").string() + "\n");
  EXPECT_EQ(app.GetPhoneSuiteCommand(), "") << "the folder is named but the program is not there";
  EXPECT_EQ(app.GetFaxCommand(), "");

  // The same app object that found nothing a moment ago must find these, so an earlier empty
  // answer may not be kept.
  const fs::path phone = MakeProgram(suite, "Dravinsel");
  const fs::path diag = MakeProgram(suite, "NUVDiag");
  const fs::path fax = MakeProgram(faxFolder, "Quindale.exe");
  EXPECT_EQ(app.GetPhoneSuiteCommand(), phone.string());
  EXPECT_EQ(app.GetNUVDiagPath(), diag.string()) << "no doubled separator after CommonPath's";
  EXPECT_EQ(app.GetFaxCommand(), fax.string());
  EXPECT_EQ(app.GetPhotoCommand(), "") << "photo terminal not installed";
  EXPECT_EQ(app.GetExplorerViewCommand(), "") << "no media explorer installed";

  fs::remove(fax);
  EXPECT_EQ(app.GetFaxCommand(), "") << "removed while running: seen at the next call";
}

// Install values that name no full folder (left empty, or relative) find
// nothing, even with programs of those names in the folder the connection
// manager was started from: that folder is not the install's.
TEST_F(CompanionProgramsTest, FoldersNotNamedInFullAreNotLookedForInTheStartFolder) {
  const fs::path start = dataRoot() / "start folder";
  // The bait: were an empty or relative folder simply joined with the program's name, the
  // resulting relative path would lead to one of these files. Creating "comm" here is also what
  // makes "comm/.." a path that exists.
  for (const char* name : {"Dravinsel", "NUVDiag", "Quindale.exe", "Brasquel.exe", "comm/libkvshx.so", "libkvshx.so"}) {
    MakeProgram((start / name).parent_path(), fs::path(name).filename().string());
  }
  const fs::path before = fs::current_path();
  // The current folder belongs to the whole process, so it is put back below before the test ends
  // and the fixture removes its files.
  fs::current_path(start);
  CNUVGPRSApp app;
  // All three lead to the start folder once they are resolved, "comm/.." by way of the folder made
  // above.
  for (const std::string& folder : {std::string(), std::string("."), std::string("comm/..")}) {
    SCOPED_TRACE("folder \"" + folder + "\"");
    SetInstallValue("Path", folder);
    SetInstallValue("CommonPath", folder);
    WriteNuvIni("[FAX-General]\nPathInstall=" + folder + "\n\n[Brasquel_2]\nPathInstall=" + folder + "\n");
    (void)plat::RegKey::Create(plat::HKeyLocalMachine, "Software\\Velmoran").SetString("TolviPath", folder);
    (void)plat::RegKey::Create(plat::HKeyLocalMachine, "Software\\Velmoran\\Comm").SetString("CommPath", "comm");
    EXPECT_EQ(app.GetPhoneSuiteCommand(), "");
    EXPECT_EQ(app.GetNUVDiagPath(), "");
    EXPECT_EQ(app.GetFaxCommand(), "");
    EXPECT_EQ(app.GetPhotoCommand(), "");
    EXPECT_EQ(app.GetExplorerExtensionPath(), "");
  }
  fs::current_path(before);
  // The install values are still those of the last round, a relative folder, so no built-in entry
  // may come from them.
  EXPECT_FALSE(app.AddCompanionShortcuts());
  EXPECT_TRUE(app.ShortCuts().empty());
}

TEST_F(CompanionProgramsTest, BuiltInShortcutsStandForThePresentProgramsOnly) {
  const fs::path suite = dataRoot() / "suite";
  SetInstallValue("Path", suite.string());
  const fs::path phone = MakeProgram(suite, "Dravinsel");
  const fs::path photoFolder = dataRoot() / "photo";
  const fs::path photo = MakeProgram(photoFolder, "Brasquel.exe");
  WriteNuvIni("[Brasquel_2]\nPathInstall=" + photoFolder.string() + "\n");

  CNUVGPRSApp app;
  // The false speaks of the explorer view alone. The two entries checked below were added all the
  // same.
  EXPECT_FALSE(app.AddCompanionShortcuts()) << "no explorer view entry";
  const auto& list = app.ShortCuts();
  ASSERT_EQ(list.size(), 2u);
  // The type is a base number plus a flag part, for example 2003 + 0x8000 = 34771. The sort key
  // does not follow the position in the list: the second entry has 2, so the entry of a missing
  // program leaves a gap and the others keep their order.
  struct Expected {
    std::uint32_t type;
    const char* name;
    std::string target;
    std::int32_t sortKey;
  } const expected[] = {{2003 + 0x8000, "NUV Phone Manager", "\"" + phone.string() + "\"", 0},
                        {2002 + 0x18000, "Terminal", "\"" + photo.string() + "\"", 2}};
  for (std::size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list[i].dwType, expected[i].type);
    EXPECT_EQ(ProfileText(list[i].szName), expected[i].name);
    EXPECT_EQ(ProfileText(list[i].szTarget), expected[i].target);
    EXPECT_EQ(list[i].bBuiltIn, 1u);
    EXPECT_EQ(list[i].nSortKey, expected[i].sortKey);
    EXPECT_EQ(ProfileText(list[i].szProfile), "");
    EXPECT_EQ(list[i].bUseProfile, 0u);
  }
  app.AddExplorerViewShortcut();
  EXPECT_EQ(app.ShortCuts().size(), 2u) << "the view's entry needs its command";
  EXPECT_EQ(kCompanionPrograms[kExplorerViewRow].windowClass, "DVMultimediaWndClass");

  // Built-in entries are never stored: a save and a load give the user's only.
  ASSERT_TRUE(app.SaveShortCuts());
  // A second object, because the first still holds the built-in entries in memory. What it loads
  // can only come from what was stored.
  CNUVGPRSApp again;
  ASSERT_TRUE(again.LoadShortCuts());
  EXPECT_TRUE(again.ShortCuts().empty());
}

TEST_F(CompanionProgramsTest, RowsOutsideTheTableHaveNoProgram) {
  CNUVGPRSApp app;
  // One row below the table, the first one past its end and one far outside: both edges have to be
  // checked before the table is indexed.
  for (const int row : {-1, 4, 100}) {
    EXPECT_EQ(app.GetCompanionCommand(row), "");
    EXPECT_FALSE(app.MakeCompanionShortcut(row).has_value());
  }
}

// The library's path is TolviPath, then CommPath, then the file name, given back in quotes. The
// separator after "comm/" must not be doubled.
TEST_F(CompanionProgramsTest, TheExplorerExtensionIsFoundByItsTwoFolders) {
  CNUVGPRSApp app;
  EXPECT_EQ(app.GetExplorerExtensionPath(), "");
  const fs::path base = dataRoot() / "tolvi";
  {
    auto root = plat::RegKey::Create(plat::HKeyLocalMachine, "Software\\Velmoran");
    (void)root.SetString("TolviPath", base.string());
    auto comm = plat::RegKey::Create(plat::HKeyLocalMachine, "Software\\Velmoran\\Comm");
    (void)comm.SetString("CommPath", "comm/");
  }
  EXPECT_EQ(app.GetExplorerExtensionPath(), "") << "the library is missing";
  // The 9x library serves while it is the only one there. As soon as libkvshx.so exists it is
  // preferred, although the other file is still present.
  MakeProgram(base / "comm", "libkvshx9x.so");
  EXPECT_EQ(app.GetExplorerExtensionPath(), "\"" + (base / "comm" / "libkvshx9x.so").string() + "\"");
  MakeProgram(base / "comm", "libkvshx.so");
  EXPECT_EQ(app.GetExplorerExtensionPath(), "\"" + (base / "comm" / "libkvshx.so").string() + "\"");
}

// The view opens in the shell host beside the program, on the extension's
// folder under My Computer, once the extension's library, its class and the
// host are all there.
TEST_F(CompanionProgramsTest, TheExplorerViewStartsTheShellHostOnTheExtensionsFolder) {
  CNUVGPRSApp app;
  const fs::path programs = dataRoot() / "suite bin";
  // Only the folder of this path matters, since the host is looked for beside the program. The
  // file NUVGPRS itself is not created.
  app.SetProgramPath(programs / "NUVGPRS");
  const fs::path base = dataRoot() / "tolvi";
  (void)plat::RegKey::Create(plat::HKeyLocalMachine, "Software\\Velmoran").SetString("TolviPath", base.string());
  const std::string classKey = "CLSID\\{F0DF372C-A026-46ee-91D6-3D54D2A59EBF}";
  const std::string junctionKey =
      "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MyComputer\\Namespace\\"
      "{F0DF372C-A026-46ee-91D6-3D54D2A59EBF}";
  const std::string host = (programs / "explorer").string();
  // The steps build on each other and nothing is undone between them, so their order is part of
  // the test. The view needs library, class and host together; the junction only adds the folder
  // to open, named by the junction's default value. Without it the host starts with no argument.
  struct Step {
    const char* what;
    std::function<void()> make;
    std::string command;
  } const steps[] = {
      {"nothing installed", [] {}, ""},
      {"the library only", [&] { MakeProgram(base, "libkvshx.so"); }, ""},
      {"its class registered, no host",
       [&] { (void)plat::RegKey::Create(plat::HKeyClassesRoot, classKey).SetString("", "Dravinsel Multimedia"); }, ""},
      {"the host beside the program", [&] { MakeProgram(programs, "explorer"); }, "\"" + host + "\""},
      {"the junction under My Computer",
       [&] { (void)plat::RegKey::Create(plat::HKeyLocalMachine, junctionKey).SetString("", "Dravinsel Multimedia"); },
       "\"" + host + "\" --open \"Dravinsel Multimedia\""},
  };
  for (const Step& step : steps) {
    step.make();
    EXPECT_EQ(app.GetExplorerViewCommand(), step.command) << step.what;
  }
  // The built-in entry for it: the library as its target, once.
  app.AddExplorerViewShortcut();
  // The repeated call must find the entry from the first one and leave the list at one.
  app.AddExplorerViewShortcut();
  ASSERT_EQ(app.ShortCuts().size(), 1u);
  EXPECT_EQ(ProfileText(app.ShortCuts()[0].szTarget), "\"" + (base / "libkvshx.so").string() + "\"");
  EXPECT_EQ(app.ShortCuts()[0].dwType, 2014u + 0x40000);
  // The class gone (the extension unregistered): no view to offer.
  ASSERT_EQ(plat::RegKey::Open(plat::HKeyClassesRoot, "CLSID", plat::regaccess::AllAccess).DeleteSubTree(
                "{F0DF372C-A026-46ee-91D6-3D54D2A59EBF}"),
            plat::err::Success);
  // Library, host and junction are all still in place, so the missing class alone is enough to
  // withdraw the view.
  EXPECT_EQ(app.GetExplorerViewCommand(), "");
}

TEST_F(CompanionProgramsTest, WithoutItsBuiltInSkinTheProgramUsesTheClassicFrame) {
  (void)plat::ui::EnsureQtApplication();
  // The stored setting asks for the skin, and LoadSettings has to read it before ChooseSkin
  // decides. When the skin cannot be had, the fallback is also written back.
  auto key = plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\NUVGPRS\\Settings");
  (void)key.SetDword("SkinInUse", 1);
  CNUVGPRSApp app;
  app.LoadSettings();
  CSkinOptions options(app);
  options.ChooseSkin(32, plat::SystemVersion::WindowsXp());
  EXPECT_TRUE(options.IsClassicFrame());
  EXPECT_FALSE(options.IsSkinModeUnavailable()) << "the skin commands stay allowed";
  // The default of 99 tells a stored 0 from a value that is missing.
  EXPECT_EQ(key.GetDword("SkinInUse", 99), 0u);
  (void)plat::SkinKitStop();
}

TEST_F(CompanionProgramsTest, ErrorTextsNameTheCodeAndItsDescription) {
  CNUVGPRSApp app;
  // The text is the caller's words, the code and a description, with "?" when nobody knows the
  // code. Code 678 is a dial-up error, so it stays "?" until a source for such texts is set.
  EXPECT_EQ(app.FormatErrorText("Could not open", 5), "Could not open ( System error 5 : access denied)");
  EXPECT_EQ(app.FormatErrorText("Odd", 123456), "Odd ( System error 123456 : ?)");
  EXPECT_EQ(app.FormatErrorText("Dial", 678), "Dial ( System error 678 : ?)") << "no dial-up networking";
  // The source answers for one code and returns nullopt for the rest. Code 2 afterwards shows that
  // nullopt leads back to the system's own description and not to "?".
  app.SetDialUpErrorText([](std::uint32_t code) -> std::optional<std::string> {
    if (code == 678) return std::string("The remote computer did not respond.");
    return std::nullopt;
  });
  EXPECT_EQ(app.FormatErrorText("Dial", 678), "Dial ( System error 678 : The remote computer did not respond.)");
  EXPECT_EQ(app.FormatErrorText("Other", 2), "Other ( System error 2 : not found)");
}

}  // namespace
}  // namespace nuvgprs
