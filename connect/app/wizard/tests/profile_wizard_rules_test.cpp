// What the profile wizard accepts as typed: names cleaned of the characters
// a file or phone-book entry cannot hold and unique without regard to case
// (the edited profile aside), the proposed names, access point names and
// telephone numbers cleaned at the field, and the remembered access point
// names in the user's hive as sqlite3 reads them.
#include <gtest/gtest.h>

#include "connect/app/wizard/ProfileWizardRules.h"
#include "platform/registry/RegKey.h"
#include "platform/registry/Registry.h"
#include "platform/text/StringUtil.h"
#include "testing/DataRootFixture.h"
#include "testing/OracleProcess.h"

namespace nuvgprs::profilewizard {
namespace {

TEST(ProfileWizardRulesTest, NamesLoseTheCharactersFilesAndEntriesCannotHoldAndTheCaretFollows) {
  struct Case {
    const char* typed;
    std::size_t caret;
    const char* name;
    std::size_t removedBeforeCaret;
  } const cases[] = {
      {"ab/c", 3, "abc", 1},  // a slash typed between two letters: the caret stays after the second
      {"Office", 6, "Office", 0},
      {"a\\b:c*d?e\"f<g>h|i", 17, "abcdefghi", 8},
      {"x:y", 1, "xy", 0},
      {"line\r\nbreak", 11, "linebreak", 2},
      {"", 0, "", 0},
  };
  for (const Case& c : cases) {
    const CleanedText cleaned = CleanProfileName(c.typed, c.caret);
    EXPECT_EQ(cleaned.text, c.name) << c.typed;
    EXPECT_EQ(cleaned.removedBeforeCaret, c.removedBeforeCaret) << c.typed;
  }
}

TEST(ProfileWizardRulesTest, ANameIsTakenWhateverItsCaseButNeverByTheProfileBeingEdited) {
  const std::vector<std::string> names{"Office", "Home WiFi", "My Internet connection 1"};
  EXPECT_TRUE(IsNameTaken(names, "Office"));
  EXPECT_TRUE(IsNameTaken(names, "office"));
  EXPECT_TRUE(IsNameTaken(names, "HOME WIFI"));
  EXPECT_FALSE(IsNameTaken(names, "Office 2"));
  EXPECT_FALSE(IsNameTaken(names, "office", 0)) << "the edited profile keeps its own name, in any case";
  EXPECT_TRUE(IsNameTaken(names, "office", 1));
  EXPECT_FALSE(IsNameTaken({}, "Office"));
}

TEST(ProfileWizardRulesTest, TheProposedNameIsTheFirstNumberNoProfileTakes) {
  struct Case {
    std::uint32_t type;
    std::vector<std::string> names;
    const char* proposal;
  } const cases[] = {
      {0, {}, "My Internet connection 1"},
      {0, {"My Internet connection 1"}, "My Internet connection 2"},
      {0, {"my internet connection 1"}, "My Internet connection 2"},
      {0, {"My Internet connection 2"}, "My Internet connection 1"},
      {1, {"My GSM connection 1", "My GSM connection 2"}, "My GSM connection 3"},
      {2, {}, "My GSM connection 1"},
      {3, {"My Internet connection 1"}, "My WiFi connection 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(ProposeProfileName(c.type, c.names), c.proposal) << c.type;
}

TEST(ProfileWizardRulesTest, AccessPointNamesAndNumbersAreCheckedAndCleanedAtTheField) {
  struct ApnCase {
    const char* apn;
    bool valid;
  } const apns[] = {
      {"internet", true}, {"web.operator.example", true}, {"mms-gw.op2", true}, {"a", true},
      {"", false}, {"internet\"", false}, {"in ternet", false}, {"web..op", false}, {".web", false},
      {"web.", false}, {"-web", false}, {"web-", false}, {"web.-op", false}, {"x\rATD123", false},
      {"abcdefghijklmnopqrstuvwxyz12345", true}, {"abcdefghijklmnopqrstuvwxyz123456", false},
  };
  for (const ApnCase& c : apns) EXPECT_EQ(IsValidApn(c.apn), c.valid) << c.apn;

  EXPECT_EQ(CleanApn("web\".op").text, "web.op");
  EXPECT_EQ(CleanApn("in;ternet\r\nATH", 9).text, "internetATH");
  EXPECT_EQ(CleanApn("in;ternet\r\nATH", 9).removedBeforeCaret, 1u);
  EXPECT_EQ(CleanApn(std::string(40, 'a')).text.size(), kMaxApnChars);

  EXPECT_EQ(CleanPhoneNumber("*99#").text, "*99#");
  EXPECT_EQ(CleanPhoneNumber("+33 (1) 23-45abc").text, "+3312345");
  EXPECT_EQ(CleanPhoneNumber("0123;ATH\r").text, "0123");
  EXPECT_EQ(CleanPhoneNumber("0123p45w6,7").text, "0123p45w6,7");
  EXPECT_EQ(CleanPhoneNumber("12ab3", 4).removedBeforeCaret, 2u);
}

class ApnListStoreTest : public nuvtest::DataRootFixture {
 protected:
  ApnListStoreTest() : DataRootFixture(nuvtest::RegistryKind::Files) {}
  // The stored value's type and bytes, read from the hive file by sqlite3.
  std::string StoredApnList() {
    (void)plat::RegFlushKey(plat::HKeyCurrentUser);
    const auto run = nuvtest::RunOracle({"/usr/bin/sqlite3", "-readonly", plat::RegistryHiveFile(plat::HKeyCurrentUser).string(),
                                         "SELECT type || ':' || hex(data) FROM vals WHERE name = 'APNList';"},
                                        dataRoot());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return std::string(plat::TrimRight(run.out));
  }
};

TEST_F(ApnListStoreTest, TheRememberedNamesAreOneMultiStringOfValidNames) {
  ASSERT_TRUE(SaveApnList({"internet", "", "web.op", "bad\"apn", "INTERNET", "mms"}));
  // Type 7 (multi-string): each name and its zero byte, one more zero byte at the end.
  EXPECT_EQ(StoredApnList(), "7:" + plat::HexEncode(std::string("internet\0web.op\0mms\0\0", 21)));
  EXPECT_EQ(LoadApnList(), (std::vector<std::string>{"internet", "web.op", "mms"}));

  // Written by another program: read up to the first empty name, bad names skipped.
  plat::RegKey key = plat::RegKey::Create(plat::HKeyCurrentUser, kMruKey);
  ASSERT_EQ(key.SetMultiString(kApnListValue, {"a.b", "x y", "c", "", "after"}), 0u);
  EXPECT_EQ(LoadApnList(), (std::vector<std::string>{"a.b", "c"}));
  // A value of another type is ignored.
  ASSERT_EQ(key.SetString(kApnListValue, "internet"), 0u);
  EXPECT_TRUE(LoadApnList().empty());
  ASSERT_TRUE(SaveApnList({}));
  EXPECT_EQ(StoredApnList(), "7:00");
}

}  // namespace
}  // namespace nuvgprs::profilewizard
