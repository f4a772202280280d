// Reading a connected phone through the real-phone device object: the phone
// book with its memory selection and limits, the voice-mail number, and the
// messages of a memory with their raw user data.
#include <gtest/gtest.h>

#include "phonemanager/access/tests/GsmDeviceTestSupport.h"
#include "phonemanager/access/tests/sms_phone.h"

namespace dravinsel::gsmtest {
namespace {

// Each test prepares a simulated phone, drives a CGSMPhoneDevice against it and checks three
// sides: the value the call answers, what the device handed to manager_, and what the phone then
// holds. Most tests start connected through Connected(); those about behaviour without a
// connection set up Phone(), and a Profile() where one is needed, and take Device() before
// anything has connected. The value 1 with nothing in manager_ means an empty memory, while 0
// means the read did not take place, and several tests guard that difference.
class GsmDeviceReadTest : public GsmDeviceFixture {};

nuvtest::PhoneState WithContacts() {
  nuvtest::PhoneState state;
  state.phoneBooks[0].entries[1] = {"+4917012345", "Anna"};
  state.phoneBooks[0].entries[2] = {"0301234", "Bernd"};
  state.phoneBooks[0].entries[250] = {"112", "Last"};
  // The phone holds this name in UTF-8, and the phone book test expects the é to arrive at the
  // manager as the single byte 0xE9.
  state.phoneBooks[1].entries[7] = {"+33612345678", "Chloé"};
  // Appended behind the existing books, so that positions 0 and 1 used above keep their meaning.
  // Its entry 1 is the number the voice-mail test expects.
  state.phoneBooks.push_back(nuvtest::PhoneBook{"MN", 1, 2, 20, 14, true, {{1, {"+491713300", "Mailbox"}}}});
  return state;
}

TEST_F(GsmDeviceReadTest, TheWholePhoneBookOfEachMemoryGoesToTheManager) {
  CGSMPhoneDevice& device = Connected(WithContacts());
  // Memory 1 is phoneBooks[0] of the state, and both ends of the range count: entry 250 is
  // delivered too. The unused indexes between 2 and 250 produce no records.
  ASSERT_EQ(device.ReadPhoneBook(1, 1, 250), 1);
  EXPECT_EQ(manager_.entries, (std::vector<ReadEntry>{{1, 1, "Anna", "+4917012345"},
                                                      {1, 2, "Bernd", "0301234"},
                                                      {1, 250, "Last", "112"}}));
  // Cleared so that the next comparison sees only what the second read delivers.
  manager_.entries.clear();
  ASSERT_EQ(device.ReadPhoneBook(2, 1, 500), 1);
  EXPECT_EQ(manager_.entries, (std::vector<ReadEntry>{{2, 7, "Chlo\xE9", "+33612345678"}}));
  // A memory the phone does not have reads nothing and is no failure.
  manager_.entries.clear();
  EXPECT_EQ(device.ReadPhoneBook(64, 1, 10), 1);
  EXPECT_TRUE(manager_.entries.empty());
}

TEST_F(GsmDeviceReadTest, SingleEntriesAreReadWithinTheMemoryLimits) {
  CGSMPhoneDevice& device = Connected(WithContacts());
  struct Case {
    int memory;
    int index;
    int result;
    const char* text;
    const char* number;
  };
  // Index 0 and index 251 lie outside memory 1, index 3 lies inside but is empty, and memory 3
  // cannot be read. All four answer 0 with empty texts, so the caller cannot tell them apart by
  // the result.
  const Case cases[] = {
      {1, 1, 1, "Anna", "+4917012345"}, {1, 250, 1, "Last", "112"}, {1, 0, 0, "", ""},
      {1, 251, 0, "", ""},              {1, 3, 0, "", ""},          {3, 1, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    // Filled beforehand, because a read that finds nothing must empty both strings and not leave
    // the caller's old values standing.
    std::string text = "x";
    std::string number = "y";
    EXPECT_EQ(device.ReadPhoneBookEntry(c.memory, c.index, text, number), c.result);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(number, c.number);
  }
  // Still 250 after index 0, index 251, the empty index 3 and memory 3 were asked for: none of
  // them changes it.
  EXPECT_EQ(device.lastPhoneBookIndex(), 250);
}

TEST_F(GsmDeviceReadTest, WrittenAndDeletedEntriesReachThePhone) {
  CGSMPhoneDevice& device = Connected(WithContacts());
  const std::string name = "Dora";
  const std::string number = "+4930999";
  ASSERT_EQ(device.WritePhoneBookEntry(1, 5, &name, &number), 1);
  ASSERT_EQ(device.DeletePhoneBookEntry(1, 2), 1);
  phone_->WithState([](nuvtest::PhoneState& s) {
    // The phone's entry puts the number before the name, the reverse of the arguments of
    // WritePhoneBookEntry.
    EXPECT_EQ(s.phoneBooks[0].entries.at(5), (nuvtest::PhoneBookEntry{"+4930999", "Dora"}));
    EXPECT_EQ(s.phoneBooks[0].entries.count(2), 0u);
  });
}

TEST_F(GsmDeviceReadTest, TheVoiceMailNumberComesFromTheMailboxMemory) {
  CGSMPhoneDevice& device = Connected(WithContacts());
  std::string number;
  ASSERT_EQ(device.GetVoiceMailNumber(number), 1);
  EXPECT_EQ(number, "+491713300");
}

TEST_F(GsmDeviceReadTest, TheMessagesOfAMemoryGoToTheManagerWithTheirMemoryAndUserData) {
  CGSMPhoneDevice& device = Connected();
  for (const char* text : {"First message", "Second one"}) {
    nuvtest::SmsMessage sms;
    sms.smsc = "+491710760000";
    sms.address = "+4917099887";
    sms.text = text;
    ASSERT_TRUE(phone_->IncomingMessage(sms).has_value());
  }
  manager_.document = true;
  ASSERT_EQ(device.ReadMessages(1), 1);
  ASSERT_EQ(manager_.messages.size(), 2u);
  EXPECT_EQ(manager_.messages[0].text, "First message");
  EXPECT_EQ(manager_.messages[1].text, "Second one");
  for (const RawMessageRecord& m : manager_.messages) {
    EXPECT_EQ(m.memory, 1);
    EXPECT_EQ(m.number, "+4917099887");
  }
  // One pair for the whole read, memory 1 with a count of 2, and not one pair for each message.
  EXPECT_EQ(manager_.pdus, (std::vector<std::pair<int, std::size_t>>{{1, 2}}));
  EXPECT_EQ(device.selectedMessageMemory(), 1);
  // The phone memory is empty: nothing read, no failure.
  manager_.messages.clear();
  EXPECT_EQ(device.ReadMessages(2), 1);
  EXPECT_TRUE(manager_.messages.empty());
}

TEST_F(GsmDeviceReadTest, WithoutAConnectionEveryReadAnswersItsNotAvailableValue) {
  // The phone exists but nothing connects to it, so the zeros below come from the missing
  // connection and not from a missing phone.
  Phone();
  CGSMPhoneDevice& device = Device();
  std::string text;
  std::string number;
  EXPECT_EQ(device.ReadPhoneBookEntry(1, 1, text, number), 0);
  // Nothing was read: no read of a whole memory may pass for an empty one.
  EXPECT_EQ(device.ReadPhoneBook(1, 1, 10), 0);
  EXPECT_EQ(device.ReadMessages(1), 0);
  EXPECT_EQ(device.GetVoiceMailNumber(number), 0);
  EXPECT_EQ(device.CheckProfileIdentity(), 0);
  EXPECT_EQ(device.SuspendPolling(), 0);
  EXPECT_TRUE(manager_.entries.empty());
  EXPECT_TRUE(manager_.messages.empty());
}

TEST_F(GsmDeviceReadTest, CodeAndLockOperationsGoToThePhoneAndAnswerTheirValueWithoutOne) {
  Phone();
  (void)Profile(ComLine(4));
  CGSMPhoneDevice& device = Device();
  EXPECT_EQ(device.ChangePassword("SC", "0000", "4321"), 0);
  // The answer without a connection is 2, while the connected phone answers 0 further down. A
  // caller that only tests for non-zero would take "not known" for a lock that is set.
  EXPECT_EQ(device.GetFacilityLock("SC"), 2);
  EXPECT_EQ(device.WaitSimReady(), 2);
  EXPECT_EQ(device.SetMessageIndication(0, 0, 0, 0, 0), 0);

  // The port pointer may be null when the caller does not need the port number.
  ASSERT_EQ(device.ConnectProfile(nullptr), 1);
  EXPECT_EQ(device.GetFacilityLock("SC"), 0);
  EXPECT_EQ(device.ChangePassword("SC", "0000", "4321"), 1);
  // The old password comes before the new one in the call. Looking into the SIM state proves that
  // the change reached the phone and was not merely reported as done.
  EXPECT_EQ(phone_->WithState([](nuvtest::PhoneState& s) { return s.sim.pin; }), "4321");
  EXPECT_EQ(device.SetMessageIndication(2, 1, 0, 0, 0), 1);
}

TEST_F(GsmDeviceReadTest, DialAndUnicodeQuestionsConnectOnDemand) {
  Phone();
  (void)Profile(ComLine(4));
  CGSMPhoneDevice& device = Device();
  // Asked before IsDialEnabled on purpose: that call leaves a connection behind, and the check for
  // a null model object would then prove nothing.
  EXPECT_EQ(device.IsUnicodeCapable(), 1);
  EXPECT_EQ(device.GetModelObject(), nullptr);  // connected only to ask
  EXPECT_EQ(device.IsDialEnabled(), 1);
  EXPECT_NE(device.GetModelObject(), nullptr);  // stays connected
  // No phone: dialling is not refused for that, Unicode is not known.
  lines_.clear();
  // Drops the connection IsDialEnabled left open, so that both questions have to look for a phone
  // again and find none.
  device.Disconnect();
  EXPECT_EQ(device.IsDialEnabled(), 1);
  EXPECT_EQ(device.IsUnicodeCapable(), 0);
}

// A phone that passed the identity check and then refuses to select a
// memory ("+CME ERROR: 3") has not been read: the read fails, nothing
// reaches the manager, and the refusal alone does not make it another phone.
TEST_F(GsmDeviceReadTest, AMemoryThePhoneRefusesToSelectIsAFailedReadNotAnEmptyOne) {
  struct Case {
    const char* refused;
    bool phoneBook;
  };
  const Case cases[] = {{"+CPBS", true}, {"+CPMS", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refused);
    nuvtest::PhoneState state = WithContacts();
    // Gives the message memory something to read, so that an empty manager_ can only come from the
    // refused selection.
    state.memories[0].messages[1] =
        smstest::Stored(smstest::Deliver("+4917099887", "Kept"), nuvtest::MessageStatus::ReceivedRead);
    CGSMPhoneDevice& device = Connected(std::move(state));
    manager_.entries.clear();
    manager_.messages.clear();
    manager_.document = true;
    // Set only after Connected() has returned, so that connecting and identifying run undisturbed.
    // The 3 is the number the phone gives in its "+CME ERROR".
    phone_->WithState([&](nuvtest::PhoneState& s) { s.refusedCommands[c.refused] = 3; });
    EXPECT_EQ(device.CheckProfileIdentity(), 1) << trace().All();
    if (c.phoneBook) {
      EXPECT_EQ(device.ReadPhoneBook(1, 1, 250), 0);
      EXPECT_EQ(device.ReadPhoneBook(2, 1, 500), 0);
      EXPECT_TRUE(manager_.entries.empty());
    } else {
      EXPECT_EQ(device.ReadMessages(1), 0);
      EXPECT_TRUE(manager_.messages.empty());
      EXPECT_TRUE(manager_.pdus.empty());
    }
    phone_->WithState([&](nuvtest::PhoneState& s) { s.refusedCommands.clear(); });
    device.Disconnect();
  }
}

}  // namespace
}  // namespace dravinsel::gsmtest
