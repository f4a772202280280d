/*
 * Turns the text of one animation into a name, an optional predefined number and four frame names.
 * ReadEmsKeyValues splits the part before "END:ANIM" into lines, and one pass over them fills the
 * result. A frame that was not given makes the whole text fail.
 */
#include "phonemanager/ui/ems/EmsAnimationText.h"

#include <vector>

#include "phonemanager/ui/ems/EmsKeyValues.h"

namespace dravinsel {

namespace {
constexpr std::string_view kAnimationKeys[] = {"BEGIN",     "NAME",      "PREDEF_ID", "IMG_FILE1",
                                               "IMG_FILE2", "IMG_FILE3", "IMG_FILE4", "END"};
}  // namespace

std::optional<EmsAnimationText> ParseEmsAnimationText(std::string_view text, std::string defaultName) {
  const std::size_t end = text.find("END:ANIM");
  if (text.find("BEGIN:ANIM\r\n") == std::string_view::npos || end == std::string_view::npos) return std::nullopt;
  std::vector<EmsKeyValue> lines;
  if (!ReadEmsKeyValues(text.substr(0, end), kAnimationKeys, lines)) return std::nullopt;
  EmsAnimationText anim;
  anim.name = std::move(defaultName);
  // Tracks that a line was present, not that its value has text: an empty IMG_FILE2 line still
  // counts as given.
  std::array<bool, 4> given{};
  for (EmsKeyValue& line : lines) {
    if (line.key == "NAME") {
      anim.name = std::move(line.value);
    } else if (line.key == "PREDEF_ID") {
      long n = 0;
      if (!ReadEmsStrictNumber(line.value, 15, n)) return std::nullopt;
      anim.predefined = true;
      anim.predefinedNumber = static_cast<int>(n);
    } else if (line.key.starts_with("IMG_FILE")) {
      // The key list admits only the endings '1' to '4', so the index stays within 0 to 3.
      const auto i = static_cast<std::size_t>(line.key.back() - '1');
      anim.frames[i] = std::move(line.value);
      given[i] = true;
    }
  }
  for (const bool g : given) {
    if (!g) return std::nullopt;
  }
  return anim;
}

}  // namespace dravinsel
