// What the real-phone device object answers about its memories, its
// identity texts and the object store, against the stateful simulator on a
// fake COM port: the memory-information codes (stored and live), empty
// identity answers told apart from failed ones, the anchor operations of a
// phone without object store and the object version check.
#include <gtest/gtest.h>

#include "phonemanager/access/device/PhoneProfileKeys.h"
#include "phonemanager/access/tests/GsmDeviceTestSupport.h"

namespace dravinsel::gsmtest {
namespace {

namespace key = profilekey;

class GsmDeviceMemoryTest : public GsmDeviceFixture {};

nuvtest::PhoneState WithEntriesAndMessages() {
  nuvtest::PhoneState state;
  state.phoneBooks[0].entries[1] = {"+4917012345", "Anna"};
  state.phoneBooks[0].entries[2] = {"0301234", "Bernd"};
  state.phoneBooks[0].entries[9] = {"112", "Notruf"};
  state.phoneBooks[1].entries[7] = {"+33612345678", "Chloe"};
  return state;
}

TEST_F(GsmDeviceMemoryTest, EveryMemoryCodeAnswersFromTheProfileOrThePhone) {
  CGSMPhoneDevice& device = Connected(WithEntriesAndMessages());
  for (const char* text : {"One", "Two"}) {
    nuvtest::SmsMessage sms;
    sms.smsc = "+491710760000";
    sms.address = "+4917099887";
    sms.text = text;
    ASSERT_TRUE(phone_->IncomingMessage(sms).has_value());
  }
  // What the first connection stored, and what the phone holds now.
  struct Case {
    int code;
    int answer;
  };
  const Case cases[] = {
      {0, 250}, {1, 3},   {2, 500}, {3, 1},   {4, 30},  {5, 2},   {6, 100}, {7, 0},  {8, 1},
      {9, 250}, {10, 14}, {11, 20}, {12, 1},  {13, 500}, {14, 30}, {15, 40}, {16, 0}, {17, -1},
      {18, -1}, {19, -1}, {20, -1}, {21, -1}, {22, 0},  {23, -1}, {24, 0},  {25, -1}, {26, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(device.GetMemoryInfo(c.code), c.answer);
  }
  // The live codes selected memories behind the caches' back: the next
  // reading selects its memory again and still finds its entries.
  ASSERT_EQ(device.ReadPhoneBook(2, 1, 500), 1);
  EXPECT_EQ(manager_.entries, (std::vector<ReadEntry>{{2, 7, "Chloe", "+33612345678"}}));
  ASSERT_EQ(device.ReadMessages(1), 1);
  EXPECT_EQ(manager_.messages.size(), 2u);
}

TEST_F(GsmDeviceMemoryTest, WithoutAPhoneTheLiveCodesAreUnknownAndTheStoredOnesStay) {
  CGSMPhoneDevice& device = Connected(WithEntriesAndMessages());
  device.Disconnect();
  for (int code : {1, 3, 5, 7, 17, 23, 25}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(device.GetMemoryInfo(code), -1);
  }
  EXPECT_EQ(device.GetMemoryInfo(0), 250);
  EXPECT_EQ(device.GetMemoryInfo(6), 100);
  // The zero rule: a stored vCard size 0 is "not known" once vCards are on.
  ASSERT_EQ(device.WriteProfileInt(key::kVCardEnabled.name, 1), 1);
  EXPECT_EQ(device.GetMemoryInfo(16), -1);
  EXPECT_EQ(device.ReadProfileInt(key::kPbsVCardSize), -1);
}

TEST_F(GsmDeviceMemoryTest, APhoneThatRefusesAMemoryGivesAnUnknownFillLevel) {
  nuvtest::PhoneState state = WithEntriesAndMessages();
  CGSMPhoneDevice& device = Connected(state);
  phone_->AddFamily(std::make_unique<FailingCommand>("+CPBS", "+CME ERROR: 3"));
  phone_->AddFamily(std::make_unique<FailingCommand>("+CPMS", "+CMS ERROR: 302"));
  EXPECT_EQ(device.GetMemoryInfo(1), -1);
  EXPECT_EQ(device.GetMemoryInfo(5), -1);
  EXPECT_EQ(device.GetMemoryInfo(0), 250);
}

// An identity text the phone answers empty is a text: the first connection
// stores it and later ones match it. A query that gets no answer is not:
// nothing of the identity is stored.
TEST_F(GsmDeviceMemoryTest, AnEmptyIdentityAnswerIsATextAndAFailedOneIsNot) {
  struct Case {
    const char* name;
    std::string revision;
    std::string serial;
    const char* failing;  // command answered ERROR, or none
    int connected;
    int profileCheck;
  };
  const Case cases[] = {
      {"empty revision", "", "351234567890125", nullptr, 1, 1},
      {"empty serial number", "1.00", "", nullptr, 1, 1},
      {"revision not answered", "1.00", "351234567890125", "+CGMR", 0, 0},
      {"serial number not answered", "1.00", "351234567890125", "+CGSN", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nuvtest::PhoneState state;
    state.identity.revision = c.revision;
    state.identity.serialNumber = c.serial;
    nuvtest::PhoneSim& phone = Phone(state);
    if (c.failing != nullptr) phone.AddFamily(std::make_unique<FailingCommand>(c.failing, "ERROR"));
    plat::RegKey section = Profile(ComLine(4));
    // What an earlier profile left is not touched by a failed first reading.
    (void)section.SetDword(key::kProfileCheck.name, 0);
    for (std::string_view name : {key::kProfileManufacturer, key::kProfileRevision, key::kProfileSerial}) {
      (void)section.SetString(name, "-");
    }
    CGSMPhoneDevice& device = Device();
    EXPECT_EQ(device.ConnectProfile(nullptr), c.connected);
    EXPECT_EQ(device.ReadProfileInt(key::kProfileCheck), c.profileCheck);
    if (c.profileCheck == 1) {
      EXPECT_EQ(device.ReadProfileString(key::kProfileRevision), c.revision);
      EXPECT_EQ(device.ReadProfileString(key::kProfileSerial), c.serial);
      EXPECT_EQ(device.CheckProfileIdentity(), 1) << trace().All();
    } else {
      EXPECT_EQ(device.ReadProfileString(key::kProfileManufacturer), "-");
      EXPECT_EQ(device.ReadProfileString(key::kProfileRevision), "-");
      EXPECT_EQ(device.CheckProfileIdentity(), 0);
    }
    device.Disconnect();
  }
}

TEST_F(GsmDeviceMemoryTest, IdentityTextsLoseOneQuoteAtEachEndAndOperatorsTheirFullLength) {
  nuvtest::PhoneState state;
  state.identity.manufacturer = "\"Velmoran";  // a firmware that quotes only the start
  state.identity.model = "\"VX-9\"";
  const std::string longName(80, 'N');
  state.network.operators[0].longName = longName;
  Phone(state);
  (void)Profile(ComLine(4));
  CGSMPhoneDevice& device = Device();
  ASSERT_EQ(device.ConnectProfile(nullptr), 1);
  EXPECT_EQ(device.ReadProfileString(key::kProfileManufacturer), "Velmoran");
  EXPECT_EQ(device.ReadProfileString(key::kProfileModel), "VX-9");
  EXPECT_EQ(device.ReadProfileString(key::kProfileOperator), longName);

  struct Case {
    const char* text;
    const char* stripped;
  };
  const Case cases[] = {{"\"NET 1\"", "NET 1"}, {"abc", "abc"}, {"\"", ""}, {"\"\"", ""}, {"a\"", "a"}};
  for (const Case& c : cases) EXPECT_EQ(CGSMPhoneDevice::StripQuotes(c.text), c.stripped) << c.text;
}

TEST_F(GsmDeviceMemoryTest, IncomingCallsAreThoseTheProfileStored) {
  CGSMPhoneDevice& device = Connected();
  EXPECT_EQ(device.IsIncomingCallEnabled(), 0);
  ASSERT_EQ(device.WriteProfileInt(key::kIncomingCallEnabled.name, 1), 1);
  EXPECT_EQ(device.IsIncomingCallEnabled(), 1);
}

// Without an object store there is nothing to prepare or anchor while
// vCards are off; a profile that says vCards are on cannot be served.
TEST_F(GsmDeviceMemoryTest, TheAnchorOperationsAnswerByTheVCardSetting) {
  CGSMPhoneDevice& device = Connected();
  using Op = int (*)(CGSMPhoneDevice&);
  struct Case {
    const char* name;
    Op op;
  };
  const Case cases[] = {
      {"PrepareObjectStore", [](CGSMPhoneDevice& d) { return d.PrepareObjectStore(); }},
      {"UpdateSyncAnchors", [](CGSMPhoneDevice& d) { return d.UpdateSyncAnchors(1, 1, 1, 1); }},
      {"RefreshObjectList", [](CGSMPhoneDevice& d) { return d.RefreshObjectList(4); }},
      {"ResetSyncAnchors", [](CGSMPhoneDevice& d) { return d.ResetSyncAnchors(); }},
      {"SetSyncAnchor", [](CGSMPhoneDevice& d) { return d.SetSyncAnchor(5, 1); }},
  };
  for (int enabled : {0, 1}) {
    ASSERT_EQ(device.WriteProfileInt(key::kVCardEnabled.name, enabled), 1);
    for (const Case& c : cases) EXPECT_EQ(c.op(device), enabled == 0 ? 1 : 0) << c.name << " " << enabled;
  }
}

TEST_F(GsmDeviceMemoryTest, TheObjectVersionOfAPhoneWithoutObjectStoreIsChecked) {
  CGSMPhoneDevice& device = Connected();
  float version = 0.0f;
  EXPECT_EQ(device.GetObjectVersion(version), 1);
  EXPECT_EQ(version, -1.0f);
  EXPECT_EQ(device.CheckObjectVersion(), 1);
  EXPECT_EQ(device.CheckProfileIdentity(), 1);

  // A profile made with an object store of version 2 is another phone.
  CPhoneProfile profile;
  profile.Bind(kProfile);
  ASSERT_EQ(profile.WriteFloat(key::kObjectVersion, 2.0f), 1);
  EXPECT_EQ(device.CheckObjectVersion(), 0);
  EXPECT_TRUE(trace().Has("CheckObjectVersion(-1.000000,2.000000)")) << trace().All();
  EXPECT_EQ(device.CheckProfileIdentity(), 0);
}

}  // namespace
}  // namespace dravinsel::gsmtest
