#include "connect/app/inisyntax/IniSyntax.h"

namespace nuvini {
namespace {

bool IsLineEnd(char c) { return c == '\r' || c == '\n' || c == '\0'; }
bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string SectionNameFromLine(std::string_view line) {
  if (line.empty() || line.front() != '[') return std::string(line);
  const std::string_view rest = line.substr(1);
  const std::size_t close = rest.rfind(']');
  return std::string(close == std::string_view::npos ? rest : rest.substr(0, close));
}

std::optional<IniPair> ParseKeyLine(std::string_view line) {
  std::size_t start = 0;
  while (start < line.size() && IsBlankOrTab(line[start])) ++start;
  line.remove_prefix(start);
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  std::string_view key = line.substr(0, equals);
  while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
  std::string_view value = line.substr(equals + 1);
  std::size_t first = 0;
  while (first < value.size() && IsBlankOrTab(value[first])) ++first;
  value.remove_prefix(first);
  const std::size_t end = value.find_first_of(std::string_view("\t\r\n\0", 4));
  if (end != std::string_view::npos) value = value.substr(0, end);
  if (value.empty()) return std::nullopt;
  return IniPair{std::string(key), std::string(value)};
}

IniParseResult ParseIniText(std::string_view text) {
  IniParseResult result;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == '\0') ++result.nulBytes;
    if (IsLineEnd(c) || IsBlankOrTab(c)) {
      ++pos;
      continue;
    }
    std::size_t end = pos;
    while (end < text.size() && !IsLineEnd(text[end])) ++end;
    const std::string_view line = text.substr(pos, end - pos);
    pos = end;
    if (line.front() == '[') {
      result.sections.push_back(IniParsedSection{SectionNameFromLine(line), {}});
    } else if (line.front() != ';' && !result.sections.empty()) {
      if (auto pair = ParseKeyLine(line)) result.sections.back().pairs.push_back(std::move(*pair));
    }
  }
  return result;
}

}  // namespace nuvini
