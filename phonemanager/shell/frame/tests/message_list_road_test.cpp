// The message lists' commands on the road to a simulated phone behind a
// pty: a long message read as its parts and deleted from the received list
// leaves the phone's memory with all its parts; a reply written in the
// real SMS composer reaches the phone, where python3-gammu reads its PDU.
#include <gtest/gtest.h>

#include <sstream>

#include "phonemanager/data/tests/DocumentTestSupport.h"
#include "phonemanager/data/tests/PythonOracle.h"
#include "phonemanager/sync/tests/PtyProfileFixture.h"
#include "phonemanager/ui/messages/MessageListComposer.h"
#include "phonemanager/ui/messages/MessageRecList.h"
#include "phonemanager/ui/tests/ListTestSupport.h"
#include "testing/TempDir.h"
#include "testing/phonesim/SmsPdu.h"

namespace dravinsel::synctest {
namespace {

// The lists' program as the main window makes it, on the manager alone.
class ManagerMessageHost : public IMessageListHost {
 public:
  // Both references are only borrowed, so the manager and the document must outlive this host.
  ManagerMessageHost(CSyncManager& manager, CGSMSyncDoc& document) : manager_(manager), document_(document) {}
  // The real composer runs on the test's document. Its question about a free message slot goes to
  // the manager through a callback that captures this host, so the host must live as long as the
  // composer runs.
  int RunComposer(MessageComposition& c) override {
    SmsComposerServices services;
    services.hasFreeSmsSlot = [this](int memory) { return manager_.HasFreeSmsSlot(memory); };
    return RunSmsComposition(c, &document_, std::move(services), nullptr);
  }
  void Synchronize(int category) override { outcomes.push_back(manager_.Synchronize(false, category)); }
  void RemoveMultipartGroup(int key, int memory) override { manager_.RemoveMultipartGroup(key, memory); }
  // Looks the group up by key within one memory. A memory without groups and a key that matches
  // none both give an empty list.
  std::vector<int> GetMultipartPositions(int key, int memory) override {
    const std::vector<MultipartGroup>* groups = manager_.GetMultipartGroups(memory);
    if (groups == nullptr) return {};
    for (const MultipartGroup& group : *groups) {
      if (group.key == key) return group.parts;
    }
    return {};
  }
  void Dial(CContactNumber& entry) override { manager_.Dial(&entry); }
  bool HasFreeSmsSlot(int memory) override { return manager_.HasFreeSmsSlot(memory); }
  bool IsInfoPanelShown() override { return true; }
  void ShowInfoPanel() override {}
  void SendCommand(unsigned) override {}
  void RearmMemoryFullWarning() override {}
  void ReportEmsFailure(std::string_view, std::string_view) override {}
  std::filesystem::path ProgramFolder() override { return {}; }
  plat::ui::Window* MenuOwner() override { return nullptr; }

  // One entry for each Synchronize call, in order. The tests compare the whole vector, so a second
  // run fails them just as a missing one does.
  std::vector<SyncOutcome> outcomes;

 private:
  CSyncManager& manager_;
  CGSMSyncDoc& document_;
};

std::string RoadDeliverPdu(const std::string& from, const std::string& text) {
  nuvtest::SmsMessage message;
  message.smsc = "+491710760000";
  message.address = from;
  message.text = text;
  message.timestamp = {2024, 3, 1, 12, 0, 30, 0};
  return nuvtest::EncodePdu(message)->hex;
}

class MessageListRoadTest : public PtyProfileTest {
 protected:
  // Its assertions return only from this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE
  // to stop as well. The phone's state must be complete before StartAndOpen, which takes it over
  // by move; the list gets its host before it is created and filled.
  void OpenWithMessages() {
    nuvtest::PhoneState state;
    state.phoneBooks[0].size = 2;
    state.phoneBooks[1].size = 2;
    state.memories[0].size = 6;
    state.memories[1].size = 6;
    nuvtest::TempDir dir("listroad");
    const std::vector<std::string> parts = test::GammuDeliverParts(dir, longText_);
    ASSERT_EQ(parts.size(), 2u);
    // The parts lie at 2 and 5 with the short message at 3 between them, so a delete that took a
    // run of neighbouring positions would hit the wrong message.
    state.memories[0].messages[2] = {nuvtest::MessageStatus::ReceivedRead, parts[0]};
    state.memories[0].messages[5] = {nuvtest::MessageStatus::ReceivedRead, parts[1]};
    state.memories[0].messages[3] = {nuvtest::MessageStatus::ReceivedRead,
                                     RoadDeliverPdu("+4930123456", "Shall we meet at noon?")};
    ASSERT_NO_FATAL_FAILURE(StartAndOpen(std::move(state)));
    host_ = std::make_unique<ManagerMessageHost>(*manager_, *document_);
    view_ = std::make_unique<uitest::ListHostView>(document_.get());
    list_.SetHost(host_.get());
    ASSERT_TRUE(list_.Create(*view_, 0));
    list_.Fill();
  }
  // Returns the first row whose text matches exactly, or null. The long text is therefore found
  // only when its parts have been joined.
  CMessageRecord* Shown(const std::string& text) const {
    for (int row = 0; row < list_.GetItemCount(); ++row) {
      if (list_.GetMessage(row)->text() == text) return list_.GetMessage(row);
    }
    return nullptr;
  }
  // Asks the simulated phone itself, not the document, so the result shows what was really deleted
  // there.
  std::vector<int> SimIndexes() {
    return phone_->WithState([](nuvtest::PhoneState& s) {
      std::vector<int> out;
      for (const auto& [index, m] : s.memories[0].messages) out.push_back(index);
      return out;
    });
  }

  // 150 + 60 + 4 = 214 characters. One message holds 160 of the GSM alphabet and a linked part
  // 153, so this makes two parts of 153 and 61.
  const std::string longText_ = std::string(150, 'A') + std::string(60, 'B') + " end";
  std::unique_ptr<ManagerMessageHost> host_;
  std::unique_ptr<uitest::ListHostView> view_;
  // Declared last and so destroyed first, before the view and the host it was given.
  CMessageRecList list_;
};

TEST_F(MessageListRoadTest, DeletingALongMessageRemovesEveryPartFromThePhone) {
  ASSERT_NO_FATAL_FAILURE(OpenWithMessages());
  ASSERT_EQ(list_.GetItemCount(), 2) << "the long message is one row";
  CMessageRecord* longMessage = Shown(longText_);
  ASSERT_NE(longMessage, nullptr);
  ASSERT_EQ(list_.SelectMessage(longMessage, false), list_.FindRow(longMessage));
  // The answer has to be queued first, because the question comes up inside OnDelete.
  ui_.AnswerNextMessageBox(plat::ui::IDYES);
  list_.OnDelete();
  ASSERT_EQ(host_->outcomes, std::vector<SyncOutcome>{SyncOutcome::Synchronized});
  EXPECT_EQ(SimIndexes(), std::vector<int>{3}) << "both parts are gone from the SIM";
  // One delete command for each part, and none for the short message.
  EXPECT_EQ(commands_.Starting("AT+CMGD").size(), 2u);
  list_.Refresh();
  EXPECT_EQ(Shown(longText_), nullptr);
  EXPECT_NE(Shown("Shall we meet at noon?"), nullptr);
}

TEST_F(MessageListRoadTest, AReplyWrittenInTheComposerReachesTheSender) {
  ASSERT_NO_FATAL_FAILURE(OpenWithMessages());
  CMessageRecord* question = Shown("Shall we meet at noon?");
  ASSERT_NE(question, nullptr);
  (void)list_.SelectMessage(question, false);
  // The second function runs while the composer opened by the first is showing; the value is what
  // Reply returns once it has closed.
  const int queued = ui_.RunModal([&] { return list_.Reply(); },
                                  [&] {
                                    EXPECT_EQ(ui_.Text(1012), "Shall we meet at noon?") << "the text to answer";
                                    ui_.Retype(1012, "Yes, at the station");
                                    ui_.Click(plat::ui::IDOK);
                                  });
  EXPECT_EQ(queued, 1);
  ASSERT_EQ(host_->outcomes, std::vector<SyncOutcome>{SyncOutcome::Synchronized});
  const std::vector<std::string> sent = phone_->WithState([](nuvtest::PhoneState& s) {
    std::vector<std::string> out;
    for (const auto& m : s.sent) out.push_back(m.tpdu);
    return out;
  });
  ASSERT_EQ(sent.size(), 1u);
  // The simulator keeps the sent PDU without a service centre address, while this decoder is told
  // to expect one. The leading 00 is a length of zero, meaning no address is given.
  const char* decoder = R"PY(
import sys, gammu
sms = gammu.DecodePDU(bytes.fromhex('00' + sys.argv[1]), True)
print(sms['Number'])
print(sms['Text'][:sms['Length']])
)PY";
  nuvtest::TempDir dir("replyroad");
  int status = 0;
  const std::string out = test::RunPython(dir, decoder, "'" + sent[0] + "'", &status);
  ASSERT_EQ(status, 0) << out;
  // The number is the one the question came from, so this also proves that the reply took its
  // recipient from the selected message.
  EXPECT_EQ(out, "+4930123456\nYes, at the station\n");
}

}  // namespace
}  // namespace dravinsel::synctest
