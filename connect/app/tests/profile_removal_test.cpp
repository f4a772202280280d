// The controller's removal of a profile from the application's list: the
// automatic operator names lose its name, DefaultConn follows the profile it
// named (or becomes -1 with it), and an emptied list stores DefaultConn -1
// at once; removing an operator entry outside the 20 places changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/records/ProfileRecord.h"
#include "platform/registry/RegKey.h"
#include "testing/DataRootFixture.h"

namespace nuvgprs {
namespace {

// Every record made here is a GPRS profile and differs only in its name.
CONNPROFILE RemovalProfile(const char* name) {
  CONNPROFILE p{};
  InitProfile(p);
  p.dwType = kProfileGprs;
  SetProfileText(p.szName, name);
  return p;
}

class ProfileRemovalTest : public nuvtest::DataRootFixture {};

TEST_F(ProfileRemovalTest, TheDefaultConnectionFollowsItsProfile) {
  // With A, B and C at 0 to 2, the case {2, 0} removes A, so C moves from 2 to 1 and DefaultConn
  // must follow. {0, 2} removes a later profile and leaves 0 alone. {1, 7} names no profile, so
  // the count stays 3 and nothing is marked changed.
  struct Case {
    int defaultConn;
    int removed;
    int defaultAfter;
    bool changed;
  } const cases[] = {{1, 1, -1, true}, {2, 0, 1, true}, {0, 2, 0, false}, {-1, 1, -1, false}, {1, 7, 1, false}};
  for (const Case& c : cases) {
    // A new application for each case, because a changed flag raised in one case would carry over
    // into the next.
    CNUVGPRSApp app;
    for (const char* name : {"A", "B", "C"}) app.AddProfile(RemovalProfile(name));
    app.Settings().defaultConn = c.defaultConn;
    app.RemoveProfile(c.removed);
    EXPECT_EQ(app.Settings().defaultConn, c.defaultAfter) << c.defaultConn << " " << c.removed;
    EXPECT_EQ(app.SettingsChanged(), c.changed) << c.defaultConn << " " << c.removed;
    EXPECT_EQ(app.GetProfileCount(), c.removed < 3 ? 2 : 3);
  }
}

TEST_F(ProfileRemovalTest, AnOperatorProfileLeavesTheAutomaticNamesAndAnEmptyListIsSaved) {
  CNUVGPRSApp app;
  for (const char* name : {"Op one", "Mine", "Op two"}) app.AddProfile(RemovalProfile(name));
  for (const char* name : {"Op one", "Op two", "Op three"}) app.AddAutoOperatorName(name);
  // This is "Op two". It moves to 1 and then to 0 as the profiles before it go, and the last
  // removal sets it to -1.
  app.Settings().defaultConn = 2;
  app.RemoveProfile(0);
  EXPECT_EQ(app.AutoOperatorNames(), (std::vector<std::string>{"Op two", "Op three"}));
  app.RemoveProfile(0);  // "Mine": no automatic name
  EXPECT_EQ(app.AutoOperatorNames().size(), 2u);
  app.RemoveProfile(0);
  EXPECT_EQ(app.AutoOperatorNames(), (std::vector<std::string>{"Op three"}));
  EXPECT_EQ(app.GetProfileCount(), 0);
  EXPECT_EQ(app.Settings().defaultConn, -1);
  // No SaveSettings was called, so a stored -1 can come only from the removal. The default 99
  // tells a missing value from a stored one.
  auto settings = plat::RegKey::Open(plat::HKeyCurrentUser, "Software\\NUV\\NUVGPRS\\Settings");
  ASSERT_TRUE(settings.valid());
  EXPECT_EQ(static_cast<std::int32_t>(settings.GetDword("DefaultConn", 99)), -1) << "saved at once";
  // One name is left at place 0, so 1 lies just past the list and 20 just past the last possible
  // place.
  for (const int position : {-1, 1, 20, 25}) app.RemoveOperatorEntry(position);
  EXPECT_EQ(app.AutoOperatorNames(), (std::vector<std::string>{"Op three"}));
  app.RemoveOperatorEntry(0);
  EXPECT_TRUE(app.AutoOperatorNames().empty());
}

TEST_F(ProfileRemovalTest, TheWirelessDetectionFlagIsSavedWithTheSettings) {
  CNUVGPRSApp app;
  app.SetWiFiOption(true);
  // The option is switched on first: a load without it leaves WiFi_Detect unwritten, as the
  // profile store tests show.
  app.SetWiFiDetect(0);
  EXPECT_FALSE(app.IsWiFiDetectOn());
  EXPECT_TRUE(app.SettingsChanged());
  app.SaveSettings();
  auto settings = plat::RegKey::Open(plat::HKeyCurrentUser, "Software\\NUV\\NUVGPRS\\Settings");
  EXPECT_EQ(settings.GetDword("WiFi_Detect", 99), 0u);
}

}  // namespace
}  // namespace nuvgprs
