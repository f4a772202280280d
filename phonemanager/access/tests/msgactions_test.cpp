// The message actions of the real phone against the stateful phone
// simulator: sending (one and three parts, cancelled, refused), storing by
// the memory preference with the fallback to the SIM, store and send, and
// deletions that the phone confirms or refuses.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "phonemanager/access/actions/MessageActionRules.h"
#include "phonemanager/access/actions/MessageActions.h"
#include "phonemanager/access/device/MessageCodes.h"
#include "phonemanager/access/tests/DeviceTestSupport.h"
#include "phonemanager/access/tests/GsmDeviceTestSupport.h"
#include "phonemanager/data/messages/MessageRecord.h"

namespace dravinsel::gsmtest {
namespace {

// A strict lower bound: NoMemoryForTheMessageKeepsTheAction checks that the recorded text number
// lies above it, so it comes from an error the phone reported and not from the device's own texts.
constexpr int kCmsBase = 23000;  // MapErrorCode of "+CMS ERROR: n" gives 23000 + a text index

CMessageRecord Message(int action, int preference = msgpreference::kSimThenPhone, const std::string& text = "Hello",
                       const std::string& number = "+33612345678") {
  return devtest::NewMessage(action, preference, text, number);
}

// 400 characters need three messages: two of 160 hold 320, while three still hold 471 when each
// gives up three characters for its mark. The first test that uses it asserts the part count, so a
// change in the splitting shows up there.
CMessageRecord ThreeParts(int action) {
  CMessageRecord m = Message(action, msgpreference::kSimThenPhone, std::string(400, 'a'));
  const std::string first = "(1)";
  const std::string middle = "(2)";
  const std::string last = "(3)";
  m.SetSubdivision(true, &first, &middle, &last);
  return m;
}

// Copies the texts inside WithState, in the order of the phone's sent list, so that callers
// compare them without touching the phone's state.
std::vector<std::string> SentTexts(nuvtest::PhoneSim& phone) {
  return phone.WithState([](nuvtest::PhoneState& s) {
    std::vector<std::string> texts;
    for (const nuvtest::SentMessage& sent : s.sent) texts.push_back(sent.message.text);
    return texts;
  });
}

class MsgActionsTest : public GsmDeviceFixture {};

TEST_F(MsgActionsTest, AMessageIsSentAndCompleted) {
  CGSMPhoneDevice& device = Connected();
  // The preference is 0 because this message is sent directly and never stored.
  CMessageRecord m = Message(msgaction::kSend, 0, "Hello", "#31#0612345678");
  m.validityChoice = 2;
  // ProcessMessage returns 1 here and also in the tests below where the phone refuses, so the
  // return value does not tell whether the action worked. The outcome has to be read from the
  // record: status, pendingAction and statusTextId.
  ASSERT_EQ(device.ProcessMessage(&m), 1);
  EXPECT_EQ(m.status, msgtype::kStoredSent);
  EXPECT_EQ(m.pendingAction, msgaction::kDone);
  EXPECT_EQ(m.statusTextId, 0);
  phone_->WithState([](nuvtest::PhoneState& s) {
    // An ASSERT inside the lambda leaves the lambda and not the test. It stands before the index
    // accesses so that an empty list fails instead of being read.
    ASSERT_EQ(s.sent.size(), 1u);
    EXPECT_EQ(s.sent[0].message.text, "Hello");
    EXPECT_EQ(s.sent[0].message.address, "0612345678");  // the caller-hiding prefix is dropped
  });
}

TEST_F(MsgActionsTest, ThreePartsAreSentInOrderAndClosingTheWindowStopsBeforeTheThird) {
  CGSMPhoneDevice& device = Connected();
  CMessageRecord all = ThreeParts(msgaction::kSend);
  ASSERT_EQ(all.GetPartCount(), 3);
  ASSERT_EQ(device.ProcessMessage(&all), 1);
  EXPECT_EQ(all.status, msgtype::kStoredSent);
  EXPECT_EQ(SentTexts(*phone_).size(), 3u);
  // The manager gets one step per part, so index 1 is the step of the second part.
  ASSERT_EQ(manager_.steps.size(), 3u);
  EXPECT_NE(manager_.steps[1].find(" (part 2/3)"), std::string::npos) << manager_.steps[1];

  // Both lists are emptied so that the second half counts its own sends and steps from zero.
  phone_->WithState([](nuvtest::PhoneState& s) { s.sent.clear(); });
  manager_.steps.clear();
  manager_.stepsAllowed = 2;  // the user closes the window while the second part goes out
  // With two steps allowed, parts one and two go out and the third does not. The record is then
  // treated as unsent as a whole: it keeps kSend as its pending action although two parts have
  // already left the phone.
  CMessageRecord cut = ThreeParts(msgaction::kSend);
  ASSERT_EQ(device.ProcessMessage(&cut), 1);
  EXPECT_EQ(SentTexts(*phone_).size(), 2u);
  EXPECT_EQ(cut.statusTextId, CMessageActions::kCancelledByUser);
  EXPECT_EQ(cut.status, msgtype::kStoredUnsent);
  EXPECT_EQ(cut.pendingAction, msgaction::kSend);
}

TEST_F(MsgActionsTest, ASendThePhoneRefusesIsTriedThreeTimesAndReportsWhy) {
  CGSMPhoneDevice& device = Connected();
  // The family answers +CMGS in place of the simulator, so nothing reaches the sent list and each
  // attempt ends with error 500.
  phone_->AddFamily(std::make_unique<FailingCommand>("+CMGS", "+CMS ERROR: 500"));
  CMessageRecord m = Message(msgaction::kSend);
  ASSERT_EQ(device.ProcessMessage(&m), 1);
  EXPECT_EQ(m.pendingAction, msgaction::kSend);
  EXPECT_NE(m.statusTextId, 0);
  // Counts the commands written to the phone as the trace shows them: the first attempt and two
  // retries.
  EXPECT_EQ(trace().Count("-> \"AT+CMGS="), 3u) << trace().All();
  ASSERT_EQ(manager_.steps.size(), 3u);
  // The step at index 2 is the third attempt and is labelled retry 2, as the first attempt is not
  // a retry.
  EXPECT_NE(manager_.steps[2].find(" (retry 2/3)"), std::string::npos) << manager_.steps[2];
}

// The phone took the message and gave its reference, but the final OK never
// came: the message is on its way and is not sent again (the recipient
// would get it twice).
TEST_F(MsgActionsTest, ASendWhoseFinalOkNeverComesIsNotRepeated) {
  // The phone is set up by hand here, since the missing OK has to be in its settings before the
  // device connects.
  nuvtest::PhoneSettings settings = attest::QuietLine();
  settings.quirks.missingFinalOk = {"+CMGS"};
  Phone({}, 4, settings);
  (void)Profile(ComLine(4));
  CGSMPhoneDevice& device = Device();
  ASSERT_EQ(device.ConnectProfile(nullptr), 1);
  CMessageRecord m = Message(msgaction::kSend);
  ASSERT_EQ(device.ProcessMessage(&m), 1);
  EXPECT_EQ(SentTexts(*phone_).size(), 1u);
  // The refused send above gives three commands, this one gives one: the message reference, and
  // not the final OK, decides whether a send may be repeated.
  EXPECT_EQ(trace().Count("-> \"AT+CMGS="), 1u) << trace().All();
}

TEST_F(MsgActionsTest, StoringFollowsThePreferenceAndLandsWhereTheRecordSays) {
  struct Case {
    const char* name;
    int preference;
    bool phoneFull;
    bool simFull;
    // The memory expected in the record, 1 for the SIM and 2 for the phone, which is one more than
    // its index in the simulator's list.
    int memory;
  };
  const Case cases[] = {
      {"SIM then phone", msgpreference::kSimThenPhone, false, false, msgmemory::kSim},
      {"SIM full, then phone", msgpreference::kSimThenPhone, false, true, msgmemory::kPhone},
      {"phone then SIM", msgpreference::kPhoneThenSim, false, false, msgmemory::kPhone},
      {"phone full: the SIM", msgpreference::kPhoneThenSim, true, false, msgmemory::kSim},
      {"SIM only", msgpreference::kSimOnly, false, false, msgmemory::kSim},
      {"phone only", 3, false, false, msgmemory::kPhone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nuvtest::PhoneState state;
    // Two places in each memory, so the two messages stored below are enough to fill one.
    state.memories[0].size = 2;
    state.memories[1].size = 2;
    // Positions count from 1, so places 1 and 2 are taken. A full memory makes the phone refuse
    // the store, which is what sends the device on to the other one.
    for (int i : {1, 2}) {
      if (c.simFull) state.memories[0].messages[i] = {nuvtest::MessageStatus::StoredUnsent, "0011000B913316325476F80000AA0161"};
      if (c.phoneFull) state.memories[1].messages[i] = {nuvtest::MessageStatus::StoredUnsent, "0011000B913316325476F80000AA0161"};
    }
    CGSMPhoneDevice& device = Connected(state);
    CMessageRecord m = Message(msgaction::kStore, c.preference, "Stored text");
    ASSERT_EQ(device.ProcessMessage(&m), 1);
    EXPECT_EQ(m.statusTextId, 0);
    // A finished store leaves kNone, whereas a finished send or deletion leaves kDone.
    EXPECT_EQ(m.pendingAction, msgaction::kNone);
    EXPECT_EQ(m.status, msgtype::kStoredUnsent);
    EXPECT_EQ(m.memory, c.memory);
    // The message is in the memory the record names, at its position.
    phone_->WithState([&](nuvtest::PhoneState& s) {
      const nuvtest::MessageMemory& memory = s.memories[c.memory - 1];
      ASSERT_EQ(memory.messages.count(m.position), 1u);
      EXPECT_EQ(memory.messages.at(m.position).status, nuvtest::MessageStatus::StoredUnsent);
      // The index of the other memory: 2 - 1 = 1 for a message on the SIM, 2 - 2 = 0 for one in
      // the phone. It must still hold its two filler messages if it was full, and nothing
      // otherwise, which rules out a second copy.
      const nuvtest::MessageMemory& other = s.memories[2 - c.memory];
      EXPECT_EQ(other.messages.size(), (c.memory == 1 ? c.phoneFull : c.simFull) ? 2u : 0u);
    });
    // Each case needs a new phone and device, so the fixture is restarted by hand. The last SetUp
    // is matched by the TearDown that the test framework runs.
    TearDown();
    SetUp();
  }
}

TEST_F(MsgActionsTest, NoMemoryForTheMessageKeepsTheAction) {
  nuvtest::PhoneState state;
  // One place, already taken, and a preference without a fallback: the store has nowhere to go.
  state.memories[0].size = 1;
  state.memories[0].messages[1] = {nuvtest::MessageStatus::StoredUnsent, "0011000B913316325476F80000AA0161"};
  CGSMPhoneDevice& device = Connected(state);
  CMessageRecord m = Message(msgaction::kStore, msgpreference::kSimOnly);
  ASSERT_EQ(device.ProcessMessage(&m), 1);
  EXPECT_EQ(m.pendingAction, msgaction::kStore);
  EXPECT_GT(m.statusTextId, kCmsBase);
  // No position is recorded, so the record cannot point at the filler message.
  EXPECT_EQ(m.position, -1);
}

TEST_F(MsgActionsTest, StoreAndSendSendsTheStoredMessage) {
  CGSMPhoneDevice& device = Connected();
  CMessageRecord m = Message(msgaction::kStoreAndSend);
  ASSERT_EQ(device.ProcessMessage(&m), 1);
  EXPECT_EQ(m.status, msgtype::kStoredSent);
  EXPECT_EQ(m.memory, msgmemory::kSim);
  // Exactly one text: storing and sending from the store must not send the message twice.
  EXPECT_EQ(SentTexts(*phone_), (std::vector<std::string>{"Hello"}));
}

TEST_F(MsgActionsTest, AStoreAndSendWhoseSendsFailStaysStoredWithTheReason) {
  CGSMPhoneDevice& device = Connected();
  // +CMSS sends a message from the phone's memory. Storing uses another command and still works,
  // so the failure falls between the two halves of the action.
  phone_->AddFamily(std::make_unique<FailingCommand>("+CMSS", "+CMS ERROR: 500"));
  CMessageRecord m = Message(msgaction::kStoreAndSend);
  ASSERT_EQ(device.ProcessMessage(&m), 1);
  EXPECT_EQ(m.status, msgtype::kStoredUnsent);
  // The memory stays recorded because the stored copy exists even though its sends failed.
  EXPECT_EQ(m.memory, msgmemory::kSim);
  EXPECT_NE(m.statusTextId, 0);
  EXPECT_TRUE(SentTexts(*phone_).empty());
}

// Notes the service-centre and stored-send commands the phone receives,
// leaving them to the phone's own handling.
class CentreAndSendLog : public nuvtest::CommandFamily {
 public:
  // Returns false on every path, so the command goes on to the next handler after it has been
  // noted.
  bool Execute(const nuvtest::AtCommand& command, nuvtest::CommandContext&, nuvtest::Reply&) override {
    // Commands other than these two pass without taking the lock.
    if (command.name != "+CSCA" && command.name != "+CMSS") return false;
    const std::lock_guard<std::mutex> lock(mutex_);
    if (command.name == "+CMSS") {
      seen_.push_back("send");
    } else if (command.form == nuvtest::AtForm::Set) {
      // Keeps the number with its quotes and drops what follows the first comma. Without a comma,
      // find gives npos and the whole argument is kept. Queries of the centre are not noted.
      seen_.push_back("set " + command.args.substr(0, command.args.find(',')));
    }
    return false;
  }
  std::vector<std::string> Seen() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }

 private:
  // Guards seen_, which the phone fills through Execute while the test reads a copy through Seen.
  std::mutex mutex_;
  std::vector<std::string> seen_;
};

// A stored message sent with a service centre of its own has it for each
// attempt, and the phone gets its own back after every attempt.
TEST_F(MsgActionsTest, AStoreAndSendSetsItsServiceCentreForEachAttempt) {
  CGSMPhoneDevice& device = Connected();
  phone_->AddFamily(std::make_unique<FailingCommand>("+CMSS", "+CMS ERROR: 500"));
  auto log = std::make_unique<CentreAndSendLog>();
  // The reference is taken before the log moves into the phone. The object itself stays where it
  // is, so the reference holds as long as the phone owns it.
  CentreAndSendLog& seen = *log;
  // Added after the failing command, yet it must see each +CMSS, so the test relies on the phone
  // asking later families first.
  phone_->AddFamily(std::move(log));
  CMessageRecord m = Message(msgaction::kStoreAndSend);
  m.serviceCentre = "+33609001390";
  ASSERT_EQ(device.ProcessMessage(&m), 1);
  EXPECT_EQ(m.status, msgtype::kStoredUnsent);
  // One attempt: set the message's centre, send, set the phone's own centre again. The plus sign
  // of the number is not part of the quoted text. Three attempts give nine entries.
  const std::vector<std::string> once = {"set \"33609001390\"", "send", "set \"491710760000\""};
  std::vector<std::string> expected;
  for (int attempt = 0; attempt < 3; ++attempt) expected.insert(expected.end(), once.begin(), once.end());
  EXPECT_EQ(seen.Seen(), expected);
  phone_->WithState([](nuvtest::PhoneState& s) { EXPECT_EQ(s.serviceCentre, "+491710760000"); });
}

TEST_F(MsgActionsTest, ADeletionIsDoneOnlyWhenThePhoneConfirmsItOrTheMessageIsGone) {
  struct Case {
    const char* name;
    const char* answer;  // null: the phone's own
    bool done;
  };
  // Error 321 means an invalid memory index in the AT standard, so nothing is left to delete at
  // that position and the deletion counts as done. A plain ERROR says nothing about the message
  // and must leave the action pending.
  const Case cases[] = {
      {"deleted", nullptr, true},
      {"already gone", "+CMS ERROR: 321", true},
      {"plain ERROR", "ERROR", false},
      {"another error", "+CMS ERROR: 500", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nuvtest::PhoneState state;
    state.memories[0].messages[3] = {nuvtest::MessageStatus::ReceivedRead, "0011000B913316325476F80000AA0161"};
    CGSMPhoneDevice& device = Connected(state);
    if (c.answer != nullptr) phone_->AddFamily(std::make_unique<FailingCommand>("+CMGD", c.answer));
    CMessageRecord m = Message(msgaction::kDelete);
    m.memory = msgmemory::kSim;
    m.position = 3;
    ASSERT_EQ(device.ProcessMessage(&m), 1);
    if (c.done) {
      EXPECT_EQ(m.pendingAction, msgaction::kDone);
      EXPECT_EQ(m.statusTextId, 0);
    } else {
      EXPECT_EQ(m.pendingAction, msgaction::kDelete);
      EXPECT_NE(m.statusTextId, 0);
      // After a refusal the message must still be in its place, as the record still asks for its
      // deletion.
      phone_->WithState([](nuvtest::PhoneState& s) { EXPECT_EQ(s.memories[0].messages.count(3), 1u); });
    }
    TearDown();
    SetUp();
  }
}

TEST_F(MsgActionsTest, WithoutAPhoneNothingIsCompletedLocally) {
  // The device is created but ConnectProfile is not called, unlike in the other tests.
  Phone();
  CGSMPhoneDevice& device = Device();
  for (int action : {msgaction::kSend, msgaction::kStore, msgaction::kDelete}) {
    CMessageRecord m = Message(action);
    ASSERT_EQ(device.ProcessMessage(&m), 1);
    // The action stays pending and the status keeps its initial -1, so the record can be processed
    // again once a phone is there.
    EXPECT_EQ(m.pendingAction, action);
    EXPECT_EQ(m.status, -1);
  }
}

TEST(MessageActionRules, TheCallerHidingPrefixIsDroppedOnlyWhenExact) {
  // The prefix must be exactly "#31#" and have a number behind it. "#310612345678" lacks the
  // second '#', and a bare "#31#" would leave an empty destination, so both stay as they are.
  const std::pair<const char*, const char*> cases[] = {
      {"#31#0612345678", "0612345678"}, {"#310612345678", "#310612345678"},
      {"#30#0612345678", "#30#0612345678"}, {"*31#0612345678", "*31#0612345678"},
      {"+33612345678", "+33612345678"}, {"#31#", "#31#"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(msgrules::DestinationNumber(in), out) << in;
}

}  // namespace
}  // namespace dravinsel::gsmtest
