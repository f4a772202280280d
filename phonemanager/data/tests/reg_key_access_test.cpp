/*
 * Checks the registry wrapper in two parts: an object that opens one key and reads, writes or
 * deletes its values, and static functions that delete or copy whole trees. Tests prepare and
 * inspect keys mostly through the lower-level key class, so the wrapper's results are confirmed by
 * other means than its own reads. Refused calls are checked for their error code and, for copies,
 * for leaving the registry unchanged.
 */
#include "phonemanager/data/registry/RegKeyAccess.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/DataRootFixture.h"

namespace dravinsel {
namespace {

constexpr const char* kApp = "Software\\NUV\\Dravinsel";

class RegKeyAccessTest : public nuvtest::DataRootFixture {
 protected:
  // Creates the key when it does not exist, so it suits preparing data but cannot be used to prove
  // that a key is absent.
  plat::RegKey Key(const std::string& path) { return plat::RegKey::Create(plat::HKeyCurrentUser, path); }
};

TEST_F(RegKeyAccessTest, TypedReadsAndWritesWithDefaults) {
  CRegKeyAccess key;
  // No key is open yet: a read falls back to the caller's default, a write or delete returns
  // false, and all leave kErrorBadKey as the error.
  EXPECT_EQ(key.ReadDword("X", 4), 4u);
  EXPECT_EQ(key.error(), kErrorBadKey);
  EXPECT_FALSE(key.WriteString("X", "y"));
  EXPECT_EQ(key.error(), kErrorBadKey);
  EXPECT_FALSE(key.DeleteValue("X"));
  // The last argument decides whether an absent key is made. With false the open fails; with true,
  // below, the application key is created.
  EXPECT_FALSE(key.Open(plat::HKeyCurrentUser, "Software\\Missing", plat::regaccess::Read, false));
  EXPECT_EQ(key.error(), plat::err::FileNotFound);
  ASSERT_TRUE(key.Open(plat::HKeyCurrentUser, kApp, plat::regaccess::AllAccess, true));
  EXPECT_TRUE(key.WriteString("Name", "Phone"));
  EXPECT_TRUE(key.WriteDword("Count", 9));
  EXPECT_EQ(key.ReadString("Name", "-"), "Phone");
  EXPECT_EQ(key.ReadString("Missing", "-"), "-");
  EXPECT_EQ(key.ReadDword("Count", 0), 9u);
  EXPECT_EQ(key.ReadDword("Name", 5), 5u) << "a string is not read as a number";
  EXPECT_TRUE(key.DeleteValue("Name"));
  EXPECT_EQ(key.ReadString("Name", "gone"), "gone");
}

TEST_F(RegKeyAccessTest, DeletesValuesByPrefixWithoutRegardToCase) {
  plat::RegKey raw = Key(kApp);
  // "CK_1" and "ck_2" stand next to each other, which catches a loop that deletes while counting
  // upwards and so skips the value after each deletion. "CK" is shorter than the prefix and
  // "xCK_3" holds it only later in the name, so both stay.
  for (const char* name : {"CK_1", "ck_2", "Other", "CK", "xCK_3", "Ck_4"}) ASSERT_EQ(raw.SetString(name, "v"), 0u);
  CRegKeyAccess key;
  ASSERT_TRUE(key.Open(plat::HKeyCurrentUser, kApp, plat::regaccess::AllAccess, false));
  EXPECT_TRUE(key.DeleteValuesWithPrefix("ck_"));
  EXPECT_EQ(raw.ValueNames(), (std::vector<std::string>{"Other", "CK", "xCK_3"}));
}

TEST_F(RegKeyAccessTest, DeleteTreeRemovesNestedKeys) {
  ASSERT_EQ(Key(std::string(kApp) + "\\Profile_1\\A\\B\\C").SetDword("v", 1), 0u);
  ASSERT_EQ(Key(std::string(kApp) + "\\Profile_1\\D").SetDword("v", 1), 0u);
  ASSERT_EQ(Key(std::string(kApp) + "\\Profile_2").SetDword("v", 2), 0u);
  EXPECT_EQ(CRegKeyAccess::DeleteTree(plat::HKeyCurrentUser, std::string(kApp) + "\\Profile_1"), 0u);
  EXPECT_EQ(Key(kApp).SubKeyNames(), (std::vector<std::string>{"Profile_2"}));
  // An empty path would mean the root key itself, so it is refused before anything under the
  // current user is deleted.
  EXPECT_EQ(CRegKeyAccess::DeleteTree(plat::HKeyCurrentUser, ""), kErrorBadKey);
  EXPECT_NE(CRegKeyAccess::DeleteTree(plat::HKeyCurrentUser, std::string(kApp) + "\\Profile_9"), 0u);
}

TEST_F(RegKeyAccessTest, CopyTreeCopiesEveryValueWhateverItsSize) {
  const std::string source = std::string(kApp) + "\\Profile_3";
  plat::RegKey src = Key(source);
  const plat::RegBytes big(100000, 0xAB);  // far beyond 2048 bytes
  ASSERT_EQ(src.SetBinary("Photo", big), 0u);
  ASSERT_EQ(src.SetString("Name", std::string(5000, 'n')), 0u);
  ASSERT_EQ(src.SetDword("Count", 3), 0u);
  // The empty string in the middle matters: lists end with an empty string, so code that stops at
  // the first one would copy only "a".
  ASSERT_EQ(src.SetMultiString("List", {"a", "", "b"}), 0u);
  ASSERT_EQ(src.SetExpandString("Path", "%HOME%/x"), 0u);
  ASSERT_EQ(Key(source + "\\Line\\Deep").SetQword("Q", 1ull << 40), 0u);

  // A null target root means the source's root; the copy is looked up under the current user just
  // below.
  EXPECT_EQ(CRegKeyAccess::CopyTree(plat::HKeyCurrentUser, source, nullptr, std::string(kApp) + "\\Profile_2"), 0u);
  const plat::RegKey copy = plat::RegKey::Open(plat::HKeyCurrentUser, std::string(kApp) + "\\Profile_2");
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy.GetBinary("Photo"), big);
  EXPECT_EQ(copy.GetString("Name"), std::string(5000, 'n'));
  EXPECT_EQ(copy.GetDword("Count"), 3u);
  EXPECT_EQ(copy.GetMultiString("List"), (std::vector<std::string>{"a", "", "b"}));
  plat::RegValueType type = 0;
  plat::RegBytes data;
  // Reads the raw type, because a copy turned into a plain string would hold the same text but no
  // longer be expandable.
  ASSERT_EQ(copy.Query("Path", &type, &data), 0u);
  EXPECT_EQ(type, plat::regtype::ExpandString);
  EXPECT_EQ(plat::RegKey::Open(copy.handle(), "Line\\Deep").GetQword("Q"), 1ull << 40);
  EXPECT_EQ(src.GetBinary("Photo"), big) << "the source stays";
}

TEST_F(RegKeyAccessTest, CopyTreeOntoItselfOrIntoItselfIsRefused) {
  const std::string source = std::string(kApp) + "\\Profile_1";
  ASSERT_EQ(Key(source + "\\Sub").SetDword("v", 1), 0u);
  // Differs from the source only in case, and registry names ignore case, so this is the same key.
  EXPECT_EQ(CRegKeyAccess::CopyTree(plat::HKeyCurrentUser, source, nullptr, "software\\nuv\\DRAVINSEL\\profile_1"),
            kErrorBadKey);
  // A target below the source would have the copy walk into keys it is itself creating.
  EXPECT_EQ(CRegKeyAccess::CopyTree(plat::HKeyCurrentUser, source, plat::HKeyCurrentUser, source + "\\Sub\\Copy"),
            kErrorBadKey);
  EXPECT_EQ(CRegKeyAccess::CopyTree(plat::HKeyCurrentUser, source, nullptr, ""), kErrorBadKey);
  EXPECT_EQ(Key(source).SubKeyNames(), (std::vector<std::string>{"Sub"})) << "nothing changed";
  EXPECT_EQ(Key(source + "\\Sub").SubKeyNames().size(), 0u);
  // Same name under another root is a real copy.
  EXPECT_EQ(CRegKeyAccess::CopyTree(plat::HKeyCurrentUser, source, plat::HKeyLocalMachine, source), 0u);
  EXPECT_EQ(plat::RegKey::Open(plat::HKeyLocalMachine, source + "\\Sub").GetDword("v"), 1u);
  // A sibling whose name only starts like the source is not inside it.
  EXPECT_EQ(CRegKeyAccess::CopyTree(plat::HKeyCurrentUser, source, nullptr, source + "0"), 0u);
}

TEST_F(RegKeyAccessTest, CopyTreeOfAMissingSourceMakesNothing) {
  EXPECT_EQ(CRegKeyAccess::CopyTree(plat::HKeyCurrentUser, std::string(kApp) + "\\Nope", nullptr,
                                    std::string(kApp) + "\\Target"),
            plat::err::FileNotFound);
  // Uses Open, since the Key helper would create the target and hide whether CopyTree had done so.
  EXPECT_FALSE(plat::RegKey::Open(plat::HKeyCurrentUser, std::string(kApp) + "\\Target"));
}

}  // namespace
}  // namespace dravinsel
