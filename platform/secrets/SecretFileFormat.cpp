/*
 * Turns a map of secrets into lines of hex text and back. The parser cuts the text line by line,
 * compares the first with the header and gathers the rest in a local map, which replaces the
 * caller's map after the whole text has passed.
 */
#include "platform/secrets/SecretFileFormat.h"

#include <optional>

#include "platform/text/StringUtil.h"

namespace plat {
namespace {

constexpr std::string_view kHeader = "NUVSECRETS 1";
std::optional<std::string> FromHex(std::string_view hex) {
  auto bytes = HexDecode(hex);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

bool ParseEntryLine(std::string_view line, SecretEntries& entries) {
  const std::size_t blank = line.find(' ');
  // A blank at position 0 would mean an empty name. An empty value is allowed: "61 " is the name
  // "a" with nothing stored.
  if (blank == std::string_view::npos || blank == 0) return false;
  auto name = FromHex(line.substr(0, blank));
  auto value = FromHex(line.substr(blank + 1));
  if (!name || !value) return false;
  // emplace leaves an existing name alone and reports false in second, which refuses a repeated
  // name.
  return entries.emplace(std::move(*name), std::move(*value)).second;
}

}  // namespace

bool ParseSecretFile(std::string_view text, SecretEntries& entries) {
  SecretEntries parsed;
  bool first = true;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return false;  // a cut-off last line
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (first) {
      if (line != kHeader) return false;
      first = false;
      continue;
    }
    if (!ParseEntryLine(line, parsed)) return false;
  }
  // Empty text skips the loop, so the header was not seen.
  if (first) return false;
  entries = std::move(parsed);
  return true;
}

std::string FormatSecretFile(const SecretEntries& entries) {
  std::string out(kHeader);
  out.push_back('\n');
  for (const auto& [name, value] : entries) {
    out += HexEncode(name, false);
    out.push_back(' ');
    out += HexEncode(value, false);
    out.push_back('\n');
  }
  return out;
}

}  // namespace plat
