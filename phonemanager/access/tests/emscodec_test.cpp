/*
 * Checks the EMS text codec in both directions. Text with picture, animation and melody tags is
 * encoded into user-data blocks, whose octets are compared with worked-out values or fed to a
 * message table that joins the parts and yields objects again. The Codec fixture holds the media
 * libraries and the reference counters, which carry on from one encoding to the next within a
 * test. The later tests build received parts by hand, to check how parts are matched and how
 * damaged headers are handled.
 */
#include "phonemanager/access/text/EmsCodec.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "phonemanager/access/text/EmsMessageTable.h"
#include "phonemanager/access/text/SeptetPacking.h"

namespace dravinsel {
namespace {

// Rows are padded to whole octets: 16 by 16 gives 2 * 16 = 32 octets, and 96 by 48 gives 12 * 48 =
// 576.
EmsMonoBitmap Bitmap(std::uint16_t w, std::uint16_t h, std::uint8_t fill) {
  return EmsMonoBitmap{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w + 7) / 8 * h, fill)};
}

// Small in-memory libraries standing in for the message windows' lists.
class Pictures : public EmsPictureLibrary {
 public:
  std::map<std::string, EmsPictureInfo> entries;
  std::optional<EmsPictureInfo> FindByName(std::string_view name) const override {
    // The map compares std::string keys only, so the view is copied for the lookup. The match is
    // exact, and an unknown name gives an empty optional.
    const auto it = entries.find(std::string(name));
    return it == entries.end() ? std::nullopt : std::optional(it->second);
  }
};
class Animations : public EmsAnimationLibrary {
 public:
  std::map<std::string, EmsAnimationInfo> entries;
  std::optional<EmsAnimationInfo> FindByName(std::string_view name) const override {
    // The key includes the asterisk, so "*Sad" is found and "Sad" is not.
    const auto it = entries.find(std::string(name));
    return it == entries.end() ? std::nullopt : std::optional(it->second);
  }
};
class Melodies : public EmsMelodyLibrary {
 public:
  std::map<std::string, EmsMelodyInfo> entries;
  std::optional<EmsMelodyInfo> FindByName(std::string_view name) const override {
    const auto it = entries.find(std::string(name));
    return it == entries.end() ? std::nullopt : std::optional(it->second);
  }
};

class Codec : public ::testing::Test {
 protected:
  // The entries are chosen by size and kind. "smile" and "wide" fit into one block, while the 576
  // octets of "huge" and the 300 of "long" cannot fit into 140. "*Sad" and "ring" are predefined
  // and travel as a number, "tune" as its iMelody text.
  Codec() {
    pictures.entries["smile"] = {0, Bitmap(16, 16, 0x0F)};
    pictures.entries["big"] = {1, Bitmap(32, 32, 0xFF)};
    pictures.entries["wide"] = {2, Bitmap(24, 8, 0x00)};
    pictures.entries["huge"] = {2, Bitmap(96, 48, 0x00)};
    EmsAnimationInfo sad;
    sad.kind = 2;
    sad.predefinedNumber = 3;
    animations.entries["*Sad"] = sad;
    EmsMelodyInfo ring;
    ring.kind = 0;
    ring.predefinedNumber = 2;
    melodies.entries["ring"] = ring;
    EmsMelodyInfo tune;
    tune.kind = 1;
    tune.imelody = "BEGIN:IMELODY\r\nMELODY:c2d2e2\r\nEND:IMELODY\r\n";
    melodies.entries["tune"] = tune;
    EmsMelodyInfo longTune;
    longTune.kind = 1;
    longTune.imelody = std::string(300, 'c');
    melodies.entries["long"] = longTune;
  }

  // For texts that must encode; tests of refusal call EmsEncodeText directly. EXPECT is used
  // because ASSERT cannot stand in a function that returns a value.
  std::vector<EmsUserData> Encode(std::string_view text, bool* header = nullptr) {
    std::vector<EmsUserData> blocks;
    bool needsHeader = false;
    EXPECT_TRUE(EmsEncodeText(text, EmsSendCoding::SevenBit, &animations, &pictures, &melodies, blocks, needsHeader,
                              counters));
    if (header != nullptr) *header = needsHeader;
    return blocks;
  }

  // Decodes blocks as a receiver joins them.
  EmsObjectList Receive(const std::vector<EmsUserData>& blocks, bool header) {
    // Every block is added with the same sender and last argument, so all of them must land in one
    // entry that ends up complete. blocks must not be empty, since index is set only in the loop.
    // The list is returned as a copy because the table ends with this function.
    EmsMessageTable table;
    std::optional<std::size_t> index;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      index = table.AddPart(header, blocks[i], static_cast<std::uint32_t>(i), EmsCoding::SevenBit, "+49", 1);
    }
    EXPECT_EQ(table.GetMessageCount(), 1u);
    EXPECT_TRUE(table.GetMessage(*index)->complete);
    return *table.GetObjectList(*index);
  }

  // Writes text runs as text and other objects as their type number, so one string comparison
  // checks content, kind and order: a predefined animation in the middle reads "Hi <13>there".
  static std::string Text(const EmsObjectList& objects) {
    std::string out;
    for (const EmsObject& o : objects) {
      out += o.type == ems::kTextRun ? EmsTextRunToAnsi(o) : "<" + std::to_string(o.type) + ">";
    }
    return out;
  }

  Pictures pictures;
  Animations animations;
  Melodies melodies;
  // Shared by all Encode calls of one test. Each test gets a new fixture and so starts with new
  // counters.
  EmsReferenceCounters counters;
};

TEST_F(Codec, OneFullBlockWithoutHeader) {
  bool header = true;
  const auto blocks = Encode(std::string(160, 'a'), &header);
  ASSERT_EQ(blocks.size(), 1u);
  // 160 septets are 1120 bits, which fill exactly 140 octets.
  EXPECT_EQ(blocks[0].octetsInUse, 140);
  EXPECT_EQ(blocks[0].udl, 160);
  EXPECT_FALSE(header);
}

TEST_F(Codec, OneCharacterMoreConcatenatesWithEightBitReference) {
  counters.concat8 = 41;
  bool header = false;
  const auto blocks = Encode(std::string(161, 'a'), &header);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_TRUE(header);
  const std::vector<std::uint8_t> first(blocks[0].data.begin(), blocks[0].data.begin() + 6);
  // The counter is raised before use, so 41 gives reference 42. After it come the total of 2 and
  // sequence number 1.
  EXPECT_EQ(first, (std::vector<std::uint8_t>{0x05, 0x00, 0x03, 42, 0x02, 0x01}));
  EXPECT_EQ(blocks[1].data[5], 0x02);
  EXPECT_EQ(blocks[0].udl, 160);
  EXPECT_EQ(blocks[0].octetsInUse, 140);
  // The 6 header octets are 48 bits and take 7 septets with one fill bit, which leaves 153
  // characters for the first part. The remaining 8 make 7 + 8 = 15 septets, or 105 bits, in 14
  // octets.
  EXPECT_EQ(blocks[1].udl, 15);
  EXPECT_EQ(blocks[1].octetsInUse, 14);
  EXPECT_EQ(Text(Receive(blocks, true)), std::string(161, 'a'));
}

// Each text of 200 characters needs two parts but uses up one reference, so the counter goes from
// 255 to 0 and then to 1.
TEST_F(Codec, ReferencesKeepCountingAndWrap) {
  counters.concat8 = 255;
  const auto a = Encode(std::string(200, 'x'));
  const auto b = Encode(std::string(200, 'x'));
  EXPECT_EQ(a[0].data[3], 0);
  EXPECT_EQ(b[0].data[3], 1);
}

// codes is the expected number of septets; 0 means that no block comes out at all.
struct CountCase {
  const char* name;
  std::string text;
  std::size_t codes;
};

// Takes WithParamInterface rather than TestWithParam because Codec already brings the
// ::testing::Test base, which must not be there twice.
class CharacterCounts : public Codec, public ::testing::WithParamInterface<CountCase> {};

TEST_P(CharacterCounts, CodesPerCharacter) {
  const auto blocks = Encode(GetParam().text);
  // A text whose characters are all left out encodes successfully into no blocks, whereas an empty
  // text is refused, as TooManyPartsIsRefused checks.
  ASSERT_EQ(blocks.size(), GetParam().codes == 0 ? 0u : 1u);
  if (!blocks.empty()) {
    EXPECT_EQ(blocks[0].udl, GetParam().codes);
  }
}

// The Euro sign counts 2, an escape and a code, while the five characters between "a" and "b" in
// ControlsLeftOut count nothing. Literals are split after some escapes because a following "e" or
// "b" would be read as another hex digit. The names become test names, so they must be unique and
// without spaces.
INSTANTIATE_TEST_SUITE_P(Table, CharacterCounts,
                         ::testing::Values(CountCase{"Euro", "\x80", 2}, CountCase{"EscapedEuro", "\x1B" "e", 2},
                                           CountCase{"Bracket", "[", 2}, CountCase{"BacktickLeftOut", "a`b", 2},
                                           CountCase{"ControlsLeftOut", "a\x01\x0C\x15\x7F\xA2" "b", 2},
                                           CountCase{"AccentsUnaccented", "\xC0\xE7\xFF", 3},
                                           CountCase{"CapitalEAcuteKept", "\xC9", 1},
                                           CountCase{"OnlyLeftOut", "``", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// In the 7-bit form a letter the alphabet lacks goes as its plain letter
// (a small c-cedilla as 'c', not as the capital's code) and a character
// without any form is left out, not turned into a space.
TEST_F(Codec, SevenBitTextCodesOfLettersTheAlphabetLacks) {
  const auto blocks = Encode("\xE7" "a`\xD7" "b\x0C");
  ASSERT_EQ(blocks.size(), 1u);
  ASSERT_EQ(blocks[0].udl, 3);
  // The septets are read straight from the block, not through Receive, so that the codes
  // themselves are checked: the backtick, 0xD7 and 0x0C leave no trace among the three.
  const std::vector<std::uint8_t> septets = Unpack7BitAt({blocks[0].data.data(), blocks[0].octetsInUse}, 0, 3);
  EXPECT_EQ(septets, (std::vector<std::uint8_t>{'c', 'a', 'b'}));
}

// The header is 2 octets of type and length plus 0x21 = 33 of data, a position and 32 bitmap
// octets, so its length octet is 35. With that octet it takes 36 octets or 288 bits, which round
// up to 42 septets, and these need 37 octets.
TEST_F(Codec, SmallPictureAloneIsOneBlockWithItsElement) {
  bool header = false;
  const auto blocks = Encode("<I>smile<!I>", &header);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_TRUE(header);
  EXPECT_EQ(blocks[0].data[0], 35);
  EXPECT_EQ(blocks[0].data[1], 0x11);
  EXPECT_EQ(blocks[0].data[2], 0x21);
  EXPECT_EQ(blocks[0].data[3], 0x00);
  EXPECT_EQ(blocks[0].data[4], 0xF0);  // inverted: a set bit is black
  EXPECT_EQ(blocks[0].udl, 42);
  EXPECT_EQ(blocks[0].octetsInUse, 37);
}

// An unknown name, an empty name, a missing end tag and a picture's name in an animation tag all
// go out as typed, tags included, and need no header.
TEST_F(Codec, UnknownNamesAndBrokenTagsStayText) {
  for (const char* text : {"<I>nobody<!I>", "<I><!I>", "<I>smile", "<A>smile<!A>"}) {
    bool header = true;
    const auto blocks = Encode(text, &header);
    ASSERT_EQ(blocks.size(), 1u) << text;
    EXPECT_FALSE(header) << text;
    EXPECT_EQ(Text(Receive(blocks, false)), std::string(text)) << text;
  }
}

TEST_F(Codec, ObjectsRoundTripAtTheirPositions) {
  const std::string text = "Hi <A>*Sad<!A>there [x] \x80 <S>ring<!S><S>tune<!S>end<I>wide<!I>";
  bool header = false;
  const auto blocks = Encode(text, &header);
  ASSERT_EQ(blocks.size(), 1u);
  const EmsObjectList objects = Receive(blocks, header);
  // 13 is the predefined animation, 11 the predefined melody, 12 the iMelody and 18 the picture of
  // free size. Brackets and the Euro sign come back as single characters although each takes two
  // codes.
  EXPECT_EQ(Text(objects), "Hi <13>there [x] \x80 <11><12>end<18>");
  ASSERT_GE(objects.size(), 2u);
  EXPECT_EQ(objects[1].data, (std::vector<std::uint8_t>{3, 3}));  // position 3, animation 3
}

TEST_F(Codec, PositionsAfterEscapesCountCharacters) {
  const auto blocks = Encode("[]<A>*Sad<!A>");
  const EmsObjectList objects = Receive(blocks, true);
  ASSERT_EQ(objects.size(), 2u);
  // The two brackets take four codes but the position is 2, as it counts characters. Counting
  // codes would move the object on the receiving side.
  EXPECT_EQ(objects[1].data[0], 2);
}

TEST_F(Codec, EscapePairNeverEndsAPart) {
  // 152 'a' and then brackets: the first part's capacity of 153 codes would
  // end between an escape and its bracket.
  const std::string text = std::string(152, 'a') + "[[[[" + std::string(10, 'b');
  const auto blocks = Encode(text);
  ASSERT_EQ(blocks.size(), 2u);
  // 7 header septets and 152 letters make 159, one short of 160. The free place would hold only
  // the escape, so escape and bracket both move to the second part.
  EXPECT_EQ(blocks[0].udl, 7 + 152);
  EXPECT_EQ(Text(Receive(blocks, true)), text);
}

// 300 octets need at least three parts: after the length octet, the 6 octets of concatenation and
// 2 of type and length, a block has 131 left, and the first loses 7 more to the object's own
// header.
TEST_F(Codec, LongMelodyTravelsAsExtendedObjectWithSixteenBitReference) {
  counters.concat16 = 0x1233;
  bool header = false;
  const auto blocks = Encode("<S>long<!S>", &header);
  ASSERT_GE(blocks.size(), 3u);
  EXPECT_TRUE(header);
  EXPECT_EQ(blocks[0].data[1], ems::kConcat16);
  EXPECT_EQ(blocks[0].data[3], 0x12);
  EXPECT_EQ(blocks[0].data[4], 0x34);
  // First piece: reference, object length 300, control 0, type iMelody.
  EXPECT_EQ(blocks[0].data[7], ems::kExtendedObject);
  // The counter holds the last reference given out, so after encoding it equals the one in the
  // block.
  EXPECT_EQ(blocks[0].data[9], counters.extendedObject);
  EXPECT_EQ((blocks[0].data[10] << 8) | blocks[0].data[11], 300);
  EXPECT_EQ(blocks[0].data[13], 0x01);
  // Only the first piece carries the 7 octets of object header, so they are taken off here and not
  // in the loop. The sum must give back the object's whole length.
  std::size_t bytes = blocks[0].data[8] - 7u;
  for (std::size_t i = 1; i < blocks.size(); ++i) {
    EXPECT_EQ(blocks[i].data[7], ems::kExtendedObject);
    bytes += blocks[i].data[8];
  }
  EXPECT_EQ(bytes, 300u);
}

TEST_F(Codec, LargePictureTravelsAsExtendedBitmapWithItsSize) {
  const auto blocks = Encode("<I>huge<!I>");
  ASSERT_GE(blocks.size(), 2u);
  // The object is one octet each for width and height and then the rows: 2 + 12 * 48 = 578.
  EXPECT_EQ((blocks[0].data[10] << 8) | blocks[0].data[11], 2 + 96 / 8 * 48);
  EXPECT_EQ(blocks[0].data[13], 0x02);
  EXPECT_EQ(blocks[0].data[16], 96);
  EXPECT_EQ(blocks[0].data[17], 48);
  EXPECT_EQ(blocks[0].data[18], 0xFF);  // white pixels inverted
}

TEST_F(Codec, TooManyPartsIsRefused) {
  std::vector<EmsUserData> blocks;
  bool header = false;
  // At 153 characters a part this text needs exactly 256 parts, one more than the one-octet total
  // can state. A refusal leaves no blocks behind, and the libraries may be null.
  EXPECT_FALSE(EmsEncodeText(std::string(153 * 256, 'a'), EmsSendCoding::SevenBit, nullptr, nullptr, nullptr, blocks,
                             header, counters));
  EXPECT_TRUE(blocks.empty());
  EXPECT_FALSE(EmsEncodeText("", EmsSendCoding::SevenBit, nullptr, nullptr, nullptr, blocks, header, counters));
}

TEST_F(Codec, EightBitCodingKeepsOneCodePerOctet) {
  std::vector<EmsUserData> blocks;
  bool header = false;
  ASSERT_TRUE(EmsEncodeText("ab\x80", EmsSendCoding::EightBit, nullptr, nullptr, nullptr, blocks, header, counters));
  ASSERT_EQ(blocks.size(), 1u);
  // The Euro sign becomes 0x1B and a second code, so three characters take four octets. In this
  // coding udl counts octets, not septets.
  EXPECT_EQ(blocks[0].udl, 4);
  EXPECT_EQ(blocks[0].data[2], 0x1B);
}

TEST_F(Codec, SplitTextGivesMediaAndLines) {
  std::vector<EmsTextPiece> pieces;
  // Pieces hold at most 4 characters. A line break ends a piece and is itself dropped, while the
  // backtick stays, unlike in encoding. A known picture gives a piece of kind 0 with its name. The
  // unknown one stays text: "<I>" becomes a piece of its own, and the rest is cut into fours after
  // it.
  ASSERT_TRUE(EmsSplitText(4, "abcdef`\r\nx<I>smile<!I><I>nobody<!I>", &animations, &pictures, &melodies, pieces));
  std::vector<std::string> got;
  for (const auto& p : pieces) got.push_back(std::to_string(p.kind) + ":" + p.data);
  EXPECT_EQ(got, (std::vector<std::string>{"3:abcd", "3:ef`", "3:x", "0:smile", "3:<I>", "3:nobo", "3:dy<!", "3:I>"}));
}

// ---------------------------------------------------------------- received parts

EmsUserData Part(std::vector<std::uint8_t> header, const std::string& text) {
  // Builds a block with one octet per character, so udl and octetsInUse are equal. The caller's
  // header must begin with its own length octet, and the lengths are cut to one octet, so header
  // and text must stay short.
  EmsUserData block;
  std::copy(header.begin(), header.end(), block.data.begin());
  std::copy(text.begin(), text.end(), block.data.begin() + static_cast<std::ptrdiff_t>(header.size()));
  block.octetsInUse = static_cast<std::uint8_t>(header.size() + text.size());
  block.udl = block.octetsInUse;
  return block;
}

// 5 is the header length, 0 and 3 are the type and length of the concatenation element. Sequence
// numbers start at 1.
EmsUserData Concat8(std::uint8_t ref, std::uint8_t total, std::uint8_t seq, const std::string& text) {
  return Part({5, 0, 3, ref, total, seq}, text);
}

// Parts join only if reference, total, sender and last argument all agree. The second part from
// "+492" and the one with last argument 2 get entries of their own; the fourth call completes the
// first entry. Its key 4 is found in parts[1], as sequence number 2 goes to index 1.
TEST(ReceivedParts, SameReferenceFromAnotherSenderIsNotJoined) {
  EmsMessageTable table;
  const auto a = table.AddPart(true, Concat8(7, 2, 1, "aa"), 1, EmsCoding::EightBit, "+491", 1);
  const auto b = table.AddPart(true, Concat8(7, 2, 2, "bb"), 2, EmsCoding::EightBit, "+492", 1);
  const auto c = table.AddPart(true, Concat8(7, 2, 2, "cc"), 3, EmsCoding::EightBit, "+491", 2);
  const auto d = table.AddPart(true, Concat8(7, 2, 2, "dd"), 4, EmsCoding::EightBit, "+491", 1);
  EXPECT_NE(*a, *b);
  EXPECT_NE(*a, *c);
  EXPECT_EQ(*a, *d);
  EXPECT_TRUE(table.GetMessage(*a)->complete);
  EXPECT_EQ(table.GetMessage(*a)->parts[1].key, 4u);
  EXPECT_FALSE(table.GetMessage(*b)->complete);
}

// The second call differs in its total, 3 against 2. The third agrees in everything, but part 1 is
// already there, so it opens a new entry and the first keeps its key.
TEST(ReceivedParts, DifferentTotalOrRepeatedPartStartsANewEntry) {
  EmsMessageTable table;
  const auto a = table.AddPart(true, Concat8(9, 2, 1, "x"), 1, EmsCoding::EightBit, "+49", 1);
  const auto b = table.AddPart(true, Concat8(9, 3, 1, "y"), 2, EmsCoding::EightBit, "+49", 1);
  const auto c = table.AddPart(true, Concat8(9, 2, 1, "z"), 3, EmsCoding::EightBit, "+49", 1);
  EXPECT_EQ(table.GetMessageCount(), 3u);
  EXPECT_NE(*a, *b);
  EXPECT_NE(*a, *c);
  EXPECT_EQ(table.GetMessage(*a)->parts[0].key, 1u);  // never overwritten
}

// Sequence number 0, one above the total, and a total of 0 each give an empty optional and leave
// no entry in the table.
TEST(ReceivedParts, BadSequenceNumbersAreDropped) {
  EmsMessageTable table;
  EXPECT_FALSE(table.AddPart(true, Concat8(1, 2, 0, "x"), 1, EmsCoding::EightBit, "", 1));
  EXPECT_FALSE(table.AddPart(true, Concat8(1, 2, 3, "x"), 1, EmsCoding::EightBit, "", 1));
  EXPECT_FALSE(table.AddPart(true, Concat8(1, 0, 0, "x"), 1, EmsCoding::EightBit, "", 1));
  EXPECT_EQ(table.GetMessageCount(), 0u);
}

// The reference is sent high octet first, so 0x12 and 0x34 give 0x1234. An 8-bit reference of 0x34
// matches only the low octet and must not complete or extend that message.
TEST(ReceivedParts, SixteenBitReferenceJoinsItsOwn) {
  EmsMessageTable table;
  const auto a = table.AddPart(true, Part({6, 8, 4, 0x12, 0x34, 2, 1}, "a"), 1, EmsCoding::EightBit, "", 1);
  const auto b = table.AddPart(true, Part({6, 8, 4, 0x12, 0x34, 2, 2}, "b"), 2, EmsCoding::EightBit, "", 1);
  const auto c = table.AddPart(true, Concat8(0x34, 2, 2, "c"), 3, EmsCoding::EightBit, "", 1);
  EXPECT_EQ(*a, *b);
  EXPECT_NE(*a, *c);
  EXPECT_EQ(table.GetMessage(*a)->reference, 0x1234);
}

// An index kept in a single octet would make message 256 come back as 0. An index past the end
// gives null from both getters.
TEST(ReceivedParts, MoreThan255MessagesKeepTheirIndexes) {
  EmsMessageTable table;
  for (std::uint32_t i = 0; i < 300; ++i) {
    ASSERT_EQ(table.AddPart(false, Part({}, "m"), i, EmsCoding::EightBit, "", 1), std::optional<std::size_t>(i));
  }
  EXPECT_EQ(table.GetMessage(299)->parts[0].key, 299u);
  EXPECT_EQ(table.GetMessage(300), nullptr);
  EXPECT_EQ(table.GetObjectList(300), nullptr);
}

// These free functions share one table for the whole process, so the test starts it anew and frees
// it at the end; otherwise its message would still be there for later tests.
TEST(ReceivedParts, ProcessTableServesTheDocument) {
  EmsInitMessages();
  ASSERT_TRUE(EmsAddPart(false, Part({}, "hello"), 5, EmsCoding::EightBit, "+49", 2));
  EXPECT_EQ(EmsGetMessageCount(), 1u);
  EXPECT_EQ(EmsTextRunToAnsi(EmsGetObjectList(0)->at(0)), "hello");
  EmsFreeMessages();
  EXPECT_EQ(EmsGetMessageCount(), 0u);
  EXPECT_EQ(EmsGetMessage(0), nullptr);
}

// header holds the raw octets with the length first. expected uses the same notation as the
// fixture's Text function.
struct ElementCase {
  const char* name;
  std::vector<std::uint8_t> header;
  std::string expected;
};

class ReceivedElements : public ::testing::TestWithParam<ElementCase> {};

// Received headers of every shape, decoded against the text "abcdef".
TEST_P(ReceivedElements, Decode) {
  EmsObjectList objects;
  // One octet per character keeps positions easy to read: position 2 falls between "b" and "c".
  EmsParseUserData(Part(GetParam().header, "abcdef"), true, EmsCoding::EightBit, objects);
  std::string got;
  for (const EmsObject& o : objects) {
    got += o.type == ems::kTextRun ? EmsTextRunToAnsi(o) : "<" + std::to_string(o.type) + ">";
  }
  EXPECT_EQ(got, GetParam().expected);
}

// In {4, 0x0D, 2, 2, 3} the header has 4 octets, the element 2, and the animation 3 stands at
// position 2: "ab<13>cdef". Position 200 is drawn back to the end of the text. Elements of a wrong
// size give no object but the text stays, while a header length of 200 with 6 octets behind it
// leaves no text either.
INSTANTIATE_TEST_SUITE_P(
    Table, ReceivedElements,
    ::testing::Values(ElementCase{"ConcatOnly", {5, 0, 3, 1, 2, 1}, "abcdef"},
                      ElementCase{"PredefinedAnimationAt2", {4, 0x0D, 2, 2, 3}, "ab<13>cdef"},
                      ElementCase{"PositionBeyondTextClamped", {4, 0x0B, 2, 200, 1}, "abcdef<11>"},
                      // A text-formatting element of three octets is skipped by its length.
                      ElementCase{"TextFormattingThenSound", {9, 0x0A, 3, 0, 2, 0, 0x0B, 2, 1, 1}, "a<11>bcdef"},
                      ElementCase{"UnknownElement", {4, 0x70, 2, 1, 1}, "<26>abcdef"},
                      // An element running past its header ends the walk.
                      ElementCase{"ElementPastHeader", {7, 0x0D, 2, 1, 3, 0x0B, 5, 0}, "a<13>bcdef"},
                      ElementCase{"ElementLengthBeyondHeader", {3, 0x0D, 9, 1}, "abcdef"},
                      ElementCase{"SmallPictureTooShort", {4, 0x11, 2, 0, 0}, "abcdef"},
                      ElementCase{"VariablePictureSizeMismatch", {6, 0x12, 4, 0, 2, 2, 0}, "abcdef"},
                      ElementCase{"HeaderLongerThanData", {200}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A header of 6 octets takes 7 septets, so a udl of 2 leaves less than nothing for the text. The
// difference must not go below zero and turn into a huge count.
TEST(ReceivedText, SeptetCountBelowHeaderGivesNoText) {
  EmsUserData block = Part({5, 0, 3, 1, 1, 1}, "");
  block.udl = 2;  // fewer septets than the header takes
  EmsObjectList objects;
  EmsParseUserData(block, true, EmsCoding::SevenBit, objects);
  EXPECT_TRUE(objects.empty());
  block.udl = 255;  // more septets than the octets hold
  // 8 octets are 64 bits; the header with its fill bit takes 49, and the 15 left hold two whole
  // septets.
  block.octetsInUse = 8;
  EmsParseUserData(block, true, EmsCoding::SevenBit, objects);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0].length, 2u);  // what two octets behind the header hold
}

TEST(ReceivedText, Ucs2RunsConvertToAnsi) {
  EmsObjectList objects;
  // The length 6 is given because the first octet is zero and would otherwise end the string at
  // once.
  EmsParseUserData(Part({}, std::string("\x00\x41\x00\xE9\x04\x16", 6)), false, EmsCoding::Ucs2, objects);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0].length, 3u);
  // 0x00E9 has an ANSI form, 0x0416 has none and becomes a question mark. The run's length counts
  // three characters, not six octets.
  EXPECT_EQ(EmsTextRunToAnsi(objects[0]), "A\xE9?");
}

}  // namespace
}  // namespace dravinsel
