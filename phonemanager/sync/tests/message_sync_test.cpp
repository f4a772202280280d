// The messages between the document and a real phone (the simulator behind
// a pty): messages queued on the computer and the question before they go,
// a message deleted on the phone, long messages read as their parts (made
// by python3-gammu, an independent encoder run as a process), two senders
// who chose one concatenation reference, status reports, a full SIM, and
// a message sent and kept that is still there at the next opening.
#include <gtest/gtest.h>

#include <sstream>

#include "phonemanager/access/device/MessageCodes.h"
#include "phonemanager/data/tests/PythonOracle.h"
#include "phonemanager/sync/tests/PtyProfileFixture.h"
#include "testing/TempDir.h"
#include "testing/phonesim/SmsPdu.h"

namespace dravinsel::synctest {
namespace {

constexpr char kQueuedFor[] = "+4917099887";

// The parts of `text` as a phone stores them when received from each of
// `senders`: one encoding, so every sender's parts carry the same
// concatenation reference. Lines of "<sender index> <PDU in hexadecimal>".
std::vector<std::pair<int, std::string>> GammuPartsFromSenders(const std::string& text,
                                                               const std::vector<std::string>& senders) {
  const char* script = R"PY(
import gammu, datetime, sys
parts = gammu.EncodeSMS({'Class': -1, 'Unicode': False,
                         'Entries': [{'ID': 'ConcatenatedTextLong', 'Buffer': sys.argv[1]}]})
for s, sender in enumerate(sys.argv[2:]):
    for p in parts:
        p['SMSC'] = {'Location': 0, 'Number': '+491710760000'}
        p['Number'] = sender
        p['Type'] = 'Deliver'
        p['DateTime'] = datetime.datetime(2024, 3, 1, 12, 0, s)
        print(s, gammu.EncodePDU(p, 'Deliver').hex().upper())
)PY";
  nuvtest::TempDir dir;
  std::string args = "'" + text + "'";
  for (const std::string& sender : senders) args += " '" + sender + "'";
  int status = 0;
  const std::string out = test::RunPython(dir, script, args, &status);
  EXPECT_EQ(status, 0) << out;
  std::vector<std::pair<int, std::string>> parts;
  std::istringstream in(out);
  int sender = 0;
  std::string hex;
  while (in >> sender >> hex) parts.emplace_back(sender, hex);
  return parts;
}

nuvtest::PhoneState MessagePhone() {
  nuvtest::PhoneState state;
  state.phoneBooks[0].size = 2;
  state.phoneBooks[1].size = 2;
  state.memories[0].size = 5;
  state.memories[1].size = 5;
  return state;
}

std::string DeliverPdu(const std::string& from, const std::string& text, int second) {
  nuvtest::SmsMessage message;
  message.smsc = "+491710760000";
  message.address = from;
  message.text = text;
  message.timestamp = {2024, 3, 1, 12, 0, second, 0};
  return nuvtest::EncodePdu(message)->hex;
}

class MessagePtyTest : public PtyProfileTest {
 protected:
  CMessageRecord& Queue(const std::string& text, const std::string& to, int action) {
    auto message = std::make_unique<CMessageRecord>();
    message->SetTextAndEncoding(&text);
    message->SetNumber(&to);
    message->pendingAction = action;
    message->timeStamp = 1700000000;
    document_->SetMessagesModified(true);
    return document_->AddMessage(std::move(message));
  }
  const CMessageRecord* MessageAt(int memory, int position) const {
    for (const auto& m : document_->messages()) {
      if (m->memory == memory && m->position == position) return m.get();
    }
    return nullptr;
  }
  std::vector<const CMessageRecord*> Shown() const {
    std::vector<const CMessageRecord*> shown;
    for (const auto& m : document_->messages()) {
      if (m->status != msgtype::kFurtherPart) shown.push_back(m.get());
    }
    return shown;
  }
  std::size_t SentCount() {
    return phone_->WithState([](nuvtest::PhoneState& s) { return s.sent.size(); });
  }
};

// At the opening the queued messages are offered with their recipients;
// No keeps them queued (and the document changed), Yes sends them.
TEST_F(MessagePtyTest, QueuedMessagesAreOfferedWithTheirRecipientsAndNoKeepsThem) {
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(MessagePhone()));
  Queue("Queued on the computer", kQueuedFor, msgaction::kSendAndKeep);
  ASSERT_TRUE(manager_->SaveProfileFile());

  ui_.AnswerNextMessageBox(plat::ui::IDNO);
  ASSERT_NO_FATAL_FAILURE(Reopen());
  std::vector<std::string> boxes = BoxTexts(ui_);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], std::string("SMS messages are ready to be sent. Send them now? \n") + kQueuedFor);
  ASSERT_EQ(document_->messages().size(), 1u);
  EXPECT_EQ(document_->messages()[0]->pendingAction, msgaction::kSendAndKeep);
  EXPECT_TRUE(document_->AreMessagesModified());
  EXPECT_EQ(SentCount(), 0u);
  ASSERT_TRUE(manager_->SaveProfileFile());

  ui_.ClearRecords();
  ui_.AnswerNextMessageBox(plat::ui::IDYES);
  ASSERT_NO_FATAL_FAILURE(Reopen());
  EXPECT_EQ(BoxTexts(ui_).size(), 1u);
  EXPECT_EQ(SentCount(), 1u);
  ASSERT_EQ(document_->messages().size(), 1u);
  EXPECT_EQ(document_->messages()[0]->pendingAction, msgaction::kNone);
  EXPECT_EQ(document_->messages()[0]->status, msgtype::kStoredSent);
}

// A message sent and kept on the computer is in the profile file once it
// went: nothing else changed, so no question at the end would save it.
TEST_F(MessagePtyTest, AMessageSentAndKeptIsStillThereAtTheNextOpening) {
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(MessagePhone()));
  Queue("Sent and kept", kQueuedFor, msgaction::kSendAndKeep);
  EXPECT_EQ(manager_->Synchronize(false, synccat::kMessages), SyncOutcome::Synchronized);
  EXPECT_EQ(SentCount(), 1u);
  EXPECT_FALSE(document_->IsModified()) << "nothing left to ask about";

  ASSERT_NO_FATAL_FAILURE(Reopen());
  EXPECT_TRUE(BoxTexts(ui_).empty()) << "nothing left to send";
  ASSERT_EQ(document_->messages().size(), 1u);
  EXPECT_EQ(document_->messages()[0]->text(), "Sent and kept");
  EXPECT_EQ(document_->messages()[0]->pendingAction, msgaction::kNone);
  EXPECT_EQ(document_->messages()[0]->status, msgtype::kStoredSent);
  EXPECT_EQ(SentCount(), 1u) << "sent once";
}

// A message the phone no longer holds is kept on the computer, and a
// deletion queued for it has nothing left to do.
TEST_F(MessagePtyTest, AMessageDeletedOnThePhoneStaysOnTheComputer) {
  nuvtest::PhoneState state = MessagePhone();
  state.memories[0].messages[1] = {nuvtest::MessageStatus::ReceivedRead, DeliverPdu("+4930123456", "First", 1)};
  state.memories[0].messages[2] = {nuvtest::MessageStatus::ReceivedRead, DeliverPdu("+4930123456", "Second", 2)};
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(std::move(state)));
  ASSERT_NE(MessageAt(1, 1), nullptr);
  ASSERT_NE(MessageAt(1, 2), nullptr);
  const_cast<CMessageRecord*>(MessageAt(1, 2))->pendingAction = msgaction::kDeleteFromPhone;
  ASSERT_TRUE(manager_->SaveProfileFile());
  phone_->WithState([](nuvtest::PhoneState& s) { s.memories[0].messages.clear(); });

  ASSERT_NO_FATAL_FAILURE(Reopen());
  EXPECT_TRUE(BoxTexts(ui_).empty()) << "nothing left to send or delete";
  ASSERT_EQ(document_->messages().size(), 2u);
  for (const auto& m : document_->messages()) {
    EXPECT_EQ(m->memory, msgmemory::kNone) << m->text();
    EXPECT_EQ(m->position, -1) << m->text();
    EXPECT_EQ(m->pendingAction, msgaction::kNone) << m->text();
  }
  commands_.Clear();
  EXPECT_EQ(manager_->Synchronize(false, synccat::kMessages), SyncOutcome::Synchronized);
  EXPECT_TRUE(commands_.Starting("AT+CMGD").empty());
}

// A long message read as its three parts becomes one message of the whole
// text (the others are its further parts), and its group is listed; a
// second opening neither adds nor loses anything.
TEST_F(MessagePtyTest, AThreePartMessageIsReadAsOne) {
  const std::string text = std::string(153, 'a') + std::string(153, 'b') + "the end";
  const auto parts = GammuPartsFromSenders(text, {"+4930123456"});
  ASSERT_EQ(parts.size(), 3u);
  nuvtest::PhoneState state = MessagePhone();
  // Stored out of order, as phones do when the parts arrive so.
  state.memories[0].messages[4] = {nuvtest::MessageStatus::ReceivedRead, parts[0].second};
  state.memories[0].messages[2] = {nuvtest::MessageStatus::ReceivedRead, parts[1].second};
  state.memories[0].messages[3] = {nuvtest::MessageStatus::ReceivedRead, parts[2].second};
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(std::move(state)));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first opening" : "second opening");
    const auto shown = Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->text(), text);
    EXPECT_EQ(shown[0]->position, 4);
    EXPECT_EQ(document_->messages().size(), 3u);
    const std::vector<MultipartGroup>* groups = manager_->GetMultipartGroups(1);
    ASSERT_NE(groups, nullptr);
    ASSERT_EQ(groups->size(), 1u);
    EXPECT_EQ((*groups)[0].key, 4);
    EXPECT_EQ((*groups)[0].parts, (std::vector<int>{4, 2, 3}));
    ASSERT_TRUE(manager_->SaveProfileFile());
    ASSERT_NO_FATAL_FAILURE(Reopen());
  }
}

// Two senders who happened to choose one reference: their parts are never
// joined across senders.
TEST_F(MessagePtyTest, PartsOfTwoSendersWithOneReferenceBecomeTwoMessages) {
  const std::string text = std::string(190, 'x') + " and more";
  const auto parts = GammuPartsFromSenders(text, {"+4930123456", "+4940999888"});
  ASSERT_EQ(parts.size(), 4u);
  nuvtest::PhoneState state = MessagePhone();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    state.memories[0].messages[static_cast<int>(i) + 1] = {nuvtest::MessageStatus::ReceivedRead, parts[i].second};
  }
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(std::move(state)));
  const auto shown = Shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0]->text(), text);
  EXPECT_EQ(shown[1]->text(), text);
  EXPECT_NE(shown[0]->number(), shown[1]->number());
  EXPECT_EQ(manager_->GetMultipartGroups(1)->size(), 2u);
}

// A status report read from the phone reaches the sent message it reports
// on: same recipient, same reference.
TEST_F(MessagePtyTest, AStatusReportReachesItsSentMessage) {
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(MessagePhone()));
  CMessageRecord& sent = Queue("Report me", kQueuedFor, msgaction::kSendAndKeep);
  sent.deliveryReportRequested = true;
  ASSERT_EQ(manager_->Synchronize(false, synccat::kMessages), SyncOutcome::Synchronized);
  const int reference = phone_->WithState([](nuvtest::PhoneState& s) { return s.sent.back().reference; });
  // The generic model does not keep the reference the phone gave; a model
  // that does leaves it in the record.
  sent.messageReference = reference;
  ASSERT_TRUE(manager_->SaveProfileFile());

  nuvtest::SmsMessage report;
  report.type = nuvtest::SmsType::StatusReport;
  report.smsc = "+491710760000";
  report.address = kQueuedFor;
  report.reference = reference;
  report.reportStatus = 0;
  report.timestamp = {2024, 3, 1, 12, 0, 0, 0};
  report.discharge = {2024, 3, 1, 12, 0, 5, 0};
  phone_->WithState([&](nuvtest::PhoneState& s) {
    s.memories[0].messages[1] = {nuvtest::MessageStatus::ReceivedUnread, nuvtest::EncodePdu(report)->hex};
  });
  ASSERT_NO_FATAL_FAILURE(Reopen());
  const CMessageRecord* reported = nullptr;
  for (const auto& m : document_->messages()) {
    if (!m->statusReport && m->text() == "Report me") reported = m.get();
  }
  ASSERT_NE(reported, nullptr);
  EXPECT_EQ(reported->deliveryStatus, 0) << "delivered";
  EXPECT_NE(reported->secondTimeStamp, 0);
}

// Queued parts are counted as parts; a SIM without room is passed over by
// the store, and a message whose store failed is not tried again until the
// user acts, while the synchronisation says the messages are not done.
TEST_F(MessagePtyTest, AFullSimIsPassedOverAndAFailedStoreWaitsForTheUser) {
  nuvtest::PhoneState state = MessagePhone();
  for (int i = 1; i <= 5; ++i) {
    state.memories[0].messages[i] = {nuvtest::MessageStatus::ReceivedRead,
                                     DeliverPdu("+4930123456", "Old " + std::to_string(i), i)};
  }
  ASSERT_NO_FATAL_FAILURE(StartAndOpen(std::move(state)));
  EXPECT_FALSE(manager_->HasFreeSmsSlot(1));
  EXPECT_TRUE(manager_->HasFreeSmsSlot(2));
  const std::string longText(400, 'z');
  CMessageRecord& stored = Queue(longText, kQueuedFor, msgaction::kStore);
  stored.storageChoice = msgpreference::kSimThenPhone;
  stored.SetSubdivision(true, nullptr, nullptr, nullptr);
  ASSERT_TRUE(manager_->CountPendingSends());
  EXPECT_EQ(manager_->GetPendingMessageParts(), stored.GetPartCount());
  EXPECT_EQ(stored.GetPartCount(), 3);

  EXPECT_EQ(manager_->Synchronize(false, synccat::kMessages), SyncOutcome::Synchronized);
  EXPECT_EQ(stored.memory, msgmemory::kPhone) << "the SIM is full";

  CMessageRecord& refused = Queue("Nowhere to go", kQueuedFor, msgaction::kStore);
  refused.storageChoice = msgpreference::kSimOnly;
  ui_.AnswerNextMessageBox(plat::ui::IDOK);
  EXPECT_EQ(manager_->Synchronize(false, synccat::kMessages), SyncOutcome::Failed);
  EXPECT_NE(refused.statusTextId, 0);
  EXPECT_EQ(refused.pendingAction, msgaction::kStore);
  commands_.Clear();
  ui_.AnswerNextMessageBox(plat::ui::IDOK);
  EXPECT_EQ(manager_->Synchronize(false, synccat::kMessages), SyncOutcome::Failed);
  EXPECT_TRUE(commands_.Starting("AT+CMGW").empty()) << "not tried again";
  EXPECT_TRUE(document_->AreMessagesModified());
}

}  // namespace
}  // namespace dravinsel::synctest
