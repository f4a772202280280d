// The caller groups and ring tones read from an object store (a fake of the
// store's interface, the object-store commands being another part) with the
// model's character set switched on the phone simulator and put back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "phonemanager/access/sms/GSMSMSGeneric.h"
#include "phonemanager/access/sms/ObjectStoreNames.h"
#include "phonemanager/access/tests/TransportFixture.h"
#include "phonemanager/access/tests/sms_phone.h"

namespace dravinsel {
namespace {

class FakeObjectStore : public CObjectStore {
 public:
  int ListObjects(std::vector<ObjectStoreEntry>* entries, int category, bool extended) override {
    categories.push_back(category);
    EXPECT_TRUE(extended);
    *entries = listing;
    return result;
  }
  int HasVObjects() override { return vObjects; }

  std::vector<ObjectStoreEntry> listing;
  int result = 1;
  int vObjects = 1;
  std::vector<int> categories;
};

ObjectStoreEntry Entry(std::string key, std::string name) {
  ObjectStoreEntry e;
  e.identifier = "00000000000000000001";
  e.value6 = std::move(key);
  e.value8 = std::move(name);
  return e;
}

std::string Charset(CATPhoneChannel& at) {
  char value[64] = {};
  return at.QueryValue("+CSCS?", value, sizeof value) == 1 ? std::string(value) : std::string("(none)");
}

class SmsObjectStoreTest : public transporttest::TransportFixture {};

// A phone whose Unicode character set is UCS2.
nuvtest::PhoneState Ucs2Phone() {
  nuvtest::PhoneState state;
  state.charsets = {nuvtest::TeCharset::Gsm, nuvtest::TeCharset::Ucs2};
  return state;
}

TEST_F(SmsObjectStoreTest, CallerGroupsInTheStoresCharacterSet) {
  smstest::SmsLine<GSMSMS_Generic> line(log(), Ucs2Phone());
  FakeObjectStore store;
  // UCS2 names as hexadecimal, an entry without a key, a repeated key.
  store.listing = {Entry("1", "00460061006D0069006C00690065"), Entry("", "0058"), Entry("2", "00C4007200670065"),
                   Entry("1", "0046007200650075006E00640065")};
  CallerGroupMap groups{{"old", "kept"}};
  EXPECT_EQ(ReadCallerGroups(&store, &line.model, groups), 1);
  EXPECT_EQ(store.categories, std::vector<int>{CObjectStore::kCategoryCallerGroups});
  EXPECT_EQ(groups, (CallerGroupMap{{"old", "kept"}, {"1", "Freunde"}, {"2", "\xC4rge"}}));
  EXPECT_EQ(line.Sent("+CSCS=\"UCS2\""), 1u);
  EXPECT_EQ(Charset(line.model), "\"GSM\"");  // put back
}

TEST_F(SmsObjectStoreTest, RingTonesAndWhatIsNotRead) {
  smstest::SmsLine<GSMSMS_Generic> line(log(), Ucs2Phone());
  FakeObjectStore store;
  store.vObjects = 0;  // names in UCS2 without switching the phone
  store.listing = {Entry("7", "0042006500650070")};
  store.result = (22 << 16) + 2;  // "not found" counts as an empty category, with what came
  RingToneMap tones{{"stale", RingToneName{"x", "y"}}};
  EXPECT_EQ(ReadRingTones(&store, &line.model, tones), 1);
  EXPECT_EQ(tones, (RingToneMap{{"7", RingToneName{"Beep", kRingToneIdentifier}}}));
  EXPECT_EQ(line.Sent("+CSCS="), 0u);

  // A failed listing leaves the map as it was.
  store.result = 2;
  EXPECT_EQ(ReadRingTones(&store, &line.model, tones), 1);
  EXPECT_EQ(tones.size(), 1u);

  // No store, no model: nothing asked, nothing changed.
  EXPECT_EQ(ReadRingTones(nullptr, &line.model, tones), 0);
  CallerGroupMap groups;
  EXPECT_EQ(ReadCallerGroups(&store, nullptr, groups), 0);
  EXPECT_TRUE(groups.empty());
  EXPECT_EQ(tones.size(), 1u);
}

}  // namespace
}  // namespace dravinsel
