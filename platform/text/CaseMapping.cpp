#include "platform/text/CaseMapping.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "platform/text/FoldedCompare.h"

namespace plat {

namespace {

// A run of letters that map by a fixed distance. With `alternate` only every
// other unit of the run maps (the pairs of Latin Extended-A and Cyrillic,
// where upper and lower case take turns).
struct CaseRange {
  char16_t first;
  char16_t last;
  int delta;
  bool alternate;
};

constexpr CaseRange kToUpper[] = {
    {0x0061, 0x007A, -32, false},  {0x00B5, 0x00B5, 743, false},  {0x00E0, 0x00F6, -32, false},
    {0x00F8, 0x00FE, -32, false},  {0x00FF, 0x00FF, 121, false},  {0x0101, 0x012F, -1, true},
    {0x0131, 0x0131, -232, false}, {0x0133, 0x0137, -1, true},    {0x013A, 0x0148, -1, true},
    {0x014B, 0x0177, -1, true},    {0x017A, 0x017E, -1, true},    {0x017F, 0x017F, -300, false},
    // Greek and Coptic
    {0x0371, 0x0373, -1, true},    {0x0377, 0x0377, -1, false},   {0x037B, 0x037D, 130, false},
    {0x03AC, 0x03AC, -38, false},  {0x03AD, 0x03AF, -37, false},  {0x03B1, 0x03C1, -32, false},
    {0x03C2, 0x03C2, -31, false},  {0x03C3, 0x03CB, -32, false},  {0x03CC, 0x03CC, -64, false},
    {0x03CD, 0x03CE, -63, false},  {0x03D0, 0x03D0, -62, false},  {0x03D1, 0x03D1, -57, false},
    {0x03D5, 0x03D5, -47, false},  {0x03D6, 0x03D6, -54, false},  {0x03D7, 0x03D7, -8, false},
    {0x03D9, 0x03EF, -1, true},    {0x03F0, 0x03F0, -86, false},  {0x03F1, 0x03F1, -80, false},
    {0x03F2, 0x03F2, 7, false},    {0x03F3, 0x03F3, -116, false}, {0x03F5, 0x03F5, -96, false},
    {0x03F8, 0x03F8, -1, false},   {0x03FB, 0x03FB, -1, false},
    // Cyrillic and its supplement
    {0x0430, 0x044F, -32, false},  {0x0450, 0x045F, -80, false},  {0x0461, 0x0481, -1, true},
    {0x048B, 0x04BF, -1, true},    {0x04C2, 0x04CE, -1, true},    {0x04CF, 0x04CF, -15, false},
    {0x04D1, 0x052F, -1, true},
    // Armenian, Latin Extended Additional, full-width Latin
    {0x0561, 0x0586, -48, false},  {0x1E01, 0x1E95, -1, true},    {0x1E9B, 0x1E9B, -59, false},
    {0x1EA1, 0x1EFF, -1, true},    {0xFF41, 0xFF5A, -32, false},
};

constexpr CaseRange kToLower[] = {
    {0x0041, 0x005A, 32, false},   {0x00C0, 0x00D6, 32, false},   {0x00D8, 0x00DE, 32, false},
    {0x0100, 0x012E, 1, true},     {0x0130, 0x0130, -199, false}, {0x0132, 0x0136, 1, true},
    {0x0139, 0x0147, 1, true},     {0x014A, 0x0176, 1, true},     {0x0178, 0x0178, -121, false},
    {0x0179, 0x017D, 1, true},
    // Greek and Coptic
    {0x0370, 0x0372, 1, true},     {0x0376, 0x0376, 1, false},    {0x037F, 0x037F, 116, false},
    {0x0386, 0x0386, 38, false},   {0x0388, 0x038A, 37, false},   {0x038C, 0x038C, 64, false},
    {0x038E, 0x038F, 63, false},   {0x0391, 0x03A1, 32, false},   {0x03A3, 0x03AB, 32, false},
    {0x03CF, 0x03CF, 8, false},    {0x03D8, 0x03EE, 1, true},     {0x03F4, 0x03F4, -60, false},
    {0x03F7, 0x03F7, 1, false},    {0x03F9, 0x03F9, -7, false},   {0x03FA, 0x03FA, 1, false},
    {0x03FD, 0x03FF, -130, false},
    // Cyrillic and its supplement
    {0x0400, 0x040F, 80, false},   {0x0410, 0x042F, 32, false},   {0x0460, 0x0480, 1, true},
    {0x048A, 0x04BE, 1, true},     {0x04C0, 0x04C0, 15, false},   {0x04C1, 0x04CD, 1, true},
    {0x04D0, 0x052E, 1, true},
    // Armenian, Latin Extended Additional, full-width Latin
    {0x0531, 0x0556, 48, false},   {0x1E00, 0x1E94, 1, true},     {0x1E9E, 0x1E9E, -7615, false},
    {0x1EA0, 0x1EFE, 1, true},     {0xFF21, 0xFF3A, 32, false},
};

template <std::size_t N>
char16_t MapBy(const CaseRange (&table)[N], char16_t c) {
  const auto* it = std::upper_bound(std::begin(table), std::end(table), c,
                                    [](char16_t v, const CaseRange& r) { return v < r.first; });
  if (it == std::begin(table)) return c;
  const CaseRange& r = *(it - 1);
  if (c > r.last) return c;
  if (r.alternate && ((c - r.first) & 1) != 0) return c;
  return static_cast<char16_t>(c + r.delta);
}

// Applies a byte mapping to every byte that stands for a character of its
// own, leaving the bytes of multi-byte characters alone.
template <typename Map>
void MapBytes(const CodePage& cp, std::span<char> text, Map map) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (!cp.isSingleByte() && cp.isLeadByte(b)) {
      ++i;  // the trail byte goes with it
      continue;
    }
    text[i] = static_cast<char>(map(cp, b));
  }
}

unsigned char UpperOf(const CodePage& cp, unsigned char b) { return cp.Upper(b); }
unsigned char LowerOf(const CodePage& cp, unsigned char b) { return cp.Lower(b); }

std::string Folded(const CodePage& cp, std::string_view text) {
  std::string out(text);
  MapBytes(cp, out, LowerOf);
  return out;
}

// Bytes of the character that starts at `i`: 2 for a lead byte of a
// double-byte page that has its trail byte, else 1 (a UTF-8 character's
// continuation bytes are characters of their own here, but no match may
// start or end at one).
std::size_t CharLength(const CodePage& cp, std::string_view text, std::size_t i) {
  if (cp.isSingleByte() || cp.isUtf8()) return 1;
  return cp.isLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

bool IsContinuation(const CodePage& cp, std::string_view text, std::size_t i) {
  return cp.isUtf8() && i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
}

// A place at or before `from` where a character certainly starts: the byte
// before it is no lead byte, so it ends a character whatever came before.
std::size_t CharStartBefore(const CodePage& cp, std::string_view text, std::size_t from) {
  if (cp.isSingleByte() || cp.isUtf8()) return from;
  while (from > 0 && cp.isLeadByte(static_cast<unsigned char>(text[from - 1]))) --from;
  return from;
}

// Whether the characters of `text` from `at` on fold to `folded` (the
// folded needle) and end exactly where it does.
bool MatchesFolded(const CodePage& cp, std::string_view text, std::size_t at, std::string_view folded) {
  std::size_t i = 0;
  while (i < folded.size()) {
    const std::size_t length = CharLength(cp, text, at + i);
    if (i + length > folded.size()) return false;  // the last character would stick out
    if (length == 1) {
      const auto b = static_cast<unsigned char>(text[at + i]);
      const bool lead = !cp.isSingleByte() && cp.isLeadByte(b);
      if (static_cast<char>(lead ? b : cp.Lower(b)) != folded[i]) return false;
    } else if (text.compare(at + i, 2, folded.substr(i, 2)) != 0) {
      return false;
    }
    i += length;
  }
  return !IsContinuation(cp, text, at + i);
}

}  // namespace

char16_t WideCharUpper(char16_t c) noexcept {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  return MapBy(kToUpper, c);
}

char16_t WideCharLower(char16_t c) noexcept {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
  return MapBy(kToLower, c);
}

std::u16string WideUpper(std::u16string_view text) { return text_detail::MapEach(text, WideCharUpper); }

std::u16string WideLower(std::u16string_view text) { return text_detail::MapEach(text, WideCharLower); }

int WideCompareNoCase(std::u16string_view a, std::u16string_view b) noexcept {
  return text_detail::CompareFolded(a, b, WideCharLower);
}

bool WideEqualNoCase(std::u16string_view a, std::u16string_view b) noexcept {
  return a.size() == b.size() && WideCompareNoCase(a, b) == 0;
}

std::size_t WideFindNoCase(std::u16string_view haystack, std::u16string_view needle, std::size_t from) noexcept {
  return text_detail::FindFolded(haystack, needle, from, WideCharLower);
}

char AnsiCharUpper(char c, CodePageId page) {
  return static_cast<char>(CodePage::Get(page).Upper(static_cast<unsigned char>(c)));
}

char AnsiCharLower(char c, CodePageId page) {
  return static_cast<char>(CodePage::Get(page).Lower(static_cast<unsigned char>(c)));
}

std::string AnsiUpper(std::string_view text, CodePageId page) {
  std::string out(text);
  AnsiUpperInPlace(out, page);
  return out;
}

std::string AnsiLower(std::string_view text, CodePageId page) {
  std::string out(text);
  AnsiLowerInPlace(out, page);
  return out;
}

void AnsiUpperInPlace(std::span<char> text, CodePageId page) { MapBytes(CodePage::Get(page), text, UpperOf); }
void AnsiLowerInPlace(std::span<char> text, CodePageId page) { MapBytes(CodePage::Get(page), text, LowerOf); }

int AnsiCompareNoCase(std::string_view a, std::string_view b, CodePageId page) {
  const CodePage& cp = CodePage::Get(page);
  const int r = Folded(cp, a).compare(Folded(cp, b));  // char_traits<char> compares as unsigned char
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

bool AnsiEqualNoCase(std::string_view a, std::string_view b, CodePageId page) {
  return a.size() == b.size() && AnsiCompareNoCase(a, b, page) == 0;
}

std::size_t AnsiFindNoCase(std::string_view haystack, std::string_view needle, std::size_t from, CodePageId page) {
  const CodePage& cp = CodePage::Get(page);
  if (from > haystack.size() || needle.size() > haystack.size() - from) return std::string_view::npos;
  // Only the part from `from` on is looked at, never the whole text: a
  // caller that walks a long answer line by line stays linear.
  const std::string n = Folded(cp, needle);
  for (std::size_t pos = CharStartBefore(cp, haystack, from); pos + n.size() <= haystack.size();
       pos += CharLength(cp, haystack, pos)) {
    if (pos < from || IsContinuation(cp, haystack, pos)) continue;
    if (MatchesFolded(cp, haystack, pos, n)) return pos;
  }
  return std::string_view::npos;
}

}  // namespace plat
