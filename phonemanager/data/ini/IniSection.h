#pragma once
// One section of a phone-manager INI file: its name as written, and its keys
// (upper-cased, in the order first stored; see IniKeyMap.h) with values.
//
// Written form: "[name]\r\n", then "KEY=value\r\n" per key; a section with
// an empty name has no written form.
//
// Failure modes: SetValue refuses (false, nothing stored) a value that would
// not read back as written: one holding a CR, LF or tab, or starting with a
// blank; a key that is empty, holds "=", CR or LF, starts with "[" or ";" or
// with a blank or tab, or ends with a blank. So no text can add keys or
// sections to a file, or lose its tail there.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "connect/app/inisyntax/IniKeyMap.h"
#include "connect/app/inisyntax/IniSyntax.h"

namespace dravinsel {

using nuvini::IniLookup;

class CIniSection {
 public:
  // A text starting with "[" is a section line (name up to its last "]");
  // any other text is the name itself.
  explicit CIniSection(std::string_view lineOrName = {});

  [[nodiscard]] const std::string& GetName() const { return name_; }

  // Stores the value (true when the key was new or its value differed). No
  // value, or an empty one, removes the key (true when it was there): an
  // empty value is never kept, as the file could not hold it.
  bool SetValue(std::string_view key, std::optional<std::string_view> value);
  // Whether SetValue would accept the pair.
  [[nodiscard]] static bool IsWritable(std::string_view key, std::string_view value);

  [[nodiscard]] std::string GetString(std::string_view key, std::string_view defaultValue,
                                      IniLookup lookup = IniLookup::Exact) const;
  // The value's leading decimal digits, accumulated in 32 bits (so the
  // unsigned form of a negative number written by WriteInt reads back as
  // that number); the default when the value is missing or does not start
  // with a digit.
  [[nodiscard]] int GetInt(std::string_view key, int defaultValue) const;

  // A key line of the file ("key=value"), stored as SetValue would.
  void ParseLine(std::string_view line);
  // Pairs as the file's syntax reads them from such lines, in file order;
  // those that view `text` (the file's whole text) are kept as views of it.
  void StorePairs(const std::vector<std::pair<std::string_view, std::string_view>>& pairs,
                  std::shared_ptr<const std::string> text = nullptr) {
    values_.SetViewing(pairs, std::move(text));
  }

  [[nodiscard]] std::string GetText() const;
  [[nodiscard]] const nuvini::IniKeyMap& values() const { return values_; }
  [[nodiscard]] bool empty() const { return values_.empty(); }

 private:
  std::string name_;
  nuvini::IniKeyMap values_;
};

}  // namespace dravinsel
