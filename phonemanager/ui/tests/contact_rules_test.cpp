// The contact and number dialogs' rules as tables: the "not stored"
// counters, the name splits, the controls each mask bit switches off, the
// recoding of incoming numbers and the rows of a position conflict.
#include <gtest/gtest.h>

#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/ui/contacts/ContactDialogRules.h"
#include "platform/text/CodePage.h"
#include "testing/ScopedAnsiPage.h"

namespace {

using namespace dravinsel;
using namespace dravinsel::contactrules;

TEST(NotStoredCounterTest, NumbersCountPastTheMemorysMaximum) {
  struct Case {
    const char* number;
    int max;
    int expected;
  };
  // Only digits count against the maximum. 25 digits with room for 20 leave 5 out, but a plus sign
  // and 24 digits leave 4, since the sign takes no place. A maximum of -1 means no limit is known,
  // and nothing is counted.
  for (const Case c : {Case{"1234567890123456789012345", 20, 5}, Case{"+123456789012345678901234", 20, 4},
                       Case{"12345678901234567890", 20, 0}, Case{"+12345678901234567890", 20, 0},
                       Case{"123", -1, 0}, Case{"", 20, 0}}) {
    EXPECT_EQ(NumberCharsNotStored(c.number, c.max), c.expected) << c.number;
  }
  EXPECT_EQ(NotStoredText(5), "5 c. not stored");
  EXPECT_EQ(NotStoredText(0), "");
}

// With a limit of 8, (8 - 1) / 2 = 3 UCS2 characters fit, so a name of 5 loses 2; with 16, 7 would
// fit and none is lost. In "Dupont {Jean}" the first seven characters take 7 places, the brace 2
// and "Jea" 3, which makes 12, so "n}" is left out.
TEST(NotStoredCounterTest, NamesCountInThePhonesAlphabetOrItsUcs2Room) {
  struct Case {
    plat::CodePageId page;
    const char* name;
    int max;
    bool ucs2;
    int expected;
  };
  // "Жанна" in UTF-8, "Čeněk" in 1250 bytes, "Hélène" in 1252 bytes. A name
  // the alphabet lacks, on a UCS2 phone, takes one octet of the limit for
  // its coding and two a character; whatever the page, as the phone book
  // writes it.
  const Case cases[] = {
      {plat::kCodePageUtf8, "\xD0\x96\xD0\xB0\xD0\xBD\xD0\xBD\xD0\xB0", 8, true, 5 - 3},
      {plat::kCodePageUtf8, "\xD0\x96\xD0\xB0\xD0\xBD\xD0\xBD\xD0\xB0", 16, true, 0},
      {plat::kCodePageCentralEurope, "\xC8\x65\x6E\xEC\x6B", 8, true, 5 - 3},
      {1252, "H\xE9l\xE8ne\xEA\xEA\xEA", 8, true, 9 - 3},
      {1252, "Dupont Jean-Pierre", 14, true, 4},      // fits the alphabet: its own length
      {1252, "Dupont {Jean}", 12, false, 2},          // an escape pair takes two places: "n}" are left out
      {1252, "Dupont", 14, false, 0},
      {1252, "H\xE9l\xE8ne\xEA\xEA\xEA", 8, false, 1},  // no UCS2: converted to the alphabet, one byte each
  };
  for (const Case& c : cases) {
    // The names are raw bytes whose meaning depends on the ANSI page, so each row sets its own,
    // and the scope puts the former one back before the next row.
    nuvtest::ScopedAnsiPage page(c.page);
    EXPECT_EQ(NameCharsNotStored(c.name, c.max, c.ucs2), c.expected) << c.name << " page " << c.page;
  }
}

TEST(NameSplitTest, EntryNamesSplitAtTheirFirstSeparator) {
  struct Case {
    const char* name;
    SplitName expected;
  };
  // A blank, a colon or an opening bracket separates, whichever comes first. It is dropped and the
  // rest is kept as it stands, which is why "Work)" keeps its closing bracket and "Le Gall Anne"
  // is cut after "Le". Without a separator the whole name is the last name.
  for (const Case& c : {Case{"Dupont Jean", {"Dupont", "Jean"}}, Case{"Dupont:M", {"Dupont", "M"}},
                        Case{"Martin(Work)", {"Martin", "Work)"}}, Case{"Office", {"Office", ""}},
                        Case{"Le Gall Anne", {"Le", "Gall Anne"}}, Case{"", {"", ""}}}) {
    EXPECT_EQ(SplitEntryName(c.name), c.expected) << c.name;
  }
}

TEST(NameSplitTest, FullNamesGiveTheirTrailingCapitalsAsLastName) {
  struct Case {
    const char* name;
    SplitName expected;
  };
  // Expected values are last name, then first name. Words in capitals are collected from the end,
  // so "Anne LE GALL" gives two of them and "DUPONT Jean" none. A word of digits does not count as
  // capitals. A single word becomes the last name in any case. When no last name is found, the
  // words are joined again with single blanks, as "Jean  Dupont " shows.
  for (const Case& c : {Case{"Jean Pierre DUPONT", {"DUPONT", "Jean Pierre"}},
                        Case{"Anne LE GALL", {"LE GALL", "Anne"}}, Case{"JEAN DUPONT", {"JEAN DUPONT", ""}},
                        Case{"Madonna", {"Madonna", ""}}, Case{"Jean  Dupont ", {"", "Jean Dupont"}},
                        Case{"DUPONT Jean", {"", "DUPONT Jean"}}, Case{"Jean 3000", {"", "Jean 3000"}},
                        Case{"", {"", ""}}}) {
    EXPECT_EQ(SplitFullName(c.name), c.expected) << c.name;
  }
  // The joining blank appears only when both parts are present.
  EXPECT_EQ(FollowingFullName("Dupont", "Jean"), "Dupont Jean");
  EXPECT_EQ(FollowingFullName("", "Jean"), "Jean");
  EXPECT_EQ(FollowingFullName("Dupont", ""), "Dupont");
}

TEST(ContactFormatMaskTest, EachBitDisablesItsControls) {
  struct Case {
    unsigned a;
    unsigned b;
    std::vector<int> controls;
  };
  // Each row sets one bit and expects the exact list, order included. Bits may share a control:
  // 1203 is switched off by 0x40 and by 0x800, 1205 by 0x400 and by 0x1000.
  const Case cases[] = {
      {0x8, 0, {1007, 1035}},       {0x40, 0, {1021, 1039, 1203}}, {0x80, 0, {1255}},
      {0x200, 0, {1258, 1259}},     {0x400, 0, {1022, 1041, 1205}}, {0x800, 0, {1203, 1204}},
      {0x1000, 0, {1205, 1206}},    {0x2000, 0, {1010, 1040}},      {0x4000, 0, {1260, 1261}},
      {0x8000, 0, {1011, 1262}},    {0, 0x1, {1318, 1319}},         {0, 0, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MaskedEditorControls({c.a, c.b, true, true}), c.controls) << std::hex << c.a << " " << c.b;
  }
  // The two flags work apart from the masks: with both masks zero, a false flag still switches off
  // a pair, the same one as bit 0x200 or bit 0x4000 does.
  EXPECT_EQ(MaskedEditorControls({0, 0, false, true}), (std::vector<int>{1258, 1259}));
  EXPECT_EQ(MaskedEditorControls({0, 0, true, false}), (std::vector<int>{1260, 1261}));
}

// All ten bits, five in each mask, must be set. Further bits change nothing, and the loops clear
// one bit at a time to show that a single remaining field keeps the address.
TEST(ContactFormatMaskTest, TheAddressGoesOnlyWhenBothAddressesKeepNothing) {
  const unsigned a = 0x20 | 0x10000 | 0x20000 | 0x40000 | 0x80000;
  const unsigned b = 0x2 | 0x4 | 0x8 | 0x10 | 0x20;
  EXPECT_TRUE(AddressUnsupported(a, b));
  EXPECT_TRUE(AddressUnsupported(a | 0x100000, b | 0x40));
  for (unsigned bit : {0x20u, 0x10000u, 0x20000u, 0x40000u, 0x80000u}) EXPECT_FALSE(AddressUnsupported(a & ~bit, b));
  for (unsigned bit : {0x2u, 0x4u, 0x8u, 0x10u, 0x20u}) EXPECT_FALSE(AddressUnsupported(a, b & ~bit));
  // The first argument picks the address and with it the mask: 0 reads the first mask, 1 the
  // second. The same bits of the first mask therefore give two fields for address 0 and none for
  // address 1.
  EXPECT_EQ(MaskedAddressFields(0, 0x100000 | 0x20, 0), (std::vector<int>{1315, 1323}));
  EXPECT_EQ(MaskedAddressFields(1, 0x100000 | 0x20, 0), (std::vector<int>{}));
  EXPECT_EQ(MaskedAddressFields(1, 0, 0x80 | 0x20), (std::vector<int>{1320, 1321}));
}

TEST(IncomingNumbersTest, ChoicesRecodeAsTheReviewTableSays) {
  struct Case {
    IncomingChoice choice;
    std::vector<std::pair<int, int>> codes;  // from, to
  };
  // A code already at its target stays as it is, so repeating a choice is harmless. Ignoring can
  // be undone by another choice: under Ignore 1 becomes 7, and Computer then turns 7 into 5, the
  // same result as from 1 directly.
  const Case cases[] = {
      {IncomingChoice::PhoneOrSim, {{5, 1}, {6, 2}, {7, 1}, {8, 2}, {4, 0}, {0, 0}, {1, 1}, {9, 9}}},
      {IncomingChoice::Computer, {{1, 5}, {2, 6}, {9, 13}, {7, 5}, {8, 6}, {15, 13}, {4, 0}, {0, 0}, {5, 5}}},
      {IncomingChoice::Ignore, {{0, 4}, {1, 7}, {2, 8}, {9, 15}, {5, 7}, {6, 8}, {13, 15}, {4, 4}, {7, 7}}},
      {IncomingChoice::ContactMemory, {{5, 1}, {6, 2}, {13, 9}, {7, 1}, {8, 2}, {15, 9}, {0, 0}, {9, 9}}},
  };
  for (const Case& c : cases) {
    for (const auto& [from, to] : c.codes) {
      EXPECT_EQ(RecodeIncoming(from, c.choice), to) << "choice " << static_cast<int>(c.choice) << " from " << from;
    }
  }
  // A phone-memory number ignored, then kept on the computer only, is a
  // computer number once applied; ignored, it goes.
  int code = RecodeIncoming(storage::kPhone, IncomingChoice::Ignore);
  // Starts at a value no case expects, so the storage compared below must have been written by
  // KeepsIncoming.
  int kept = -1;
  EXPECT_FALSE(KeepsIncoming(code, kept));
  code = RecodeIncoming(code, IncomingChoice::Computer);
  ASSERT_TRUE(KeepsIncoming(code, kept));
  EXPECT_EQ(kept, storage::kComputer);
  ASSERT_TRUE(KeepsIncoming(storage::kVCard, kept));
  EXPECT_EQ(kept, storage::kVCard);
}

TEST(PositionConflictTest, RowsForANewAndAnEditedNumber) {
  // Reduces the rows to their texts, so these comparisons cover wording and order but not the
  // choice behind a row.
  auto texts = [](const std::vector<ConflictRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.text);
    return out;
  };
  // The three numbers appear in brackets in their rows: 3 and 7 for the memory in conflict, 12 for
  // the other one. In the next call the first two are -1, and their rows are left out instead of
  // being shown without a position.
  EXPECT_EQ(texts(PositionConflictRows(true, true, 3, 7, 12)),
            (std::vector<std::string>{"Store the new number on the computer", "First available position in the SIM card (3)",
                                      "Next available position in the SIM card (7)",
                                      "First available position in the phone (12)",
                                      "Remove from the SIM card and store on the computer"}));
  EXPECT_EQ(texts(PositionConflictRows(false, false, -1, -1, 2)),
            (std::vector<std::string>{"Keep present positions", "Swap the positions",
                                      "First available position in the SIM card (2)",
                                      "Remove from the phone and store on the computer"}));
  // An edited number has "Swap the positions" as its second row. The checked access throws if the
  // list is shorter, which fails the test.
  EXPECT_EQ(PositionConflictRows(false, true, 1, 1, 1).at(1).choice, ConflictChoice::Swap);
}

}  // namespace
