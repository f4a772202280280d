// The object store of a connected phone through the real-phone device
// object: the first connection stores what the store offers, reads hand
// every object to the manager, the read after the anchors were set brings
// only the changes, and writes and deletions reach the phone.
#include <gtest/gtest.h>

#include <tuple>

#include "phonemanager/access/device/PhoneProfileKeys.h"
#include "phonemanager/access/models/VCardContacts.h"
#include "phonemanager/access/tests/GsmDeviceTestSupport.h"
#include "testing/tests/ChildProcess.h"

namespace dravinsel::gsmtest {
namespace {

class GsmDeviceObjectStoreTest : public GsmDeviceFixture {};

std::string VCard(std::string_view name) {
  return "BEGIN:VCARD\r\nVERSION:2.1\r\nN:" + std::string(name) + "\r\nEND:VCARD\r\n";
}
std::string Event(std::string_view summary) {
  return "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nSUMMARY:" + std::string(summary) +
         "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

nuvtest::PhoneState MarvoPhone(std::string version = "2.04") {
  nuvtest::PhoneState state;
  state.identity.manufacturer = "MARVO";
  state.identity.model = "MX-301";
  state.objectStore.version = std::move(version);
  (void)state.objectStore.Add(4, VCard("Anna"));
  (void)state.objectStore.Add(4, VCard("Bernd"));
  (void)state.objectStore.Add(5, Event("Meeting"), {}, "VCAL");
  state.objectStore.changes.clear();
  return state;
}

TEST_F(GsmDeviceObjectStoreTest, FullReadThenOnlyTheChangesReachTheManager) {
  CGSMPhoneDevice& device = Connected(MarvoPhone());
  ASSERT_NE(device.GetObjectStore(), nullptr);
  EXPECT_EQ(device.IsVCardEnabled(), 1);
  EXPECT_EQ(device.IsVEventEnabled(), 1);
  EXPECT_EQ(device.IsVCardIndexed(), 0);
  EXPECT_EQ(device.IsUTCCompatible(), 0);
  float version = 0;
  EXPECT_EQ(device.GetObjectVersion(version), 1);
  EXPECT_FLOAT_EQ(version, 2.04f);
  EXPECT_EQ(device.CheckProfileIdentity(), 1) << "the stored version is the live one";

  ASSERT_EQ(device.ReadContactObjects(-1, -1), 1);
  EXPECT_EQ(device.WasContactReadIncremental(), 0);
  ASSERT_EQ(manager_.objects.size(), 2u);
  EXPECT_EQ(manager_.objects[0].text, VCard("Anna"));
  EXPECT_EQ(manager_.objects[0].change, -1);
  ASSERT_EQ(device.ReadEvents(), 1);
  ASSERT_EQ(manager_.objects.size(), 3u);
  EXPECT_EQ(manager_.objects[2].kind, 'e');
  EXPECT_EQ(device.UpdateSyncAnchors(1, 1, 1, 1), 1);

  // Edits on the phone after the synchronisation.
  const std::string changed = phone_->WithState([](nuvtest::PhoneState& s) {
    (void)s.objectStore.Modify(s.objectStore.objects[1].id, VCard("Bernadette"));
    return s.objectStore.objects[1].id;
  });
  manager_.objects.clear();
  ASSERT_EQ(device.ReadContactObjects(-1, -1), 1);
  EXPECT_EQ(device.WasContactReadIncremental(), 1);
  EXPECT_EQ(manager_.objects, (std::vector<FakeManager::ObjectRead>{{'c', -1, true, VCard("Bernadette"), changed, 3}}));
  manager_.objects.clear();
  ASSERT_EQ(device.ReadEvents(), 1);
  EXPECT_EQ(device.WasEventReadIncremental(), 1);
  EXPECT_TRUE(manager_.objects.empty()) << "no event changed";

  // Writes and deletions.
  std::string name = "New";
  EXPECT_EQ(device.WriteContactObject(name, 30, VCard("Chloe")), 1);
  EXPECT_EQ(name.size(), 20u) << "the phone's identifier";
  EXPECT_EQ(device.DeleteContactObject(name), 1);
  EXPECT_EQ(device.DeleteContactObject("00000000000000000999"), 1) << "gone already";
  std::string eventName = "E";
  EXPECT_EQ(device.WriteCalendarObject(eventName, 30, Event("Lunch")), 1);
  const auto received = phone_->WithState([](nuvtest::PhoneState& s) { return s.objectStore.received; });
  EXPECT_EQ(received, (std::vector<std::string>{VCard("Chloe"), Event("Lunch")}));
}

TEST_F(GsmDeviceObjectStoreTest, WithoutAnObjectStore) {
  CGSMPhoneDevice& device = Connected();
  EXPECT_EQ(device.GetObjectStore(), nullptr);
  EXPECT_EQ(device.ReadContactObjects(1, 10), 0);
  EXPECT_EQ(device.ReadEvents(), 0);
  std::string name = "x";
  EXPECT_EQ(device.WriteContactObject(name, 30, "data"), 0);
  EXPECT_EQ(device.UpdateSyncAnchors(1, 1, 1, 1), 1) << "vCards not enabled: nothing to do";
  float version = 0;
  EXPECT_EQ(device.GetObjectVersion(version), 1);
  EXPECT_FLOAT_EQ(version, -1.0f);
}

// What the phone received decodes, in an independent reader (python3-gammu
// run as a process), to the fields written: the transfer is byte-exact.
TEST_F(GsmDeviceObjectStoreTest, TheVCardsThePhoneReceivedDecodeToTheFieldsWritten) {
  CGSMPhoneDevice& device = Connected(MarvoPhone());
  const std::string vcard =
      "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8:M\xC3\xBCller;J\xC3\xBCrgen\r\nTEL;CELL:+4917012345\r\n"
      "EMAIL;INTERNET:j@example.org\r\nNOTE:semi\\;colon \"quoted\"\r\nEND:VCARD\r\n";
  std::string name = "J\"rgen;\r+CPBW=1";
  ASSERT_EQ(device.WriteContactObject(name, 30, vcard), 1);
  const std::string received = phone_->WithState([](nuvtest::PhoneState& s) { return s.objectStore.received.back(); });
  ASSERT_EQ(received, vcard);
  phonesimtest::ChildProcess oracle({"/usr/bin/python3", "-c",
                                     "import sys, gammu\n"
                                     "data = sys.stdin.buffer.read().decode('utf-8')\n"
                                     "for e in gammu.DecodeVCARD(data)['Entries']:\n"
                                     "    print(e['Type'] + '=' + str(e['Value']))\n"},
                                    {}, false);
  oracle.Write(received);
  oracle.CloseInput();
  const std::string decoded = oracle.ReadAll(20000);
  EXPECT_EQ(oracle.Wait(20000), 0);
  EXPECT_NE(decoded.find("Text_LastName=M\xC3\xBCller\n"), std::string::npos) << decoded;
  EXPECT_NE(decoded.find("Text_FirstName=J\xC3\xBCrgen\n"), std::string::npos) << decoded;
  EXPECT_NE(decoded.find("Number_Mobile=+4917012345\n"), std::string::npos) << decoded;
  EXPECT_NE(decoded.find("Text_Email=j@example.org\n"), std::string::npos) << decoded;
  EXPECT_NE(decoded.find("Text_Note=semi;colon \"quoted\"\n"), std::string::npos) << decoded;
}

// What the first connection stores of the store, and what every connection
// writes again, for a store of named objects and an indexed one; the
// identity check of the next connection finds the same phone.
struct StoredStoreCase {
  const char* version;
  bool indexed;
  int vCardStart, vCardStop;
};

class GsmDeviceStoredStoreTest : public GsmDeviceFixture, public ::testing::WithParamInterface<StoredStoreCase> {};

TEST_P(GsmDeviceStoredStoreTest, TheProfileKeepsWhatTheStoreOffersAndFindsItAgain) {
  const StoredStoreCase& c = GetParam();
  manager_.document = true;
  CGSMPhoneDevice& device = Connected(MarvoPhone(c.version));
  ASSERT_NE(device.GetObjectStore(), nullptr);
  EXPECT_EQ(manager_.assignedPositions, std::vector<bool>{c.indexed}) << "the document numbers its vCard contacts";
  EXPECT_EQ(device.IsVCardIndexed(), c.indexed ? 1 : 0);
  EXPECT_EQ(device.ReadProfileInt("VCardTypesSize", -1), 5);
  const char* const typeNames[] = {"None", "Work", "Personal", "Fax", "Mobile"};
  for (int i = 0; i < 5; ++i) {
    std::string name;
    device.GetSpecialType(name, i);
    EXPECT_EQ(name, typeNames[i]) << i;
  }
  // The number-type map: the document's main, mobile, fax, assistant,
  // switchboard, home and home-fax numbers to the phone's types above (a
  // mobile number must come back as "Mobile", never as a private one).
  const int numberTypes[] = {0, 4, 3, -1, 1, 2, -1};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(device.GetFieldMap(i), numberTypes[i]) << i;
  const std::pair<const char*, int> stored[] = {
      {"PBS_VCARD_Start", c.vCardStart}, {"PBS_VCARD_Stop", c.vCardStop}, {"PBS_VCARD_MaxName", 100},
      {"PBS_VCARD_MaxNumber", 20},       {"SIMAllowedPerContactNb", 99},  {"TELAllowedPerContactNb", 0},
      {"VCARDAllowedPerContactNb", 3},   {"SameTypeContactAllowedNb", 99}, {"CommentMaxLen", 165},
      {"StreetAddressMaxLen", 50},       {"ZipCodeAddressMaxLen", 20},    {"ShareItemMemory", 1},
  };
  for (const auto& [name, value] : stored) EXPECT_EQ(device.ReadProfileInt(name, -7), value) << name;
  // Every connection writes the capabilities again.
  (void)device.WriteProfileInt("CommentMaxLen", 7);
  ASSERT_EQ(device.ConnectProfile(nullptr), 1);
  EXPECT_EQ(device.ReadProfileInt("CommentMaxLen", -7), 165);
  EXPECT_EQ(device.CheckProfileIdentity(), 1) << "the same phone";
  // The memory codes as the manager asks them at every connection.
  for (int code = 0; code < 26; ++code) (void)device.GetMemoryInfo(code);
  EXPECT_EQ(device.CheckProfileIdentity(), 1) << "after the memory codes too";
}

INSTANTIATE_TEST_SUITE_P(Versions, GsmDeviceStoredStoreTest,
                         ::testing::Values(StoredStoreCase{"2.04", false, -1, -1}, StoredStoreCase{"1.0", true, 1, 10}),
                         [](const auto& info) { return std::string(info.param.indexed ? "Indexed" : "Objects"); });

// The name length of an indexed vCard memory is one less while the
// connection talks UCS-2 (the character set the model chose), as the phone
// counts the name's marker in it.
TEST_F(GsmDeviceObjectStoreTest, TheIndexedNameLengthFollowsTheCharacterSet) {
  struct Case {
    const char* what;
    std::vector<nuvtest::TeCharset> charsets;
    int text;
  } const cases[] = {
      {"GSM", {nuvtest::TeCharset::Gsm, nuvtest::TeCharset::Ira}, 30},
      {"UCS-2", {nuvtest::TeCharset::Gsm, nuvtest::TeCharset::Ucs2}, 29},
      {"UTF-8", {nuvtest::TeCharset::Gsm, nuvtest::TeCharset::Utf8}, 30},
  };
  for (const Case& c : cases) {
    nuvtest::PhoneState state = MarvoPhone("1.0");
    state.charsets = c.charsets;
    state.objectStore.vcardTextLength = 30;
    state.objectStore.vcardLast = 50;
    CGSMPhoneDevice& device = Connected(std::move(state));
    auto* vcards = dynamic_cast<CVCardContacts*>(device.GetObjectStore());
    ASSERT_NE(vcards, nullptr) << c.what;
    int first = 0, last = 0, text = 0, number = 0;
    EXPECT_EQ(vcards->GetVCardLimits(&first, &last, &text, &number), 1) << c.what;
    EXPECT_EQ(std::tuple(first, last, text, number), std::tuple(1, 50, c.text, 20)) << c.what;
  }
}

// The live codes of the object store: vCards, events and tasks in use.
TEST_F(GsmDeviceObjectStoreTest, TheLiveCodesCountTheStoresObjects) {
  CGSMPhoneDevice& device = Connected(MarvoPhone());
  EXPECT_EQ(device.GetMemoryInfo(17), 2);
  EXPECT_EQ(device.GetMemoryInfo(23), 1);
  EXPECT_EQ(device.GetMemoryInfo(25), device.IsVTodoEnabled() != 0 ? 0 : -1);
  phone_->WithState([](nuvtest::PhoneState& s) {
    (void)s.objectStore.Add(4, VCard("Clara"));
    return 0;
  });
  EXPECT_EQ(device.GetMemoryInfo(17), 3) << "asked of the phone each time";
  CGSMPhoneDevice& plain = Connected();
  for (const int code : {17, 23, 25}) EXPECT_EQ(plain.GetMemoryInfo(code), -1) << code;
}

}  // namespace
}  // namespace dravinsel::gsmtest
