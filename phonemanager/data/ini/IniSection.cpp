/*
 * Keeps one section's key/value pairs and converts between them and file text. Lines read from a
 * file go in through ParseLine, changes through SetValue, which asks IsWritable first so that
 * GetText writes only what can be read back from that path.
 */
#include "phonemanager/data/ini/IniSection.h"

#include <cstdint>

namespace dravinsel {

CIniSection::CIniSection(std::string_view lineOrName) : name_(nuvini::SectionNameFromLine(lineOrName)) {}

bool CIniSection::IsWritable(std::string_view key, std::string_view value) {
  if (key.empty() || key.find_first_of("=\r\n") != std::string_view::npos) return false;
  if (key.front() == '[' || key.front() == ';' || key.front() == ' ' || key.front() == '\t' || key.back() == ' ') {
    return false;
  }
  if (value.find_first_of("\r\n\t") != std::string_view::npos) return false;
  return value.empty() || value.front() != ' ';
}

bool CIniSection::SetValue(std::string_view key, std::optional<std::string_view> value) {
  // Removal is settled before the IsWritable check, so a key that could not be written can still
  // be removed.
  if (!value || value->empty()) return values_.Remove(key);
  if (!IsWritable(key, *value)) return false;
  return values_.Set(key, *value);
}

std::string CIniSection::GetString(std::string_view key, std::string_view defaultValue, IniLookup lookup) const {
  if (const std::string_view* value = values_.Find(key, lookup)) return std::string(*value);
  return std::string(defaultValue);
}

// Overflow wraps modulo 2^32: "4294967295" reads as -1 and "4294967297" as 1. "12abc" gives 12,
// while "-5" gives the default, as a sign is not a digit.
int CIniSection::GetInt(std::string_view key, int defaultValue) const {
  const std::string_view* value = values_.Find(key);
  if (value == nullptr || value->empty() || (*value)[0] < '0' || (*value)[0] > '9') return defaultValue;
  std::uint32_t number = 0;
  for (const char c : *value) {
    if (c < '0' || c > '9') break;
    number = number * 10u + static_cast<std::uint32_t>(c - '0');
  }
  return static_cast<int>(number);
}

void CIniSection::ParseLine(std::string_view line) {
  if (auto pair = nuvini::ParseKeyLine(line)) values_.Set(pair->key, pair->value);
}

std::string CIniSection::GetText() const {
  if (name_.empty()) return {};
  std::string text;
  // 4 is for the brackets and CR LF of the header line; the 3 per key is for "=" and CR LF.
  std::size_t size = name_.size() + 4;
  for (const auto& [key, value] : values_.entries()) size += key.size() + value.size() + 3;
  text.reserve(size);
  text.append(1, '[').append(name_).append("]\r\n");
  for (const auto& [key, value] : values_.entries()) text.append(key).append(1, '=').append(value).append("\r\n");
  return text;
}

}  // namespace dravinsel
