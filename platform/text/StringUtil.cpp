/*
 * Trims, splits, joins, hex-codes and compares text without consulting a locale. The narrow and
 * wide trim functions share one template that narrows a range and copies it once. The
 * case-insensitive tests share one ASCII fold, so bytes from 0x80 up are left as they are.
 */
#include "platform/text/StringUtil.h"

#include <algorithm>

#include "platform/text/FoldedCompare.h"

namespace plat {

namespace {

// The range test must come before the cast to char: without it U+0120 would be cut to 0x20 and
// trimmed as a space. Bytes from 0x80 up fail it whether char is signed or not, so they are never
// trimmed, even if chars lists them.
template <typename Char>
bool IsIn(Char c, std::string_view chars) {
  return c >= 0 && c < 0x80 && chars.find(static_cast<char>(c)) != std::string_view::npos;
}

template <typename Char>
std::basic_string<Char> TrimImpl(std::basic_string_view<Char> text, std::string_view chars, bool left, bool right) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  if (left) {
    while (begin < end && IsIn(text[begin], chars)) ++begin;
  }
  // This scan stops at begin, so text made up only of trimmed characters ends as an empty range
  // and the subtraction below cannot wrap.
  if (right) {
    while (end > begin && IsIn(text[end - 1], chars)) --end;
  }
  return std::basic_string<Char>(text.substr(begin, end - begin));
}

template <typename Char>
Char FoldAscii(Char c) {
  return (c >= Char('A') && c <= Char('Z')) ? static_cast<Char>(c + 32) : c;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // No digit yields a negative value, so HexDecode can tell a bad character by the sign.
  return -1;
}

}  // namespace

std::string Trim(std::string_view text, std::string_view chars) { return TrimImpl(text, chars, true, true); }
std::string TrimLeft(std::string_view text, std::string_view chars) { return TrimImpl(text, chars, true, false); }
std::string TrimRight(std::string_view text, std::string_view chars) { return TrimImpl(text, chars, false, true); }
std::u16string Trim(std::u16string_view text) { return TrimImpl(text, kWhiteSpace, true, true); }
std::u16string TrimLeft(std::u16string_view text) { return TrimImpl(text, kWhiteSpace, true, false); }
std::u16string TrimRight(std::u16string_view text) { return TrimImpl(text, kWhiteSpace, false, true); }

std::vector<std::string> Split(std::string_view text, char separator, EmptyFields empty) {
  // The view points at the parameter, which lives until the call returns; the fields are copies
  // and do not refer to it.
  return Split(text, std::string_view(&separator, 1), empty);
}

std::vector<std::string> Split(std::string_view text, std::string_view separator, EmptyFields empty) {
  std::vector<std::string> parts;
  const auto add = [&](std::string_view part) {
    if (!part.empty() || empty == EmptyFields::Keep) parts.emplace_back(part);
  };
  // Searching for an empty separator would hit at start each time without moving on, so the whole
  // text becomes a single field instead.
  if (separator.empty()) {
    add(text);
    return parts;
  }
  std::size_t start = 0;
  for (std::size_t hit = text.find(separator); hit != std::string_view::npos; hit = text.find(separator, start)) {
    add(text.substr(start, hit - start));
    // Going on behind the separator means that matches never overlap: ";;;" split at ";;" gives ""
    // and ";".
    start = hit + separator.size();
  }
  // The rest after the last separator is a field too. For "a," start is 2, the size of the text,
  // which substr still accepts, and the field is empty.
  add(text.substr(start));
  return parts;
}

std::string Join(std::span<const std::string> parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

std::string HexEncode(std::span<const std::uint8_t> bytes, bool upperCase) {
  const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const std::uint8_t b : bytes) {
    // The high half goes first: 0xE9 gives digits[14] and digits[9], "E9".
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0x0F]);
  }
  return out;
}

std::string HexEncode(std::string_view bytes, bool upperCase) {
  return HexEncode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), upperCase);
}

std::optional<std::vector<std::uint8_t>> HexDecode(std::string_view hex) {
  // With an even count, hex[i + 1] in the loop stays in range. Empty text passes and gives an
  // empty vector, not nullopt.
  if (hex.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexDigit(hex[i]);
    const int low = HexDigit(hex[i + 1]);
    // One bad digit refuses the whole text; the bytes decoded so far are dropped. This must
    // precede the shift, which expects values from 0 to 15.
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>((high << 4) | low));
  }
  return bytes;
}

char AsciiUpper(char c) noexcept { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
char AsciiLower(char c) noexcept { return FoldAscii(c); }

// The cast picks the overload for a single char, since the bare name also stands for this
// function.
std::string AsciiUpper(std::string_view text) { return text_detail::MapEach(text, static_cast<char (*)(char)>(AsciiUpper)); }

std::string AsciiLower(std::string_view text) { return text_detail::MapEach(text, static_cast<char (*)(char)>(AsciiLower)); }

int AsciiCompareNoCase(std::string_view a, std::string_view b) noexcept {
  return text_detail::CompareFolded(a, b, FoldAscii<char>);
}

bool AsciiEqualNoCase(std::string_view a, std::string_view b) noexcept {
  // The fold maps one byte to one byte, so texts of different length cannot be equal and need no
  // comparison.
  return a.size() == b.size() && AsciiCompareNoCase(a, b) == 0;
}

bool AsciiEqualNoCase(std::u16string_view a, std::u16string_view b) noexcept {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char16_t x, char16_t y) { return FoldAscii(x) == FoldAscii(y); });
}

std::size_t AsciiFindNoCase(std::string_view haystack, std::string_view needle, std::size_t from) noexcept {
  return text_detail::FindFolded(haystack, needle, from, FoldAscii<char>);
}

bool AsciiStartsWithNoCase(std::string_view text, std::string_view prefix) noexcept {
  return text.size() >= prefix.size() && AsciiEqualNoCase(text.substr(0, prefix.size()), prefix);
}

bool AsciiEndsWithNoCase(std::string_view text, std::string_view suffix) noexcept {
  // The size test also guards the subtraction, which would wrap for a suffix longer than the text.
  // An empty suffix matches.
  return text.size() >= suffix.size() && AsciiEqualNoCase(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace plat
