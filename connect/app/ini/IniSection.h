#pragma once
// One section of an INI file read by the connection manager (the operator
// database "profiles.inf" and the other INI files it imports from).
//
// Keys are looked up without regard to case. GetString looks for the key
// itself; with IniLookup::Contained it falls back on the first stored key,
// in file order, that occurs inside the key asked for: the operator
// database keeps entries per country code ("208") beside entries per
// country and network code ("20801"). The fallback is asked for by name, so
// that an ordinary lookup never picks an unrelated key that happens to be
// contained in it.
#include <string>
#include <string_view>

#include "connect/app/inisyntax/IniKeyMap.h"
#include "connect/app/inisyntax/IniSyntax.h"

namespace nuvgprs {

using nuvini::IniLookup;

class CIniSection {
 public:
  explicit CIniSection(std::string name) : name_(std::move(name)) {}

  [[nodiscard]] const std::string& GetName() const { return name_; }
  // A later value of the same key replaces the earlier one.
  void SetValue(std::string_view key, std::string_view value) { values_.Set(key, value); }

  [[nodiscard]] std::string GetString(std::string_view key, std::string_view defaultValue,
                                      IniLookup lookup = IniLookup::Exact) const;

  [[nodiscard]] const nuvini::IniKeyMap& values() const { return values_; }

 private:
  std::string name_;
  nuvini::IniKeyMap values_;
};

}  // namespace nuvgprs
