// The object store's change log: the anchor, the records cut short, and the
// folding of several reports about one object, as one table of blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "phonemanager/data/changes/ObjectChangeList.h"

namespace dravinsel {
namespace {

using Record = CObjectChangeList::ChangeRecord;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kCR = 0x0D;

// One 11-byte record: the code, then ten id bytes all equal to `id`.
Bytes Rec(std::uint8_t code, std::uint8_t id) {
  Bytes b(11, id);
  b[0] = code;
  return b;
}

// The ten id bytes run 0xA1 to 0xAA, all different, so an anchor read at the wrong offset or in
// the wrong order cannot compare equal.
Bytes Anchor() {
  Bytes b{0};
  for (std::uint8_t i = 1; i <= 10; ++i) b.push_back(static_cast<std::uint8_t>(0xA0 + i));
  return b;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Builds the key text expected for Rec(code, id) without calling the class under test: high nibble
// first, lower case, so Key(0xAB) is "ab" ten times, 20 characters.
std::string Key(std::uint8_t id) {
  std::string k;
  for (int i = 0; i < 10; ++i) {
    static constexpr char kDigits[] = "0123456789abcdef";
    k += kDigits[id >> 4];
    k += kDigits[id & 0xF];
  }
  return k;
}

// Takes its argument by value, so the caller's block stays whole. `drop` must not exceed the
// block's size, or the iterator would fall before the beginning.
Bytes Cut(Bytes b, std::size_t drop) {
  b.erase(b.end() - static_cast<std::ptrdiff_t>(drop), b.end());
  return b;
}

Bytes WithCR(Bytes b) {
  b.push_back(kCR);
  return b;
}

TEST(ObjectChangeListTest, ParsesAndFoldsReports) {
  struct Case {
    const char* name;
    Bytes block;
    bool anchor;  // the anchor is read
    std::vector<Record> records;
  };
  // The last row traces the folding: object 5 is added then modified and stays 1, object 6 is
  // deleted then added and becomes 3, and 5 stays ahead of 6 because it was reported first. In the
  // rows that put a CR after ten bytes of a record, the CR fills the eleventh place, so the length
  // alone looks like a whole record.
  const Case cases[] = {
      {"no reports", Anchor(), true, {}},
      {"ten bytes are not a block", Cut(Anchor(), 1), false, {}},
      {"the anchor must come first", Join({Rec(1, 1), Anchor()}), false, {}},
      {"a CR inside the anchor record", WithCR(Cut(Anchor(), 1)), false, {}},
      {"an anchor cut short drops what was read",
       Join({Anchor(), Rec(1, 1), Cut(Anchor(), 3)}), false, {}},
      {"one of each, in order",
       Join({Anchor(), Rec(3, 7), Rec(1, 2), Rec(2, 9)}), true,
       {{3, Key(7)}, {1, Key(2)}, {2, Key(9)}}},
      {"the answer's CR after whole records", WithCR(Join({Anchor(), Rec(1, 1)})), true, {{1, Key(1)}}},
      {"an object record cut short is skipped", Join({Anchor(), Rec(1, 1), Cut(Rec(2, 2), 4)}), true,
       {{1, Key(1)}}},
      {"a CR ending a record cut short", WithCR(Join({Anchor(), Rec(1, 1), Cut(Rec(2, 2), 1)})), true,
       {{1, Key(1)}}},
      {"codes 4 to 255 are ignored", Join({Anchor(), Rec(4, 1), Rec(255, 2), Rec(1, 3)}), true, {{1, Key(3)}}},
      {"added, then deleted: left out", Join({Anchor(), Rec(1, 1), Rec(2, 1), Rec(1, 2)}), true, {{1, Key(2)}}},
      {"added, deleted, added again: fetched", Join({Anchor(), Rec(1, 1), Rec(2, 1), Rec(1, 1)}), true,
       {{1, Key(1)}}},
      {"deleted, then added: modified", Join({Anchor(), Rec(2, 1), Rec(1, 1)}), true, {{3, Key(1)}}},
      {"modified, then deleted", Join({Anchor(), Rec(3, 1), Rec(2, 1)}), true, {{2, Key(1)}}},
      {"modified, then added", Join({Anchor(), Rec(3, 1), Rec(1, 1)}), true, {{1, Key(1)}}},
      {"added, then modified", Join({Anchor(), Rec(1, 1), Rec(3, 1)}), true, {{1, Key(1)}}},
      {"deleted, then modified", Join({Anchor(), Rec(2, 1), Rec(3, 1)}), true, {{2, Key(1)}}},
      {"the same report twice", Join({Anchor(), Rec(3, 1), Rec(3, 1)}), true, {{3, Key(1)}}},
      {"folded objects keep their first place",
       Join({Anchor(), Rec(1, 5), Rec(2, 6), Rec(3, 5), Rec(1, 6)}), true, {{1, Key(5)}, {3, Key(6)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CObjectChangeList list(c.block.data(), static_cast<int>(c.block.size()));
    // The length is that of the block handed in, even when the anchor is refused or bytes at the
    // end are skipped.
    EXPECT_EQ(list.GetLength(), static_cast<int>(c.block.size()));
    std::array<std::uint8_t, 10> expected{};
    const Bytes anchor = Anchor();
    // Skips the code byte. Where no anchor is read, `expected` stays all zero, which is also what
    // the list must report.
    if (c.anchor) std::copy(anchor.begin() + 1, anchor.end(), expected.begin());
    EXPECT_EQ(list.GetAnchor(), expected);
    EXPECT_EQ(list.GetRecords(), c.records);
  }
}

TEST(ObjectChangeListTest, IdBytesBecomeLowerCaseHexAndStatesAreCounted) {
  Bytes block = Anchor();
  Bytes id{1};
  for (int b = 0; b < 10; ++b) id.push_back(static_cast<std::uint8_t>(b * 0x1C + 0x0F));  // 0f .. ff
  // The loop's last value, 9 * 0x1C + 0x0F = 0x10B, is cut to 0x0B by the cast, so the tenth id
  // byte is set by hand to cover 0xFF.
  id[10] = 0xFF;
  block = Join({block, id, Rec(3, 0x00), Rec(3, 0xAB), Rec(2, 0x10)});
  const CObjectChangeList list(std::string_view(reinterpret_cast<const char*>(block.data()), block.size()));
  ASSERT_EQ(list.GetCount(), 4);
  EXPECT_EQ(list.GetRecord(0).key, "0f2b47637f9bb7d3efff");
  EXPECT_EQ(list.GetRecord(1).key, "00000000000000000000");
  EXPECT_EQ(list.GetRecord(2).key, Key(0xAB));
  EXPECT_EQ(list.CountState(CObjectChangeList::kAdded), 1);
  EXPECT_EQ(list.CountState(CObjectChangeList::kModified), 2);
  EXPECT_EQ(list.CountState(CObjectChangeList::kDeleted), 1);

  // With a null block the stated length of 40 must not lead to any read; the list is simply empty.
  const CObjectChangeList none(nullptr, 40);
  EXPECT_EQ(none.GetCount(), 0);
}

// The records' archive form: what is written reads back the same, and an
// archive that is cut, too long, or holds a record that could not have been
// parsed is refused without touching the records.
TEST(ObjectChangeListTest, TheArchiveFormReadsBackAndRefusesDamage) {
  const Bytes block = Join({Anchor(), Rec(1, 0x11), Rec(3, 0xAB), Rec(2, 0x22)});
  const CObjectChangeList list(block.data(), static_cast<int>(block.size()));
  ASSERT_EQ(list.GetCount(), 3);
  const Bytes archive = list.SerializeRecords();
  // Four bytes of count, then 25 per record: four of state, 20 hex digits and a closing NUL, so
  // three records take 79 bytes.
  ASSERT_EQ(archive.size(), 4u + 3u * 25u);
  // Count and state are both stored low byte first: 3 records, the first with state 1.
  EXPECT_EQ(Bytes(archive.begin(), archive.begin() + 8), (Bytes{3, 0, 0, 0, 1, 0, 0, 0}));

  CObjectChangeList read(nullptr, 0);
  ASSERT_TRUE(read.ReadRecords(archive));
  EXPECT_EQ(read.GetRecords(), list.GetRecords());

  const Bytes empty = CObjectChangeList(nullptr, 0).SerializeRecords();
  EXPECT_EQ(empty, (Bytes{0, 0, 0, 0}));

  struct Damage {
    const char* what;
    Bytes archive;
  };
  Bytes badState = archive;
  // Offset 4 is the low byte of the first record's state, just after the count; valid states are 1
  // to 3.
  badState[4] = 4;
  Bytes upperCase = archive;
  // Offset 8 is the first key digit. 'A' is a hex digit, but keys are written in lower case, so it
  // must be refused.
  upperCase[8] = 'A';
  Bytes noNul = archive;
  // The last byte of the first record, where the NUL belongs.
  noNul[4 + 24] = '0';
  Bytes hugeCount = archive;
  // The count's highest byte: 0xFF000003 records are claimed while only 75 bytes follow.
  hugeCount[3] = 0xFF;
  const Damage damages[] = {
      {"nothing", {}},
      {"a count cut short", {3, 0}},
      {"a record cut short", Cut(archive, 1)},
      {"a byte left over", Join({archive, Bytes{0}})},
      {"a count beyond the records", hugeCount},
      {"state 4", badState},
      {"a key that is no hex text", upperCase},
      {"a key without its end", noNul},
  };
  for (const Damage& d : damages) {
    // Starts with records in place, so that a refused read that cleared or partly replaced them
    // would show.
    CObjectChangeList kept(block.data(), static_cast<int>(block.size()));
    EXPECT_FALSE(kept.ReadRecords(d.archive)) << d.what;
    EXPECT_EQ(kept.GetRecords(), list.GetRecords()) << d.what;
  }
}

}  // namespace
}  // namespace dravinsel
