/*
 * Converts between UTF-8 and UTF-16 by way of single code points, and checks UTF-8 without
 * converting it. A decoder reads one character at a position and reports its value, the units it
 * took and whether it was well formed. Transcode hands the value to the matching appender and
 * moves on by that length. The strict functions give up at the first malformed sequence, while the
 * others put a replacement character in its place.
 */
#include "platform/text/Unicode.h"

#include <cstdint>
#include <cstring>

namespace plat {

namespace {

bool UnicodeIsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The range the second byte of a sequence may take, by lead byte. Narrower
// ranges than 80..BF are what keeps out overlong forms (E0, F0), encoded
// surrogates (ED) and values above U+10FFFF (F4).
struct LeadRule {
  std::uint8_t length;
  unsigned char secondLow;
  unsigned char secondHigh;
};

LeadRule RuleFor(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  // The lead bytes with a narrowed range must be tested before the general range that contains
  // them, or ED would get 80..BF and let encoded surrogates through.
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  // Left over are the continuation bytes 80..BF, C0 and C1, which could only start overlong forms,
  // and F5..FF. Length 0 marks them as no lead byte.
  return {0, 0, 0};
}

// The decoder must report a length of at least 1 even for malformed input, or the loop would not
// end. On a strict failure out keeps what was converted before it, so the strict callers discard
// it.
template <typename Decode, typename Text, typename Out, typename Append>
bool Transcode(const Text& text, Out& out, bool strict, Decode decode, Append append) {
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const auto c = decode(text, pos);
    // The flag decides, not the code point: a replacement character that is properly encoded in
    // the input passes the strict check.
    if (!c.valid && strict) return false;
    append(out, c.valid ? c.codePoint : kReplacementChar);
    pos += c.length;
  }
  return true;
}

}  // namespace

// The caller must keep pos below text.size(), as the lead byte is read without a test.
Utf8Char DecodeUtf8At(std::string_view text, std::size_t pos) noexcept {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) return {lead, 1, true};
  const LeadRule rule = RuleFor(lead);
  if (rule.length == 0) return {kReplacementChar, 1, false};

  // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
  // For E2 82 AC cp goes from 0x2 to 0x82 to 0x20AC.
  char32_t cp = lead & (0xFF >> (rule.length + 1));
  std::uint8_t taken = 1;
  for (; taken < rule.length; ++taken) {
    if (pos + taken >= text.size()) return {kReplacementChar, taken, false};
    const auto b = static_cast<unsigned char>(text[pos + taken]);
    const bool fits = taken == 1 ? (b >= rule.secondLow && b <= rule.secondHigh) : UnicodeIsContinuation(b);
    // The length covers only the bytes that fitted, so decoding resumes at the one that did not:
    // E2 82 41 gives one malformed character of length 2, then "A".
    if (!fits) return {kReplacementChar, taken, false};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, rule.length, true};
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (IsSurrogate(cp) || cp > 0x10FFFF) cp = kReplacementChar;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp > 0x10FFFF) cp = kReplacementChar;
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
    return;
  }
  // The 20 bits left after the subtraction are split in halves: U+1F600 becomes 0xF600, which
  // gives D83D and DE00.
  cp -= 0x10000;
  out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
  out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
}

Utf16Char DecodeUtf16At(std::u16string_view text, std::size_t pos) noexcept {
  const char32_t u = text[pos];
  if (!IsSurrogate(u)) return {u, 1, true};
  if (IsHighSurrogate(u) && pos + 1 < text.size() && IsLowSurrogate(text[pos + 1])) {
    const char32_t low = text[pos + 1];
    return {0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00), 2, true};
  }
  // A lone surrogate takes one unit only, so the unit after it is decoded on its own and not lost.
  return {kReplacementChar, 1, false};
}

bool IsValidUtf8(std::string_view text) noexcept {
  for (std::size_t pos = 0; pos < text.size();) {
    // Plain ASCII, most of any file, is passed over eight bytes at a time.
    if (pos + 8 <= text.size()) {
      std::uint64_t block = 0;
      // memcpy reads the block at any alignment. The mask tests the top bit of each byte, so byte
      // order does not matter.
      std::memcpy(&block, text.data() + pos, sizeof block);
      if ((block & 0x8080808080808080ull) == 0) {
        pos += 8;
        continue;
      }
    }
    // Handles ASCII in the last few bytes and in blocks that also hold other bytes; after each
    // step the eight-byte test is tried again.
    if ((static_cast<unsigned char>(text[pos]) & 0x80) == 0) {
      ++pos;
      continue;
    }
    const Utf8Char c = DecodeUtf8At(text, pos);
    if (!c.valid) return false;
    pos += c.length;
  }
  return true;
}

std::u16string Utf8ToWide(std::string_view utf8) {
  std::u16string out;
  Transcode(utf8, out, false, DecodeUtf8At, AppendUtf16);
  return out;
}

std::string WideToUtf8(std::u16string_view wide) {
  std::string out;
  Transcode(wide, out, false, DecodeUtf16At, AppendUtf8);
  return out;
}

std::optional<std::u16string> Utf8ToWideStrict(std::string_view utf8) {
  std::u16string out;
  if (!Transcode(utf8, out, true, DecodeUtf8At, AppendUtf16)) return std::nullopt;
  return out;
}

std::optional<std::string> WideToUtf8Strict(std::u16string_view wide) {
  std::string out;
  if (!Transcode(wide, out, true, DecodeUtf16At, AppendUtf8)) return std::nullopt;
  return out;
}

}  // namespace plat
