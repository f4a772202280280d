/*
 * Checks how CRegistryKey treats a missing key, a reopened key and a value of another type. The
 * tests work through the wrapper and use plat::RegKey directly only to look behind it or to store
 * a string.
 */
#include "connect/app/registry/RegistryKey.h"

#include <gtest/gtest.h>

#include "testing/DataRootFixture.h"

namespace nuvgprs {
namespace {

constexpr const char* kInstall = "SOFTWARE\\NUV\\Dravinsel\\Install";

class RegistryKeyTest : public nuvtest::DataRootFixture {};

TEST_F(RegistryKeyTest, AMissingKeyWithoutCreateHoldsNothing) {
  CRegistryKey key(plat::HKeyLocalMachine, kInstall, plat::regaccess::Read, /*create=*/false);
  EXPECT_FALSE(key.IsOpen());
  EXPECT_EQ(key.error(), plat::err::FileNotFound);
  EXPECT_EQ(key.GetDWORD("WiFiOption", 7), 7u);
  // A write through an unopened key reports 1 here, where a successful write gives 0.
  EXPECT_EQ(key.SetDWORD("WiFiOption", 1), 1u);
  EXPECT_FALSE(plat::RegKey::Open(plat::HKeyLocalMachine, kInstall).valid()) << "nothing was created";
}

TEST_F(RegistryKeyTest, CreatingAnExistingKeyOpensItAndWritesReplace) {
  {
    // The inner block destroys this object before `again` opens the key, so the 2 read below can't
    // come from state kept in it.
    CRegistryKey key(plat::HKeyLocalMachine, kInstall, plat::regaccess::Write, /*create=*/true);
    ASSERT_TRUE(key.IsOpen());
    EXPECT_EQ(key.SetDWORD("WiFiOption", 2), 0u);
  }
  CRegistryKey again(plat::HKeyLocalMachine, kInstall, plat::regaccess::AllAccess, /*create=*/true);
  ASSERT_TRUE(again.IsOpen());
  EXPECT_EQ(again.GetDWORD("WiFiOption", 0), 2u);
  // The largest 32-bit value must come back unchanged, not be taken for a failed read.
  EXPECT_EQ(again.SetDWORD("WiFiOption", 0xFFFFFFFFu), 0u);
  EXPECT_EQ(again.GetDWORD("WiFiOption", 0), 0xFFFFFFFFu);
}

TEST_F(RegistryKeyTest, ValuesOfAnotherTypeGiveTheDefault) {
  plat::RegKey raw = plat::RegKey::Create(plat::HKeyLocalMachine, kInstall);
  ASSERT_EQ(raw.SetString("Path", "/opt/nuv"), 0u);
  CRegistryKey key(plat::HKeyLocalMachine, kInstall, plat::regaccess::Read, /*create=*/false);
  EXPECT_EQ(key.GetDWORD("Path", 5), 5u);
  EXPECT_EQ(key.GetDWORD("Missing", 6), 6u);
  EXPECT_NE(key.SetDWORD("Path", 1), 0u) << "a read-only handle may not write";
}

}  // namespace
}  // namespace nuvgprs
