// What the document tells its views and asks of them: the tab and its
// counters, the closing of the program, the address list's grouping and
// options, the lists' selection, the number dialog, and the EMS media the
// composer's tags name.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/tests/DocumentFakes.h"
#include "phonemanager/data/tests/DocumentTestSupport.h"
#include "testing/DataRootFixture.h"
#include "testing/VirtualTime.h"

namespace dravinsel {
namespace {

using test::FakeDocumentSync;
using test::ScriptedPrompts;

// Formats a counter as used/capacity and passes negative values through. A memory without bounds
// reads "1/-1", and a vCard memory the phone does not have reads "-1/-1".
std::string CounterText(MemoryCounter c) { return std::to_string(c.used) + "/" + std::to_string(c.capacity); }

// Records, in order, what the document told it; answers the selection and
// the address panel from its fields.
class RecordingViews : public IDocumentViews {
 public:
  void Refresh(DocumentPart part) override { told.push_back("refresh" + std::to_string(static_cast<int>(part))); }
  void ShowCurrentTab() override { told.push_back("show-tab"); }
  void DestroyLists() override { told.push_back("destroy-lists"); }
  void InsertAddressEntry(const CContactNumber& entry) override { told.push_back("insert " + entry.GetNumber()); }
  void SetAddressViewMode(int mode) override { told.push_back("view-mode " + std::to_string(mode)); }
  void SetAddressGrouping(bool users) override { told.push_back(users ? "grouping users" : "grouping numbers"); }
  [[nodiscard]] bool IsAddressPanelShown() const override { return panelShown; }
  // Changes the field as well as recording the call, so the next IsAddressPanelShown answers with
  // what the document or a test last set. The grouping test needs this: the document has to find
  // the panel open before it can hide it and bring it back later.
  void ShowAddressPanel(bool show) override {
    panelShown = show;
    told.push_back(show ? "panel shown" : "panel hidden");
  }
  void ShowContactCounters(MemoryCounter sim, MemoryCounter phone, MemoryCounter vCard) override {
    told.push_back("contacts " + CounterText(sim) + " " + CounterText(phone) + " " + CounterText(vCard));
  }
  // The flag becomes the last word of the entry, "bar" or "panel", so one string comparison also
  // checks where the counters were shown.
  void ShowMessageCounters(MemoryCounter sim, MemoryCounter phone, bool onStatusBar) override {
    told.push_back("messages " + CounterText(sim) + " " + CounterText(phone) + (onStatusBar ? " bar" : " panel"));
  }
  void ShowCallCounters(int stateZero, int stateOne, int total) override {
    told.push_back("calls " + std::to_string(stateZero) + " " + std::to_string(stateOne) + " " +
                   std::to_string(total));
  }
  void ShowEventCounters(MemoryCounter phone, int computerOnly) override {
    told.push_back("events " + CounterText(phone) + " +" + std::to_string(computerOnly));
  }
  void ShowTaskCounters(MemoryCounter phone, int computerOnly) override {
    told.push_back("tasks " + CounterText(phone) + " +" + std::to_string(computerOnly));
  }
  // Three answers are possible: selected, not selected, or nullopt for an entry the list does not
  // know. The last must stay distinct from false, because MarkSelectedItems leaves the flag of an
  // unknown entry as it was.
  [[nodiscard]] std::optional<bool> IsSelectedInList(const CContactNumber& entry) const override {
    const auto it = numberSelection.find(entry.GetNumber());
    return it == numberSelection.end() ? std::nullopt : std::optional(it->second);
  }
  // Looked up by text, so messages with the same text share one answer.
  [[nodiscard]] std::optional<bool> IsSelectedInList(const CMessageRecord& message) const override {
    const auto it = messageSelection.find(message.text());
    return it == messageSelection.end() ? std::nullopt : std::optional(it->second);
  }
  [[nodiscard]] std::optional<bool> IsSelectedInList(const CCalendarItem& item) const override {
    const auto it = calendarSelection.find(item.summary);
    return it == calendarSelection.end() ? std::nullopt : std::optional(it->second);
  }

  // Tests compare this list whole, so an extra call or a changed order fails them. They clear it
  // just before the step they examine, which keeps the calls made during set-up out of the
  // comparison.
  std::vector<std::string> told;
  bool panelShown = false;
  std::map<std::string, bool> numberSelection;
  std::map<std::string, bool> messageSelection;
  std::map<std::string, bool> calendarSelection;
};

// A synchronisation manager that also keeps the memory information block.
class CountingDocumentSync : public FakeDocumentSync {
 public:
  // An index that was never set answers -1, which keeps it apart from a count of 0 that was really
  // written.
  [[nodiscard]] int GetMemoryInfo(int index) const override {
    const auto it = memory.find(index);
    return it == memory.end() ? -1 : it->second;
  }
  // Writes to the same map GetMemoryInfo reads, so a test can check the used counts the document
  // hands back to the synchronisation manager.
  void SetMemoryUsed(int index, int used) override { memory[index] = used; }
  std::map<int, int> memory;
};

class DocumentViewsTest : public nuvtest::VirtualTimeTest {
 protected:
  // The document writes its settings when it goes: into this test's own.
  nuvtest::ScopedDataRoot root_;
  CountingDocumentSync sync_;
  ScriptedPrompts prompts_;
  RecordingViews views_;
  // Declared last on purpose: members are destroyed in reverse order, so the document goes first,
  // while the three objects it points to and the data root its settings go to are still alive. A
  // new member that the document uses must be declared above this line.
  CGSMSyncDoc doc_{&sync_, &prompts_, &views_};
};

// The cases run one after another on the same document, so each sets the modified flag, the
// synchronisation result and the prompt answers afresh. The lists may be destroyed only in the
// rows where CanCloseFrame returns true. When the user cancels or the synchronisation fails, the
// program goes on running and still needs them.
TEST_F(DocumentViewsTest, TheListsOfAClosingProgramGoOnlyOnceItMayClose) {
  struct Case {
    const char* what;
    bool modified;
    std::vector<PromptAnswer> answers;
    bool syncResult;
    bool mayClose;
    std::vector<std::string> told;  // from the close on
  } const cases[] = {
      {"nothing changed: the lists go at once", false, {}, true, true, {"destroy-lists"}},
      {"changes synchronised", true, {PromptAnswer::Yes}, true, true, {"destroy-lists"}},
      {"changes kept for later", true, {PromptAnswer::No}, true, true, {"destroy-lists"}},
      {"the user stays", true, {PromptAnswer::Cancel}, true, false, {}},
      {"the synchronisation failed: the program stays", true, {PromptAnswer::Yes}, false, false, {}},
  };
  for (const Case& c : cases) {
    doc_.ClearModified();
    doc_.SetContactsModified(c.modified);
    sync_.syncResult = c.syncResult;
    prompts_.answers.assign(c.answers.begin(), c.answers.end());
    views_.told.clear();
    EXPECT_EQ(doc_.CanCloseFrame(), c.mayClose) << c.what;
    EXPECT_EQ(views_.told, c.told) << c.what;
    // A profile change afterwards is no close: whatever the close left, the
    // lists stay.
    doc_.SetContactsModified(true);
    // Answering No lets SaveModified succeed without synchronising. Were the document still to
    // believe it was closing, after a refused close as much as after a granted one,
    // "destroy-lists" would turn up here.
    prompts_.answers = {PromptAnswer::No};
    views_.told.clear();
    EXPECT_TRUE(doc_.SaveModified()) << c.what;
    EXPECT_TRUE(views_.told.empty()) << c.what;
  }
}

TEST_F(DocumentViewsTest, ReopeningEmptiesTheDocumentAndOpensTheProfile) {
  doc_.AddUser(test::SampleContact("A"));
  doc_.AddMessage(test::SampleMessage(0, -1, 1, "hi", "0611", 1700000000));
  EXPECT_TRUE(doc_.ReopenProfile(7));
  EXPECT_EQ(sync_.calls, std::vector<std::string>{"open"});
  EXPECT_EQ(doc_.GetTitle(), "My phone");
  // An emptied document is not without contacts: the unnamed group remains as its single entry, so
  // code that walks the contacts must expect it.
  ASSERT_EQ(doc_.contacts().size(), 1u);
  EXPECT_TRUE(doc_.contacts()[0]->IsUnnamedGroup());
  EXPECT_TRUE(doc_.messages().empty());
  // Neither the user and message added above nor the emptying may leave the document modified, or
  // the newly opened profile would ask to be saved without a change of its own.
  EXPECT_FALSE(doc_.IsModified());
}

// The document remembers whether the panel was open when grouping by users ends, and restores it
// when that grouping returns. The three toggles go through this in turn: nothing remembered, an
// open panel hidden, the same panel shown again. Each toggle returns the new state, and the panel
// call comes before the grouping call.
TEST_F(DocumentViewsTest, TheAddressPanelFollowsTheGroupingAsUsers) {
  ASSERT_FALSE(doc_.IsManageUsers());
  EXPECT_TRUE(doc_.ToggleManageUsers());
  EXPECT_EQ(views_.told, (std::vector<std::string>{"grouping users"})) << "no panel was remembered";
  views_.ShowAddressPanel(true);  // the user opens it
  views_.told.clear();
  EXPECT_FALSE(doc_.ToggleManageUsers());
  EXPECT_EQ(views_.told, (std::vector<std::string>{"panel hidden", "grouping numbers"}));
  views_.told.clear();
  EXPECT_TRUE(doc_.ToggleManageUsers());
  EXPECT_EQ(views_.told, (std::vector<std::string>{"panel shown", "grouping users"})) << "the panel comes back";
}

// An entry is passed to the view only while tab 0 is current; on the other tabs tried here the
// call has no effect on the view. The view-mode option is different: the loop ends on tab 5, and
// ApplyAddressListOption still reaches the view from there.
TEST_F(DocumentViewsTest, TheAddressListTakesEntriesOnlyWhenItIsShown) {
  CContactNumber& entry = doc_.GetUnassignedNumbersEntry().AddNumber("x", "0611", storage::kComputer, -1, 1);
  for (const int tab : {0, 1, 3, 5}) {
    doc_.SetCurrentTab(tab);
    views_.told.clear();
    doc_.AddToAddressList(entry);
    EXPECT_EQ(views_.told.size(), tab == 0 ? 1u : 0u) << "tab " << tab;
  }
  doc_.SetVCardView(2);
  views_.told.clear();
  doc_.ApplyAddressListOption();
  EXPECT_EQ(views_.told, std::vector<std::string>{"view-mode 2"});
}

// The document's data for the counters: two SIM numbers in a SIM of 10,
// one phone number in a memory without bounds, messages in both memories,
// events and tasks in the phone and on the computer, calls both ways.
class DocumentCountersTest : public DocumentViewsTest {
 protected:
  // The memory maps get their sizes before any data is added, because adding a contact may move a
  // number that does not fit its memory. The totals the tests expect, such as "2/10" for the SIM
  // and "2/5" for events, follow from the sizes and entries set up here, so a changed entry
  // changes several tests.
  DocumentCountersTest() {
    (void)doc_.GetPhonebookMap(storage::kSim)->Init(10, false, 1);
    (void)doc_.GetPhonebookMap(storage::kPhone)->Init(-1, false, 1);
    (void)doc_.GetEventMap().Init(5, true, 1);
    // Positions 1 and 4 leave a gap, so the SIM count of 2 is the number of places taken and not
    // the highest position. The computer's number, at position -1, counts in neither memory.
    auto c = std::make_unique<CContact>("Dupont", "Jean", "");
    c->AddNumber("a", "0611", storage::kSim, 1, 1);
    c->AddNumber("b", "0612", storage::kSim, 4, 1);
    c->AddNumber("c", "0613", storage::kPhone, 2, 1);
    c->AddNumber("d", "0614", storage::kComputer, -1, 1);
    doc_.AddUser(std::move(c));
    // Pairs of memory and position: two messages in the SIM, one in the phone and one on the
    // computer. With the sizes set below they give "2/20" and "1/100", and the computer's message
    // appears in neither.
    for (const auto& [memory, position] : std::vector<std::pair<int, int>>{{1, 1}, {1, 2}, {2, 1}, {0, -1}}) {
      doc_.AddMessage(test::SampleMessage(memory, position, 1, "m", "0611", 1700000000));
    }
    for (const char* summary : {"phone 1", "phone 2", "pc"}) {
      auto event = test::SampleCalendarItem(CCalendarItem::kEvent, summary);
      // The comparison goes through string_view to compare characters; two plain char pointers
      // would be compared by address.
      event->inPhone = std::string_view(summary) != "pc";
      doc_.AddCalendarItem(std::move(event));
    }
    auto task = test::SampleCalendarItem(CCalendarItem::kTask, "task");
    task->inPhone = false;
    doc_.AddCalendarItem(std::move(task));
    const std::time_t now = plat::FileTimeToUnix(plat::FileTimeNow());
    // Pairs of direction and state. Direction 0 has one call in state 0 and two in state 1, which
    // tab 5 shows as "calls 1 2 3". Direction 1 has a single call in state 0, which tab 6 shows as
    // "calls 1 0 1".
    for (const auto& [direction, state] : std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {0, 1}, {1, 0}}) {
      doc_.AddCallRecord(std::make_unique<CCallJournalRecord>(0, direction, state, now - 60, "0611", "x"));
    }
    // Assigning replaces the whole map, so any used count written while the data was being added
    // is dropped. The counts read later were therefore written after this point.
    sync_.memory = {{memoryinfo::kSimMessageSize, 20}, {memoryinfo::kPhoneMessageSize, 100}};
    sync_.caps.vEventEnabled = true;
  }
};

TEST_F(DocumentCountersTest, EachTabShowsTheCountersOfItsData) {
  struct Case {
    int tab;
    std::vector<std::string> told;
  } const cases[] = {
      {0, {"show-tab", "contacts 2/10 1/-1 -1/-1"}},
      {1, {"show-tab", "messages 2/20 1/100 bar"}},
      {2, {"show-tab", "messages 2/20 1/100 bar"}},
      {3, {"show-tab", "events 2/5 +1"}},  // the phone keeps no tasks
      {4, {"show-tab", "events 2/5 +1"}},
      {5, {"show-tab", "calls 1 2 3"}},
      {6, {"show-tab", "calls 1 0 1"}},
  };
  for (const Case& c : cases) {
    views_.told.clear();
    doc_.SetCurrentTab(c.tab);
    EXPECT_EQ(views_.told, c.told) << "tab " << c.tab;
    EXPECT_FALSE(doc_.IsTabDirty());
  }
  EXPECT_EQ(sync_.memory[memoryinfo::kSimMessageUsed], 2);
  EXPECT_EQ(sync_.memory[memoryinfo::kPhoneMessageUsed], 1);
  EXPECT_EQ(sync_.memory[memoryinfo::kEventUsed], 2);
  EXPECT_EQ(sync_.memory[memoryinfo::kTaskUsed], 0) << "counted even when not shown";
}

// With tab 3 current, only the message counters still reach the view, marked for the panel and not
// the status bar. The contact and call updates must stay silent, or they would overwrite the
// counters of the tab being shown.
TEST_F(DocumentCountersTest, CountersOutsideTheirTabReachOnlyThePanel) {
  doc_.SetCurrentTab(3);
  views_.told.clear();
  doc_.UpdateMessageCounters();
  doc_.UpdateContactMemoryStatus();
  doc_.UpdateCallStatus();
  EXPECT_EQ(views_.told, std::vector<std::string>{"messages 2/20 1/100 panel"});
}

TEST_F(DocumentCountersTest, TheVCardMemoryIsCountedWhenThePhoneHasOne) {
  sync_.caps.vCardEnabled = true;
  // The 50 given here is the capacity that appears in "1/50". The contact added below has no
  // number, so the SIM and phone counts stay as the fixture made them, and only the third counter
  // differs from the "-1/-1" of a phone without vCard memory.
  doc_.GetContactMemoryRules().Configure(doc_.GetPhonebookMap(1), doc_.GetPhonebookMap(2), &doc_.GetVCardNumberMap(),
                                         50, false, {});
  auto c = std::make_unique<CContact>("Martin", "Paul", "");
  c->SetStoredInVCardMemory(1);
  c->SetVCardPosition(3);
  doc_.AddUser(std::move(c));
  views_.told.clear();
  doc_.SetCurrentTab(0);
  EXPECT_EQ(views_.told, (std::vector<std::string>{"show-tab", "contacts 2/10 1/-1 1/50"}));
}

// The last profile's memory sizes must not place the next profile's data:
// a number at SIM position 12 stays there once the maps are emptied,
// whereas the last phone's SIM of 10 would have moved it.
TEST_F(DocumentCountersTest, EmptiedMapsForgetTheLastPhonesMemories) {
  doc_.DeleteContents();
  // The rules object is itself a set of memory slots and must be emptied like the maps. Its cast
  // is needed because a braced list in a range-for takes elements of one type only.
  for (CMemorySlots* map : {doc_.GetPhonebookMap(1), doc_.GetPhonebookMap(2), &doc_.GetEventMap(),
                            &doc_.GetTaskMap(), &doc_.GetVCardNumberMap(),
                            static_cast<CMemorySlots*>(&doc_.GetContactMemoryRules())}) {
    EXPECT_EQ(map->GetSlotCount(), 0);
  }
  auto c = std::make_unique<CContact>("Durand", "Marie", "");
  c->AddNumber("a", "0699", storage::kSim, 12, 1);
  const CContact& added = doc_.AddContact(std::move(c));
  EXPECT_EQ(added.GetNumber(0).GetStorage(), storage::kSim);
  EXPECT_EQ(added.GetNumber(0).GetPosition(), 12);
}

TEST_F(DocumentCountersTest, TheListsSelectionReachesTheItemsForAnExport) {
  // The fixture's contact was added last, so it is at the back. Its numbers 0 to 3 are "0611" to
  // "0614", in the order they were added.
  CContact& contact = *doc_.contacts().back();
  contact.GetNumber(0).SetSelected(true);   // the list says no
  contact.GetNumber(3).SetSelected(true);   // the list does not know it: stays
  // Covers the four outcomes: "0611" is known and cleared, "0612" is known and set, while "0613"
  // and "0614" are unknown and keep their flags, false and true. A document that read unknown as
  // not selected would fail on the last one.
  views_.numberSelection = {{"0611", false}, {"0612", true}};
  views_.messageSelection = {{"m", true}};
  views_.calendarSelection = {{"pc", true}};
  doc_.MarkSelectedItems();
  EXPECT_FALSE(contact.GetNumber(0).IsSelected());
  EXPECT_TRUE(contact.GetNumber(1).IsSelected());
  EXPECT_FALSE(contact.GetNumber(2).IsSelected());
  EXPECT_TRUE(contact.GetNumber(3).IsSelected());
  for (const auto& m : doc_.messages()) EXPECT_TRUE(doc_.IsMessageSelected(*m));
  for (const auto& item : doc_.calendar()) EXPECT_EQ(item->selected, item->summary == "pc") << item->summary;
}

// The number dialog's answers, as a test gives them.
class NumberDialogPrompts : public ScriptedPrompts {
 public:
  // The request is recorded before the callback runs, so it shows what the dialog was opened with.
  // The callback then changes the document while AddNumberToContact is still waiting, and the
  // answer comes last. An empty answer means the dialog was cancelled.
  std::optional<NumberDialogResult> EditNumber(const NumberDialogRequest& request) override {
    requests.push_back(request);
    if (during) during();
    return answer;
  }
  std::optional<NumberDialogResult> answer;
  std::function<void()> during;  // what the dialog does to the document while it is open
  std::vector<NumberDialogRequest> requests;
};

class DocumentNumberDialogTest : public nuvtest::VirtualTimeTest {
 protected:
  // The members declared below are already constructed when this body runs, so the document can be
  // used here. Both pointers refer to contacts the document owns; since Undo replaces the records,
  // they must not be used after one.
  DocumentNumberDialogTest() {
    auto a = std::make_unique<CContact>("Dupont", "Jean", "");
    a->AddNumber("Jean", "0611", storage::kComputer, -1, 1);
    jean_ = &doc_.AddUser(std::move(a));
    paul_ = &doc_.AddUser(std::make_unique<CContact>("Martin", "Paul", ""));
  }
  nuvtest::ScopedDataRoot root_;
  FakeDocumentSync sync_;
  NumberDialogPrompts prompts_;
  RecordingViews views_;
  CGSMSyncDoc doc_{&sync_, &prompts_, &views_};
  CContact* jean_ = nullptr;
  CContact* paul_ = nullptr;
};

// The rows share one document and run in order, so the numbers saved by earlier rows are still
// there for later ones. Only "0611" is in the document beforehand, which is why that row alone
// expects the dialog to receive an entry and open on the entry page.
TEST_F(DocumentNumberDialogTest, ANumberOfTheJournalGoesWhereTheDialogSays) {
  const std::time_t now = plat::FileTimeToUnix(plat::FileTimeNow());
  struct Case {
    const char* what;
    std::string number;
    bool ok;
    bool toPaul;
    std::string ownerLast;   // the last name of the entry's contact afterwards ("" the unnamed group)
    bool known;              // the dialog was opened on the document's entry
  } const cases[] = {
      {"a known number moves to the contact chosen", "0611", true, true, "Martin", true},
      {"a new number joins the contact chosen", "0622", true, true, "Martin", false},
      {"a new number without a contact joins the unnamed group", "0633", true, false, "", false},
      {"cancelled: nothing changes", "0644", false, true, "", false},
  };
  for (const Case& c : cases) {
    prompts_.requests.clear();
    doc_.ClearModified();
    // Passing false drops the snapshot left by the previous row. The later HasUndoSnapshot check
    // then shows whether this call took one, and a cancelled dialog must not.
    doc_.TakeUndoSnapshot(false);
    prompts_.answer.reset();
    if (c.ok) {
      prompts_.answer = NumberDialogResult{storage::kComputer, -1, 5, "Home", c.number, c.toPaul ? paul_ : nullptr};
    }
    const CCallJournalRecord call(0, 0, 0, now, c.number, "rang twice");
    EXPECT_EQ(doc_.AddNumberToContact(call), c.ok) << c.what;
    ASSERT_EQ(prompts_.requests.size(), 1u) << c.what;
    EXPECT_EQ(prompts_.requests[0].number, c.number);
    EXPECT_EQ(prompts_.requests[0].name, "") << "the call's comment is not proposed as a name";
    EXPECT_EQ(prompts_.requests[0].entry != nullptr, c.known) << c.what;
    EXPECT_EQ(prompts_.requests[0].page, c.known ? NumberDialogRequest::kEntryPage : 0) << c.what;
    EXPECT_EQ(doc_.AreContactsModified(), c.ok) << c.what;
    EXPECT_EQ(doc_.HasUndoSnapshot(), c.ok) << c.what;
    CContactNumber* entry = doc_.FindNumber(c.number);
    if (!c.ok) {
      EXPECT_EQ(entry, nullptr) << c.what;
      continue;
    }
    ASSERT_NE(entry, nullptr) << c.what;
    EXPECT_EQ(entry->GetName(), "Home") << c.what;
    EXPECT_EQ(entry->GetNumberType(), 5) << c.what;
    ASSERT_NE(entry->GetOwner(), nullptr);
    EXPECT_EQ(entry->GetOwner()->IsUnnamedGroup() ? "" : entry->GetOwner()->GetLastName(), c.ownerLast) << c.what;
  }
  EXPECT_TRUE(jean_->HasOnlyPlaceholder()) << "the moved number left its first contact";
}

// The dialog moved the number that held the wanted place (after taking the
// undo snapshot itself): one Undo takes back the move and the new number.
TEST_F(DocumentNumberDialogTest, OneUndoTakesBackWhatTheDialogMovedAndTheNumberItSaved) {
  for (const bool undoTaken : {true, false}) {
    SCOPED_TRACE(undoTaken);
    // Undo replaces the records: the occupant is looked up by its number.
    CContactNumber* occupant = doc_.FindNumber("0611");
    ASSERT_NE(occupant, nullptr);
    occupant->SetStorage(storage::kSim);
    occupant->SetPosition(1);
    doc_.TakeUndoSnapshot(false);
    prompts_.during = [&] {
      doc_.TakeUndoSnapshot(true);
      CContactNumber* moved = doc_.FindNumber("0611");
      moved->SetPosition(2);
    };
    NumberDialogResult answer{storage::kSim, 1, 1, "New", "0699", nullptr};
    answer.undoTaken = undoTaken;
    prompts_.answer = answer;
    const CCallJournalRecord call(0, 0, 0, 1700000000, "0699", "caller");
    ASSERT_TRUE(doc_.AddNumberToContact(call));
    ASSERT_TRUE(doc_.Undo(false));
    EXPECT_EQ(doc_.FindNumber("0699"), nullptr);
    const CContactNumber* back = doc_.FindNumber("0611");
    ASSERT_NE(back, nullptr);
    // Without the dialog's word the document's later snapshot holds the move.
    EXPECT_EQ(back->GetPosition(), undoTaken ? 1 : 2);
  }
  prompts_.during = nullptr;
}

// The dialog's contact pointer is accepted only if the document still holds that contact. Here it
// points to one that was never added, so the number is still saved, but in the unnamed group, and
// the stranger stays untouched.
TEST_F(DocumentNumberDialogTest, AContactTheDocumentNoLongerHoldsIsNotWrittenTo) {
  CContact stranger("Nobody", "", "");
  prompts_.answer = NumberDialogResult{storage::kComputer, -1, 1, "x", "0655", &stranger};
  CMessageRecord message;
  const std::string number = "0655";
  const std::string text = "hello";
  message.SetFields(0, -1, 1, 1700000000, 0, &number, &text, false, 12, 0, 0, "");
  EXPECT_TRUE(doc_.AddNumberToContact(message));
  EXPECT_TRUE(stranger.HasOnlyPlaceholder());
  ASSERT_NE(doc_.FindNumber("0655"), nullptr);
  EXPECT_TRUE(doc_.FindNumber("0655")->GetOwner()->IsUnnamedGroup());
}

TEST_F(DocumentViewsTest, TheLastLikeMessageIsFoundPlacedOnesLeftOutWhenAsked) {
  CMessageRecord& older = doc_.AddMessage(test::SampleMessage(0, -1, 1, "same", "0611", 1700000000));
  CMessageRecord& newer = doc_.AddMessage(test::SampleMessage(0, -1, 1, "same", "0611", 1700000000));
  doc_.AddMessage(test::SampleMessage(0, -1, 1, "other", "0611", 1700000000));
  // The probe has another memory and position than the stored messages and still matches, so place
  // is no part of the likeness. The message with the text "other" was added last and must be
  // passed over.
  const auto probe = test::SampleMessage(1, 4, 1, "same", "0611", 1700000000);
  EXPECT_EQ(doc_.FindMessageLike(*probe, false), &newer);
  // Marking the newer message as placed hides it only from a search that asks for placed ones to
  // be left out. That search falls back to the older message, and finds nothing once both are
  // placed.
  newer.placed = true;
  EXPECT_EQ(doc_.FindMessageLike(*probe, true), &older);
  EXPECT_EQ(doc_.FindMessageLike(*probe, false), &newer);
  older.placed = true;
  EXPECT_EQ(doc_.FindMessageLike(*probe, true), nullptr);
}

// A predefined sound of the melody list, the kind of medium that fits any
// message.
class BeepMelodies : public EmsMelodyLibrary {
 public:
  std::optional<EmsMelodyInfo> FindByName(std::string_view name) const override {
    if (name != "beep") return std::nullopt;
    return EmsMelodyInfo{0, 3, ""};
  }
};

TEST_F(DocumentViewsTest, TheComposersTagsBecomeMediaFromTheDocumentsLists) {
  const std::string text = "hi <S>beep<!S>";
  ASSERT_TRUE(doc_.BuildSendPdus(text));
  ASSERT_EQ(doc_.GetSendBuffers().size(), 1u);
  // Without a melody list the tag stays in the text as typed, so the length counts all 14
  // characters of it.
  EXPECT_EQ(doc_.GetSendBuffers()[0].udl, text.size()) << "without the lists the tag is text";
  BeepMelodies melodies;
  // The library is passed by address and consulted while the message is built, so it must be alive
  // during the BuildSendPdus call below.
  doc_.SetEmsMedia({nullptr, nullptr, &melodies, {}});
  ASSERT_TRUE(doc_.BuildSendPdus(text));
  ASSERT_EQ(doc_.GetSendBuffers().size(), 1u);
  const EmsUserData& block = doc_.GetSendBuffers()[0];
  // A user-data header with the predefined-sound element: sound 3 after
  // the three characters of "hi ".
  ASSERT_GE(block.octetsInUse, 5);
  // Byte 0 holds the header's length. The element follows: its identifier, its own length of 2,
  // the position in the text and the number of the sound. Position and sound both happen to be 3,
  // the first from the length of "hi " and the second from the library's answer.
  EXPECT_EQ(block.data[1], 0x0B);
  EXPECT_EQ(block.data[2], 2);
  EXPECT_EQ(block.data[3], 3);
  EXPECT_EQ(block.data[4], 3);
}

}  // namespace
}  // namespace dravinsel
