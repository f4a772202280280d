// The memory slot maps and the contact memory rules: positions handed out
// and given back, and where numbers go when they are placed, moved between
// contacts, attached to the phone's vCard memory or detached from it, with
// the user's answers to the confirmations scripted.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/memory/ContactMemoryRules.h"
#include "phonemanager/data/memory/MemorySlots.h"
#include "phonemanager/data/tests/ContactTestSupport.h"

namespace dravinsel {
namespace {

// --- the slot map -------------------------------------------------------

// Distinct addresses to stand for entries.
SlotEntry E(int n) {
  // The array is static, so a given n yields the same address on every call and E(1) always
  // compares equal to E(1). Keep n within 0 to 15: nothing checks it, and any other value would
  // index outside the array.
  static int tags[16];
  return &tags[n];
}

// The last position can never lie more than the capacity beyond the first: the range ends at first
// + count - 1 at the latest, and earlier when the caller asks for less.
TEST(MemorySlotsTest, RangeFollowsCapacity) {
  struct Case {
    int count, first, last;
    int wantFirst, wantLast;
  };
  // A last of -1 asks for every slot from the first one on, so 250 slots from 5 end at 5 + 250 - 1
  // = 254. An unlimited map ignores the requested 100 and runs to 9999, and a huge count is held
  // at kMaxSlots.
  const Case cases[] = {
      {250, 1, 500, 1, 250},  // never past the slots
      {250, 1, 100, 1, 100},
      {250, 5, -1, 5, 254},
      {250, 0, 249, 0, 249},
      {-1, 1, 100, 1, 9999},  // unlimited
      {0x7FFFFFFF, 1, -1, 1, CMemorySlots::kMaxSlots},  // a size the phone announced
  };
  for (const Case& c : cases) {
    CMemorySlots map;
    ASSERT_TRUE(map.Init(c.count, true, 1));
    map.SetRange(c.first, c.last);
    EXPECT_EQ(map.GetFirst(), c.wantFirst) << c.count << ' ' << c.last;
    EXPECT_EQ(map.GetLast(), c.wantLast) << c.count << ' ' << c.last;
  }
  // With no slots the range ends at 0, before its first position. Searching and allocating must
  // then answer -1 and not hand out position 1.
  CMemorySlots none;
  ASSERT_TRUE(none.Init(0, true, 1));
  none.SetRange(1, 10);
  EXPECT_EQ(none.GetLast(), 0);
  EXPECT_EQ(none.FindFreePosition(true), -1);
  EXPECT_FALSE(none.HasRoom());
  EXPECT_EQ(none.Allocate(E(1)), -1);
}

// The free positions 3, 7 and 10 give every starting point its own answer, so a search that starts
// at the wrong place or returns the current position shows up as a wrong number.
TEST(MemorySlotsTest, FindFreePositionSkipsTheCurrentOneAndWraps) {
  CMemorySlots map;
  ASSERT_TRUE(map.Init(10, true, 1));
  for (int p = 1; p <= 10; ++p) {
    if (p == 3 || p == 7 || p == 10) continue;
    ASSERT_EQ(map.SetOccupant(p, E(p)), 0);
  }
  EXPECT_EQ(map.FindFreePosition(true), 3);
  map.SetCurrent(10);  // searches 1 to 9
  EXPECT_EQ(map.FindFreePosition(false), 3);
  // Position 3 is free, but it is the current one, so the search passes it and answers 7 for
  // either flag.
  map.SetCurrent(3);
  EXPECT_EQ(map.FindFreePosition(true), 7);
  EXPECT_EQ(map.FindFreePosition(false), 7);
  // From 8 the search looks upwards first: it finds 10 although 3 and 7 are free as well.
  map.SetCurrent(8);
  EXPECT_EQ(map.FindFreePosition(false), 10);
  // Once 3 and 7 are taken, 10 is the one free position left. A search from there finds nothing,
  // while IsFree without a position still answers true.
  ASSERT_EQ(map.SetOccupant(3, E(3)), 0);
  ASSERT_EQ(map.SetOccupant(7, E(7)), 0);
  map.SetCurrent(10);
  EXPECT_EQ(map.FindFreePosition(false), -1);  // only the current one is free
  EXPECT_EQ(map.FindFreePosition(true), -1);
  EXPECT_TRUE(map.IsFree());
}

// The used count is a count of positions, not of entries: position 1 holds two entries here and
// counts once.
TEST(MemorySlotsTest, UsedCountFollowsOccupantsAndMarks) {
  CMemorySlots map;
  ASSERT_TRUE(map.Init(4, true, 2));
  EXPECT_EQ(map.SetOccupant(1, E(1)), 0);
  // Setting the same entry again succeeds without taking another column; if it took one, E(2) on
  // the next line would find no room.
  EXPECT_EQ(map.SetOccupant(1, E(1)), 0);  // already there
  EXPECT_EQ(map.SetOccupant(1, E(2)), 0);  // second column
  EXPECT_NE(map.SetOccupant(1, E(3)), 0);  // no column left
  EXPECT_EQ(map.GetUsedCount(), 1);
  // Position 0 is no slot of this map, yet asking for it gives the two entries held at position 1.
  EXPECT_EQ(map.CountEntriesAt(0), 2);
  // A position beyond the four slots refuses its entry and reads as marked used, so it never looks
  // available.
  EXPECT_NE(map.SetOccupant(5, E(4)), 0);  // outside the range
  EXPECT_TRUE(map.IsMarkedUsed(5));
  EXPECT_FALSE(map.IsFree(0));

  // Marking is not counted twice: position 1 with its entries and position 2 with its mark make 2.
  // The mark also keeps entries out, although the position holds none.
  map.SetUsed(2, true);
  map.SetUsed(2, true);
  EXPECT_EQ(map.GetUsedCount(), 2);
  EXPECT_NE(map.SetOccupant(2, E(5)), 0);  // marked used
  EXPECT_FALSE(map.IsFree(2));

  map.Release(1, E(9));  // not there: nothing changes
  EXPECT_EQ(map.GetUsedCount(), 2);
  // Position 1 stays used while E(2) is still there. The count drops from 2 to 1 only when the
  // last entry leaves, and the 1 that remains is the mark on position 2.
  map.Release(1, E(1));
  EXPECT_EQ(map.GetUsedCount(), 2);
  map.Release(1, E(2));
  EXPECT_EQ(map.GetUsedCount(), 1);
  EXPECT_TRUE(map.IsFree(1));
  map.SetUsed(2, false);
  EXPECT_EQ(map.GetUsedCount(), 0);

  // Clearing also forgets the current position, which then reads -1.
  map.Clear();
  EXPECT_EQ(map.GetUsedCount(), 0);
  EXPECT_EQ(map.GetCurrent(), -1);
}

// Allocating for an entry that already has a position returns that position and takes no second
// one, so repeated calls are harmless to the count.
TEST(MemorySlotsTest, AllocateGivesAnEntryItsPositionBack) {
  CMemorySlots map;
  ASSERT_TRUE(map.Init(3, true, 1));
  EXPECT_EQ(map.Allocate(E(1)), 1);
  EXPECT_EQ(map.Allocate(E(2)), 2);
  EXPECT_EQ(map.Allocate(E(1)), 1);
  // ReleaseEntry is given no position; the map finds it from the entry. Only E(2) is left, so the
  // count is 1.
  map.ReleaseEntry(E(1));
  EXPECT_EQ(map.GetUsedCount(), 1);
  EXPECT_EQ(map.Allocate(E(1)), 1);  // its own position again
  // E(3) takes the freed position 1 before E(1) asks again, which leaves 3 for E(1). All three
  // slots are then held and E(4) gets -1.
  map.ReleaseEntry(E(1));
  EXPECT_EQ(map.Allocate(E(3)), 1);
  EXPECT_EQ(map.Allocate(E(1)), 3);  // its own one is taken now
  EXPECT_EQ(map.Allocate(E(4)), -1);
  EXPECT_FALSE(map.HasRoom());
  // The mark lands on the position the entry holds now, 3, and not on the one it held first.
  map.MarkEntryUsed(E(1), true);
  EXPECT_TRUE(map.IsMarkedUsed(3));

  // A count of -1 means no limit, so there is room without any range being set, and positions
  // still start at 1.
  CMemorySlots unlimited;
  ASSERT_TRUE(unlimited.Init(-1, true, 1));
  EXPECT_TRUE(unlimited.IsUnlimited());
  EXPECT_TRUE(unlimited.HasRoom());
  EXPECT_EQ(unlimited.Allocate(E(1)), 1);
}

// --- the contact memory rules -------------------------------------------

class ScriptedPrompt : public IMemoryRulesPrompt {
 public:
  // The id is recorded before an answer is looked for, so an unscripted question also shows up in
  // asked. It is reported as a failure without ending the test, and Cancel lets the rules return
  // with nothing agreed to.
  PromptAnswer Ask(std::uint32_t id, std::string_view, PromptButtons) override {
    asked.push_back(id);
    if (answers.empty()) {
      ADD_FAILURE() << "unexpected question " << id;
      return PromptAnswer::Cancel;
    }
    const PromptAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  // Answers are used up from the front, one for each question. A case that ends with answers left
  // over fails, because a question it expected was not asked.
  std::deque<PromptAnswer> answers;
  std::vector<std::uint32_t> asked;
};

// A phone with SIM and phone books of 5 positions and a vCard memory of 10
// contacts, 3 numbers each; per contact at most 1 number on the SIM, 2 in
// the phone memory, 3 in the vCard memory and 2 of one type.
// Anna is in the vCard memory at position 4 with one mobile number there;
// Bob is a contact of the computer; the unnamed group holds loose numbers.
struct World {
  World() {
    (void)sim.Init(5, false, 1);
    (void)phone.Init(5, false, 1);
    (void)vCardNumbers.Init(10, false, 3);
    // The rules are handed the addresses of the three maps, which the tests go on changing
    // directly. The same objects must therefore stay in place for as long as the rules are used.
    rules.Configure(&sim, &phone, &vCardNumbers, 10, false, {true, 1, 2, 3, 2});
    rules.SetPrompt(&prompt);
    unnamed.SetUnnamedGroup(true);
    // Anna's membership is kept in three places: her stored flag, her own position and the
    // occupant table of the rules. They are set together here, since a world where they disagree
    // would test a state the cases do not mean.
    anna.SetStoredInVCardMemory(1);
    anna.SetVCardPosition(4);
    (void)rules.SetOccupant(4, &anna);
    Put(anna, "+33611111111", storage::kVCard, 4, numtype::kMobile);
  }
  // Adds the number to the contact and enters its address in the map of that memory. Where the
  // storage has no map, only the contact changes. The map's refusal is ignored, so a contact can
  // be given more numbers at one position than the map has columns, as LimitsAndTargets does with
  // a fourth vCard number.
  CContactNumber& Put(CContact& c, const char* number, int storageCode, int position, int type) {
    CContactNumber& n = c.AddNumber("", number, storageCode, position, type);
    if (CMemorySlots* map = rules.MapForStorage(storageCode)) (void)map->SetOccupant(position, &n);
    return n;
  }
  // Marks fill the memory without any number behind them, so it has no room left while the
  // contacts in Describe stay as they were.
  void FillSim() {
    for (int p = 1; p <= 5; ++p) sim.SetUsed(p, true);
  }
  void FillPhone() {
    for (int p = 1; p <= 5; ++p) phone.SetUsed(p, true);
  }
  // "name: storage@position ..." of every contact, then the used counts.
  [[nodiscard]] std::string Describe() const {
    // A fresh world reads "unnamed: | anna: 9@4 | bob: | used 0/0/1/1". Storage codes are written
    // as numbers: 0 the computer, 1 the SIM, 2 the phone, 9 the vCard memory.
    std::string s;
    for (const CContact* c : {&unnamed, &anna, &bob}) {
      s += c == &unnamed ? "unnamed:" : c == &anna ? " | anna:" : " | bob:";
      for (int i = 0; i < c->GetNumberCount(); ++i) {
        const CContactNumber& n = c->GetNumber(i);
        // Placeholders are entries of the contact's list but no numbers in a memory, so they would
        // only blur the comparison.
        if (n.IsPlaceholder()) continue;
        s += ' ' + std::to_string(n.GetStorage()) + '@' + std::to_string(n.GetPosition());
      }
    }
    // The order is SIM, phone, vCard numbers, vCard contacts. The third counts positions, so three
    // numbers of Anna at position 4 still give 1.
    s += " | used " + std::to_string(sim.GetUsedCount()) + '/' + std::to_string(phone.GetUsedCount()) + '/' +
         std::to_string(vCardNumbers.GetUsedCount()) + '/' + std::to_string(rules.GetUsedCount());
    return s;
  }
  // The pointers are copied into a list of their own before a transfer starts, so numbers leaving
  // the contact do not change the list being worked through. Unlike Describe, it keeps
  // placeholders in.
  std::vector<CContactNumber*> Numbers(CContact& c) {
    std::vector<CContactNumber*> all;
    for (int i = 0; i < c.GetNumberCount(); ++i) all.push_back(&c.GetNumber(i));
    return all;
  }

  // The maps are declared before the rules that point to them, so they are built first and
  // destroyed last. Keep this order.
  CMemorySlots sim, phone, vCardNumbers;
  CContactMemoryRules rules;
  ScriptedPrompt prompt;
  CContact unnamed;
  CContact anna{"Martin", "Anna"};
  CContact bob{"Durand", "Bob"};
};

// Uses the same storage@position form as Describe, so an answer can be compared by eye with the
// state after it.
std::string Text(const MemoryPlacement& p) { return std::to_string(p.storage) + '@' + std::to_string(p.position); }

class ContactMemoryRulesTest : public test::ContactTest {};

// Each row acts on a world of its own and is checked four ways: the returned value, the questions
// asked, the state left behind and the answers used up.
TEST_F(ContactMemoryRulesTest, PlacementTable) {
  using A = PromptAnswer;
  constexpr std::uint32_t kPrefer = memoryprompt::kPreferVCardMemoryId;
  constexpr std::uint32_t kLeave = memoryprompt::kLeaveVCardMemoryId;
  struct Case {
    const char* name;
    std::vector<A> answers;
    // Sets the world up and acts; returns what the action returned.
    std::function<std::string(World&)> act;
    // Either a placement such as "1@2" or the action's return code, where 1 means done and 0 means
    // refused or cancelled.
    std::string result;
    std::vector<std::uint32_t> asked;
    std::string after;
  };
  const Case cases[] = {
      // Free slots and full memories, for a number moved to a contact.
      {"computer contact: first free SIM position",
       {},
       [](World& w) {
         w.sim.SetUsed(1, true);
         // The query also takes the slot it names. The SIM count goes from the one mark to 2,
         // while the number itself still reads 0@-1, so it is left to the caller to write the
         // placement into the number.
         return Text(w.rules.QueryTransferTarget(w.Put(w.bob, "0140000000", 0, -1, numtype::kMain), w.bob, false));
       },
       "1@2", {}, "unnamed: | anna: 9@4 | bob: 0@-1 | used 2/0/1/1"},
      {"computer contact, SIM full: the phone memory",
       {},
       [](World& w) {
         w.FillSim();
         return Text(w.rules.QueryTransferTarget(w.Put(w.bob, "0140000000", 0, -1, numtype::kMain), w.bob, false));
       },
       "2@1", {}, "unnamed: | anna: 9@4 | bob: 0@-1 | used 5/1/1/1"},
      {"computer contact, SIM and phone full: the computer",
       {},
       [](World& w) {
         w.FillSim();
         w.FillPhone();
         // With nowhere to go the answer is the computer, 0@-1, and no count changes.
         return Text(w.rules.QueryTransferTarget(w.Put(w.bob, "0140000000", 0, -1, numtype::kMain), w.bob, false));
       },
       "0@-1", {}, "unnamed: | anna: 9@4 | bob: 0@-1 | used 5/5/1/1"},
      {"vCard contact with room: its vCard position",
       {},
       [](World& w) {
         return Text(w.rules.QueryTransferTarget(w.Put(w.anna, "0140000000", 0, -1, numtype::kMain), w.anna, false));
       },
       "9@4", {}, "unnamed: | anna: 9@4 0@-1 | bob: | used 0/0/1/1"},
      {"vCard contact, vCard memory full for it: the SIM",
       {},
       [](World& w) {
         // With her mobile number these two make three, the vCard limit for one contact, so the
         // fourth goes on to the first free SIM position.
         w.Put(w.anna, "0140000001", storage::kVCard, 4, numtype::kMain);
         w.Put(w.anna, "0140000002", storage::kVCard, 4, numtype::kHome);
         return Text(w.rules.QueryTransferTarget(w.Put(w.anna, "0140000003", 0, -1, numtype::kSwitchboard), w.anna,
                                                 false));
       },
       "1@1", {}, "unnamed: | anna: 9@4 9@4 9@4 0@-1 | bob: | used 1/0/1/1"},
      {"vCard full and the SIM limit reached: the phone memory",
       {},
       [](World& w) {
         w.Put(w.anna, "0140000001", storage::kVCard, 4, numtype::kMain);
         w.Put(w.anna, "0140000002", storage::kVCard, 4, numtype::kHome);
         // The SIM still has four free positions, but a contact may have only one number there and
         // this is it. The limit, not the lack of room, sends the next number to the phone memory.
         w.Put(w.anna, "0140000004", storage::kSim, 2, numtype::kHomeFax);
         return Text(w.rules.QueryTransferTarget(w.Put(w.anna, "0140000003", 0, -1, numtype::kSwitchboard), w.anna,
                                                 false));
       },
       "2@1", {}, "unnamed: | anna: 9@4 9@4 9@4 1@2 0@-1 | bob: | used 1/1/1/1"},
      {"type limit reached: no memory takes a third mobile number",
       {},
       [](World& w) {
         // The type limit counts across memories: one mobile number in the vCard memory and one in
         // the phone reach the 2 allowed, so even an empty SIM does not take the third.
         w.Put(w.anna, "0611111112", storage::kPhone, 3, numtype::kMobile);
         return Text(w.rules.QueryTransferTarget(w.Put(w.anna, "0611111113", 0, -1, numtype::kMobile), w.anna,
                                                 false));
       },
       "0@-1", {}, "unnamed: | anna: 9@4 2@3 0@-1 | bob: | used 0/1/1/1"},
      {"a kept SIM position",
       {},
       [](World& w) {
         // With the last argument true the number keeps SIM position 3, although the vCard memory
         // has room for it.
         return Text(w.rules.QueryTransferTarget(w.Put(w.anna, "0140000000", storage::kSim, 3, numtype::kMain), w.anna,
                                                 true));
       },
       "1@3", {}, "unnamed: | anna: 9@4 1@3 | bob: | used 1/0/1/1"},
      {"import into a vCard contact",
       {},
       [](World& w) {
         return Text(w.rules.PlaceNewNumber(w.Put(w.anna, "0140000000", 0, -1, numtype::kMain), w.anna));
       },
       "9@4", {}, "unnamed: | anna: 9@4 0@-1 | bob: | used 0/0/1/1"},
      {"import beyond the vCard limit is marked so",
       {},
       [](World& w) {
         w.Put(w.anna, "0140000001", storage::kVCard, 4, numtype::kMain);
         w.Put(w.anna, "0140000002", storage::kVCard, 4, numtype::kHome);
         // An import does not move on to the SIM as a transfer does: all SIM positions stay free.
         // The number gets the contact's position 4 with storage code 13 in place of 9.
         return Text(w.rules.PlaceNewNumber(w.Put(w.anna, "0140000003", 0, -1, numtype::kMainFax), w.anna));
       },
       "13@4", {}, "unnamed: | anna: 9@4 9@4 9@4 0@-1 | bob: | used 0/0/1/1"},
      {"import into a computer contact stays on the computer",
       {},
       [](World& w) {
         // A transfer of the same number would have been given a SIM position; an import takes
         // none.
         return Text(w.rules.PlaceNewNumber(w.Put(w.bob, "0140000000", 0, -1, numtype::kMain), w.bob));
       },
       "0@-1", {}, "unnamed: | anna: 9@4 | bob: 0@-1 | used 0/0/1/1"},

      // Numbers moved between contacts.
      {"loose numbers into a vCard contact, vCard preferred",
       {A::Yes},
       [](World& w) {
         w.Put(w.unnamed, "0622222222", storage::kComputer, -1, numtype::kMain);
         w.Put(w.unnamed, "0633333333", storage::kSim, 2, numtype::kHome);
         // One question covers both numbers. The one from the SIM gives its position 2 back, so
         // the SIM count ends at 0.
         return std::to_string(w.rules.TransferEntries(w.Numbers(w.unnamed), w.anna, false, false));
       },
       "1", {kPrefer}, "unnamed: | anna: 9@4 9@4 9@4 | bob: | used 0/0/1/1"},
      {"loose numbers into a vCard contact, vCard declined",
       {A::No},
       [](World& w) {
         w.Put(w.unnamed, "0622222222", storage::kComputer, -1, numtype::kMain);
         w.Put(w.unnamed, "0633333333", storage::kSim, 2, numtype::kHome);
         // No declines only the vCard memory, not the move: both numbers change contact, each
         // keeping its storage and position.
         return std::to_string(w.rules.TransferEntries(w.Numbers(w.unnamed), w.anna, false, false));
       },
       "1", {kPrefer}, "unnamed: | anna: 9@4 0@-1 1@2 | bob: | used 1/0/1/1"},
      {"loose numbers into a vCard contact, cancelled",
       {A::Cancel},
       [](World& w) {
         w.Put(w.unnamed, "0622222222", storage::kComputer, -1, numtype::kMain);
         w.Put(w.unnamed, "0633333333", storage::kSim, 2, numtype::kHome);
         // Cancel stops the whole move before any number has changed contact, and the result is 0.
         return std::to_string(w.rules.TransferEntries(w.Numbers(w.unnamed), w.anna, false, false));
       },
       "0", {kPrefer}, "unnamed: 0@-1 1@2 | anna: 9@4 | bob: | used 1/0/1/1"},
      {"loose numbers without confirmation",
       {},
       [](World& w) {
         w.Put(w.unnamed, "0622222222", storage::kComputer, -1, numtype::kMain);
         // The last argument true skips the question and acts as if it had been answered with Yes.
         return std::to_string(w.rules.TransferEntries(w.Numbers(w.unnamed), w.anna, false, true));
       },
       "1", {}, "unnamed: | anna: 9@4 9@4 | bob: | used 0/0/1/1"},
      {"a vCard number to a computer contact, confirmed",
       {A::Ok},
       [](World& w) { return std::to_string(w.rules.TransferEntries(w.Numbers(w.anna), w.bob, true, false)); },
       "1", {kLeave}, "unnamed: | anna: | bob: 0@-1 | used 0/0/0/1"},
      {"a vCard number to a computer contact, cancelled",
       {A::Cancel},
       [](World& w) { return std::to_string(w.rules.TransferEntries(w.Numbers(w.anna), w.bob, true, false)); },
       "0", {kLeave}, "unnamed: | anna: 9@4 | bob: | used 0/0/1/1"},
      {"numbers of a named contact stay unless all are moved",
       {},
       [](World& w) { return std::to_string(w.rules.TransferEntries(w.Numbers(w.anna), w.bob, false, false)); },
       "1", {}, "unnamed: | anna: 9@4 | bob: | used 0/0/1/1"},
      {"to the unnamed group: out of the vCard memory",
       {},
       [](World& w) { return std::to_string(w.rules.TransferEntries(w.Numbers(w.anna), w.unnamed, true, false)); },
       "1", {}, "unnamed: 0@-1 | anna: | bob: | used 0/0/0/1"},

      // A contact entering and leaving the vCard memory.
      {"attach: numbers enter vCard memory up to the limit",
       {A::Yes},
       [](World& w) {
         w.Put(w.bob, "0140000001", storage::kComputer, -1, numtype::kMain);
         w.Put(w.bob, "0140000002", storage::kSim, 3, numtype::kHome);
         w.Put(w.bob, "0140000003", storage::kPhone, 1, numtype::kMobile);
         w.Put(w.bob, "0140000004", storage::kPhone, 2, numtype::kSwitchboard);
         // The numbers enter in list order until the limit of three, so the fourth stays at 2@2.
         // SIM 3 and phone 1 are given back. Bob gets contact position 1, the first free one, as
         // Anna holds 4.
         const int r = w.rules.AttachToVCardMemory(w.bob, false);
         return std::to_string(r) + " at " + std::to_string(w.bob.GetVCardPosition());
       },
       "1 at 1", {kPrefer}, "unnamed: | anna: 9@4 | bob: 9@1 9@1 9@1 2@2 | used 0/1/2/2"},
      {"attach declined: the contact enters, its numbers stay",
       {A::No},
       [](World& w) {
         w.Put(w.bob, "0140000002", storage::kSim, 3, numtype::kHome);
         // Bob takes a contact position, so the last count rises to 2, but no number position: his
         // SIM number stays where it was.
         const int r = w.rules.AttachToVCardMemory(w.bob, false);
         return std::to_string(r) + " at " + std::to_string(w.bob.GetVCardPosition());
       },
       "1 at 1", {kPrefer}, "unnamed: | anna: 9@4 | bob: 1@3 | used 1/0/1/2"},
      {"attach cancelled",
       {A::Cancel},
       [](World& w) {
         w.Put(w.bob, "0140000002", storage::kSim, 3, numtype::kHome);
         // The contact itself must be untouched after Cancel: no position, stored flag 0, and
         // still only Anna counted.
         const int r = w.rules.AttachToVCardMemory(w.bob, false);
         return std::to_string(r) + " at " + std::to_string(w.bob.GetVCardPosition()) + " in " +
                std::to_string(w.bob.GetStoredInVCardMemory());
       },
       "0 at -1 in 0", {kPrefer}, "unnamed: | anna: 9@4 | bob: 1@3 | used 1/0/1/1"},
      {"attach with the contact memory full",
       {},
       [](World& w) {
         // The array is static and merely lends ten distinct addresses as occupants. Anna already
         // holds position 4, so the result of each call is dropped; ten used positions are what
         // matters. The attempt then fails without a question.
         static int others[10];
         for (int p = 1; p <= 10; ++p) (void)w.rules.SetOccupant(p, &others[p - 1]);
         return std::to_string(w.rules.AttachToVCardMemory(w.bob, false));
       },
       "0", {}, "unnamed: | anna: 9@4 | bob: | used 0/0/1/10"},
      {"detach: three vCard numbers go to the computer after one question",
       {A::Ok},
       [](World& w) {
         w.Put(w.anna, "0140000001", storage::kVCard, 4, numtype::kMain);
         w.Put(w.anna, "0140000002", storage::kVCard, 4, numtype::kHome);
         w.Put(w.anna, "0140000003", storage::kSim, 1, numtype::kSwitchboard);
         // Only the three vCard numbers move to the computer; the SIM number keeps 1@1. Anna's
         // contact position is released too, so the last count falls to 0.
         const int r = w.rules.DetachFromVCardMemory(w.anna, false);
         return std::to_string(r) + " at " + std::to_string(w.anna.GetVCardPosition());
       },
       "1 at -1", {kLeave}, "unnamed: | anna: 0@-1 0@-1 0@-1 1@1 | bob: | used 1/0/0/0"},
      {"detach cancelled",
       {A::Cancel},
       [](World& w) { return std::to_string(w.rules.DetachFromVCardMemory(w.anna, false)); },
       "0", {kLeave}, "unnamed: | anna: 9@4 | bob: | used 0/0/1/1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    w.prompt.answers.assign(c.answers.begin(), c.answers.end());
    // The action has to run first, because the checks after it read the questions and the state it
    // leaves.
    EXPECT_EQ(c.act(w), c.result);
    EXPECT_EQ(w.prompt.asked, c.asked);
    EXPECT_EQ(w.Describe(), c.after);
    EXPECT_TRUE(w.prompt.answers.empty());
  }
}

// The limit checks are asked about numbers that already belong to Anna, so a limit counts as
// reached only for the number that goes beyond it: the third mobile for a type limit of 2, the
// fourth vCard number for a limit of 3.
TEST_F(ContactMemoryRulesTest, LimitsAndTargets) {
  World w;
  CContactNumber& second = w.Put(w.anna, "0611111112", storage::kVCard, 4, numtype::kMobile);
  // Receives the limit that was hit, 2 for the type and then 3 for the vCard memory.
  int limit = 0;
  EXPECT_EQ(w.rules.IsContactStorageFull(second, w.anna, limit), 0);
  EXPECT_EQ(w.rules.IsTypeLimitReached(-1, second, w.anna, limit), 0);
  CContactNumber& third = w.Put(w.anna, "0611111113", storage::kVCard, 4, numtype::kMobile);
  EXPECT_EQ(w.rules.IsTypeLimitReached(-1, third, w.anna, limit), 1);
  EXPECT_EQ(limit, 2);
  EXPECT_EQ(w.rules.IsContactStorageFull(third, w.anna, limit), 0);
  CContactNumber& fourth = w.Put(w.anna, "0140000000", storage::kVCard, 4, numtype::kMain);
  EXPECT_EQ(w.rules.IsContactStorageFull(fourth, w.anna, limit), 1);
  EXPECT_EQ(limit, 3);
  EXPECT_EQ(w.rules.IsContactStorageFull(fourth, w.bob, limit), 0);  // not in vCard memory

  // With the vCard memory full for Anna, a request for the SIM or the phone stands, one for the
  // computer leads to the phone memory, and one for the vCard memory falls back to the computer. A
  // placeholder is no target and gives -1.
  struct Target {
    int requested;
    int expected;
  };
  // Anna now has 4 numbers in vCard memory: full.
  for (const Target& t : {Target{storage::kSim, storage::kSim}, Target{storage::kPhone, storage::kPhone},
                          Target{storage::kComputer, storage::kPhone}, Target{storage::kVCard, storage::kComputer},
                          Target{storage::kPlaceholder, -1}}) {
    CContactNumber probe("", "0140000009", 0, -1, numtype::kHome);
    EXPECT_EQ(w.rules.QueryTarget(w.anna, probe, t.requested), t.expected) << t.requested;
  }
  CContactNumber probe("", "0140000009", 0, -1, numtype::kHome);
  // Bob is not in the vCard memory, so there is no target for him even with a free SIM.
  EXPECT_EQ(w.rules.QueryTarget(w.bob, probe, storage::kSim), -1);
  EXPECT_EQ(w.rules.VCardPositionFor(w.anna), 4);

  // A new world is needed because the first Anna is past her limit. Here she has room, and the
  // vCard memory then wins even over an explicit request for the SIM.
  World roomy;
  CContactNumber added("", "0140000009", 0, -1, numtype::kHome);
  EXPECT_EQ(roomy.rules.ResolveNewEntry(added, roomy.anna), (MemoryPlacement{storage::kVCard, 4}));
  EXPECT_EQ(roomy.rules.ResolveNewEntry(added, roomy.bob), (MemoryPlacement{}));
  EXPECT_EQ(roomy.rules.QueryTarget(roomy.anna, added, storage::kSim), storage::kVCard);
}

// A missing prompt counts as a refusal: the detach returns 0 and Anna stays. Passing true asks for
// no answer, so the same detach goes through.
TEST_F(ContactMemoryRulesTest, WithoutAPromptNothingThatNeedsAnAnswerMoves) {
  World w;
  w.rules.SetPrompt(nullptr);
  EXPECT_EQ(w.rules.DetachFromVCardMemory(w.anna, false), 0);
  EXPECT_EQ(w.anna.GetStoredInVCardMemory(), 1);
  EXPECT_EQ(w.rules.DetachFromVCardMemory(w.anna, true), 1);
  EXPECT_EQ(w.anna.GetStoredInVCardMemory(), 0);
}

}  // namespace
}  // namespace dravinsel
