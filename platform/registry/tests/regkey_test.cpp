/*
 * Checks the RegKey wrapper over the plain registry calls: values written through typed setters
 * must come back through the matching getters, and a getter that cannot answer returns the
 * caller's default. The Query forms and error() give the reason that a default hides. Tests create
 * or open a key by root and path, then work on that object. One handle passes from object to
 * object by move, and closing the last owner ends it.
 */
#include "platform/registry/RegKey.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "testing/DataRootFixture.h"

namespace {

using namespace std::string_literals;
namespace err = plat::err;
namespace regtype = plat::regtype;
using plat::RegKey;

class RegKeyTest : public nuvtest::DataRootFixture {};

TEST_F(RegKeyTest, TypedReadsGiveTheValueOrTheDefault) {
  auto key = RegKey::Create(plat::HKeyCurrentUser, "Software\\NUV\\NUVGPRS\\Settings");
  ASSERT_TRUE(key);
  EXPECT_TRUE(key.created());
  ASSERT_EQ(key.SetString("Title", "Modem"), err::Success);
  ASSERT_EQ(key.SetDword("DevType", 3), err::Success);
  // This value needs more than 32 bits; a getter that cut it to a dword's width would return 0.
  ASSERT_EQ(key.SetQword("Bytes", 1ull << 40), err::Success);
  // A list ends with an empty string, so the empty items, above all the last one, show that
  // reading does not take them for the end.
  ASSERT_EQ(key.SetMultiString("Items", {"a", "", "c", ""}), err::Success);
  ASSERT_EQ(key.SetBinary("Float", {0, 0, 0x80, 0xbf}), err::Success);
  // Written by a caller without the terminator, as some do.
  ASSERT_EQ(key.Set("Raw", regtype::String, {'a', 'b', 'c'}), err::Success);

  EXPECT_EQ(key.GetString("Title", "none"), "Modem");
  EXPECT_EQ(key.GetString("title"), "Modem");
  EXPECT_EQ(key.GetString("Raw"), "abc");
  EXPECT_EQ(key.GetDword("DevType", 7), 3u);
  EXPECT_EQ(key.GetQword("Bytes"), 1ull << 40);
  EXPECT_EQ(key.GetMultiString("Items"), (std::vector<std::string>{"a", "", "c", ""}));
  EXPECT_EQ(key.GetBinary("Float"), (plat::RegBytes{0, 0, 0x80, 0xbf}));
  EXPECT_EQ(key.GetBinary("Title"), (plat::RegBytes{'M', 'o', 'd', 'e', 'm', 0})) << "raw bytes of any type";

  // Missing, or of another type: the default; the Query forms say why.
  EXPECT_EQ(key.GetString("Missing", "dflt"), "dflt");
  EXPECT_EQ(key.GetString("DevType", "dflt"), "dflt");
  EXPECT_EQ(key.GetDword("Title", 7), 7u);
  // Integer types are not converted: a qword is not narrowed to a dword, nor a dword widened in
  // the check after this.
  EXPECT_EQ(key.GetDword("Bytes", 7), 7u);
  EXPECT_EQ(key.GetQword("DevType", 9), 9u);
  EXPECT_EQ(key.GetMultiString("Title", {"x"}), std::vector<std::string>{"x"});
  std::uint32_t n = 0;
  // InvalidData means the value exists with another type, which GetDword alone cannot tell from a
  // missing value.
  EXPECT_EQ(key.QueryDword("Title", &n), err::InvalidData);
  EXPECT_EQ(key.QueryDword("Missing", &n), err::FileNotFound);
  EXPECT_FALSE(key.HasValue("Missing"));
  EXPECT_TRUE(key.HasValue("TITLE"));

  // A NUL inside an item would split it in two when read back, so the whole list is refused; "Bad"
  // is absent from the names listed next.
  EXPECT_EQ(key.SetMultiString("Bad", {"a\0b"s}), err::InvalidParameter);
  EXPECT_EQ(key.ValueNames(), (std::vector<std::string>{"Title", "DevType", "Bytes", "Items", "Float", "Raw"}));
}

TEST_F(RegKeyTest, ExpandableStringsExpandOnlyWhenAsked) {
  setenv("NUV_REGKEY_TEST_DIR", "/opt/nuv", 1);
  auto key = RegKey::Create(plat::HKeyLocalMachine, "Software\\NUV\\Dravinsel\\Install");
  ASSERT_EQ(key.SetExpandString("CommonPath", "%NUV_REGKEY_TEST_DIR%/common"), err::Success);
  ASSERT_EQ(key.SetString("Path", "%NUV_REGKEY_TEST_DIR%/plain"), err::Success);
  EXPECT_EQ(key.GetString("CommonPath"), "%NUV_REGKEY_TEST_DIR%/common");
  EXPECT_EQ(key.GetExpandedString("CommonPath"), "/opt/nuv/common");
  // Expansion depends on the stored type, not on the percent signs in the text.
  EXPECT_EQ(key.GetExpandedString("Path"), "%NUV_REGKEY_TEST_DIR%/plain") << "a plain string is not expanded";
  // The environment belongs to the whole process, so the variable is removed before other tests
  // run.
  unsetenv("NUV_REGKEY_TEST_DIR");
}

TEST_F(RegKeyTest, AKeyThatDidNotOpenAnswersDefaultsAndItsError) {
  auto key = RegKey::Open(plat::HKeyLocalMachine, "SOFTWARE\\NUV\\Dravinsel\\Install");
  EXPECT_FALSE(key);
  EXPECT_EQ(key.error(), err::FileNotFound);
  EXPECT_EQ(key.GetDword("WiFiOption", 5), 5u);
  // A write through a key that did not open returns the error of the open, so the cause is not
  // lost.
  EXPECT_EQ(key.SetDword("WiFiOption", 1), err::FileNotFound);
  EXPECT_TRUE(key.SubKeyNames().empty());
  EXPECT_EQ(RegKey().error(), err::InvalidHandle);

  // Opened for reading only: writes are refused, nothing changes.
  ASSERT_EQ(RegKey::Create(plat::HKeyLocalMachine, "SOFTWARE\\NUV\\Dravinsel\\Install").SetDword("WiFiOption", 2), err::Success);
  // Without an access argument Open gives a handle for reading, which is why the write below is
  // refused.
  auto reader = RegKey::Open(plat::HKeyLocalMachine, "software\\nuv\\dravinsel\\install");
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader.SetDword("WiFiOption", 3), err::AccessDenied);
  EXPECT_EQ(reader.GetDword("WiFiOption"), 2u);

  auto again = RegKey::Create(plat::HKeyLocalMachine, "SOFTWARE\\NUV\\Dravinsel\\Install");
  EXPECT_FALSE(again.created());
}

TEST_F(RegKeyTest, MovingHandsOverTheOneHandle) {
  auto a = RegKey::Create(plat::HKeyCurrentUser, "Software\\Move");
  // The raw handle is noted before the moves, so it can be compared and tried again after its
  // owner has closed it.
  const plat::HKey handle = a.handle();
  RegKey b = std::move(a);
  EXPECT_FALSE(a.valid());
  EXPECT_EQ(b.handle(), handle);
  RegKey c;
  // Move assignment is exercised here, after move construction above.
  c = std::move(b);
  EXPECT_EQ(c.SetDword("v", 1), err::Success);
  c.Close();
  EXPECT_EQ(plat::RegCloseKey(handle), err::InvalidHandle) << "closed exactly once";
}

}  // namespace
