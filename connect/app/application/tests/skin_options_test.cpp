// The interface choice at start on the real skin kit and the program's
// built-in skin: which displays allow skins, what a missing or broken skin
// file gives, and what is written back to the settings.
#include <gtest/gtest.h>

#include <QDialog>

#include <fstream>

#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/application/SkinOptions.h"
#include "platform/registry/RegKey.h"
#include "platform/skin/SkinKit.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/MessagePump.h"
#include "testing/DataRootFixture.h"

namespace nuvgprs {
namespace {

// The skin kit and the stored settings outlive a single CSkinOptions object, so the tests set both
// up explicitly before each start they check.
class SkinChoiceTest : public nuvtest::DataRootFixture {
 protected:
  void SetUp() override {
    DataRootFixture::SetUp();
    (void)plat::ui::EnsureQtApplication();
  }
  // The kit is stopped before the base fixture is torn down, so that a kit started by one test is
  // not still running in the next.
  void TearDown() override {
    (void)plat::SkinKitStop();
    DataRootFixture::TearDown();
  }
  // Call this before LoadSettings, which is how the application under test picks the values up. In
  // these tests 0 stands for the classic frame, while 1 and 2 both give the skinned window.
  static void StoreSkinSettings(std::uint32_t skinInUse, const std::string& skinPath) {
    auto key = plat::RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\NUVGPRS\\Settings");
    (void)key.SetDword("SkinInUse", skinInUse);
    (void)key.SetString("SkinPath", skinPath);
  }
  // The fallback 99 is a number no test stores, so a missing value cannot pass for a 0, 1 or 2.
  static std::uint32_t StoredSkinInUse() {
    return plat::RegKey::Open(plat::HKeyCurrentUser, "Software\\NUV\\NUVGPRS\\Settings").GetDword("SkinInUse", 99);
  }
};

// One start of the program: the display, the system and the stored choice going in, then the
// expected state of the options and the value expected in the settings afterwards.
struct DepthCase {
  const char* name;
  int bitsPerPixel;
  plat::SystemVersion version;
  std::uint32_t skinInUse;
  bool unavailable;
  bool classic;
  std::uint32_t stored;
};

TEST_F(SkinChoiceTest, TheDisplayDepthDecidesWhetherSkinsMayBeUsed) {
  // Depth and system count together: 8 bits refuses skins, 32 bits refuses them on 98 and ME but
  // not on XP, and 16 and 24 bits are accepted on 98. A refused display shows the classic frame
  // yet leaves 1 stored, even where 0 was stored before (the second row and the ME row). Only the
  // last row, classic by choice, keeps its 0.
  const DepthCase cases[] = {
      {"8 bits on XP", 8, plat::SystemVersion::WindowsXp(), 1, true, true, 1},
      {"8 bits, classic chosen", 8, plat::SystemVersion::WindowsXp(), 0, true, true, 1},
      {"16 bits on XP", 16, plat::SystemVersion::WindowsXp(), 1, false, false, 1},
      {"16 bits on 98", 16, plat::SystemVersion::Windows98(), 1, false, false, 1},
      {"24 bits on 98", 24, plat::SystemVersion::Windows98(), 1, false, false, 1},
      {"32 bits on XP", 32, plat::SystemVersion::WindowsXp(), 1, false, false, 1},
      {"32 bits on 98", 32, plat::SystemVersion::Windows98(), 1, true, true, 1},
      {"32 bits on ME", 32, plat::SystemVersion::WindowsMe(), 0, true, true, 1},
      {"32 bits on XP, classic chosen", 32, plat::SystemVersion::WindowsXp(), 0, false, true, 0},
  };
  // Each round stops the kit first; otherwise the SkinKitStarted check could be answered by the
  // round before it.
  for (const DepthCase& c : cases) {
    SCOPED_TRACE(c.name);
    (void)plat::SkinKitStop();
    StoreSkinSettings(c.skinInUse, "");
    CNUVGPRSApp app;
    app.LoadSettings();
    CSkinOptions options(app);
    options.ChooseSkin(c.bitsPerPixel, c.version);
    EXPECT_EQ(options.IsSkinModeUnavailable(), c.unavailable);
    EXPECT_EQ(options.IsClassicFrame(), c.classic);
    // The window has exactly one of the two faces, and the popups take the same one.
    EXPECT_NE(options.IsClassicFrame(), options.IsSkinnedWindow());
    EXPECT_EQ(options.IsSkinnedPopup(), options.IsSkinnedWindow());
    EXPECT_EQ(StoredSkinInUse(), c.stored);
    // Skins are loaded in every mode but the one the display refuses.
    EXPECT_EQ(plat::SkinKitStarted(), !c.unavailable);
    if (!c.unavailable) EXPECT_TRUE(plat::SkinCurrentIsBuiltIn());
  }
}

TEST_F(SkinChoiceTest, ASkinFileThatDoesNotLoadGivesTheBuiltInSkinAndKeepsTheChoice) {
  const std::filesystem::path broken = dataRoot() / "broken.smf";
  // The temporary stream is closed at the end of this statement, so the text is on disk before
  // ChooseSkin looks for the file.
  std::ofstream(broken) << "this is no skin description\n";
  struct Case {
    const char* name;
    std::string path;
  } const cases[] = {{"no file named", ""}, {"missing file", (dataRoot() / "gone.sm2").string()}, {"broken file", broken.string()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)plat::SkinKitStop();
    // Storing 2 rather than 1 lets the last check tell a choice that was kept from one rewritten
    // to 1 or 0 by the fallback.
    StoreSkinSettings(2, c.path);
    CNUVGPRSApp app;
    app.LoadSettings();
    CSkinOptions options(app);
    // This display allows skins, as the depth table shows, so only the file can make a difference
    // here.
    options.ChooseSkin(32, plat::SystemVersion::WindowsXp());
    EXPECT_TRUE(options.IsSkinnedWindow());
    EXPECT_FALSE(options.IsSkinModeUnavailable());
    EXPECT_TRUE(plat::SkinCurrentIsBuiltIn());
    EXPECT_EQ(StoredSkinInUse(), 2u);
  }
}

TEST_F(SkinChoiceTest, TheSkinnedWindowIsRefusedForTheRunAfterAnEightBitStart) {
  StoreSkinSettings(1, "");
  CNUVGPRSApp app;
  app.LoadSettings();
  CSkinOptions options(app);
  options.ChooseSkin(8, plat::SystemVersion::WindowsXp());
  // Asking for the skin after a refused start changes nothing: the classic frame stays and so does
  // the refusal.
  options.UseSkinnedWindow(false);
  EXPECT_TRUE(options.IsClassicFrame());
  EXPECT_TRUE(options.IsSkinModeUnavailable());

  // A second application and options object in the same process is not bound by the first one's
  // refusal, because its own start is at 16 bits.
  CNUVGPRSApp other;
  other.LoadSettings();
  CSkinOptions allowed(other);
  allowed.ChooseSkin(16, plat::SystemVersion::WindowsXp());
  // The argument is no on/off switch: SetClassic(false) still gives the classic frame and stores
  // 0. Likewise UseSkinnedWindow(false) below brings the skin back.
  allowed.SetClassic(false);
  EXPECT_TRUE(allowed.IsClassicFrame());
  EXPECT_EQ(StoredSkinInUse(), 0u);
  allowed.UseSkinnedWindow(false);
  EXPECT_TRUE(allowed.IsSkinnedWindow());
  EXPECT_TRUE(allowed.IsSkinnedPopup());
  EXPECT_TRUE(allowed.Shutdown());
  EXPECT_FALSE(plat::SkinKitStarted());
}

// The face switched while a connection's statistics are on screen: that
// window follows the frame into the skin and out of it.
TEST_F(SkinChoiceTest, TheStatisticsWindowFollowsTheFaceBothWays) {
  StoreSkinSettings(1, "");
  CNUVGPRSApp app;
  app.LoadSettings();
  CSkinOptions options(app);
  options.ChooseSkin(32, plat::SystemVersion::WindowsXp());
  ASSERT_TRUE(options.IsSkinnedWindow());
  const auto plainDialog = [](std::uint32_t id) {
    return plat::ui::DialogTemplate{id, [](QDialog& dialog) { dialog.resize(120, 80); }};
  };
  plat::ui::Dialog frame(plainDialog(1));
  plat::ui::Dialog stats(plainDialog(2));
  ASSERT_TRUE(frame.Create());
  ASSERT_TRUE(stats.Create());
  bool statsShown = true;
  // The statistics window is passed as a function, not a pointer, because it may come and go
  // between switches. The lambda captures statsShown by reference, so clearing the flag later
  // changes its answer without another SetWindows call.
  options.SetWindows(&frame, nullptr, {}, [&]() -> plat::ui::Window* { return statsShown ? &stats : nullptr; });

  options.UseSkinnedWindow(true);
  EXPECT_TRUE(plat::SkinIsWindowSkinned(&frame));
  EXPECT_TRUE(plat::SkinIsWindowSkinned(&stats));
  options.SetClassic(true);
  EXPECT_FALSE(plat::SkinIsWindowSkinned(&frame));
  EXPECT_FALSE(plat::SkinIsWindowSkinned(&stats));
  // No statistics window now: the frame alone.
  statsShown = false;
  // The statistics dialog still exists at this point; it stays plain only because the function now
  // returns null.
  options.UseSkinnedWindow(true);
  EXPECT_TRUE(plat::SkinIsWindowSkinned(&frame));
  EXPECT_FALSE(plat::SkinIsWindowSkinned(&stats));
  stats.DestroyWindow();
  frame.DestroyWindow();
}

}  // namespace
}  // namespace nuvgprs
