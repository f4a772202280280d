#pragma once
// The ".anim" animation text (pure): "BEGIN:ANIM" CR LF, then lines of the
// keys BEGIN, NAME, PREDEF_ID, IMG_FILE1 to IMG_FILE4 and END (the line
// rules of EmsKeyValues.h); everything from "END:ANIM" on is ignored.
// "PREDEF_ID" is 0 to 15 in decimal ("0" exactly for zero) and makes the
// animation predefined; the four IMG_FILEn name the frames in order and are
// all required. A key given twice keeps its last value.
//
// Failure modes: nothing for a text that breaks any of these rules.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace dravinsel {

struct EmsAnimationText {
  std::string name;  // the NAME value, or the default name given
  bool predefined = false;
  int predefinedNumber = 0;
  std::array<std::string, 4> frames;
};

[[nodiscard]] std::optional<EmsAnimationText> ParseEmsAnimationText(std::string_view text,
                                                                    std::string defaultName);

}  // namespace dravinsel
