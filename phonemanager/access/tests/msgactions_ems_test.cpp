// The EMS message actions and the insertion-field expansion against the
// stateful phone simulator: a multipart EMS send that is cancelled, refused
// or loses its answer part-way and resumes later with the parts (and the
// reference) it was built with; EMS stores that fall back from a full
// memory without leaving parts behind.
#include <gtest/gtest.h>

#include "phonemanager/access/actions/MessageActions.h"
#include "phonemanager/access/device/MessageCodes.h"
#include "phonemanager/access/tests/DeviceTestSupport.h"
#include "phonemanager/access/tests/GsmDeviceTestSupport.h"
#include "phonemanager/data/messages/InsertionFieldTable.h"
#include "phonemanager/data/messages/MessageRecord.h"
#include "testing/phonesim/SmsPdu.h"

namespace dravinsel::gsmtest {
namespace {

// 400 characters. A concatenated GSM 7-bit part holds 153, so the parts carry 153, 153 and 94. The
// change from 'a' to 'b' at 200 falls inside the second part, so the joined text also shows parts
// sent in the wrong order.
const std::string kLongText = std::string(200, 'a') + std::string(200, 'b');  // three parts
const std::string kStoredPdu = "0011000B913316325476F80000AA0161";

CMessageRecord Ems(int action, int preference = msgpreference::kSimThenPhone, const std::string& text = kLongText) {
  CMessageRecord m = devtest::NewMessage(action, preference, text);
  m.ems = true;
  return m;
}

// The concatenation element of every message the phone sent, in order.
std::vector<nuvtest::SmsConcat> SentParts(nuvtest::PhoneSim& phone) {
  // A message without a concatenation element still adds a default entry, so the size of the
  // result is the number of messages sent. The tests rely on that count.
  return phone.WithState([](nuvtest::PhoneState& s) {
    std::vector<nuvtest::SmsConcat> parts;
    for (const nuvtest::SentMessage& sent : s.sent) parts.push_back(sent.message.concat.value_or(nuvtest::SmsConcat{}));
    return parts;
  });
}

// In front of the phone's +CMGS: the send numbered `call` (from 1) is
// refused before the prompt, or is taken after the prompt with its final
// answer lost (the phone may have sent it).
class CmgsOnce : public nuvtest::CommandFamily {
 public:
  enum class Fault { Refused, AnswerLost };
  CmgsOnce(int call, Fault fault) : call_(call), fault_(fault) {}
  bool Execute(const nuvtest::AtCommand& command, nuvtest::CommandContext&, nuvtest::Reply& reply) override {
    // The order of the tests matters: calls_ grows only for the set form of +CMGS, so other
    // commands don't shift the count. Once it has passed call_ the family declines again. With
    // call 2, the first part goes through, the second meets the fault, and the third or a repeat
    // is left to the phone.
    if (command.name != "+CMGS" || command.form != nuvtest::AtForm::Set || ++calls_ != call_) return false;
    if (fault_ == Fault::Refused) {
      reply.Cms(500);
      return true;
    }
    // The handler takes the message body but doesn't add it to the simulator's sent list, so a
    // lost part is missing from SentParts until it is sent again.
    reply.Prompt([](std::string_view, bool, nuvtest::CommandContext&, nuvtest::Reply& done) {
      done.final = nuvtest::FinalResult::None;
    });
    return true;
  }

 private:
  int call_;
  Fault fault_;
  int calls_ = 0;
};

class MsgActionsEmsTest : public GsmDeviceFixture {
 protected:
  // A second ProcessMessage of the same record, as the user retrying it.
  void ExpectResumedWithSameReference(CGSMPhoneDevice& device, CMessageRecord& m) {
    // Only the steps are cleared. The reload counter and the phone's sent list run on from the
    // first send, and the checks below depend on that.
    manager_.steps.clear();
    ASSERT_EQ(device.ProcessMessage(&m), 1);
    EXPECT_EQ(m.status, msgtype::kStoredSent);
    EXPECT_EQ(m.pendingAction, msgaction::kDone);
    // The one reload belongs to the first send; building the parts again on the resume would make
    // it 2.
    EXPECT_EQ(manager_.reloads, 1) << "the parts were built again";
    const std::vector<nuvtest::SmsConcat> parts = SentParts(*phone_);
    ASSERT_EQ(parts.size(), 3u);
    // The list covers both sends, so sequences 1, 2, 3 under one reference mean that no part went
    // out twice and none was skipped.
    for (std::size_t i = 0; i < parts.size(); ++i) {
      EXPECT_EQ(parts[i].sequence, i + 1);
      EXPECT_EQ(parts[i].total, 3u);
      EXPECT_EQ(parts[i].reference, parts[0].reference);
    }
    // One step, for part 3 of 3, so this helper fits only a record whose first two parts are
    // already out.
    ASSERT_EQ(manager_.steps.size(), 1u);
    EXPECT_NE(manager_.steps[0].find(" (part 3/3)"), std::string::npos) << manager_.steps[0];
  }
};

TEST_F(MsgActionsEmsTest, AThreePartEmsGoesOutInOrderUnderOneReference) {
  CGSMPhoneDevice& device = Connected();
  CMessageRecord m = Ems(msgaction::kSend);
  m.deliveryReportRequested = true;
  ASSERT_EQ(device.ProcessMessage(&m), 1);
  EXPECT_EQ(m.status, msgtype::kStoredSent);
  EXPECT_EQ(m.statusTextId, 0);
  ASSERT_EQ(manager_.steps.size(), 3u);
  EXPECT_NE(manager_.steps[2].find(" (part 3/3)"), std::string::npos) << manager_.steps[2];
  phone_->WithState([](nuvtest::PhoneState& s) {
    // A failed ASSERT leaves only this lambda, not the test; the trace checks below still run.
    ASSERT_EQ(s.sent.size(), 3u);
    std::string text;
    for (std::size_t i = 0; i < 3; ++i) {
      ASSERT_TRUE(s.sent[i].message.concat.has_value());
      EXPECT_EQ(s.sent[i].message.concat->sequence, i + 1);
      EXPECT_EQ(s.sent[i].message.concat->reference, s.sent[0].message.concat->reference);
      EXPECT_EQ(s.sent[i].message.reportRequest, i == 2) << "only the last part asks for the report";
      text += s.sent[i].message.text;
    }
    EXPECT_EQ(text, kLongText);
  });
  // Each part is traced by its id, with the program's text.
  const std::vector<std::string> lines = trace().Lines();
  // The trace counts parts from 0, while the step text shown to the user counts from 1: EMSIndex:2
  // is "part 3/3".
  for (const char* part : {"EMS Send (EMSIndex:0)", "EMS Send (EMSIndex:1)", "EMS Send (EMSIndex:2)"}) {
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const std::string& l) { return l.find(part) != std::string::npos; }))
        << part;
  }
}

TEST_F(MsgActionsEmsTest, ClosingTheWindowAfterTheSecondPartStopsAndTheNextSendResumesWithTheThird) {
  CGSMPhoneDevice& device = Connected();
  // The manager lets two steps pass and then reports the window as closed; -1 below lifts the
  // limit.
  manager_.stepsAllowed = 2;
  CMessageRecord m = Ems(msgaction::kSend);
  // The result is 1 for a cancelled send too. What happened has to be read from the record: its
  // status text, its status and the action still pending.
  ASSERT_EQ(device.ProcessMessage(&m), 1);
  EXPECT_EQ(SentParts(*phone_).size(), 2u);
  EXPECT_EQ(m.statusTextId, CMessageActions::kCancelledByUser);
  EXPECT_EQ(m.status, msgtype::kStoredUnsent);
  EXPECT_EQ(m.pendingAction, msgaction::kSend);

  manager_.stepsAllowed = -1;
  m.statusTextId = 0;
  ExpectResumedWithSameReference(device, m);
}

TEST_F(MsgActionsEmsTest, APartThePhoneRefusesIsRetriedOneWhoseAnswerIsLostIsNotResent) {
  struct Case {
    const char* name;
    CmgsOnce::Fault fault;
    // Refused: part 1, part 2 refused, part 2 again, part 3 make 4 commands and 3 messages. Answer
    // lost: part 1 and part 2 make 2 commands, and only part 1 is in the sent list.
    std::size_t sendCommands;  // AT+CMGS written in the first send
    std::size_t sent;          // parts the phone sent
  };
  const Case cases[] = {
      {"refused before the prompt", CmgsOnce::Fault::Refused, 4, 3},
      {"answer lost after the prompt", CmgsOnce::Fault::AnswerLost, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CGSMPhoneDevice& device = Connected();
    phone_->AddFamily(std::make_unique<CmgsOnce>(2, c.fault));
    CMessageRecord m = Ems(msgaction::kSend);
    ASSERT_EQ(device.ProcessMessage(&m), 1);
    // Checked before the second ProcessMessage, whose own commands would add to the count.
    EXPECT_EQ(trace().Count("-> \"AT+CMGS="), c.sendCommands) << trace().All();
    EXPECT_EQ(SentParts(*phone_).size(), c.sent);
    if (c.sent == 3) {
      EXPECT_EQ(m.status, msgtype::kStoredSent);
    } else {
      EXPECT_EQ(m.pendingAction, msgaction::kSend);
      EXPECT_NE(m.statusTextId, 0);
      // The user sends it again: from the second part, same parts. (The
      // recipient's phone drops a part it may already have.)
      manager_.steps.clear();
      ASSERT_EQ(device.ProcessMessage(&m), 1);
      EXPECT_EQ(m.status, msgtype::kStoredSent);
      EXPECT_EQ(manager_.reloads, 1);
      const std::vector<nuvtest::SmsConcat> parts = SentParts(*phone_);
      ASSERT_EQ(parts.size(), 3u);
      EXPECT_EQ(parts[1].sequence, 2u);
      EXPECT_EQ(parts[2].sequence, 3u);
      EXPECT_EQ(parts[1].reference, parts[0].reference);
      EXPECT_EQ(parts[2].reference, parts[0].reference);
    }
    // Each case needs a new phone and a manager with its counters at zero, so the fixture is taken
    // down and set up by hand. The last SetUp leaves a live fixture for the TearDown that gtest
    // runs itself.
    TearDown();
    manager_ = FakeManager{};
    SetUp();
  }
}

TEST_F(MsgActionsEmsTest, AnEmsStoreFallsBackWithoutLeavingPartsAndTheRecordSaysWhere) {
  struct Case {
    const char* name;
    int action;
    int preference;
    int phoneUsed;   // of 4 places
    int simUsed;     // of 4 places
    int simCounted;  // free SIM places the manager counted (-1 unknown)
    int memory;      // where the message lands (0 nowhere)
    int status;
  };
  // Three places are needed. In the first case the phone has one left, so a part written there
  // must be removed again before all three go to the SIM. In the last, the phone has one free and
  // the SIM two, so neither can take the message.
  const Case cases[] = {
      {"phone full after one part: the SIM", msgaction::kStore, msgpreference::kPhoneThenSim, 3, 0, -1,
       msgmemory::kSim, msgtype::kStoredUnsent},
      {"stored and sent", msgaction::kStoreAndSend, msgpreference::kSimOnly, 0, 0, -1, msgmemory::kSim,
       msgtype::kStoredSent},
      {"too few places counted: nothing written", msgaction::kStore, msgpreference::kSimOnly, 0, 0, 2, 0, -1},
      {"both memories full", msgaction::kStore, msgpreference::kSimThenPhone, 3, 2, -1, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nuvtest::PhoneState state;
    // memories[0] is the SIM and memories[1] the phone, so a msgmemory value is the index plus
    // one. Places are numbered from 1.
    state.memories[0].size = 4;
    state.memories[1].size = 4;
    for (int i = 1; i <= c.phoneUsed; ++i) state.memories[1].messages[i] = {nuvtest::MessageStatus::StoredUnsent, kStoredPdu};
    for (int i = 1; i <= c.simUsed; ++i) state.memories[0].messages[i] = {nuvtest::MessageStatus::StoredUnsent, kStoredPdu};
    CGSMPhoneDevice& device = Connected(state);
    // In the third case the SIM is really empty, but the manager's count of 2 is below the three
    // parts and alone decides the result.
    manager_.freePlaces[0] = c.simCounted;
    CMessageRecord m = Ems(c.action, c.preference);
    ASSERT_EQ(device.ProcessMessage(&m), 1);
    phone_->WithState([&](nuvtest::PhoneState& s) {
      // Nothing was left behind in a memory that did not take the message.
      for (int memory : {1, 2}) {
        // With memory 0 nothing is skipped, and both memories must hold just what they held
        // before.
        if (memory == c.memory) continue;
        EXPECT_EQ(s.memories[memory - 1].messages.size(), static_cast<std::size_t>(memory == 1 ? c.simUsed : c.phoneUsed))
            << "memory " << memory;
      }
      EXPECT_EQ(s.sent.size(), c.status == msgtype::kStoredSent ? 3u : 0u);
    });
    // A failed store keeps its action pending, so the record can be tried again, and no group is
    // reported to the manager.
    if (c.memory == 0) {
      EXPECT_EQ(m.statusTextId, CMessageActions::kMemoryFull);
      EXPECT_EQ(m.pendingAction, c.action);
      EXPECT_TRUE(manager_.groups.empty());
    } else {
      EXPECT_EQ(m.statusTextId, 0);
      EXPECT_EQ(m.memory, c.memory);
      EXPECT_EQ(m.status, c.status);
      // One group ties the parts together: its first index is the place of the record itself, the
      // other two belong to the records added for the further parts, in the same order. Those
      // carry no action of their own.
      ASSERT_EQ(manager_.groups.size(), 1u);
      const std::vector<int>& indices = manager_.groups[0].second;
      EXPECT_EQ(manager_.groups[0].first, c.memory);
      ASSERT_EQ(indices.size(), 3u);
      EXPECT_EQ(m.position, indices[0]);
      ASSERT_EQ(manager_.added.size(), 2u);
      for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(manager_.added[k].status, msgtype::kFurtherPart);
        EXPECT_EQ(manager_.added[k].pendingAction, msgaction::kNone);
        EXPECT_EQ(manager_.added[k].memory, c.memory);
        EXPECT_EQ(manager_.added[k].position, indices[k + 1]);
      }
      phone_->WithState([&](nuvtest::PhoneState& s) {
        for (int index : indices) EXPECT_EQ(s.memories[c.memory - 1].messages.count(index), 1u) << index;
      });
    }
    TearDown();
    manager_ = FakeManager{};
    SetUp();
  }
}

TEST_F(MsgActionsEmsTest, InsertionFieldsAreExpandedBeforeTheTextGoesOut) {
  CGSMPhoneDevice& device = Connected();
  CInsertionFieldTable table;
  manager_.fieldValues = {{"Recipient", "Anna"}};
  for (bool ems : {false, true}) {
    SCOPED_TRACE(ems);
    // The phone is shared by both rounds, so the plain message has to go before the EMS one is
    // counted.
    phone_->WithState([](nuvtest::PhoneState& s) { s.sent.clear(); });
    CMessageRecord m = devtest::NewMessage(msgaction::kSend, 0, "");
    m.SetInsertionFieldTable(&table);
    // The manager has a value for Recipient only. A field without one stays in the text as
    // written, brackets included.
    const std::string text = "Hello [Recipient], [Unknown] stays";
    m.SetTextAndEncoding(&text);
    m.ems = ems;
    ASSERT_EQ(device.ProcessMessage(&m), 1);
    // The expansion is written back to the record, not just to what is sent.
    EXPECT_EQ(m.text(), "Hello Anna, [Unknown] stays");
    phone_->WithState([](nuvtest::PhoneState& s) {
      ASSERT_EQ(s.sent.size(), 1u);
      // The 11 characters compared are "Hello Anna,"; the rest of the text is checked on the
      // record alone.
      EXPECT_EQ(s.sent[0].message.text.substr(0, 11), "Hello Anna,");
    });
  }
}

// Without parts (the document could not build them) nothing goes out as
// bare text: the action stays, with a reason.
TEST_F(MsgActionsEmsTest, AnEmsMessageWithoutPartsIsNeitherSentNorStored) {
  CGSMPhoneDevice& device = Connected();
  for (int action : {msgaction::kSend, msgaction::kStore, msgaction::kStoreAndSend}) {
    SCOPED_TRACE(action);
    CMessageRecord m = Ems(action, msgpreference::kSimThenPhone, "");
    ASSERT_EQ(device.ProcessMessage(&m), 1);
    EXPECT_EQ(m.pendingAction, action);
    EXPECT_NE(m.statusTextId, 0);
  }
  // All three actions ran on the same phone, so one look at the end covers them.
  EXPECT_TRUE(SentParts(*phone_).empty());
  phone_->WithState([](nuvtest::PhoneState& s) { EXPECT_TRUE(s.memories[0].messages.empty()); });
}

}  // namespace
}  // namespace dravinsel::gsmtest
