#pragma once
// The text form of a per-user secret file (pure: text in, values out).
//
//   NUVSECRETS 1
//   <name in hex> <value in hex>
//   ...
//
// Names and values are byte strings of any content; hex keeps line breaks,
// blanks and binary bytes from ever changing the shape of the file, and keeps
// a code from being read off the screen by someone glancing at the file.
// Lines end with LF; the entries are written sorted by name.
//
// Parsing is strict: a missing or unknown first line, a line that is not two
// even-length hex words, or a name given twice makes the whole text invalid
// (false), so that a damaged file is never half-read and then rewritten.
#include <map>
#include <string>
#include <string_view>

namespace plat {

using SecretEntries = std::map<std::string, std::string>;

[[nodiscard]] bool ParseSecretFile(std::string_view text, SecretEntries& entries);
[[nodiscard]] std::string FormatSecretFile(const SecretEntries& entries);

}  // namespace plat
