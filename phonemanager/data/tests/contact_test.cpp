/*
 * Builds contacts in memory and checks what CContact answers about names, numbers, selection,
 * matching, merging and caller groups. A contact owns its number entries and holds a placeholder
 * entry while it has no real one, so the counts here must be read with that in mind. Matching,
 * comparing, scoring and merging are driven by a table: small builder functions fill an own and
 * another contact, RunPair makes the one call the row names, and an optional check looks at the
 * own contact afterwards. Settings such as the conversion code, the type suffixes and the phone
 * book limits live outside the contact, so a test sets them before the call that depends on them.
 */
#include "phonemanager/data/contacts/Contact.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "phonemanager/data/tests/ContactTestSupport.h"

namespace dravinsel {
namespace {

using test::ContactTest;

// One number for With to add. It has no position field because With numbers the entries by their
// place in the list. The name stands last and defaults to empty, so a row can give memory, number
// and type alone.
struct Num {
  int storage;
  std::string number;
  int type;
  std::string name = {};
};

using Builder = std::function<void(CContact&)>;

// The strings are captured by copy because the builder runs long after Person has returned.
// SetFullName comes last, once the name fields it is computed from are in place.
Builder Person(std::string last, std::string first, std::string company = {}, std::string email = {}) {
  return [=](CContact& c) {
    c.SetText(ContactField::LastName, last);
    c.SetText(ContactField::FirstName, first);
    c.SetText(ContactField::Company, company);
    c.SetText(ContactField::Email, email);
    c.SetFullName();
  };
}

// Runs base first, then adds the numbers at positions 1, 2, 3 and so on, whatever their memory. A
// list in opposite order therefore gives the same numbers other positions: {kMobileVCard,
// kHomeSim} puts the mobile at 1, the reversed list puts it at 2.
Builder With(Builder base, std::vector<Num> numbers) {
  return [=](CContact& c) {
    base(c);
    int position = 1;
    for (const Num& n : numbers) c.AddNumber(n.name, n.number, n.storage, position++, n.type);
  };
}

// Because base runs first, the second step can overwrite what base set and can reach entries base
// added, as the row does that changes GetNumber(0) of a finished contact.
Builder Then(Builder base, std::function<void(CContact&)> more) {
  return [=](CContact& c) {
    base(c);
    more(c);
  };
}

// These two differ in letter case alone, in each of the four fields, so a comparison that tells
// them apart is a case-sensitive one.
const Builder kDupont = Person("Dupont", "Jean", "ACME", "jean@acme.fr");
const Builder kDupontUpper = Person("DUPONT", "JEAN", "acme", "JEAN@ACME.FR");

// ---- Construction and names ----

TEST_F(ContactTest, ANewContactHasItsComputedNamesAndOnlyThePlaceholder) {
  const CContact c("Dupont", "Jean");
  // The full name is last name, space, first name. A missing last name leaves no leading space, as
  // the "Jean" contact below shows, and with no names at all the sort name falls back to the
  // company.
  EXPECT_EQ(c.GetFullName(), "Dupont Jean");
  EXPECT_EQ(c.GetSortName(), "Dupont");
  // The placeholder is counted, so a count of 1 does not prove that there is a real number.
  // HasOnlyPlaceholder tells the two cases apart.
  EXPECT_EQ(c.GetNumberCount(), 1);
  EXPECT_TRUE(c.HasOnlyPlaceholder());
  const CContactNumber& placeholder = c.GetNumber(0);
  EXPECT_TRUE(placeholder.IsPlaceholder());
  EXPECT_EQ(placeholder.GetStorage(), storage::kPlaceholder);
  EXPECT_EQ(placeholder.GetPosition(), -1);
  EXPECT_EQ(placeholder.GetNumberType(), numtype::kNone);
  EXPECT_EQ(c.GetVCardPosition(), -1);
  EXPECT_EQ(c.GetPhotoType(), -1);
  EXPECT_EQ(CContact("", "Jean").GetFullName(), "Jean");
  EXPECT_EQ(CContact("", "", "ACME").GetSortName(), "ACME");
}

// The list is never seen empty here: the first real number takes the placeholder's seat, so the
// count stays 1, and removing the last real number brings the placeholder back. Code that reads
// GetNumber(0) can rely on finding an entry.
TEST_F(ContactTest, AddingAndRemovingNumbersSwapsThePlaceholder) {
  CContact c("Dupont");
  CContactNumber& entry = c.AddNumber("x", "0612345678", storage::kComputer, -1, numtype::kMobile);
  EXPECT_EQ(c.GetNumberCount(), 1);
  // The address is compared to show that AddNumber returns the entry held in the list and not a
  // copy, so changes made through the reference reach the contact.
  EXPECT_EQ(&c.GetNumber(0), &entry);
  EXPECT_FALSE(c.HasOnlyPlaceholder());
  (void)c.RemoveEntry(&entry);
  EXPECT_TRUE(c.HasOnlyPlaceholder());
  EXPECT_TRUE(c.GetNumber(0).IsPlaceholder());
  EXPECT_EQ(c.RemoveEntry(&c.GetPlaceholder()), nullptr) << "the placeholder is never handed out";
  c.AddNumber("a", "1", 0, -1, 0);
  c.AddNumber("b", "2", 0, -1, 0);
  c.DeleteAllNumbers();
  EXPECT_TRUE(c.HasOnlyPlaceholder());
}

TEST_F(ContactTest, PhoneEntryNamesFollowSortNameSuffixAndCounter) {
  const CContact c("Dupont", "Jean");
  // The counter is written only when it is not 0, and the colon only when something follows it:
  // type 0 gives "Dupont" with counter 0 but "Dupont:1" with counter 1. Types -1 and 9 have no
  // suffix and are named like type 0.
  const struct {
    int type, counter;
    const char* name;
  } cases[] = {{1, 0, "Dupont:M"}, {1, 2, "Dupont:M2"}, {0, 1, "Dupont:1"}, {0, 0, "Dupont"},
               {6, 0, "Dupont:FP"}, {-1, 3, "Dupont:3"}, {9, 0, "Dupont"}};
  for (const auto& k : cases) EXPECT_EQ(c.GetPhoneEntryName(k.type, k.counter), k.name) << k.type << "/" << k.counter;
  // An empty suffix and kSuffixPlaceholder mean different things: the first leaves the suffix out,
  // the second brings the built-in one back. Any other text is appended as it stands, without a
  // colon, hence "Dupont-GSM1". The contact is const, yet its answers change, because the suffixes
  // are not stored in it.
  SetNumberTypeSuffix(1, "");
  EXPECT_EQ(c.GetPhoneEntryName(1, 0), "Dupont") << "a suffix the user removed stays removed";
  SetNumberTypeSuffix(1, kSuffixPlaceholder);
  EXPECT_EQ(c.GetPhoneEntryName(1, 0), "Dupont:M");
  SetNumberTypeSuffix(1, "-GSM");
  EXPECT_EQ(c.GetPhoneEntryName(1, 1), "Dupont-GSM1");
}

TEST_F(ContactTest, SortNameFollowsTheNamesItComesFrom) {
  CContact c("Dupont");
  EXPECT_EQ(c.GetSortName(), "Dupont");
  // Changing the last name must reach the sort name too, since phone entry names are built from
  // it. A sort name given by SetSortName takes the place of the computed one.
  c.SetText(ContactField::LastName, "Martin");
  EXPECT_EQ(c.GetSortName(), "Martin") << "no stale sort name in phone entry names";
  c.SetSortName("Zorro");
  EXPECT_EQ(c.GetPhoneEntryName(1, 0), "Zorro:M");
}

// Entries in the vCard memory carry the contact's full name, while SIM entries carry a phone entry
// name such as "Dupont:M". A new full name must therefore rename the first kind and leave the
// second alone.
TEST_F(ContactTest, TheFullNameFollowsIntoTheVCardMemoryNumbers) {
  CContact c("Dupont", "Jean");
  c.SetStoredInVCardMemory(1);
  CContactNumber& vcard = c.AddNumber("Dupont Jean", "0612345678", storage::kVCard, 3, 1);
  CContactNumber& sim = c.AddNumber("Dupont:M", "0712345678", storage::kSim, 4, 1);
  c.SetFullName("Jean Dupont");
  EXPECT_EQ(vcard.GetName(), "Jean Dupont");
  EXPECT_EQ(sim.GetName(), "Dupont:M");
}

TEST_F(ContactTest, TheUnnamedGroupHasItsOwnNameAndNoPosition) {
  CContact group;
  // The position is set before the flag to show that the flag only hides it: while the contact is
  // the unnamed group it reports -1, and once the flag is cleared the 12 is back.
  group.SetVCardPosition(12);
  group.SetUnnamedGroup(true);
  EXPECT_EQ(group.GetFullName(), "<No attached user>");
  EXPECT_EQ(group.GetVCardPosition(), -1);
  group.AddNumber("a", "1", storage::kSim, 1, 0);
  // The SIM entry just added does not count, because entries of the unnamed group belong to no
  // contact in the phone.
  EXPECT_EQ(group.CountEntriesInStorage(nullptr, -1), 0);
  group.SetFullName("ignored");
  EXPECT_EQ(group.GetFullName(), "<No attached user>");
  group.SetText(ContactField::LastName, "Dupont");
  // Clearing the flag has the full name computed from the fields again, so the last name set in
  // the meantime appears and the ignored SetFullName text does not.
  group.SetUnnamedGroup(false);
  EXPECT_EQ(group.GetFullName(), "Dupont");
  EXPECT_EQ(group.GetVCardPosition(), 12);
}

// ---- Numbers ----

TEST_F(ContactTest, MobileNumbersAreKnownByTheirCountry) {
  // A national number is judged by the conversion code, an international one by its own prefix. So
  // "06..." is mobile under 33 but not under 39 or 49, and "+49 171..." is mobile even under 33.
  // Without a code a national number cannot be placed and the answer is false. The "#31#" prefix
  // is skipped before judging.
  const struct {
    const char* code;
    const char* number;
    bool mobile;
  } cases[] = {
      {"33", "06 12 34 56 78", true},   {"33", "+33 6 12 34 56 78", true}, {"33", "07 12 34 56 78", true},
      {"33", "01 40 00 00 00", false},  {"33", "#31#0612345678", true},    {"33", "+49 171 1234567", true},
      {"33", "+49 30 1234567", false},  {"49", "0171 1234567", true},      {"49", "0612345678", false},
      {"39", "333 1234567", true},      {"39", "06 1234567", false},       {"44", "07700 900123", true},
      {"", "0612345678", false},        {"1", "+1 212 555 0100", false},   {"33", "", false},
  };
  const CContact c;
  for (const auto& k : cases) {
    SetNumberConversionCode(k.code);
    EXPECT_EQ(c.IsMobileNumber(k.number), k.mobile) << k.code << " " << k.number;
  }
  // States the code again, so that the two checks below do not depend on the row the table happens
  // to end with.
  SetNumberConversionCode("33");
  CContact dupont("Dupont");
  // A type of -1 asks AddNumber to work the type out from the number: under 33, "06..." becomes
  // kMobile and "01..." becomes kMain.
  EXPECT_EQ(dupont.AddNumber("", "0612345678", 0, -1, -1).GetNumberType(), numtype::kMobile);
  EXPECT_EQ(dupont.AddNumber("", "0140000000", 0, -1, -1).GetNumberType(), numtype::kMain);
}

TEST_F(ContactTest, CleanNumberKeepsTheHiddenCallerPrefix) {
  const CContact c;
  // A leading "#31#" is kept whole, and a '+' survives only at the start of the number: "+33-6"
  // keeps it, "6+7" loses it. Text without a digit ends up empty, except for the prefix itself.
  const std::pair<std::string, std::string> cases[] = {
      {"#31# 06.12", "#31#0612"}, {"+33-6", "+336"}, {"6+7", "67"}, {"abc", ""}, {"#31#", "#31#"}};
  for (auto [in, out] : cases) {
    // CleanNumber edits its argument in place, so it gets a copy and the input stays intact for
    // the failure message.
    std::string text = in;
    c.CleanNumber(text);
    EXPECT_EQ(text, out) << in;
  }
}

TEST_F(ContactTest, CountersAndCountsSeeOnlyRealEntries) {
  CContact c("Dupont");
  CContactNumber& m0 = c.AddNumber("", "0612345678", storage::kSim, 1, numtype::kMobile);
  CContactNumber& m1 = c.AddNumber("", "0712345678", storage::kComputer, -1, numtype::kMobile);
  c.AddNumber("", "0140000000", storage::kVCard, 2, numtype::kMain);
  // Counters run per type across all memories: the SIM mobile takes 0 and the computer mobile
  // takes 1, while the first home number would start at 0 again.
  EXPECT_EQ(m0.GetTypeCounter(), 0);
  EXPECT_EQ(m1.GetTypeCounter(), 1);
  EXPECT_EQ(c.NextFreeCounter(numtype::kMobile), 2);
  EXPECT_EQ(c.NextFreeCounter(numtype::kHome), 0);
  m0.SetTypeCounter(5);
  // With m0 moved to 5 the mobile counters in use are 5 and 1. The result is the lowest free
  // value, 0, and not one more than the highest.
  EXPECT_EQ(c.NextFreeCounter(numtype::kMobile), 0);
  EXPECT_EQ(c.CountEntriesInStorage(nullptr, -1), 3);
  // The first argument is an entry to leave out of the count. m0 is the only SIM entry, so 0
  // remain. A storage of -1 in the line above means every memory.
  EXPECT_EQ(c.CountEntriesInStorage(&m0, storage::kSim), 0);
  EXPECT_EQ(c.CountEntriesOfType(numtype::kMobile, nullptr, false), 2);
  EXPECT_EQ(c.CountEntriesOfType(-1, nullptr, true), 2) << "SIM and vCard memory";
  EXPECT_EQ(c.GetNumberOfType(numtype::kMobile, false), "0612345678");
  // With true as second argument only selected entries qualify, so the answer moves from m0's
  // number to m1's although m0 comes first.
  m1.SetSelected(true);
  EXPECT_EQ(c.GetNumberOfType(numtype::kMobile, true), "0712345678");
  EXPECT_EQ(c.GetNumberOfType(numtype::kHomeFax, false), "");
  EXPECT_EQ(CContact().CountEntriesInStorage(nullptr, -1), 0) << "the placeholder is no entry";
}

TEST_F(ContactTest, SelectionIsSavedAndRestoredAndProcessedReachesEveryEntry) {
  CContact c("Dupont");
  CContactNumber& a = c.AddNumber("", "1", 0, -1, 0);
  CContactNumber& b = c.AddNumber("", "2", 0, -1, 0);
  // Only a has the saved flag when everything is selected. RestoreSelection writes the saved state
  // back to each entry, so it must also deselect b and not merely select a again.
  a.SetSavedFlags(CContactNumber::kSavedSelection);
  c.SelectAllNumbers(true);
  EXPECT_TRUE(c.HasSelectedNumbers());
  c.RestoreSelection();
  EXPECT_TRUE(a.IsSelected());
  EXPECT_FALSE(b.IsSelected());
  c.SetProcessed(true);
  EXPECT_TRUE(c.IsProcessed());
  EXPECT_TRUE(a.IsProcessed() && b.IsProcessed());
}

TEST_F(ContactTest, FindersPickTheFirstQualifyingEntry) {
  PhonebookLimits limits;
  // Six characters is the length of "Dupont", so in the SIM every name that starts with it
  // compares equal. The name checks below rest on this value.
  limits.simMaxName = 6;
  SetLimits(limits);
  CContact c("Dupont");
  // The computer entry is added first and wins where both entries qualify. Its number is a mobile
  // one but its type is kMain, which separates searches by number from searches by type.
  CContactNumber& computer = c.AddNumber("Dupont Jean", "0612345678", storage::kComputer, -1, numtype::kMain);
  CContactNumber& sim = c.AddNumber("Dupont:M", "+33612345678", storage::kSim, 1, numtype::kMobile);
  sim.SetProcessed(true);

  // The SIM entry holds the number in the very form asked for, yet the computer entry is returned:
  // both forms count as the same number and the first in the list wins.
  EXPECT_EQ(c.FindNumberEntry("+33 6 12 34 56 78"), &computer);
  EXPECT_EQ(c.FindNumberEntry(""), nullptr);
  EXPECT_EQ(c.FindNumberEntry(std::string(65, '1')), nullptr);
  // The search goes by type, so the computer entry is passed over in spite of its mobile number.
  EXPECT_EQ(c.FindMobileEntry(), &sim);
  EXPECT_EQ(c.FindEntryByName("DUPONT:m"), &sim);
  EXPECT_EQ(c.FindEntryByName(""), nullptr);

  const CContactNumber phoneEntry("Dupont:Mobile", "0612345678", storage::kSim, 1, numtype::kMobile);
  // "Dupont:Mobile" and "Dupont:M" both become "Dupont" after the cut, and "0612345678" equals
  // "+33612345678". The next call skips processed entries, and the SIM entry was marked as one
  // above.
  EXPECT_EQ(c.FindMatchingEntry(phoneEntry, false, false, false), &sim) << "the SIM cuts both names to 6";
  EXPECT_EQ(c.FindMatchingEntry(phoneEntry, false, true, false), nullptr) << "processed entries skipped";
  const CContactNumber other("dupont jean", "0612345678", storage::kComputer, -1, 0);
  EXPECT_EQ(c.FindMatchingEntry(other, false, false, false), nullptr) << "case matters here";
  EXPECT_EQ(c.FindSameEntry(other, false, false, false), &computer);
  // The first flag leaves the computer entry out. "dupont jean" and "Dupont:M" are then cut to
  // "dupont" and "Dupont", which agree when case is ignored.
  EXPECT_EQ(c.FindSameEntry(other, true, false, true), &sim) << "phone memories only, where the SIM cuts names";
  EXPECT_EQ(c.FindEntryByNumber(other, true, true, true), nullptr);
  EXPECT_EQ(c.FindEntryByNumber(other, false, true, false), &computer);
  const CContactNumber unknown("Nobody", "0799999999", storage::kComputer, -1, 0);
  EXPECT_EQ(c.FindCorrespondingEntry(other, false), &computer);
  EXPECT_EQ(c.FindCorrespondingEntry(unknown, false), nullptr);
}

TEST_F(ContactTest, CopyFromTakesEveryFieldAndCopiesTheNumbers) {
  CContact source("Dupont", "Jean", "ACME");
  source.SetText(ContactField::Sid, "sid-1");
  source.SetPhoto("QUJD", 4);
  source.SetBirthday({1970, 5, 0, 17, 0, 0, 0, 0});
  source.SetProcessed(true);
  CContactNumber& entry = source.AddNumber("x", "0612345678", storage::kSim, 3, 1);
  CContact copy;
  // This number has to be gone afterwards: CopyFrom replaces the list and does not add to it.
  copy.AddNumber("old", "1", 0, -1, 0);
  copy.CopyFrom(source);
  // DiffersFrom looks at neither the numbers nor the processed mark, so those are checked one by
  // one below. The mark stays behind, and the copied entries are new objects owned by the copy.
  EXPECT_EQ(copy.DiffersFrom(source), 0);
  EXPECT_EQ(copy.GetText(ContactField::Sid), "sid-1");
  EXPECT_EQ(copy.GetPhotoType(), 4);
  EXPECT_FALSE(copy.IsProcessed());
  ASSERT_EQ(copy.GetNumberCount(), 1);
  EXPECT_NE(&copy.GetNumber(0), &entry);
  EXPECT_EQ(copy.GetNumber(0).GetOwner(), &copy);
  EXPECT_EQ(copy.GetNumber(0).GetPosition(), 3);
  CContact empty;
  empty.CopyFrom(CContact("Martin"));
  EXPECT_TRUE(empty.HasOnlyPlaceholder());
}

// ---- Matching and merging: one table of contact pairs ----

enum class Op { Match, NumbersDiffer, NumbersDifferVCardOnly, DiffersFrom, Score, Merge, MergeOverwrite };

// One row of the table. It holds builders and not contacts, so each run gets two fresh contacts
// and a merge cannot spill into another row. The trailing members have defaults because only some
// operations use them: kind serves Match, the masks serve Match and the two merges.
struct PairCase {
  const char* what;
  Builder own;
  Builder other;
  Op op;
  // The meaning depends on the operation. For Match, NumbersDiffer and DiffersFrom 0 means
  // agreement, for Score it is the number of points, and for the merges 1 means that the own
  // contact took something over.
  int expected;
  int kind = 0;
  // A set bit takes that field out of the comparison or the merge. Some fields have their bit in
  // the first mask, such as kComment, others in the second, such as kBirthday.
  unsigned mask = 0;
  unsigned mask2 = 0;
  std::function<void(const CContact&)> check = nullptr;  // the own contact afterwards
};

// The own contact is not const because MergeFrom changes it. The switch has no default, so a
// compiler can warn when a new Op is left out, and the -1 after it is a result no row expects.
int RunPair(const PairCase& c, CContact& own, const CContact& other) {
  switch (c.op) {
    case Op::Match: return own.Matches(other, c.kind, c.mask, c.mask2);
    case Op::NumbersDiffer: return own.NumbersDiffer(&other, false);
    case Op::NumbersDifferVCardOnly: return own.NumbersDiffer(&other, true);
    case Op::DiffersFrom: return own.DiffersFrom(other);
    case Op::Score: return own.MatchScore(other);
    case Op::Merge: return own.MergeFrom(other, false, c.mask, c.mask2) ? 1 : 0;
    case Op::MergeOverwrite: return own.MergeFrom(other, true, c.mask, c.mask2) ? 1 : 0;
  }
  return -1;
}

// A contact that was never given a position reports -1, so At(kDupont, 1) against plain kDupont
// compares 1 with -1.
Builder At(Builder base, int position) {
  return Then(base, [position](CContact& c) { c.SetVCardPosition(position); });
}
Builder Set(Builder base, ContactField field, std::string text) {
  return Then(base, [=](CContact& c) { c.SetText(field, text); });
}

// The same two numbers in two memories, named as each memory names them. NumbersDiffer compares
// SIM entries by name as well, but pairs vCard entries by their number text, so another name
// matters only for the SIM rows.
const Num kMobileSim{storage::kSim, "0612345678", numtype::kMobile, "Dupont:M"};
const Num kHomeSim{storage::kSim, "0140000000", numtype::kHome, "Dupont:P"};
const Num kMobileVCard{storage::kVCard, "0612345678", numtype::kMobile, "Dupont Jean"};
const Num kHomeVCard{storage::kVCard, "0140000000", numtype::kHome, "Dupont Jean"};

// Kind 2 compares names, company and e-mail without regard to case; kind 4 leaves out the e-mail
// and kind 6 the company. Kinds 1, 3 and 5 also ask for the same vCard position. An unknown kind
// answers 1, no match.
std::vector<PairCase> PairCases() {
  const Builder jean = Person("Dupont", "Jean");
  // Serves kind 7, which accepts a missing first name when the numbers back it up: two in common,
  // or every own number. That makes it one-sided: an own {mobile} matches {mobile, home}, but an
  // own {mobile, home} does not match {mobile}.
  const Builder anonymousDupont = Person("Dupont", "");
  // Serves kind 8, where the other contact may have no names at all. Two common numbers are then
  // enough, while one out of the own two is not.
  const Builder noNames = Person("", "");
  // Fills each group of fields kind 99 looks at, and the rows then change one thing at a time.
  // City differs by case but the ringtone id does not, and line breaks and blanks inside the photo
  // text are ignored. The address type counts even with every mask bit set.
  const Builder full = Then(kDupont, [](CContact& c) {
    c.SetText(ContactField::City, "Paris");
    c.SetText(ContactField::Comment, "note");
    c.SetText(ContactField::Ringtone, "RT7");
    c.SetPhoto("QUJD", 1);
    c.SetBirthday({1970, 5, 0, 17, 0, 0, 0, 0});
    c.SetStoredInVCardMemory(1);
    c.AddNumber("Dupont Jean", "0612345678", storage::kVCard, 1, numtype::kMobile);
  });
  // A score starts at 1 and an exact name earns one point more than one equal but for case:
  // 1+6+4+2 = 13 against 1+5+3+1 = 10. A merge without overwrite takes no empty text and no
  // birthday with year 0.
  return {
      // Matches, kinds 1..8
      {"kind 2: names, company, e-mail without regard to case", kDupont, kDupontUpper, Op::Match, 0, 2},
      {"kind 2: another e-mail", kDupont, Set(kDupont, ContactField::Email, "x@y.z"), Op::Match, 1, 2},
      {"kind 1: same fields, other position", At(kDupont, 1), At(kDupont, 2), Op::Match, 1, 1},
      {"kind 1: same position", At(kDupont, 2), At(kDupontUpper, 2), Op::Match, 0, 1},
      {"kind 4: e-mail not compared", kDupont, Set(kDupont, ContactField::Email, "x@y.z"), Op::Match, 0, 4},
      {"kind 3: position compared", At(kDupont, 1), kDupont, Op::Match, 1, 3},
      {"kind 6: company not compared", kDupont, Set(kDupont, ContactField::Company, "Other"), Op::Match, 0, 6},
      {"kind 5: position compared", At(kDupont, 1), At(kDupont, 1), Op::Match, 0, 5},
      {"kind 6: another first name", jean, Person("Dupont", "Paul"), Op::Match, 1, 6},
      {"kind 7: missing first name, two common numbers", With(jean, {kMobileSim, kHomeSim}),
       With(anonymousDupont, {kMobileSim, kHomeSim}), Op::Match, 0, 7},
      {"kind 7: first names both set and different", With(jean, {kMobileSim, kHomeSim}),
       With(Person("Dupont", "Paul"), {kMobileSim, kHomeSim}), Op::Match, 1, 7},
      {"kind 7: every own number in common", With(jean, {kMobileSim}), With(jean, {kMobileSim, kHomeSim}), Op::Match,
       0, 7},
      {"kind 7: one of two numbers in common", With(jean, {kMobileSim, kHomeSim}), With(jean, {kMobileSim}),
       Op::Match, 1, 7},
      {"kind 7: other vCard position", At(With(jean, {kMobileSim}), 1), With(jean, {kMobileSim}), Op::Match, 1, 7},
      {"kind 8: other without names, two common numbers", With(jean, {kMobileSim, kHomeSim}),
       With(noNames, {kMobileSim, kHomeSim}), Op::Match, 0, 8},
      {"kind 8: one common number", With(jean, {kMobileSim, kHomeSim}), With(noNames, {kMobileSim}), Op::Match, 1, 8},
      {"kind 8: other's last name differs", With(jean, {kMobileSim, kHomeSim}),
       With(Person("Martin", ""), {kMobileSim, kHomeSim}), Op::Match, 1, 8},
      {"unknown kind never matches", kDupont, kDupont, Op::Match, 1, 42},
      // Matches, kind 99
      {"kind 99: equal contacts", full, full, Op::Match, 0, 99},
      {"kind 99: comment differs", full, Set(full, ContactField::Comment, "other"), Op::Match, 1, 99},
      {"kind 99: comment differs, masked", full, Set(full, ContactField::Comment, "other"), Op::Match, 0, 99,
       fieldmask::kComment},
      {"kind 99: city differs in case only", full, Set(full, ContactField::City, "PARIS"), Op::Match, 1, 99},
      {"kind 99: ringtone id without regard to case", full, Set(full, ContactField::Ringtone, "rt7"), Op::Match, 0,
       99},
      {"kind 99: photo folded differently", full,
       Then(full, [](CContact& c) { c.SetPhoto("QU\r\n JD", 1); }), Op::Match, 0, 99},
      {"kind 99: photo type differs", full, Then(full, [](CContact& c) { c.SetPhoto("QUJD", 4); }), Op::Match, 1, 99},
      {"kind 99: birthday differs", full, Then(full, [](CContact& c) { c.SetBirthday({1971, 5, 0, 17}); }),
       Op::Match, 1, 99},
      {"kind 99: birthday differs, masked", full, Then(full, [](CContact& c) { c.SetBirthday({1971, 5, 0, 17}); }),
       Op::Match, 0, 99, 0, fieldmask::kBirthday},
      {"kind 99: address type is always compared", full, Then(full, [](CContact& c) { c.SetAddress1Type(2); }),
       Op::Match, 1, 99, ~0u, ~0u},
      {"kind 99: another vCard number", full,
       Then(full, [](CContact& c) { c.GetNumber(0).SetNumber("0799999999"); }), Op::Match, 1, 99},
      // NumbersDiffer
      {"same two numbers in opposite order", With(jean, {kMobileVCard, kHomeSim}),
       With(jean, {kHomeSim, kMobileVCard}), Op::NumbersDiffer, 0},
      {"one number more", With(jean, {kMobileSim}), With(jean, {kMobileSim, kHomeSim}), Op::NumbersDiffer, 1},
      {"SIM numbers with other names", With(jean, {kMobileSim}),
       With(jean, {Num{storage::kSim, "0612345678", 1, "Jean"}}), Op::NumbersDiffer, 1},
      {"vCard numbers pair by number text", With(jean, {kMobileVCard}),
       With(jean, {Num{storage::kVCard, "0612345678", 1, "Other name"}}), Op::NumbersDiffer, 0},
      {"same number in another memory", With(jean, {kMobileSim}),
       With(jean, {Num{storage::kPhone, "0612345678", 1, "Dupont:M"}}), Op::NumbersDiffer, 1},
      {"computer numbers are not compared", With(jean, {Num{storage::kComputer, "1", 0}}), jean, Op::NumbersDiffer,
       0},
      {"vCard only: SIM differences ignored", With(jean, {kMobileVCard, kHomeSim}), With(jean, {kMobileVCard}),
       Op::NumbersDifferVCardOnly, 0},
      {"vCard only: types must agree", With(jean, {kMobileVCard}),
       With(jean, {Num{storage::kVCard, "0612345678", numtype::kHome, "Dupont Jean"}}), Op::NumbersDifferVCardOnly,
       1},
      // DiffersFrom
      {"identical", full, full, Op::DiffersFrom, 0},
      {"second street", full, Set(full, ContactField::Street2, "rue"), Op::DiffersFrom, 1},
      {"phone attributes are not compared", full, Set(full, ContactField::Ringtone, "RT9"), Op::DiffersFrom, 0},
      {"numbers are not compared", full, With(full, {kHomeSim}), Op::DiffersFrom, 0},
      {"vCard flag", full, Then(full, [](CContact& c) { c.SetStoredInVCardMemory(0); }), Op::DiffersFrom, 1},
      // MatchScore
      {"names equal without regard to case", jean, Person("DUPONT", "JEAN"), Op::Score, 1 + 5 + 3 + 1},
      {"names equal exactly", jean, jean, Op::Score, 1 + 6 + 4 + 2},
      {"only this contact's fields count", Person("Dupont", ""), kDupont, Op::Score, 1 + 4},
      {"address text", Set(noNames, ContactField::City, "Paris"), Set(noNames, ContactField::City, "PARIS"), Op::Score,
       1 + 2},
      // MergeFrom
      {"merge takes a company the own contact lacks", jean, Set(jean, ContactField::Company, "ACME"), Op::Merge, 1, 0,
       0, 0, [](const CContact& c) { EXPECT_EQ(c.GetCompany(), "ACME"); }},
      {"merge keeps own values against empty ones", kDupont, jean, Op::Merge, 0, 0, 0, 0,
       [](const CContact& c) { EXPECT_EQ(c.GetEmail(), "jean@acme.fr"); }},
      {"overwrite takes empty values too", kDupont, jean, Op::MergeOverwrite, 1, 0, 0, 0,
       [](const CContact& c) { EXPECT_EQ(c.GetEmail(), ""); }},
      {"masked fields stay", jean, Set(jean, ContactField::Company, "ACME"), Op::Merge, 0, 0, fieldmask::kCompany, 0,
       [](const CContact& c) { EXPECT_EQ(c.GetCompany(), ""); }},
      {"comment type comes with an empty comment", Set(jean, ContactField::Comment, "mine"),
       Then(jean, [](CContact& c) { c.SetCommentType(1); }), Op::Merge, 1, 0, 0, 0,
       [](const CContact& c) {
         // The merge answers 1 because of the type alone: an empty comment does not replace the
         // own text, but its type is still taken.
         EXPECT_EQ(c.GetComment(), "mine");
         EXPECT_EQ(c.GetCommentType(), 1);
       }},
      {"caller group travels with its name", jean,
       Then(jean,
            [](CContact& c) {
              c.SetText(ContactField::CallerGroup, "8");
              c.SetText(ContactField::CallerGroupName, "Family");
            }),
       Op::Merge, 1, 0, 0, 0,
       [](const CContact& c) { EXPECT_EQ(c.GetText(ContactField::CallerGroupName), "Family"); }},
      {"photo travels with its type", jean, Then(jean, [](CContact& c) { c.SetPhoto("QUJD", 4); }), Op::Merge, 1, 0,
       0, 0, [](const CContact& c) { EXPECT_EQ(c.GetPhotoType(), 4); }},
      {"an empty photo keeps the own type", Then(jean, [](CContact& c) { c.SetPhoto("QUJD", 4); }), jean, Op::Merge, 0,
       0, 0, 0, [](const CContact& c) { EXPECT_EQ(c.GetPhotoType(), 4); }},
      {"birthday without overwrite needs a whole date",
       Then(jean, [](CContact& c) { c.SetBirthday({1970, 5, 0, 17}); }),
       Then(jean, [](CContact& c) { c.SetBirthday({0, 5, 0, 17}); }), Op::Merge, 0, 0, 0, 0,
       [](const CContact& c) { EXPECT_EQ(c.GetBirthday().year, 1970); }},
      {"vCard flag and position always come", jean, At(Then(jean, [](CContact& c) { c.SetStoredInVCardMemory(1); }), 9),
       Op::Merge, 1, 0, ~0u, ~0u,
       [](const CContact& c) {
         // Both masks are full in this row, so the position and the vCard flag are shown to come
         // regardless of them, and the merge leaves the own contact marked as processed.
         EXPECT_EQ(c.GetVCardPosition(), 9);
         EXPECT_TRUE(c.IsProcessed());
       }},
  };
}

TEST_F(ContactTest, PairsMatchCompareScoreAndMergeAsTheTableSays) {
  // The vector PairCases returns lives until the loop ends, so the references into it stay valid.
  for (const PairCase& c : PairCases()) {
    CContact own;
    CContact other;
    c.own(own);
    c.other(other);
    // Has to run before the check, which looks at the own contact as the merge left it.
    EXPECT_EQ(RunPair(c, own, other), c.expected) << c.what;
    if (c.check) c.check(own);
  }
}

// With one object on both sides, any mark made while pairing entries would be seen in both lists.
// The second identical call would then answer differently.
TEST_F(ContactTest, NumbersDifferFromNoContactAndIsRepeatable) {
  CContact a("Dupont");
  a.AddNumber("Dupont:M", "0612345678", storage::kSim, 1, 1);
  EXPECT_EQ(a.NumbersDiffer(nullptr, false), 1);
  EXPECT_EQ(a.NumbersDiffer(&a, false), 0) << "a contact holds its own numbers";
  EXPECT_EQ(a.NumbersDiffer(&a, false), 0) << "no marks left behind";
}

// ---- Caller groups ----

TEST_F(ContactTest, CallerGroupsAreReconciledWithThePhonesTable) {
  const std::vector<CallerGroupEntry> named = {{"7", "Friends"}, {"8", "Family"}};
  const std::vector<CallerGroupEntry> withUnnamed = {{"7", "Friends"}, {"9", ""}};
  // The name decides before the id: "12" with "family" becomes "8", and the contact keeps its own
  // spelling. If the table knows the id under another name, both fields are cleared, unless the
  // table's group has no name. An empty name must not match a group without one, or "12" would
  // turn into "9".
  const struct {
    const char* what;
    const std::vector<CallerGroupEntry>* table;
    std::string id, name;
    std::string idAfter, nameAfter;
  } cases[] = {
      {"fixed groups are left alone", &named, "3", "Anything", "3", "Anything"},
      {"matched by name", &named, "12", "family", "8", "family"},
      {"same id and name", &named, "8", "Family", "8", "Family"},
      {"id known, name unknown", &named, "8", "Colleagues", "", ""},
      {"id known, no name", &named, "8", "", "8", ""},
      {"unknown id and name", &named, "15", "Colleagues", "", ""},
      {"not a number", &named, "abc", "Family", "abc", "Family"},
      {"id of a group without name", &withUnnamed, "9", "Colleagues", "9", "Colleagues"},
      {"no name matches the group without name", &withUnnamed, "12", "", "", ""},
  };
  for (const auto& c : cases) {
    CContact contact("Dupont");
    contact.SetText(ContactField::CallerGroup, c.id);
    contact.SetText(ContactField::CallerGroupName, c.name);
    contact.ResolveCallerGroup(*c.table);
    EXPECT_EQ(contact.GetText(ContactField::CallerGroup), c.idAfter) << c.what;
    EXPECT_EQ(contact.GetText(ContactField::CallerGroupName), c.nameAfter) << c.what;
  }
  CContact untouched("Dupont");
  untouched.SetText(ContactField::CallerGroup, "15");
  // An empty table means nothing is known about the phone's groups, so "15" stays, whereas the
  // filled table above clears it.
  untouched.ResolveCallerGroup({});
  EXPECT_EQ(untouched.GetText(ContactField::CallerGroup), "15") << "no table, nothing to reconcile";
}

}  // namespace
}  // namespace dravinsel
