// Two shared libraries of the suite that use the platform, loaded into one
// process, share the one platform of that process: the same virtual clock,
// the same windows and queues, the same registry hives and handles. With a
// copy of the platform in each library every one of these would differ.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/clock/Clock.h"
#include "platform/core/Errors.h"
#include "platform/messages/Messages.h"
#include "platform/tests/sharedlib/PlatformUser.h"
#include "testing/DataRootFixture.h"
#include "testing/VirtualTime.h"

namespace {

class OnePlatformTest : public nuvtest::DataRootFixture {};

TEST_F(OnePlatformTest, BothLibrariesRunOnTheVirtualClockOfTheProcess) {
  nuvtest::VirtualTimeScope virtualTime;
  const std::uint64_t start = plat::TickCount64();
  EXPECT_EQ(PlatformUserA_Tick(), start);
  EXPECT_EQ(PlatformUserB_Tick(), start);
  PlatformUserA_Sleep(1500);  // moves virtual time for everyone
  EXPECT_EQ(PlatformUserB_Tick(), start + 1500);
  EXPECT_EQ(plat::TickCount64(), start + 1500);
}

TEST_F(OnePlatformTest, AWindowMadeInOneLibraryIsKnownToTheOther) {
  const plat::WindowHandle hwnd = PlatformUserA_CreateWindow("OnePlatformWindow", 42);
  ASSERT_TRUE(hwnd);
  EXPECT_TRUE(PlatformUserB_IsWindow(hwnd));
  EXPECT_EQ(PlatformUserB_Send(hwnd, plat::WM_USER + 1), 42);
  EXPECT_TRUE(plat::DestroyWindow(hwnd));
  EXPECT_FALSE(PlatformUserA_IsWindow(hwnd));
  EXPECT_FALSE(PlatformUserB_IsWindow(hwnd));
}

TEST_F(OnePlatformTest, BothLibrariesUseTheSameHiveAndHandles) {
  EXPECT_EQ(PlatformUserA_CurrentUserRoot(), PlatformUserB_CurrentUserRoot());
  const void* hive = PlatformUserA_CurrentUserHive();
  ASSERT_NE(hive, nullptr);
  EXPECT_EQ(PlatformUserB_CurrentUserHive(), hive);

  // A handle opened by one library is good in the other, and what one writes
  // through it the other reads (the test's registry is in memory: a second
  // registry would start empty).
  const plat::HKey key = PlatformUserA_CreateKey("Software\\NUV\\OnePlatform");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(PlatformUserB_SetDword(key, "Shared", 7), plat::err::Success);
  std::uint32_t value = 0;
  EXPECT_EQ(PlatformUserA_GetDword(key, "Shared", &value), plat::err::Success);
  EXPECT_EQ(value, 7u);
  EXPECT_EQ(PlatformUserB_CloseKey(key), plat::err::Success);
}

}  // namespace
