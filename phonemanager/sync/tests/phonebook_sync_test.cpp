// The SIM and phone phone books between the document and a real phone: the
// phone simulator behind a pty, reached through termios by the real device
// object. Each case changes the document and synchronises, changes the
// phone, opens the profile again (reading and merging) and synchronises
// once more: the phone then holds what the document holds, the document
// what the phone holds, and the last synchronisation sends no write, since
// the phone was just read.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <tuple>

#include "phonemanager/access/device/IMainFrame.h"
#include "phonemanager/access/tests/ATTestLine.h"
#include "phonemanager/access/tests/TransportFixture.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/tests/DocumentFakes.h"
#include "phonemanager/shell/dialogs/tests/FakeShell.h"
#include "phonemanager/sync/SyncManager.h"
#include "phonemanager/sync/tests/PtyProfileFixture.h"
#include "phonemanager/sync/tests/SyncTestSupport.h"
#include "platform/serial/ComPortMap.h"
#include "platform/ui/UiTypes.h"
#include "testing/phonesim/CommandFamily.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneSim.h"
#include "testing/uidriver/UiDriver.h"

namespace dravinsel::synctest {
namespace {

// (storage, position) -> (name, number) of what the document holds in the
// phone's memories and on the computer.
// The writes and deletions a pass sent ("AT+CPBW=3,..."), not the range queries.
std::vector<std::string> PhonebookWrites(const CommandLog& log) {
  std::vector<std::string> writes;
  for (std::string& line : log.Starting("AT+CPBW=")) {
    if (line != "AT+CPBW=?") writes.push_back(std::move(line));
  }
  return writes;
}

using PlacedNumbers = std::multimap<std::pair<int, int>, std::pair<std::string, std::string>>;
// position -> (name, number) of the simulated SIM.
using SimBook = std::map<int, std::pair<std::string, std::string>>;

CContactNumber* PlacedEntry(CGSMSyncDoc& document, int storageCode, int position) {
  for (const auto& contact : document.contacts()) {
    for (int i = 0; i < contact->GetNumberCount(); ++i) {
      CContactNumber& n = contact->GetNumber(i);
      if (n.GetStorage() == storageCode && n.GetPosition() == position) return &n;
    }
  }
  return nullptr;
}

// A phone whose memory refuses to write one position (+CME ERROR: 20,
// "memory full"), as a SIM with a damaged record does.
class RefusedPositionFamily : public nuvtest::CommandFamily {
 public:
  explicit RefusedPositionFamily(int position) : prefix_(std::to_string(position) + ",") {}
  bool Execute(const nuvtest::AtCommand& command, nuvtest::CommandContext&, nuvtest::Reply& reply) override {
    if (!refusing || command.name != "+CPBW" || command.args.rfind(prefix_, 0) != 0) return false;
    reply.Cme(20);
    return true;
  }
  bool refusing = true;

 private:
  std::string prefix_;
};

class PhonebookPtyTest : public PtyProfileTest {
 protected:
  void StartPhonebookPhone(const SimBook& sim) {
    nuvtest::PhoneState state;
    state.phoneBooks[0].size = 5;
    state.phoneBooks[1].size = 5;
    for (const auto& [position, entry] : sim) state.phoneBooks[0].entries[position] = {entry.second, entry.first};
    ASSERT_NO_FATAL_FAILURE(StartAndOpen(std::move(state)));
  }
  SimBook SimOfPhone() {
    return phone_->WithState([](nuvtest::PhoneState& s) {
      SimBook book;
      for (const auto& [position, entry] : s.phoneBooks[0].entries) book[position] = {entry.text, entry.number};
      return book;
    });
  }
  PlacedNumbers DocumentNumbers() const {
    PlacedNumbers placed;
    for (const auto& contact : document_->contacts()) {
      if (contact->HasOnlyPlaceholder()) continue;
      for (int i = 0; i < contact->GetNumberCount(); ++i) {
        const CContactNumber& n = contact->GetNumber(i);
        placed.emplace(std::make_pair(n.GetStorage(), n.GetPosition()), std::make_pair(n.GetName(), n.GetNumber()));
      }
    }
    return placed;
  }
  CContactNumber* MutableEntry(int storageCode, int position) { return PlacedEntry(*document_, storageCode, position); }
  void ReopenPhonebookProfile() { ASSERT_NO_FATAL_FAILURE(Reopen()); }
};

struct PhonebookRoundCase {
  const char* name;
  std::function<void(CGSMSyncDoc&)> onComputer;  // before the first synchronisation
  std::function<void(nuvtest::PhoneState&)> onPhone;                 // before the profile opens again
  SimBook phoneAfter;
  PlacedNumbers documentAfter;
  const char* told = nullptr;  // what the opening tells the user of names the phone replaced
};

constexpr int kSim = storage::kSim;
constexpr int kPc = storage::kComputer;

const SimBook kStartingSim{{1, {"Anna", "+4917012345"}}, {2, {"Bernd", "0301234"}}};

std::vector<PhonebookRoundCase> PhonebookRoundCases() {
  return {
      {"nothing changed", nullptr, nullptr, kStartingSim,
       {{{kSim, 1}, {"Anna", "+4917012345"}}, {{kSim, 2}, {"Bernd", "0301234"}}}},
      {"a name changed on the computer, a number on the phone",
       [](CGSMSyncDoc& d) { PlacedEntry(d, kSim, 1)->SetName("Anne"); },
       [](nuvtest::PhoneState& s) { s.phoneBooks[0].entries[2].number = "0309999"; },
       {{1, {"Anne", "+4917012345"}}, {2, {"Bernd", "0309999"}}},
       {{{kSim, 1}, {"Anne", "+4917012345"}},
        {{kSim, 2}, {"Bernd", "0309999"}},
        {{kPc, -1}, {"Bernd", "0301234"}}}},
      {"a name changed on the phone", nullptr,
       [](nuvtest::PhoneState& s) { s.phoneBooks[0].entries[1].text = "Annie"; },
       {{1, {"Annie", "+4917012345"}}, {2, {"Bernd", "0301234"}}},
       {{{kSim, 1}, {"Annie", "+4917012345"}}, {{kSim, 2}, {"Bernd", "0301234"}}},
       "\"Anna\" became \"Annie\" (+4917012345)"},
      {"deleted on the phone", nullptr, [](nuvtest::PhoneState& s) { s.phoneBooks[0].entries.erase(2); },
       {{1, {"Anna", "+4917012345"}}},
       {{{kSim, 1}, {"Anna", "+4917012345"}}, {{kPc, -1}, {"Bernd", "0301234"}}}},
      {"deleted on the computer",
       [](CGSMSyncDoc& d) { (void)PlacedEntry(d, kSim, 2)->Detach(); }, nullptr,
       {{1, {"Anna", "+4917012345"}}}, {{{kSim, 1}, {"Anna", "+4917012345"}}}},
      {"moved to an empty SIM position",
       [](CGSMSyncDoc& d) { PlacedEntry(d, kSim, 2)->SetPosition(4); }, nullptr,
       {{1, {"Anna", "+4917012345"}}, {4, {"Bernd", "0301234"}}},
       {{{kSim, 1}, {"Anna", "+4917012345"}}, {{kSim, 4}, {"Bernd", "0301234"}}}},
      {"new on the phone", nullptr, [](nuvtest::PhoneState& s) { s.phoneBooks[0].entries[3] = {"0611", "Clara"}; },
       {{1, {"Anna", "+4917012345"}}, {2, {"Bernd", "0301234"}}, {3, {"Clara", "0611"}}},
       {{{kSim, 1}, {"Anna", "+4917012345"}}, {{kSim, 2}, {"Bernd", "0301234"}}, {{kSim, 3}, {"Clara", "0611"}}}},
      {"new on the computer at a free position",
       [](CGSMSyncDoc& d) {
         d.GetUnassignedNumbersEntry().AddNumber("Taxi", "0145454545", kSim, 5, numtype::kMain);
       },
       nullptr, {{1, {"Anna", "+4917012345"}}, {2, {"Bernd", "0301234"}}, {5, {"Taxi", "0145454545"}}},
       {{{kSim, 1}, {"Anna", "+4917012345"}}, {{kSim, 2}, {"Bernd", "0301234"}}, {{kSim, 5}, {"Taxi", "0145454545"}}}},
  };
}

TEST_F(PhonebookPtyTest, ChangesOnEitherSideMeetAndASecondSynchronisationWritesNothing) {
  for (const PhonebookRoundCase& c : PhonebookRoundCases()) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ASSERT_NO_FATAL_FAILURE(StartPhonebookPhone(kStartingSim));
    if (c.onComputer) {
      c.onComputer(*document_);
      document_->SetContactsModified(true);
    }
    ASSERT_EQ(manager_->Synchronize(false, synccat::kPhonebook), SyncOutcome::Synchronized);
    ASSERT_TRUE(manager_->SaveProfileFile());
    if (c.onPhone) phone_->WithState([&](nuvtest::PhoneState& s) { c.onPhone(s); });
    if (c.told != nullptr) ui_.AnswerNextMessageBox(plat::ui::IDOK);
    ASSERT_NO_FATAL_FAILURE(ReopenPhonebookProfile());
    EXPECT_EQ(DocumentNumbers(), c.documentAfter);
    const std::vector<std::string> boxes = BoxTexts(ui_);
    if (c.told != nullptr) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_NE(boxes[0].find(c.told), std::string::npos) << boxes[0];
    } else {
      EXPECT_TRUE(boxes.empty()) << boxes[0];
    }
    ui_.ClearRecords();
    commands_.Clear();
    ASSERT_EQ(manager_->Synchronize(false, synccat::kPhonebook), SyncOutcome::Synchronized);
    EXPECT_EQ(SimOfPhone(), c.phoneAfter);
    EXPECT_EQ(PhonebookWrites(commands_), std::vector<std::string>{}) << "the phone was just read: nothing to write";
    EXPECT_TRUE(BoxTexts(ui_).empty());
  }
}

// A synchronisation stopped by the phone keeps what it did: the buffer
// follows each write the phone confirmed, so the next one does only the rest.
TEST_F(PhonebookPtyTest, AWriteRefusedByThePhoneFailsTheSynchronisationAndKeepsTheChangeFlag) {
  ASSERT_NO_FATAL_FAILURE(StartPhonebookPhone(kStartingSim));
  document_->GetUnassignedNumbersEntry().AddNumber("Taxi", "0145454545", kSim, 3, numtype::kMain);
  MutableEntry(kSim, 1)->SetName("Anne");
  document_->SetContactsModified(true);
  auto refusal = std::make_unique<RefusedPositionFamily>(3);
  RefusedPositionFamily* refusing = refusal.get();
  phone_->AddFamily(std::move(refusal));
  ui_.AnswerNextMessageBox(plat::ui::IDOK);  // the refused entry named
  ui_.AnswerNextMessageBox(plat::ui::IDOK);
  commands_.Clear();
  EXPECT_EQ(manager_->Synchronize(false, synccat::kPhonebook), SyncOutcome::Failed);
  EXPECT_TRUE(document_->AreContactsModified()) << "the change flag stays until the phone has it all";
  EXPECT_EQ(SimOfPhone().at(1).first, "Anne") << "what was written before the refusal stays written";
  ASSERT_NE(manager_->FindReadEntry(kSim, 1), nullptr);
  EXPECT_EQ(manager_->FindReadEntry(kSim, 1)->GetName(), "Anne");
  EXPECT_EQ(manager_->FindReadEntry(kSim, 3), nullptr);

  phone_->WithState([&](nuvtest::PhoneState&) { refusing->refusing = false; });
  commands_.Clear();
  EXPECT_EQ(manager_->Synchronize(false, synccat::kPhonebook), SyncOutcome::Synchronized);
  EXPECT_EQ(PhonebookWrites(commands_).size(), 1u) << "only what was left";
  EXPECT_FALSE(document_->AreContactsModified());
  EXPECT_EQ(SimOfPhone().at(3), std::make_pair(std::string("Taxi"), std::string("0145454545")));
}

// The phone book kept in the profile file stands for the phone's when the
// profile says not to read it; an entry beyond the memory's last position
// was never on the phone and is not taken as read.
TEST_F(PhonebookPtyTest, TheFileStandsForAPhoneBookNotReadWithinTheMemorysRange) {
  ASSERT_NO_FATAL_FAILURE(StartPhonebookPhone(kStartingSim));
  ASSERT_TRUE(manager_->WriteProfileInt("LoadPBKey", 1, 0));
  ASSERT_TRUE(manager_->SaveProfileFile());
  ASSERT_NO_FATAL_FAILURE(ReopenPhonebookProfile());
  ASSERT_EQ(manager_->PhonebookRead().size(), 2u);
  EXPECT_EQ(DocumentNumbers().count({kSim, 1}), 1u) << "once, not loaded twice";
  // Deleted on the computer: the read copy from the file makes the
  // synchronisation delete it on the phone.
  (void)MutableEntry(kSim, 2)->Detach();
  document_->SetContactsModified(true);
  commands_.Clear();
  EXPECT_EQ(manager_->Synchronize(false, synccat::kPhonebook), SyncOutcome::Synchronized);
  EXPECT_EQ(SimOfPhone(), (SimBook{{1, {"Anna", "+4917012345"}}}));
  EXPECT_TRUE(commands_.Starting("AT+CPBR").empty());
}


// A name longer than the SIM keeps is written as much as fits, and the user
// is told which names the phone got shortened; the computer keeps the whole
// name and the next synchronisation neither writes it again nor tells it
// again.
// What does not change while the phone is connected is asked once per
// connection: each memory's limits, the memory lists, whether the phone has
// a code query. The selections themselves are sent each time.
TEST_F(PhonebookPtyTest, AnOpeningAsksWhatDoesNotChangeOncePerConnection) {
  ASSERT_NO_FATAL_FAILURE(StartPhonebookPhone(kStartingSim));
  commands_.Clear();
  ReopenPhonebookProfile();
  struct Asked {
    const char* command;
    std::size_t times;
  } asked[] = {
      {"AT+CPBW=?", 2},  // SIM and phone memory
      {"AT+CPBS=?", 1},
      {"AT+CPMS=?", 1},
      {"AT+CPIN=?", 1},
  };
  for (const Asked& a : asked) EXPECT_EQ(commands_.Starting(a.command).size(), a.times) << a.command;
  EXPECT_EQ(commands_.Starting("AT+CPBR=").size(), 1u);
  EXPECT_GE(commands_.Starting("AT+CPBS=\"SM\"").size(), 2u) << "the reading selects its memory itself";
}

// A name changed on the computer and left unsynchronised (the user said No
// at the exit) meets the phone's older one at the next opening: the phone's
// name is taken, and the user is told which entry it replaced.
TEST_F(PhonebookPtyTest, ANameTheNextOpeningTakesFromThePhoneIsNamedToTheUser) {
  ASSERT_NO_FATAL_FAILURE(StartPhonebookPhone(kStartingSim));
  ASSERT_NE(MutableEntry(kSim, 2), nullptr);
  MutableEntry(kSim, 2)->SetName("Bernd Office");
  document_->SetContactsModified(true);
  ASSERT_TRUE(manager_->SaveProfileFile());
  ui_.AnswerNextMessageBox(plat::ui::IDOK);
  ASSERT_NO_FATAL_FAILURE(ReopenPhonebookProfile());
  ASSERT_NE(MutableEntry(kSim, 2), nullptr);
  EXPECT_EQ(MutableEntry(kSim, 2)->GetName(), "Bernd");
  const std::vector<std::string> boxes = BoxTexts(ui_);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("\"Bernd Office\" became \"Bernd\" (0301234)"), std::string::npos) << boxes[0];
  EXPECT_EQ(boxes[0].find("Anna"), std::string::npos) << "an unchanged entry is not named: " << boxes[0];
}

TEST_F(PhonebookPtyTest, ANameLongerThanTheMemoryKeepsIsToldWhenItIsWrittenShortened) {
  ASSERT_NO_FATAL_FAILURE(StartPhonebookPhone(kStartingSim));
  const int keeps = phone_->WithState([](nuvtest::PhoneState& s) { return s.phoneBooks[0].textLength; });
  const std::string whole = "Bartholomew Featherstonehaugh";
  ASSERT_GT(static_cast<int>(whole.size()), keeps);
  document_->GetUnassignedNumbersEntry().AddNumber(whole, "0145454545", kSim, 3, numtype::kMain);
  document_->GetUnassignedNumbersEntry().AddNumber("Taxi", "0611", kSim, 4, numtype::kMain);
  document_->SetContactsModified(true);
  ui_.AnswerNextMessageBox(plat::ui::IDOK);
  ASSERT_EQ(manager_->Synchronize(false, synccat::kPhonebook), SyncOutcome::Synchronized);
  EXPECT_EQ(SimOfPhone().at(3).first, whole.substr(0, static_cast<std::size_t>(keeps)));
  EXPECT_EQ(SimOfPhone().at(4).first, "Taxi");
  const std::vector<std::string> boxes = BoxTexts(ui_);
  ASSERT_EQ(boxes.size(), 1u) << "one message for the pass";
  EXPECT_NE(boxes[0].find("shortened"), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("\n" + whole), std::string::npos) << "the name is named: " << boxes[0];
  EXPECT_EQ(boxes[0].find("Taxi"), std::string::npos) << "a name that fits is not: " << boxes[0];
  ASSERT_NE(MutableEntry(kSim, 3), nullptr);
  EXPECT_EQ(MutableEntry(kSim, 3)->GetName(), whole) << "the computer keeps the whole name";

  ASSERT_TRUE(manager_->SaveProfileFile());
  ASSERT_NO_FATAL_FAILURE(ReopenPhonebookProfile());
  ui_.ClearRecords();
  commands_.Clear();
  ASSERT_EQ(manager_->Synchronize(false, synccat::kPhonebook), SyncOutcome::Synchronized);
  EXPECT_EQ(PhonebookWrites(commands_), std::vector<std::string>{});
  EXPECT_TRUE(BoxTexts(ui_).empty());
  EXPECT_EQ(MutableEntry(kSim, 3)->GetName(), whole);
}

}  // namespace
}  // namespace dravinsel::synctest

