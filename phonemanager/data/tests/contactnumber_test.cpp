/*
 * Checks the single number entry: how text is normalised when it comes in, how positions and
 * lengths are held against the limits of a memory, and how an entry behaves inside and outside a
 * contact. Normalisation happens on entry and depends on the display setting and conversion code
 * in force at that moment, so the tests set these before they build an entry. Comparisons cut both
 * sides to what the memory can hold, which lets an entry read back from a phone equal the longer
 * original. Ownership moves through SetOwner, Detach and AttachNumber, and a contact that loses
 * its last entry gets its placeholder back.
 */
#include "phonemanager/data/contacts/ContactNumber.h"

#include <gtest/gtest.h>

#include <string>

#include "phonemanager/access/text/GSMCharset.h"
#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/NumberEntryMode.h"
#include "phonemanager/data/tests/ContactTestSupport.h"
#include "platform/text/AnsiLimits.h"

namespace dravinsel {
namespace {

using test::ContactTest;
using test::ScopedAnsiPage;

// Adds nothing to the fixture. It gives these tests a suite name of their own, apart from the
// contact tests.
class ContactNumberTest : public ContactTest {};

// ---- Numbers on entry ----

struct EntryCase {
  const char* what;
  NumberDisplay mode;
  const char* countryCode;
  std::string typed;
  std::string stored;
};

TEST_F(ContactNumberTest, NumbersAreNormalisedOnEntryByTheDisplaySetting) {
  const std::string longNumber = "+" + std::string(40, '4');
  // The hidden-caller prefix stays in front and the conversion works on what follows it. A leading
  // "0033" is recognised only when the conversion code is 33, so without a code it stays as typed.
  // The "(0)" is dropped as a whole, which turns "+33 (0)6" into "+336".
  const EntryCase cases[] = {
      {"hidden national number stays national", NumberDisplay::AsStored, "33", "#31#0612345678", "#31#0612345678"},
      {"hidden international number stays", NumberDisplay::AsStored, "33", "#31#+33612345678", "#31#+33612345678"},
      {"00 written for the national 0", NumberDisplay::AsStored, "33", "0033612345678", "+33612345678"},
      {"punctuation dropped", NumberDisplay::AsStored, "33", "06 12-34.56/78", "0612345678"},
      {"(0) of an international number", NumberDisplay::AsStored, "33", "+33 (0)6 12 34 56 78", "+33612345678"},
      {"00 without a country code stays", NumberDisplay::AsStored, "", "0033612345678", "0033612345678"},
      {"a long number keeps every digit", NumberDisplay::AsStored, "33", longNumber, longNumber},
      {"international display", NumberDisplay::International, "33", "06 12 34 56 78", "+33612345678"},
      {"international display, hidden", NumberDisplay::International, "33", "#31# 06 12 34 56 78",
       "#31#+33612345678"},
      {"national display", NumberDisplay::National, "33", "+33612345678", "0612345678"},
      {"short numbers are not converted", NumberDisplay::International, "33", "12345", "12345"},
  };
  for (const EntryCase& c : cases) {
    // Both settings must be in place before the constructor runs, since it normalises the text
    // there and then.
    SetNumberConversionCode(c.countryCode);
    SetNumberDisplay(c.mode);
    CContactNumber entry("x", c.typed, storage::kComputer, -1, numtype::kMain);
    EXPECT_EQ(entry.GetNumber(), c.stored) << c.what;
    // The typed text is kept beside the normalised one, with its blanks and punctuation.
    EXPECT_EQ(entry.GetRawNumber(), c.typed) << c.what;
  }
}

TEST_F(ContactNumberTest, ReadersOfThePhoneKeepNumbersAsTheyCame) {
  SetNumberDisplay(NumberDisplay::International);
  {
    // While this object lives the display setting is not applied, but blanks are still dropped.
    // After its block the same text becomes "+33612345678" again, which also needs conversion code
    // 33 to be in force, as the test sets none itself.
    ScopedRawNumberEntry raw;
    EXPECT_EQ(CContactNumber("x", "06 12 34 56 78", 1, 1, 0).GetNumber(), "0612345678");
  }
  EXPECT_EQ(CContactNumber("x", "06 12 34 56 78", 1, 1, 0).GetNumber(), "+33612345678");
}

TEST_F(ContactNumberTest, NamesLoseDoubleQuotesAndKeepPastedPhoneAnswersInOneField) {
  // Double quotes become single ones, and the colon of a pasted "+CPBR:" answer becomes a
  // semicolon. Colons in ordinary names such as "Dupont:M" stay, because they separate the type
  // suffix.
  const std::pair<std::string, std::string> cases[] = {
      {"Jean \"Jojo\" Dupont", "Jean 'Jojo' Dupont"},
      {"+CPBR: 1,\"0612\"", "+CPBR; 1,'0612'"},
      {"", ""},
  };
  for (const auto& [given, kept] : cases) EXPECT_EQ(CContactNumber(given, "1", 0, -1, 0).GetName(), kept) << given;
}

// ---- Positions ----

TEST_F(ContactNumberTest, EntriesOutsideTheirMemoryMoveToTheComputer) {
  // A limit of -1 means the range is unknown, and then even position 999 is accepted. A range of
  // 0..0 is an empty memory and refuses position 0, while 0..99 accepts it. Each memory is held
  // against its own range.
  struct Case {
    const char* what;
    int simFirst, simLast, phoneFirst, phoneLast;
    int storage, position;
    int valid;
  } const cases[] = {
      {"inside the SIM", 1, 250, -1, -1, storage::kSim, 1, 1},
      {"SIM position 0", 1, 250, -1, -1, storage::kSim, 0, 0},
      {"past the SIM end", 1, 250, -1, -1, storage::kSim, 251, 0},
      {"SIM range 0..0", 0, 0, -1, -1, storage::kSim, 0, 0},
      {"SIM range not known", -1, -1, -1, -1, storage::kSim, 999, 1},
      {"phone memory by its own range", 1, 250, 0, 99, storage::kPhone, 100, 0},
      {"phone memory first position", 1, 250, 0, 99, storage::kPhone, 0, 1},
      {"the computer has no range", 1, 250, 0, 99, storage::kComputer, 5000, 1},
  };
  for (const Case& c : cases) {
    PhonebookLimits limits;
    limits.simFirst = c.simFirst;
    limits.simLast = c.simLast;
    limits.phoneFirst = c.phoneFirst;
    limits.phoneLast = c.phoneLast;
    SetLimits(limits);
    // Built empty and filled through Init, because a constructor could not return whether the
    // position was valid.
    CContactNumber entry;
    EXPECT_EQ(entry.Init("x", "0612345678", c.storage, c.position, 0), c.valid) << c.what;
    EXPECT_EQ(entry.GetStorage(), c.valid ? c.storage : storage::kComputer) << c.what;
    EXPECT_EQ(entry.GetPosition(), c.valid ? c.position : -1) << c.what;
    // A refused entry is now on the computer at -1, where no range applies, so a second validation
    // finds nothing to move.
    EXPECT_EQ(entry.ValidatePosition(), 1) << "once moved it stays valid: " << c.what;
  }
}

// ---- Comparisons and limits ----

TEST_F(ContactNumberTest, NumbersCompareAsTheMemoryStoresThem) {
  // The cut leaves the '+' uncounted: with a limit of 10, "+33612345678" becomes "+3361234567" and
  // no longer equals the ten digits of "0612345678". With a limit of 9 both numbers of the next
  // row become "061234567", and the vCard row compares "0612" with "0612".
  struct Case {
    const char* what;
    int storage;
    int maxNumber;  // of that memory
    std::string own, other;
    bool equal;
  } const cases[] = {
      {"international and national forms", storage::kComputer, -1, "+33612345678", "0612345678", true},
      {"SIM cut at 11 with the '+'", storage::kSim, 10, "+33612345678", "0612345678", false},
      {"SIM cut makes the tails equal", storage::kSim, 9, "0612345678", "0612345679", true},
      {"phone memory long enough", storage::kPhone, 20, "+33612345678", "0612345678", true},
      {"hidden number compares to the plain one", storage::kComputer, -1, "#31#0612345678", "0612345678", true},
      {"different numbers", storage::kComputer, -1, "0612345678", "0612345679", false},
      {"vCard memory limit", storage::kVCard, 4, "0612345678", "0612999999", true},
  };
  for (const Case& c : cases) {
    PhonebookLimits limits;
    // Only the memory under test gets a limit and the others stay at -1, so reading the limit of
    // the wrong memory would leave the numbers uncut and show up.
    limits.simMaxNumber = c.storage == storage::kSim ? c.maxNumber : -1;
    limits.phoneMaxNumber = c.storage == storage::kPhone ? c.maxNumber : -1;
    limits.vCardMaxNumber = c.storage == storage::kVCard ? c.maxNumber : -1;
    SetLimits(limits);
    const CContactNumber entry("x", c.own, c.storage, 1, 0);
    // CompareNumber answers 0 for equal, in the manner of strcmp.
    EXPECT_EQ(entry.CompareNumber(c.other) == 0, c.equal) << c.what;
  }
}

TEST_F(ContactNumberTest, NamesCompareCutToTheMemorysNameLength) {
  ScopedAnsiPage central(1250);
  // The names below are written as bytes of this code page and mean other letters under another
  // one, so the test stops if the page cannot be set.
  ASSERT_TRUE(central.ok());
  struct Case {
    const char* what;
    int storage;
    int simMaxName;
    int ucs2;
    std::string own, other;
    // For both, 0 means equal. With UCS2 only the first three characters of the long names are
    // compared at a limit of 8, so the different tails "aaa" and "bbb" do not count. Without UCS2
    // all seven fit and they do.
    int exact, noCase;
  } const cases[] = {
      {"cut at the SIM length", storage::kSim, 5, 0, "Dupont", "Dupon", 0, 0},
      {"no cut on the computer", storage::kComputer, 5, 0, "Dupont", "Dupon", 1, 1},
      {"case", storage::kSim, -1, 0, "DUPONT", "dupont", 1, 0},
      {"a UCS2 name as far as its record holds it", storage::kSim, 8, 1, "\xA3\xF3" "d\x9F" "aaa", "\xB3\xD3" "D\x8F" "bbb", 1, 0},
      {"without UCS2 the whole length", storage::kSim, 8, 0, "\xA3\xF3" "d\x9F" "aaa", "\xB3\xD3" "D\x8F" "bbb", 1, 1},
  };
  for (const Case& c : cases) {
    PhonebookLimits limits;
    limits.simMaxName = c.simMaxName;
    limits.phoneUsesUcs2 = c.ucs2;
    SetLimits(limits);
    const CContactNumber own(c.own, "1", c.storage, 1, 0);
    const CContactNumber other(c.other, "1", c.storage, 1, 0);
    EXPECT_EQ(own.CompareName(other), c.exact) << c.what;
    EXPECT_EQ(own.CompareNameNoCase(other), c.noCase) << c.what;
    // The numbers are the same on both sides, so the name alone decides. Differs goes with the
    // exact comparison and SameAs with the one that ignores case, and SameAs too answers 0 for
    // equal.
    EXPECT_EQ(own.Differs(other, false), c.exact) << c.what;
    EXPECT_EQ(own.SameAs(other), c.noCase) << c.what;
  }
}

// A long Cyrillic SIM name comes back from the phone as far as the phone
// book wrote it; it is the same entry, so a synchronisation leaves it alone,
// and the name's overflow is what the phone lacks of it.
TEST_F(ContactNumberTest, ANameCutAsThePhoneBookWritesItIsTheSameName) {
  ScopedAnsiPage utf8(plat::kCodePageUtf8);
  ASSERT_TRUE(utf8.ok());
  PhonebookLimits limits;
  limits.simMaxName = 14;
  limits.phoneUsesUcs2 = 1;
  SetLimits(limits);
  const std::string full = "\xD0\x94\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9 "
                           "\xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2";  // Дмитрий Петров
  // Cut by the charset's own rule for the limit of 14, and by characters, because each Cyrillic
  // letter takes two bytes in UTF-8 and a cut by bytes could split one.
  const std::string written = plat::CutAnsiChars(full, CGSMCharset::NameCharsKept(full, 14, true));
  // Pins the result to a fixed count, so the test does not merely compare the rule with itself.
  // Six letters of two bytes and one leading byte make 13, and a seventh would need 15.
  ASSERT_EQ(plat::AnsiCharCount(written), 6u);
  const CContactNumber pc(full, "0612345678", storage::kSim, 1, 0);
  const CContactNumber phone(written, "0612345678", storage::kSim, 1, 0);
  EXPECT_EQ(pc.CompareName(phone), 0);
  EXPECT_EQ(pc.SameAs(phone), 0);
  EXPECT_EQ(pc.GetNameOverflow(), 14 - 6);
}

TEST_F(ContactNumberTest, OverflowsMeasureWhatThePhoneCannotHold) {
  // An overflow is the length minus what fits, never below 0. A '+' and 23 digits against 20 give
  // 3; "Dupont" against 4 gives 2. Where a name needs UCS2, a limit of 8 holds three characters,
  // so eight characters overflow by 5 and six by 3. Letters of the GSM alphabet count one each,
  // however many bytes they take.
  struct Case {
    const char* what;
    plat::CodePageId page;
    int storage;
    int maxName, maxNumber, ucs2;
    std::string name, number;
    int nameOverflow, numberOverflow;
  } const cases[] = {
      {"the '+' is free", 1252, storage::kPhone, -1, 20, 0, "x", "+" + std::string(23, '1'), 0, 3},
      {"computer measured by the phone memory", 1252, storage::kComputer, 4, 8, 0, "Dupont", "0612345678", 2, 2},
      {"SIM, its number limit not set", 1252, storage::kSim, 4, 8, 0, "Dupont", "0612345678", 2, 0},
      {"vCard memory is not measured", 1252, storage::kVCard, 4, 8, 0, "Dupont", "0612345678", 0, 0},
      {"Unicode name, single-byte page", 1250, storage::kPhone, 8, -1, 1, "\xA3\xF3" "d\x9F" "abcd", "1", 8 - 3, 0},
      {"same name, phone without UCS2", 1250, storage::kPhone, 8, -1, 0, "\xA3\xF3" "d\x9F" "abcd", "1", 0, 0},
      {"multi-byte name that fits", 65001, storage::kPhone, 8, -1, 1, "Zo\xC3\xAB", "1", 0, 0},
      {"Cyrillic name too long", 65001, storage::kPhone, 8, -1, 1, "\xD0\xB6\xD0\xB6\xD0\xB6\xD0\xB6\xD0\xB6\xD0\xB6",
       "1", 3, 0},
      {"GSM letters count one each on UTF-8", 65001, storage::kPhone, 8, -1, 1,
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "1", 0, 0},
      {"GSM letters over the limit", 65001, storage::kSim, 4, -1, 0, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "1",
       2, 0},
  };
  for (const Case& c : cases) {
    ScopedAnsiPage page(c.page);
    ASSERT_TRUE(page.ok()) << c.what;
    PhonebookLimits limits;
    // SIM and phone memory share the name limit, but the SIM number limit is left at -1 for the
    // SIM row. Its number overflow must then be 0 and not the 2 that the phone memory's limit of 8
    // would give.
    limits.simMaxName = limits.phoneMaxName = c.maxName;
    limits.phoneMaxNumber = c.maxNumber;
    limits.simMaxNumber = c.storage == storage::kSim ? -1 : c.maxNumber;
    limits.phoneUsesUcs2 = c.ucs2;
    SetLimits(limits);
    const CContactNumber entry(c.name, c.number, c.storage, 1, 0);
    EXPECT_EQ(entry.GetNameOverflow(), c.nameOverflow) << c.what;
    EXPECT_EQ(entry.GetNumberOverflow(), c.numberOverflow) << c.what;
  }
}

TEST_F(ContactNumberTest, FormatConversionAndDisplayFollowTheSetting) {
  CContactNumber entry("x", "0612345678", storage::kComputer, -1, 0);
  // Argument 0 follows the display setting, 1 asks for the international form and 2 for the
  // national one. The result says whether the number was changed.
  EXPECT_FALSE(entry.ConvertNumberFormat(0)) << "display as stored: nothing to do";
  SetNumberDisplay(NumberDisplay::International);
  // Changing the setting affects what is displayed at once, but the stored number only when
  // ConvertNumberFormat is called.
  EXPECT_EQ(entry.GetDisplayNumber(), "+33612345678");
  EXPECT_EQ(entry.GetNumber(), "0612345678") << "display does not change the entry";
  EXPECT_TRUE(entry.ConvertNumberFormat(0));
  EXPECT_EQ(entry.GetNumber(), "+33612345678");
  EXPECT_FALSE(entry.ConvertNumberFormat(1)) << "already international";
  EXPECT_TRUE(entry.ConvertNumberFormat(2));
  EXPECT_EQ(entry.GetNumber(), "0612345678");
}

// ---- Types, default names, owners ----

TEST_F(ContactNumberTest, TypeChangesRenameEntriesThatCarryTheirDefaultName) {
  CContact dupont("Dupont", "Jean");
  CContactNumber& first = dupont.AddNumber("", "0612345678", storage::kSim, 1, numtype::kMobile);
  // The entry is added without a name and takes its default one here, from the owner's sort name,
  // the type suffix and its counter. Counter 0 is not written, so the first mobile is "Dupont:M"
  // and the second "Dupont:M1".
  first.ApplyPhoneEntryName();
  CContactNumber& second = dupont.AddNumber("", "0712345678", storage::kSim, 2, numtype::kMobile);
  second.ApplyPhoneEntryName();
  CContactNumber& own = dupont.AddNumber("Bureau", "0140000000", storage::kSim, 3, numtype::kMain);
  EXPECT_EQ(first.GetName(), "Dupont:M");
  EXPECT_EQ(second.GetName(), "Dupont:M1") << "the second mobile takes the next counter";
  EXPECT_EQ(first.HasDefaultName(), 1);

  EXPECT_EQ(first.SetNumberType(numtype::kMobile), 0) << "no change";
  // The entry carried its default name, so the name follows the type from ":M" to ":P". "Bureau"
  // is not a default name and therefore survives the same change further down.
  EXPECT_EQ(first.SetNumberType(numtype::kHome), 1);
  EXPECT_EQ(first.GetName(), "Dupont:P");
  EXPECT_EQ(own.SetNumberType(numtype::kHome), 1);
  EXPECT_EQ(own.GetName(), "Bureau") << "a name of the user's own stays";
  EXPECT_EQ(own.GetTypeCounter(), 1) << "the first home entry holds counter 0";

  CContactNumber loose("x", "1", storage::kComputer, -1, numtype::kMain);
  EXPECT_EQ(loose.SetNumberType(numtype::kMobile), 1);
  // The 1 returned above does not mean that the type changed. Counters are handed out among the
  // entries of one owner, so without an owner both type and counter stay.
  EXPECT_EQ(loose.GetNumberType(), numtype::kMain) << "an entry without owner keeps its type";
  EXPECT_EQ(loose.GetTypeCounter(), 0);
}

TEST_F(ContactNumberTest, OwnerAccessorsAnswerForTheOwnerOrEmpty) {
  CContact contact("Dupont", "Jean", "ACME");
  contact.SetText(ContactField::City, "Paris");
  contact.SetStoredInVCardMemory(1);
  contact.SetCommentType(1);
  CContactNumber& entry = contact.AddNumber("x", "1", storage::kComputer, -1, 0);
  EXPECT_EQ(entry.GetCompany(), "ACME");
  EXPECT_EQ(entry.GetFullName(), "Dupont Jean");
  // Each filled address line ends in CR LF, and empty fields leave no blank line behind.
  EXPECT_EQ(entry.GetAddress1Text(), "Paris\r\n");
  EXPECT_EQ(entry.GetOwnerStorageFlag(), 1);
  EXPECT_EQ(entry.GetOwnerCommentType(), 1);
  EXPECT_FALSE(entry.IsUnassigned());

  // Without an owner the text accessors answer an empty string and the flag answers -1, which
  // keeps "no owner" apart from an owner whose flag is 0.
  const CContactNumber loose("x", "1", storage::kComputer, -1, 0);
  EXPECT_EQ(loose.GetCompany(), "");
  EXPECT_EQ(loose.GetOwnerStorageFlag(), -1);
  EXPECT_TRUE(loose.IsUnassigned());

  CContact group;
  group.SetUnnamedGroup(true);
  // This entry does have an owner, but the unnamed group counts as nobody, so IsUnassigned is more
  // than a test for a null owner.
  EXPECT_TRUE(group.AddNumber("x", "1", 0, -1, 0).IsUnassigned());
}

TEST_F(ContactNumberTest, MovingAnEntryFollowsTheVCardMemoryRules) {
  // A vCard entry can stay in that memory only under a contact stored there; otherwise it moves to
  // the computer, unless keepStorage is set. Under such a contact vCard and computer entries take
  // its full name, "Martin Paul", while a SIM entry keeps the name it has in the phone.
  struct Case {
    const char* what;
    int storage;
    int toVCard;
    bool toUnnamed;
    bool keepStorage;
    int storageAfter;
    std::string nameAfter;
  } const cases[] = {
      {"vCard entry to a PC contact", storage::kVCard, 0, false, false, storage::kComputer, "Dupont:M"},
      {"vCard entry to the unnamed group", storage::kVCard, 1, true, false, storage::kComputer, "Dupont:M"},
      {"vCard entry kept with keepStorage", storage::kVCard, 0, false, true, storage::kVCard, "Dupont:M"},
      {"computer entry to a vCard contact", storage::kComputer, 1, false, false, storage::kComputer, "Martin Paul"},
      {"vCard entry to a vCard contact", storage::kVCard, 1, false, false, storage::kVCard, "Martin Paul"},
      {"SIM entry keeps its name", storage::kSim, 1, false, false, storage::kSim, "Dupont:M"},
  };
  for (const Case& c : cases) {
    CContact from("Dupont");
    CContact to("Martin", "Paul");
    to.SetStoredInVCardMemory(c.toVCard);
    // Set on top of the vCard flag, so the row shows that the unnamed group does not count as a
    // vCard contact even with the flag at 1.
    if (c.toUnnamed) to.SetUnnamedGroup(true);
    CContactNumber& entry = from.AddNumber("Dupont:M", "0612345678", c.storage, 1, numtype::kMobile);
    EXPECT_EQ(entry.SetOwner(to, c.keepStorage), 1) << c.what;
    EXPECT_EQ(entry.GetOwner(), &to) << c.what;
    EXPECT_EQ(entry.GetStorage(), c.storageAfter) << c.what;
    EXPECT_EQ(entry.GetName(), c.nameAfter) << c.what;
    EXPECT_TRUE(from.HasOnlyPlaceholder()) << c.what;
    // The object itself changes lists and is not copied, so references to it remain valid after
    // the move. The old contact is left with its placeholder.
    EXPECT_EQ(&to.GetNumber(0), &entry) << c.what;
    EXPECT_EQ(entry.SetOwner(to, false), 0) << "same owner: " << c.what;
  }
}

TEST_F(ContactNumberTest, DetachHandsTheEntryOverAndTheOwnerGetsItsPlaceholderBack) {
  CContact contact("Dupont");
  CContactNumber& entry = contact.AddNumber("x", "0612345678", 0, -1, 0);
  // The caller owns the entry from here on. It is the same object at the same address, now without
  // an owner, so a second Detach has nothing to give.
  std::unique_ptr<CContactNumber> taken = entry.Detach();
  ASSERT_EQ(taken.get(), &entry);
  EXPECT_EQ(taken->GetOwner(), nullptr);
  EXPECT_TRUE(contact.HasOnlyPlaceholder());
  EXPECT_TRUE(contact.GetNumber(0).IsPlaceholder());
  EXPECT_EQ(taken->Detach(), nullptr) << "no owner, nothing to hand over";
  EXPECT_EQ(taken->SetOwner(contact, false), 0) << "a loose entry joins through AttachNumber";
  EXPECT_EQ(contact.AttachNumber(std::move(taken)), 0);
  // Reached through the contact, because taken is empty after the move and the contact owns the
  // entry again.
  EXPECT_EQ(contact.GetNumber(0).GetOwner(), &contact);
}

TEST_F(ContactNumberTest, CopiesKeepExtrasAndTheNumberButNoOwner) {
  CContact contact("Dupont");
  CContactNumber& entry = contact.AddNumber("x", "0612345678", storage::kSim, 4, 1);
  // Assignment brings over the contents and the extras but not the owner. Otherwise an entry
  // assigned from a loose one would sit in a list while claiming to belong to nobody.
  entry = CContactNumber("y", "0612", storage::kSim, 5, 1, 17, -3);
  EXPECT_EQ(entry.GetOwner(), &contact) << "an entry in a list stays in it when assigned";
  EXPECT_EQ(entry.GetName(), "y");
  EXPECT_EQ(entry.GetExtra1(), 17);
  SetNumberDisplay(NumberDisplay::International);
  const CContactNumber original("y", "0612345678", storage::kSim, 4, 1, 17, -3);
  ASSERT_EQ(original.GetNumber(), "+33612345678");
  // Switched between building and copying on purpose: a copy that normalised again would hold
  // "0612345678" and not "+33612345678".
  SetNumberDisplay(NumberDisplay::National);
  const CContactNumber copy(original);
  EXPECT_EQ(copy.GetExtra1(), 17);
  EXPECT_EQ(copy.GetExtra2(), -3);
  EXPECT_EQ(copy.GetNumber(), "+33612345678") << "a copy is not converted again";
  EXPECT_EQ(copy.GetRawNumber(), original.GetRawNumber());
  EXPECT_EQ(copy.GetPosition(), 4);
  EXPECT_EQ(copy.GetOwner(), nullptr);
}

TEST_F(ContactNumberTest, UpdateFromTakesTheOtherEntryAndSaysWhenNormalisationRewroteIt) {
  CContactNumber own("Dup", "0612345678", storage::kComputer, -1, numtype::kMain);
  const CContactNumber phone("Dupont", "0612345678", storage::kSim, 7, numtype::kMobile);
  // The result is 0 when the number was taken over as it stood. After the switch to international
  // display the same source is rewritten to "+33612345678" on its way in, and the answer is no
  // longer 0.
  EXPECT_EQ(own.UpdateFrom(phone, false), 0);
  EXPECT_TRUE(own.IsProcessed());
  EXPECT_EQ(own.GetStorage(), storage::kSim);
  EXPECT_EQ(own.GetPosition(), 7);
  EXPECT_EQ(own.GetNumberType(), numtype::kMain) << "type only when asked";
  EXPECT_EQ(own.GetName(), "Dupont");
  SetNumberDisplay(NumberDisplay::International);
  EXPECT_NE(own.UpdateFrom(phone, true), 0);
  EXPECT_EQ(own.GetNumber(), "+33612345678");
  EXPECT_EQ(own.GetNumberType(), numtype::kMobile);
}

TEST(DialChars, KeepOnlyWhatCanBeDialled) {
  // A '+' is kept only in front of everything else, so "1+2" gives "12" and "++1" gives "+1".
  // Unlike number entry, the "(0)" keeps its digit here. With nothing to dial both functions
  // answer false, but FilterDialChars leaves "abc" as it was and CleanDialString empties it.
  const struct {
    std::string in;
    bool kept;
    std::string filtered, cleaned;
  } cases[] = {
      {"+33 (0)6 12", true, "+330612", "+330612"}, {"tel: 06-12*#", true, "0612*#", "0612*#"},
      {"1+2", true, "12", "12"},                 {"++1", true, "+1", "+1"},
      {"abc", false, "abc", ""},                 {"", false, "", ""},
  };
  for (const auto& c : cases) {
    // Both functions edit in place, so each gets a copy of its own.
    std::string filtered = c.in, cleaned = c.in;
    EXPECT_EQ(FilterDialChars(filtered), c.kept) << c.in;
    EXPECT_EQ(filtered, c.filtered) << c.in;
    EXPECT_EQ(CleanDialString(cleaned), c.kept) << c.in;
    EXPECT_EQ(cleaned, c.cleaned) << c.in;
  }
}

}  // namespace
}  // namespace dravinsel
