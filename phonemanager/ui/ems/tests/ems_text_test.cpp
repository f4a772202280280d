// The ".anim" and iMelody texts and the melody reading, as tables of the
// texts that files hold, hostile ones included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "phonemanager/ui/ems/EmsAnimationText.h"
#include "phonemanager/ui/ems/EmsKeyValues.h"
#include "phonemanager/ui/ems/EmsMelodyText.h"

namespace dravinsel {
namespace {

// Feeds tables of whole file texts to the animation, key/value and melody parsers and checks what
// they accept and which values they give. Small builders wrap the lines under test in an otherwise
// valid text, so that a rejected row points at those lines. Further tables cover note lengths and
// the melody cursor, whose steps are written out as short words for comparison. The limits tested
// here, such as 131 bytes for a user tune or 120 as the fallback beat, are spelled out in the
// rows.
std::string AnimFileText(const std::string& middle) {
  return "BEGIN:ANIM\r\n" + middle +
         "IMG_FILE1:a.bmp\r\nIMG_FILE2:b.bmp\r\nIMG_FILE3:c.bmp\r\nIMG_FILE4:d.bmp\r\nEND:ANIM\r\n";
}

// The defaults are the values a text without optional keys gives, so a row names only what it
// changes. "title" is the fallback name handed to the parser.
struct AnimTextCase {
  const char* what;
  std::string text;
  bool valid;
  std::string name = "title";
  bool predefined = false;
  int number = 0;
};

// A line that begins with a blank continues the one before: the line end and one blank are
// dropped, so "Running", CR LF and "  man" give "Running man" with one space left. PREDEF_ID takes
// 0 to 15 without a leading zero. Lines must end in CR LF, and reading stops at the END line.
TEST(EmsAnimationText, KeysAndValues) {
  const std::vector<AnimTextCase> cases = {
      {"plain", AnimFileText(""), true},
      {"name", AnimFileText("NAME:Running man\r\n"), true, "Running man"},
      {"folded name", AnimFileText("NAME:Running\r\n  man\r\n"), true, "Running man"},
      {"folded with a tab", AnimFileText("NAME:Run\r\n\tning\r\n"), true, "Running"},
      {"predefined 0", AnimFileText("PREDEF_ID:0\r\n"), true, "title", true, 0},
      {"predefined 15", AnimFileText("PREDEF_ID:15\r\n"), true, "title", true, 15},
      {"predefined 16", AnimFileText("PREDEF_ID:16\r\n"), false},
      {"predefined letter", AnimFileText("PREDEF_ID:x\r\n"), false},
      {"predefined 00", AnimFileText("PREDEF_ID:00\r\n"), false},
      {"predefined empty", AnimFileText("PREDEF_ID:\r\n"), false},
      {"predefined negative", AnimFileText("PREDEF_ID:-1\r\n"), false},
      {"last value wins", AnimFileText("NAME:a\r\nNAME:b\r\n"), true, "b"},
      {"unknown key", AnimFileText("COLOR:red\r\n"), false},
      {"lower-case key", AnimFileText("name:x\r\n"), false},
      {"blank line", AnimFileText("\r\n"), false},
      {"frame missing", "BEGIN:ANIM\r\nIMG_FILE1:a\r\nIMG_FILE2:b\r\nIMG_FILE3:c\r\nEND:ANIM\r\n", false},
      {"no begin", "IMG_FILE1:a\r\nIMG_FILE2:b\r\nIMG_FILE3:c\r\nIMG_FILE4:d\r\nEND:ANIM\r\n", false},
      {"begin without its line end", "BEGIN:ANIM", false},
      {"no end", "BEGIN:ANIM\r\nIMG_FILE1:a\r\nIMG_FILE2:b\r\nIMG_FILE3:c\r\nIMG_FILE4:d\r\n", false},
      {"value runs into the end", "BEGIN:ANIM\r\nIMG_FILE1:a\r\nIMG_FILE2:b\r\nIMG_FILE3:c\r\nIMG_FILE4:dEND:ANIM", false},
      {"anything after the end is ignored", AnimFileText("") + "garbage:\r\nmore", true},
      {"bare line ends", "BEGIN:ANIM\nIMG_FILE1:a\nIMG_FILE2:b\nIMG_FILE3:c\nIMG_FILE4:d\nEND:ANIM\n", false},
  };
  for (const AnimTextCase& c : cases) {
    const auto anim = ParseEmsAnimationText(c.text, "title");
    ASSERT_EQ(anim.has_value(), c.valid) << c.what;
    // A rejected text has no fields to compare.
    if (!anim) continue;
    EXPECT_EQ(anim->name, c.name) << c.what;
    EXPECT_EQ(anim->predefined, c.predefined) << c.what;
    EXPECT_EQ(anim->predefinedNumber, c.number) << c.what;
    // The index counts from 0, so this is the file of IMG_FILE4.
    EXPECT_EQ(anim->frames[3], "d.bmp") << c.what;
  }
}

// The texts break off where a reader has to look ahead: after the colon, between CR and LF, and at
// the blank that could start a continued line.
TEST(EmsKeyValues, NeverReadsPastTheEnd) {
  constexpr std::string_view keys[] = {"A"};
  // The views carry their own length, so the reader has to stop by size and not by a terminating
  // zero.
  for (const std::string_view text : {"A:", "A:\r", "A:x\r\n ", "A:x\r\n\t", "A:x\r\n A", "A", ":"}) {
    std::vector<EmsKeyValue> out;
    const bool ok = ReadEmsKeyValues(text, keys, out);
    // Only the text that ends in a closed line is whole.
    EXPECT_EQ(ok, text == "A") << text;
  }
}

// The lines in extra must bring their own CR LF, as they go in unchanged before the MELODY line.
std::string UserTune(const std::string& extra, const std::string& melody = "c2") {
  return "BEGIN:IMELODY\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\n" + extra + "MELODY:" + melody + "\r\nEND:IMELODY\r\n";
}

// A user tune of exactly `size` bytes.
std::string UserTuneOfSize(std::size_t size) {
  // With an empty melody the text has 67 bytes, so a size of 131 adds 64 rests. A size below 67
  // would make the subtraction wrap.
  const std::string shortest = UserTune("", "");
  return UserTune("", std::string(size - shortest.size(), 'r'));
}

// As in the animation table, the defaults are what a plain tune gives: 120 beats, channel 0,
// program 5 and the file title as name.
struct MelodyTextCase {
  const char* what;
  std::string text;
  bool valid;
  std::uint16_t beat = 120;
  int channel = 0;
  int program = 5;
  std::string name = "file title";
  bool predefined = false;
};

// A bad optional number does not reject the tune but leaves the default: beats 10 and 1000 both
// give 120, while 25 and 900 are kept. Programs and channels are written from 1 and stored from 0,
// so 62 becomes 61 and 10 becomes 9. An unknown key, a blank line or a missing required line
// rejects the whole text.
TEST(EmsMelodyText, ChecksAndValues) {
  // The beat is cut to 16 bits before its range is checked, so 65561 - 65536 = 25 is accepted. The
  // size limit holds for user tunes only: the predefined row inserts its key at offset 15, just
  // behind the BEGIN line, and passes although it is longer than 132 bytes.
  const std::vector<MelodyTextCase> cases = {
      {"plain", UserTune(""), true},
      {"named", UserTune("NAME:Song\r\n"), true, 120, 0, 5, "Song"},
      {"beat 25", UserTune("BEAT:25\r\n"), true, 25},
      {"beat 900", UserTune("BEAT:900\r\n"), true, 900},
      {"beat 10", UserTune("BEAT:10\r\n"), true, 120},
      {"beat 1000", UserTune("BEAT:1000\r\n"), true, 120},
      {"beat 65561 wraps to 25", UserTune("BEAT:65561\r\n"), true, 25},
      {"beat letters", UserTune("BEAT:fast\r\n"), true, 120},
      {"program 0 keeps 5", UserTune("PREDEF_PG:0\r\n"), true, 120, 0, 5},
      {"program 62", UserTune("PREDEF_PG:62\r\n"), true, 120, 0, 61},
      {"program 129 is no MIDI program", UserTune("PREDEF_PG:129\r\n"), true, 120, 0, 5},
      {"channel 10", UserTune("PREDEF_CH:10\r\n"), true, 120, 9},
      {"channel 0 keeps 0", UserTune("PREDEF_CH:0\r\n"), true, 120, 0},
      {"channel 17 is no MIDI channel", UserTune("PREDEF_CH:17\r\n"), true, 120, 0},
      {"131 bytes", UserTuneOfSize(131), true},
      {"132 bytes", UserTuneOfSize(132), false},
      {"132 bytes predefined", UserTuneOfSize(132).insert(15, "PREDEF_ID:3\r\n"), true, 120, 0, 5, "file title", true},
      {"predefined 00", UserTune("PREDEF_ID:00\r\n"), false},
      {"predefined 0", UserTune("PREDEF_ID:0\r\n"), true, 120, 0, 5, "file title", true},
      {"predefined letter", UserTune("PREDEF_ID:x\r\n"), false},
      {"predefined without melody", "BEGIN:IMELODY\r\nPREDEF_ID:4\r\nEND:IMELODY\r\n", true, 120, 0, 5, "file title", true},
      {"no version", "BEGIN:IMELODY\r\nFORMAT:CLASS1.0\r\nMELODY:c2\r\nEND:IMELODY\r\n", false},
      {"no format", "BEGIN:IMELODY\r\nVERSION:1.2\r\nMELODY:c2\r\nEND:IMELODY\r\n", false},
      {"no melody", "BEGIN:IMELODY\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\nEND:IMELODY\r\n", false},
      {"no end", "BEGIN:IMELODY\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\nMELODY:c2\r\n", false},
      {"last line without CR LF", "BEGIN:IMELODY\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\nMELODY:c2\r\nEND:IMELODY", false},
      {"unknown key", UserTune("TEMPO:3\r\n"), false},
      {"blank line", UserTune("\r\n"), false},
      {"folded melody", UserTune("", "c2\r\n d2"), true},
      {"style and volume", UserTune("STYLE:S1\r\nVOLUME:V7\r\n"), true},
      {"begin without line end", "BEGIN:IMELODYVERSION:1.2\r\n", false},
  };
  for (const MelodyTextCase& c : cases) {
    const auto tune = ParseEmsMelodyText(c.text, "file title");
    ASSERT_EQ(tune.has_value(), c.valid) << c.what;
    if (!tune) continue;
    EXPECT_EQ(tune->beat, c.beat) << c.what;
    EXPECT_EQ(tune->channel, c.channel) << c.what;
    EXPECT_EQ(tune->program, c.program) << c.what;
    EXPECT_EQ(tune->name, c.name) << c.what;
    EXPECT_EQ(tune->predefined, c.predefined) << c.what;
  }
  // The fold disappears from the stored melody, so the cursor sees the notes side by side.
  const auto folded = ParseEmsMelodyText(UserTune("", "c2\r\n d2"), "");
  EXPECT_EQ(folded->melody, "c2d2");
  // Only the digits behind S and V are kept, as numbers.
  const auto styled = ParseEmsMelodyText(UserTune("STYLE:S1\r\nVOLUME:V7\r\n"), "");
  EXPECT_EQ(styled->style, 1);
  EXPECT_EQ(styled->volume, 7);
}

// The length is 240000 / beat, halved once for each step of the digit, with fractions cut off. A
// "." gives one and a half times the length, ":" one and three quarters and ";" two thirds: 500
// becomes 750, 875 and 333. The longest row, 9600 * 1.75 = 16800, still fits in 16 bits.
TEST(EmsMelodyText, NoteLengths) {
  struct LengthCase {
    std::uint16_t beat;
    int digit;
    char modifier;
    std::uint16_t ms;
  };
  for (const LengthCase& c : std::vector<LengthCase>{{120, 0, 0, 2000},  {120, 1, 0, 1000}, {120, 2, 0, 500},
                                                     {120, 3, 0, 250},   {120, 4, 0, 125},  {120, 5, 0, 62},
                                                     {25, 0, 0, 9600},   {120, 2, '.', 750}, {120, 2, ':', 875},
                                                     {120, 2, ';', 333}, {25, 0, ':', 16800}, {900, 5, 0, 8},
                                                     {140, 4, 0, 107}}) {
    EXPECT_EQ(EmsNoteLengthMs(c.beat, c.digit, c.modifier), c.ms) << c.beat << " " << c.digit << c.modifier;
  }
}

// What a melody plays, as "key/length" words ("r/length" for rests), up to
// `limit` sounds.
std::string PlayedSteps(std::string_view melody, std::size_t limit = 50) {
  // Played at 120 beats, so digit 2 is 500 ms and digit 3 is 250 in all the expected words.
  EmsMelodyCursor cursor(melody, 120);
  std::string out;
  // Only notes and rests count towards the limit, which is what ends an endless melody here.
  for (std::size_t sounds = 0; sounds < limit;) {
    const EmsMelodyStep step = cursor.Next();
    if (step.kind == EmsMelodyStep::Kind::End) break;
    // A jump back to the start of a block makes no sound. It is not counted, so a block that only
    // jumps must be ended by the cursor itself.
    if (step.kind == EmsMelodyStep::Kind::Jump) continue;
    if (!out.empty()) out += ' ';
    out += (step.kind == EmsMelodyStep::Kind::Rest ? "r" : std::to_string(step.key)) + "/" +
           std::to_string(step.lengthMs);
    ++sounds;
  }
  return out;
}

// Covers accidentals, octaves, repeats and stray characters. A key is 12 * (octave + 1) plus the
// semitone, with octave 4 as default: *0c is 12, *8b is 108 + 11 = 119 and *9g is 127. Characters
// that mean nothing here are skipped.
TEST(EmsMelodyCursor, Notation) {
  struct StepCase {
    const char* melody;
    const char* played;
  };
  // The number after @ counts extra rounds, so @2 plays a block three times. In the nested row, c
  // sets the count to 2 and the inner block uses it up: d sounds three times, the @5 does not
  // replace the running count, and e follows once.
  const std::vector<StepCase> cases = {
      {"c2", "60/500"},
      {"&c2", "60/500"},                 // a flat C stays C
      {"#b2", "60/500"},                 // a sharp B is the C of the same octave
      {"#c2&e3", "61/500 63/250"},
      {"*5c2c2", "72/500 60/500"},       // the octave holds for one note
      {"*0c2*8b2", "12/500 119/500"},
      {"*9g2", "127/500"},
      {"*9#g2", "128/500"},              // given as it is: the player skips it
      {"r3c2", "r/250 60/500"},
      {"*5r3c2", "r/250 72/500"},        // a rest keeps the octave
      {"c2.d2:e2;", "60/750 62/875 64/333"},
      {"(c2@2)", "60/500 60/500 60/500"},
      {"(c2@1)d2", "60/500 60/500 62/500"},
      {"(c2)d2", "60/500 62/500"},       // a block without a count plays once
      {"c2@1)d2", "60/500 60/500 62/500"},  // no "(": back to the start
      {"(c2@00002)", "60/500 60/500 60/500"},
      {"(c2@2(d2@5)e2)", "60/500 62/500 62/500 62/500 64/500"},  // one count: the inner block takes it
      {"V+c2V-d2V12e2", "60/500 62/500 64/500"},
      {"xyz c2 !", "60/500"},
      {"c", "60/500"},                   // at the very end: a quarter
      {"cd2", "60/500 62/500"},          // no digit: a quarter, nothing consumed
      {"#", ""},
      {"#x c2", "60/500"},
      {"*", ""},
      {"*c2", "60/500"},
      {"(", ""},
      {")", ""},
      {"@", ""},
      {"(@0)", ""},                      // an endless block that plays nothing ends
      {"r", "r/500"},
  };
  for (const StepCase& c : cases) {
    EXPECT_EQ(PlayedSteps(c.melody), c.played) << c.melody;
  }
}

// @0 repeats without end and 99999 is close to it, so the limit cuts both off.
TEST(EmsMelodyCursor, EndlessAndHugeRepeatsKeepPlaying) {
  // Five words show that the block goes on well past its first round.
  EXPECT_EQ(PlayedSteps("(c2@0)", 5), "60/500 60/500 60/500 60/500 60/500");
  EXPECT_EQ(PlayedSteps("(c5@99999)", 4), "60/62 60/62 60/62 60/62");
  // Six digits: only five are the count, the sixth is skipped.
  EXPECT_EQ(PlayedSteps("(c2@000011)", 10), "60/500 60/500");
}

}  // namespace
}  // namespace dravinsel
