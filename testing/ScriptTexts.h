#pragma once
// One text of each script the users write in (as UTF-8), for the tests that
// carry text through a road and back: to the phone, into a file, through a
// decoder of others. Short enough for a phone-book name of 40 characters.
#include <string>
#include <vector>

namespace nuvtest {

struct ScriptText {
  const char* name;
  std::string utf8;
  bool unicode;  // needs UCS-2: a character outside the GSM alphabet and its extension table
};

// One text of each script the users write in, and the GSM alphabet's own.
inline const std::vector<ScriptText>& Scripts() {
  static const std::vector<ScriptText> cases = {
      {"LatinAccents", "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e, se\xC3\xB1or M\xC3\xBCller", true},
      {"Cyrillic", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBA\xD0\xB0\xD0\xBA \xD0\xB4\xD0\xB5\xD0\xBB\xD0\xB0?", true},
      {"Greek", "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1", true},
      {"GreekCapitals", "\xCE\x94\xCE\xA6\xCE\x93\xCE\x9B\xCE\xA9\xCE\xA0\xCE\xA8\xCE\xA3\xCE\x98\xCE\x9E \xC3\x89 \xC3\x87", false},
      {"Hebrew", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D", true},
      {"Arabic", "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9\x84\xD9\x85", true},
      {"Chinese", "\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C\xE4\xB8\x96\xE7\x95\x8C", true},
      {"Emoji", "Hi \xF0\x9F\x98\x80\xF0\x9F\x8E\x89", true},
      {"GsmExtension", "[1] {2} ~3~ \\ | ^ \xE2\x82\xAC", false},
      {"Mixed", "\xD0\x96\xE2\x82\xAC[\xF0\x9F\x98\x80]\xC3\xA9", true},
  };
  return cases;
}

}  // namespace nuvtest
