#include "connect/app/inisyntax/IniSyntax.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace nuvini {
namespace {

bool IsLineEnd(char c) { return c == '\r' || c == '\n' || c == '\0'; }
bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// The place of the first CR, LF, NUL or `also` of `text` from `from`,
// text.size() when there is none. A profile is megabytes of short lines: it
// is gone through eight bytes at a time.
std::size_t FindLineEndOr(std::string_view text, std::size_t from, char also) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    // The lowest byte flagged is the first zero byte of `v` (flags above
    // it may be false, never below).
    const auto zeroBytes = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
    const std::uint64_t alsoBytes = kOnes * static_cast<unsigned char>(also);
    for (; from + 8 <= text.size(); from += 8) {
      std::uint64_t block = 0;
      std::memcpy(&block, text.data() + from, sizeof block);
      const std::uint64_t found = zeroBytes(block) | zeroBytes(block ^ (kOnes * '\r')) |
                                  zeroBytes(block ^ (kOnes * '\n')) | zeroBytes(block ^ alsoBytes);
      if (found != 0) return from + static_cast<std::size_t>(std::countr_zero(found) / 8);
    }
  }
  for (; from < text.size(); ++from) {
    if (IsLineEnd(text[from]) || text[from] == also) return from;
  }
  return text.size();
}

std::size_t FindLineEnd(std::string_view text, std::size_t from) { return FindLineEndOr(text, from, '\r'); }

// The end of a value starting at `from`: its first tab or its line's end.
std::size_t FindValueEnd(std::string_view text, std::size_t from) { return FindLineEndOr(text, from, '\t'); }

std::size_t SkipBlanksAndTabs(std::string_view text, std::size_t from) {
  while (from < text.size() && IsBlankOrTab(text[from])) ++from;
  return from;
}

std::string_view WithoutTrailingBlanks(std::string_view key) {
  while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
  return key;
}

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
  line.remove_prefix(SkipBlanksAndTabs(line, 0));
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return false;
  key = WithoutTrailingBlanks(line.substr(0, equals));
  const std::size_t first = SkipBlanksAndTabs(line, equals + 1);
  value = line.substr(first, FindValueEnd(line, first) - first);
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
    // The line runs to its first CR, LF or NUL. A key line is split as
    // SplitKeyLine splits it (it starts with no blank), in one pass.
    if (c == '[' || c == ';' || !inSection) {
      const std::size_t end = FindLineEnd(text, pos);
      if (c == '[') {
        visitor.OnSection(SectionNameView(text.substr(pos, end - pos)));
        inSection = true;
      }
      pos = end;
      continue;
    }
    const std::size_t equals = FindLineEndOr(text, pos, '=');
    if (equals == text.size() || text[equals] != '=') {
      pos = equals;
      continue;
    }
    const std::size_t first = SkipBlanksAndTabs(text, equals + 1);
    const std::size_t last = FindValueEnd(text, first);
    if (last > first) visitor.OnPair(WithoutTrailingBlanks(text.substr(pos, equals - pos)), text.substr(first, last - first));
    pos = last < text.size() && text[last] == '\t' ? FindLineEnd(text, last) : last;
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
