// The insertion fields' registry keys: a fresh account gets the three keys
// and shows every kind; stored flags are read as they stand; value names
// give their list name and index, and new fields take the next index.
#include <gtest/gtest.h>

#include "phonemanager/ui/messages/InsertionFieldKeys.h"
#include "platform/registry/RegKey.h"
#include "testing/DataRootFixture.h"

namespace dravinsel {
namespace {

class InsertionFieldKeysTest : public nuvtest::DataRootFixture {
 protected:
  static void SetValue(const char* key, const std::string& name, const char* value) {
    ASSERT_EQ(plat::RegKey::Create(plat::HKeyCurrentUser, key).SetString(name, value), plat::err::Success);
  }
};

TEST_F(InsertionFieldKeysTest, AFreshAccountGetsTheKeysAndShowsEveryKind) {
  EXPECT_EQ(InitInsertionFieldKeys(), (InsertionFieldFlags{true, true, true}));
  for (const char* key : {kMessageTextKey, kMessageListKey, kMessageOptKey}) {
    EXPECT_TRUE(plat::RegKey::Open(plat::HKeyCurrentUser, key).valid()) << key;
  }
  const plat::RegKey options = plat::RegKey::Open(plat::HKeyCurrentUser, kMessageOptKey);
  for (const char* name : {"CK_TEXT", "CK_LIST", "CK_CALC"}) EXPECT_EQ(options.GetString(name), "1") << name;
}

TEST_F(InsertionFieldKeysTest, StoredFlagsAreOnOnlyWhenTheyReadOne) {
  SetValue(kMessageOptKey, "CK_TEXT", "0");
  SetValue(kMessageOptKey, "CK_LIST", "yes");
  EXPECT_EQ(InitInsertionFieldKeys(), (InsertionFieldFlags{false, false, true}));
  const plat::RegKey options = plat::RegKey::Open(plat::HKeyCurrentUser, kMessageOptKey);
  EXPECT_EQ(options.GetString("CK_LIST"), "yes") << "a stored value is left as it is";
  EXPECT_EQ(options.GetString("CK_CALC"), "1") << "only the missing one is written";
}

TEST_F(InsertionFieldKeysTest, ValueNamesGiveListAndIndex) {
  struct Case {
    const char* valueName;
    const char* name;
    int index;
  };
  const Case cases[] = {
      {"str[1]", "str", 1},
      {"Towns[12]", "Towns", 12},
      {"a[b][3]", "a[b]", 3},  // the last "["
      {"Towns[12345678901234567890]", "Towns", 123456789},  // twenty characters between: read, the first nine digits
      {"Towns[123456789012345678901]", "", 0},  // twenty-one: no name
      {"[3]", "", 0},
      {"Towns", "", 0},
      {"Towns[3", "", 0},
      {"Towns[x]", "Towns", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseFieldValueName(c.valueName), (FieldValueName{c.name, c.index})) << c.valueName;
  }
}

TEST_F(InsertionFieldKeysTest, NewFieldsTakeTheHighestIndexPlusOne) {
  EXPECT_EQ(NextTextFieldIndex(), 1) << "no key yet";
  SetValue(kMessageTextKey, "str[1]", "Hello");
  SetValue(kMessageTextKey, "str[3]", "See you");
  EXPECT_EQ(NextTextFieldIndex(), 4);
  SetValue(kMessageListKey, "Towns[2]", "Paris");
  SetValue(kMessageListKey, "Towns[7]", "Lyon");
  SetValue(kMessageListKey, "Days[9]", "Monday");
  EXPECT_EQ(NextListValueIndex("Towns"), 8);
  EXPECT_EQ(NextListValueIndex("Colours"), 1) << "the first value of a new list";
}

}  // namespace
}  // namespace dravinsel
