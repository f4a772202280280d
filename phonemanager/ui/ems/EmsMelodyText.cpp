/*
 * Parses a tune's text into its settings and melody string, then steps through such a melody as
 * notes, rests and jumps. ParseEmsMelodyText leaves the melody unexamined; EmsMelodyCursor
 * interprets it one Next() call at a time, carrying position, octave and repeat state between
 * calls. Both kinds of sounding step take their duration from EmsNoteLengthMs.
 */
#include "phonemanager/ui/ems/EmsMelodyText.h"

#include <vector>

#include "phonemanager/ui/ems/EmsKeyValues.h"

namespace dravinsel {

namespace {

constexpr std::string_view kMelodyKeys[] = {"BEGIN",  "VERSION", "FORMAT",    "NAME",      "COMPOSER",
                                            "BEAT",   "STYLE",   "VOLUME",    "MELODY",    "PREDEF_ID",
                                            "PREDEF_CH", "PREDEF_PG", "END"};

// "S1" has to become "1" first, because the loose number reader would stop at the letter and give
// 0.
std::string_view WithoutLeading(std::string_view value, char c) {
  if (!value.empty() && value.front() == c) value.remove_prefix(1);
  return value;
}

bool IsMelodyDigit(char c) { return c >= '0' && c <= '9'; }

int NoteSemitone(char letter) {
  switch (letter) {
    case 'c': return 0;
    case 'd': return 2;
    case 'e': return 4;
    case 'f': return 5;
    case 'g': return 7;
    case 'a': return 9;
    case 'b': return 11;
    default: return -1;
  }
}

}  // namespace

std::optional<EmsMelodyText> ParseEmsMelodyText(std::string_view text, std::string defaultName) {
  if (text.find("BEGIN:IMELODY\r\n") == std::string_view::npos || text.find("END:IMELODY") == std::string_view::npos) {
    return std::nullopt;
  }
  std::vector<EmsKeyValue> lines;
  if (!ReadEmsKeyValues(text, kMelodyKeys, lines)) return std::nullopt;
  EmsMelodyText tune;
  tune.name = std::move(defaultName);
  for (EmsKeyValue& line : lines) {
    const std::string& key = line.key;
    if (key == "VERSION") {
      tune.version = std::move(line.value);
    } else if (key == "FORMAT") {
      tune.format = std::move(line.value);
    } else if (key == "NAME") {
      tune.name = std::move(line.value);
    } else if (key == "COMPOSER") {
      tune.composer = std::move(line.value);
    } else if (key == "BEAT") {
      const auto beat = static_cast<std::uint16_t>(ReadEmsLooseNumber(line.value));
      // Beats outside 25 to 900 fall back to 120, so 20 and 1000 both give 120.
      tune.beat = beat < 25 || beat > 900 ? 120 : beat;
    } else if (key == "STYLE") {
      tune.style = static_cast<std::int32_t>(ReadEmsLooseNumber(WithoutLeading(line.value, 'S')));
    } else if (key == "VOLUME") {
      tune.volume = static_cast<std::int32_t>(ReadEmsLooseNumber(WithoutLeading(line.value, 'V')));
    } else if (key == "MELODY") {
      tune.melody = std::move(line.value);
    } else if (key == "PREDEF_ID") {
      long n = 0;
      if (!ReadEmsStrictNumber(line.value, 999999, n)) return std::nullopt;
      tune.predefined = true;
      tune.predefinedNumber = static_cast<std::int32_t>(n);
    } else if (key == "PREDEF_CH") {
      // A channel beyond the sixteen of MIDI would change the status byte.
      const long n = ReadEmsLooseNumber(line.value);
      // The text counts channels from 1: 10 is stored as 9, while 0 or 17 leaves the default in
      // place.
      if (n > 0 && n <= 16) tune.channel = static_cast<std::int32_t>(n - 1);
    } else if (key == "PREDEF_PG") {
      const long n = ReadEmsLooseNumber(line.value);
      if (n > 0 && n <= 128) tune.program = static_cast<std::int32_t>(n - 1);
    }
  }
  // Predefined tunes return before the checks on required keys and size, so they may be longer
  // than kEmsMaxUserMelody.
  if (tune.predefined) return tune;
  // The melody is an optional, so an empty MELODY line counts as present, whereas an empty VERSION
  // or FORMAT does not.
  if (tune.version.empty() || tune.format.empty() || !tune.melody || text.size() > kEmsMaxUserMelody) {
    return std::nullopt;
  }
  return tune;
}

// At beat 120 a whole note is 2000 ms and digit 2 gives 500; '.' makes that 750, ':' 875 and ';'
// 333. At 25, the slowest beat the parser lets through, the longest result is 16800, which fits 16
// bits.
std::uint16_t EmsNoteLengthMs(std::uint16_t beat, int digit, char modifier) {
  if (beat == 0) beat = 120;
  const auto whole = static_cast<std::uint16_t>(4 * (60000 / beat));
  std::uint16_t length = digit >= 0 && digit < 16 ? static_cast<std::uint16_t>(whole >> digit) : 0;
  switch (modifier) {
    case '.': length = static_cast<std::uint16_t>(length + length / 2); break;
    case ':': length = static_cast<std::uint16_t>(length + length * 3 / 4); break;
    case ';': length = static_cast<std::uint16_t>(length * 2 / 3); break;
    default: break;
  }
  return length;
}

// A modifier is only taken after a digit. In "c." the note lasts a quarter and the dot is left for
// Next() to skip.
std::uint16_t EmsMelodyCursor::ReadLength() {
  if (pos_ >= melody_.size() || !IsMelodyDigit(melody_[pos_])) return EmsNoteLengthMs(beat_, 2, 0);
  const int digit = melody_[pos_++] - '0';
  char modifier = 0;
  if (pos_ < melody_.size() && (melody_[pos_] == '.' || melody_[pos_] == ':' || melody_[pos_] == ';')) {
    modifier = melody_[pos_++];
  }
  return EmsNoteLengthMs(beat_, digit, modifier);
}

EmsMelodyStep EmsMelodyCursor::Next() {
  while (pos_ < melody_.size()) {
    const char c = melody_[pos_];
    if (c == '#' || c == '&' || NoteSemitone(c) >= 0) {
      int sign = 0;
      if (c == '#' || c == '&') {
        if (pos_ + 1 >= melody_.size() || NoteSemitone(melody_[pos_ + 1]) < 0) {
          ++pos_;  // a sign before no note
          continue;
        }
        sign = c == '#' ? 1 : -1;
        ++pos_;
      }
      int semitone = NoteSemitone(melody_[pos_++]) + sign;
      if (semitone < 0) semitone = 0;
      if (semitone > 11) semitone %= 12;
      // With "*5#a3" at beat 120 the octave is 5 and the semitone 9 + 1, so the key is 6 x 12 + 10
      // = 82 and the length 250 ms. The braces evaluate left to right, and ReadLength() relies on
      // pos_ already being past the letter.
      EmsMelodyStep step{EmsMelodyStep::Kind::Note, (octave_ + 1) * 12 + semitone, ReadLength()};
      // An octave mark holds for one note only; the next note without one is back in octave 4.
      octave_ = 4;
      soundSinceJump_ = true;
      return step;
    }
    // Stepping past the character before the switch guarantees progress, even for characters no
    // case handles.
    ++pos_;
    switch (c) {
      case '*':
        if (pos_ < melody_.size() && IsMelodyDigit(melody_[pos_])) octave_ = melody_[pos_++] - '0';
        break;
      case 'r':
        soundSinceJump_ = true;
        return {EmsMelodyStep::Kind::Rest, 0, ReadLength()};
      case '@': {
        long value = 0;
        int digits = 0;
        while (digits < 5 && pos_ < melody_.size() && IsMelodyDigit(melody_[pos_])) {
          value = value * 10 + (melody_[pos_++] - '0');
          ++digits;
        }
        // The count is met again on every pass through the block, so it is taken only when none is
        // running. For "(c@2)" pending_ goes 2, 1, 0 with a jump at each decrement; at 0 the mark
        // is still ignored, and the third ")" resets it to -1. The note has then sounded three
        // times.
        if (digits > 0 && pending_ < 0 && !endless_) {
          if (value == 0) {
            endless_ = true;
          } else {
            pending_ = value;
          }
        }
        break;
      }
      case '(':
        soundSinceJump_ = false;
        break;
      case ')': {
        // In "(@0)" nothing sounds between the brackets, so the block ends here instead of jumping
        // for ever.
        const bool again = (endless_ || pending_ > 0) && soundSinceJump_;
        if (!again) {
          pending_ = -1;
          endless_ = false;
          break;
        }
        if (!endless_) --pending_;
        const std::size_t close = pos_ - 1;
        const std::size_t open = melody_.rfind('(', close);
        // Reading resumes behind the "(", whose case therefore does not run again; that is why the
        // sound flag is cleared here too.
        pos_ = open == std::string_view::npos ? 0 : open + 1;
        soundSinceJump_ = false;
        return {EmsMelodyStep::Kind::Jump, 0, 0};
      }
      case 'V':
        if (pos_ < melody_.size() && (melody_[pos_] == '+' || melody_[pos_] == '-')) {
          ++pos_;
        } else {
          while (pos_ < melody_.size() && IsMelodyDigit(melody_[pos_])) ++pos_;
        }
        break;
      default:
        break;
    }
  }
  // pos_ stays at the end, so further calls keep answering End.
  return {EmsMelodyStep::Kind::End, 0, 0};
}

}  // namespace dravinsel
