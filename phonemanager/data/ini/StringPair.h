#pragma once
// A name and a value kept together, where a name/value list lives outside
// an INI section.
#include <string>

namespace dravinsel {

struct CStringPair {
  std::string name;
  std::string value;
  friend bool operator==(const CStringPair&, const CStringPair&) = default;
};

}  // namespace dravinsel
