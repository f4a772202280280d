// A received EMS back into tagged text: elements from the landed codec, with
// these libraries, checked against python3-gammu (a process) as the
// independent reader of what we send.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "phonemanager/access/text/EmsCodec.h"
#include "phonemanager/access/text/SmsPdu.h"
#include "phonemanager/ui/ems/EMSAnimationList.h"
#include "phonemanager/ui/ems/EMSLibrary.h"
#include "phonemanager/ui/ems/EMSMelodyList.h"
#include "phonemanager/ui/ems/EMSPictureList.h"
#include "phonemanager/ui/ems/tests/EmsMediaTestSupport.h"
#include "testing/TempDir.h"

namespace dravinsel {
namespace {


// Turns lists of EMS elements into tagged text and checks the result, first with elements built by
// hand, then with user data parsed by the codec, and last with a message encoded here. Predefined
// animations and sounds are looked up by number in the libraries and written as a name between
// tags. The last test sends the same blocks two ways, through python3-gammu and through the
// project's own parser, so that an error shared by the project's encoder and parser would still be
// noticed. The libraries have to be loaded before formatting, because the names come from them.
EmsObject TextRunOf(const std::string& septets) {
  EmsObject run;
  run.type = ems::kTextRun;
  run.data.assign(septets.begin(), septets.end());
  run.length = static_cast<std::uint16_t>(septets.size());
  return run;
}

// Builds an element from raw data. For the predefined kinds the data is a position byte followed
// by the number, so {0, 3} is number 3 at position 0.
EmsObject ElementOf(std::uint32_t type, std::vector<std::uint8_t> data) {
  EmsObject element;
  element.type = type;
  element.data = std::move(data);
  // Taken from element.data, because the parameter was moved from on the line before.
  element.length = static_cast<std::uint16_t>(element.data.size());
  return element;
}

// Holds the three libraries that the formatter needs. Animations and melodies contain just their
// built-in entries, and pictures_ stays empty.
class EmsTaggedTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    animations_.LoadFolder("/nonexistent", "");
    melodies_.LoadFolder("/nonexistent", "");
  }
  // Formats with the fixture's libraries and checks on each call that the reported length matches
  // the text.
  std::string Format(const EmsObjectList& elements, bool* noObject = nullptr) {
    std::string out;
    bool none = false;
    // Starts at a wrong value, so a formatter that forgets to set the length is noticed, even for
    // empty text.
    std::size_t length = 99;
    FormatEMSElementsAsText(elements, animations_, pictures_, melodies_, out, none, length);
    EXPECT_EQ(length, out.size());
    if (noObject != nullptr) *noObject = none;
    return out;
  }

  CEMSPictureList pictures_;
  CEMSAnimationList animations_;
  CEMSMelodyList melodies_;
};

// Tags appear where the element stands in the list. Numbers count from 0, so with 15 animations
// and 10 melodies, 15 and 10 are the first ones missing; such an element adds no text. An element
// with a single data byte has no number and adds nothing either.
TEST_F(EmsTaggedTextTest, ElementsInOrder) {
  struct FormatCase {
    const char* what;
    EmsObjectList elements;
    std::string text;
    // True when no library object was found for the message, even if it has text or an
    // unknown-element tag.
    bool noObject;
  };
  const std::vector<FormatCase> cases = {
      {"animation 3 then text", {ElementOf(13, {0, 3}), TextRunOf("Hello")}, "<A>*Sad<!A>Hello", false},
      {"text, sound, text", {TextRunOf("a"), ElementOf(11, {1, 2}), TextRunOf("b")}, "a<S>*Ding<!S>b", false},
      {"a number the library lacks", {ElementOf(13, {0, 15}), ElementOf(11, {0, 10}), TextRunOf("x")}, "x", true},
      {"an undecoded element keeps the text", {TextRunOf("keep "), ElementOf(26, {}), TextRunOf("all")}, "keep all", true},
      {"other elements", {ElementOf(0x11, std::vector<std::uint8_t>(33)), TextRunOf("!")}, "<Unknown EMS>!", true},
      {"a short element", {ElementOf(13, {0})}, "", true},
      {"nothing", {}, "", true},
  };
  for (const FormatCase& c : cases) {
    bool noObject = false;
    EXPECT_EQ(Format(c.elements, &noObject), c.text) << c.what;
    EXPECT_EQ(noObject, c.noObject) << c.what;
  }
  // A text run gives at most 320 characters.
  EXPECT_EQ(Format({TextRunOf(std::string(400, 'x'))}), std::string(320, 'x'));
}

TEST_F(EmsTaggedTextTest, AReceivedPartWithAnUndecodedElementKeepsItsText) {
  // 8-bit user data: an element the codec does not know (0x70), the
  // predefined animation 3 at position 0, then the text.
  const std::vector<std::uint8_t> octets = {7, 0x70, 1, 0xAA, 0x0D, 2, 0, 3, 'H', 'e', 'l', 'l', 'o'};
  EmsUserData block;
  std::copy(octets.begin(), octets.end(), block.data.begin());
  // The 13 octets are the header length 7, seven header octets (three for the unknown element,
  // four for the animation) and five letters.
  block.octetsInUse = static_cast<std::uint8_t>(octets.size());
  // With 8-bit coding the length counts octets, so both fields are equal.
  block.udl = block.octetsInUse;
  EmsObjectList objects;
  EmsParseUserData(block, true, EmsCoding::EightBit, objects);
  ASSERT_FALSE(objects.empty());
  // The parser reports the unknown element instead of dropping it or giving up, so the formatter
  // really has to step over it.
  EXPECT_EQ(objects[0].type, ems::kUnknownElement);
  // Starts as the opposite of the expected value, to prove that the formatter sets it.
  bool noObject = true;
  EXPECT_EQ(Format(objects, &noObject), "<A>*Sad<!A>Hello");
  EXPECT_FALSE(noObject);
}

// The name is shortened and not the finished text, so the closing tag survives: 3 characters for
// <S>, 312 of the name and 4 for <!S> make 319.
TEST_F(EmsTaggedTextTest, LongNamesAreCutInsideTheTag) {
  nuvtest::TempDir dir;
  const std::string name(400, 'n');
  emstest::WriteMediaText(dir / "long.imy", "BEGIN:IMELODY\r\nPREDEF_ID:77\r\nNAME:" + name + "\r\nEND:IMELODY\r\n");
  CEMSMelodyList melodies;
  // Ten built-in melodies and the one from the file, which is then found under its number 77.
  ASSERT_EQ(melodies.LoadFolder(dir.path(), ""), 11);
  std::string out;
  bool noObject = true;
  std::size_t length = 0;
  FormatEMSElementsAsText({ElementOf(11, {0, 77})}, animations_, pictures_, melodies, out, noObject, length);
  EXPECT_EQ(out, "<S>" + std::string(312, 'n') + "<!S>");
  EXPECT_EQ(length, 319u);
}

// The rows of tests/ems_bitmaps.py's pattern as the gammu script prints
// them ('.' white where (x + 2 y) % 3 == 0).
std::string PilPatternRows(int width, int height, bool inverse = false) {
  std::string rows;
  for (int y = 0; y < height; ++y) {
    if (y > 0) rows += '/';
    // Comparing with inverse swaps the two characters. Eight pixels wide, row 0 reads .##.##.# and
    // row 1 reads #.##.##. because each row shifts the pattern.
    for (int x = 0; x < width; ++x) rows += ((x + 2 * y) % 3 == 0) != inverse ? '.' : '#';
  }
  return rows;
}

// Our blocks as SMS-SUBMIT PDUs.
std::vector<std::string> EmsPdusOf(const std::vector<EmsUserData>& blocks, bool header) {
  std::vector<std::string> pdus;
  for (const EmsUserData& block : blocks) {
    SubmitPduRequest request;
    request.destination = "+4912345";
    // Takes only the octets in use; the block's array is larger than its content.
    const std::string data(block.data.begin(), block.data.begin() + block.octetsInUse);
    request.payload = data;
    // Tells the builder that the data already begins with its own header.
    request.prepared = header;
    // Passed along separately because with 7-bit coding this length counts septets, header
    // included, and differs from the number of octets.
    request.preparedUdl = block.udl;
    const auto pdu = BuildSubmitPdu(request);
    // One failed block gives an empty list, so the comparison fails as a whole instead of running
    // on half a message.
    if (!pdu) return {};
    pdus.push_back(pdu->hex);
  }
  return pdus;
}

// Builds a picture, an animation and a melody on disk, loads them, and sends tagged text that uses
// them. The second bitmap of the animation is the inverse of the first, so frames in a wrong order
// would be seen.
TEST_F(EmsTaggedTextTest, OurMessageReadsTheSameInGammuAndInOurCodec) {
  nuvtest::TempDir dir;
  const auto images = dir / "animation" / "image";
  std::filesystem::create_directories(images);
  std::filesystem::create_directories(dir / "image");
  ASSERT_TRUE(emstest::WritePilBitmaps({{dir / "image" / "logo.bmp", 16, 16},
                                        {images / "f1.bmp", 8, 8},
                                        {images / "f2.bmp", 8, 8, "1", true}}));
  emstest::WriteMediaText(dir / "animation" / "blink.anim", emstest::AnimText("", {"f1.bmp", "f2.bmp", "f1.bmp", "f2.bmp"}));
  emstest::WriteMediaText(dir / "sons" / "beep.imy",
                          "BEGIN:IMELODY\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\nMELODY:c2e2g2\r\nEND:IMELODY\r\n");
  CEMSPictureList pictures;
  CEMSAnimationList animations;
  CEMSMelodyList melodies;
  // Pictures have no built-in entries, so the count is 1; the other two lists add one entry to
  // their 15 and 10.
  ASSERT_EQ(pictures.LoadFolder(dir / "image", ""), 1);
  ASSERT_EQ(animations.LoadFolder(dir / "animation", ""), 16);
  ASSERT_EQ(melodies.LoadFolder(dir / "sons", ""), 11);

  struct RoundCase {
    const char* what;
    std::string text;
    // Bitmap lines give the number of frames, the size and then the frames separated by "|", so
    // the animation begins with 4:8x8.
    std::string gammu;     // what python3-gammu reads (tests/ems_gammu.py)
    // Predefined objects come back by name. Own ones travel as content without a library name and
    // come back as <Unknown EMS>.
    std::string tagged;    // what our codec and FormatEMSElementsAsText give back
  };
  const std::vector<RoundCase> cases = {
      {"predefined animation and sound",
       "Hi <A>*Sad<!A>there<S>*Ding<!S>",
       "Text:Hi \nAnim:3\nText:there\nSound:2\n",
       "Hi <A>*Sad<!A>there<S>*Ding<!S>"},
      {"own picture, animation and melody",
       "a<I>logo<!I>b<A>blink<!A>c<S>beep<!S>",
       "Text:a\nBitmap:1:16x16:" + PilPatternRows(16, 16) + "\nText:b\nBitmap:4:8x8:" + PilPatternRows(8, 8) + "|" +
           PilPatternRows(8, 8, true) + "|" + PilPatternRows(8, 8) + "|" + PilPatternRows(8, 8, true) +
           "\nText:c\nMelody:BEGIN:IMELODY|VERSION:1.2|FORMAT:CLASS1.0|MELODY:c2e2g2|END:IMELODY|\n",
       "a<Unknown EMS>b<Unknown EMS>c<Unknown EMS>"},
  };
  for (const RoundCase& c : cases) {
    std::vector<EmsUserData> blocks;
    bool header = false;
    ASSERT_TRUE(EmsEncodeText(c.text, EmsSendCoding::SevenBit, &animations.Codec(), &pictures.Codec(),
                              &melodies.Codec(), blocks, header))
        << c.what;
    ASSERT_TRUE(header) << c.what;
    std::vector<std::string> args = {EMS_GAMMU_SCRIPT};
    for (const std::string& pdu : EmsPdusOf(blocks, header)) args.push_back(pdu);
    // Separates a script that did not run from one that ran and read something else.
    bool ran = false;
    const std::string theirs = emstest::RunEmsPython(args, &ran);
    ASSERT_TRUE(ran) << c.what << " (python3-gammu)";
    EXPECT_EQ(theirs, c.gammu) << c.what;
    EmsObjectList objects;
    // All blocks add to the same list, so a message in several parts is formatted as one text.
    for (const EmsUserData& block : blocks) EmsParseUserData(block, header, EmsCoding::SevenBit, objects);
    std::string tagged;
    bool noObject = true;
    std::size_t length = 0;
    FormatEMSElementsAsText(objects, animations, pictures, melodies, tagged, noObject, length);
    EXPECT_EQ(tagged, c.tagged) << c.what;
  }
}

}  // namespace
}  // namespace dravinsel
