#pragma once
// The iMelody text of an EMS tune (pure): its keys, the checks that decide
// whether a tune can go in a message, and the reading of its melody into
// the notes a player sends.
//
// Text: every line, the last one included, ends in CR LF; the text must hold
// "BEGIN:IMELODY" CR LF and "END:IMELODY"; the keys are BEGIN, VERSION,
// FORMAT, NAME, COMPOSER, BEAT, STYLE, VOLUME, MELODY, PREDEF_ID, PREDEF_CH,
// PREDEF_PG and END (line rules of EmsKeyValues.h; a key given twice keeps
// its last value). A tune with a PREDEF_ID is always valid; any other needs
// a VERSION, a FORMAT, a MELODY and at most kEmsMaxUserMelody bytes in all.
//
// Melody: notes "c" to "b" with "#"/"&" before them, "*" and an octave digit
// before a note, a duration digit (0 whole ... 5 thirty-second) with ".", ":"
// or ";" after it, rests "r", repeat blocks "(" ... "@n)" played n + 1 times
// ("@0" without end), volume changes "V+", "V-", "Vn" (skipped); anything
// else is skipped.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dravinsel {

// The largest user tune an EMS message carries.
inline constexpr std::size_t kEmsMaxUserMelody = 131;

struct EmsMelodyText {
  std::string name;      // NAME, or the default name
  std::string version;
  std::string format;
  std::string composer;
  std::uint16_t beat = 120;
  std::int32_t style = 0;
  std::int32_t volume = 0;
  std::optional<std::string> melody;
  bool predefined = false;
  std::int32_t predefinedNumber = 0;
  std::int32_t channel = 0;   // MIDI channel 0-15
  std::int32_t program = 5;   // MIDI program 0-127
};

// The keys of the text read and checked; nothing when it is not a tune an
// EMS message can carry.
[[nodiscard]] std::optional<EmsMelodyText> ParseEmsMelodyText(std::string_view text, std::string defaultName);

// The length of a note or rest in milliseconds: a whole note is
// 4 x (60000 / beat); digit d halves it d times; '.' adds a half, ':' three
// quarters, ';' makes it two thirds (any other modifier: none).
[[nodiscard]] std::uint16_t EmsNoteLengthMs(std::uint16_t beat, int digit, char modifier);

// One thing the player does.
struct EmsMelodyStep {
  enum class Kind { Note, Rest, Jump, End };
  Kind kind = Kind::End;
  int key = 0;               // Note: MIDI key, (octave + 1) x 12 + semitone (middle C is 60)
  std::uint16_t lengthMs = 0;
};

// Walks a melody step by step. Reading never passes the end of the melody:
// a note or rest at the end, or without a duration digit, lasts a quarter; a
// "#" or "&" before something other than a note letter is skipped; an octave
// "*" without a digit is skipped. A ")" goes back to the nearest "(" before
// it (the melody's start when there is none) while a count is pending; it
// answers a Jump so that the player can look at its stop flag. A block that
// played nothing is not repeated, so a melody can never loop without time
// passing. Keys above 127 are given as they are: the player skips them.
class EmsMelodyCursor {
 public:
  EmsMelodyCursor(std::string_view melody, std::uint16_t beat) : melody_(melody), beat_(beat) {}
  [[nodiscard]] EmsMelodyStep Next();

 private:
  [[nodiscard]] std::uint16_t ReadLength();

  std::string_view melody_;
  std::uint16_t beat_;
  std::size_t pos_ = 0;
  int octave_ = 4;
  // none (-1), endless (0) or the repeats left
  long pending_ = -1;
  bool endless_ = false;
  bool soundSinceJump_ = true;
};

}  // namespace dravinsel
