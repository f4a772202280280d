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

namespace {

// The key and value of a key line, viewing the line; false for a line
// without "=" or with an empty value.
bool SplitKeyLine(std::string_view line, std::string_view& key, std::string_view& value) {
  std::size_t start = 0;
  while (start < line.size() && IsBlankOrTab(line[start])) ++start;
  line.remove_prefix(start);
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return false;
  key = line.substr(0, equals);
  while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
  value = line.substr(equals + 1);
  std::size_t first = 0;
  while (first < value.size() && IsBlankOrTab(value[first])) ++first;
  value.remove_prefix(first);
  const std::size_t end = value.find_first_of(std::string_view("\t\r\n\0", 4));
  if (end != std::string_view::npos) value = value.substr(0, end);
  return !value.empty();
}

std::string_view SectionNameView(std::string_view line) {
  const std::string_view rest = line.substr(1);
  const std::size_t close = rest.rfind(']');
  return close == std::string_view::npos ? rest : rest.substr(0, close);
}

}  // namespace

std::optional<IniPair> ParseKeyLine(std::string_view line) {
  std::string_view key;
  std::string_view value;
  if (!SplitKeyLine(line, key, value)) return std::nullopt;
  return IniPair{std::string(key), std::string(value)};
}

std::size_t VisitIniText(std::string_view text, IniLineVisitor& visitor) {
  std::size_t nulBytes = 0;
  bool inSection = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == '\0') ++nulBytes;
    if (IsLineEnd(c) || IsBlankOrTab(c)) {
      ++pos;
      continue;
    }
    // The line runs to its first CR, LF or NUL.
    std::size_t end = pos;
    while (end < text.size() && !IsLineEnd(text[end])) ++end;
    const std::string_view line = text.substr(pos, end - pos);
    pos = end;
    if (line.front() == '[') {
      visitor.OnSection(SectionNameView(line));
      inSection = true;
    } else if (line.front() != ';' && inSection) {
      std::string_view key;
      std::string_view value;
      if (SplitKeyLine(line, key, value)) visitor.OnPair(key, value);
    }
  }
  return nulBytes;
}

namespace {

class ParseResultBuilder final : public IniLineVisitor {
 public:
  explicit ParseResultBuilder(IniParseResult& result) : result_(result) {}
  void OnSection(std::string_view name) override { result_.sections.push_back(IniParsedSection{std::string(name), {}}); }
  void OnPair(std::string_view key, std::string_view value) override {
    result_.sections.back().pairs.push_back(IniPair{std::string(key), std::string(value)});
  }

 private:
  IniParseResult& result_;
};

}  // namespace

IniParseResult ParseIniText(std::string_view text) {
  IniParseResult result;
  ParseResultBuilder builder(result);
  result.nulBytes = VisitIniText(text, builder);
  return result;
}

}  // namespace nuvini
