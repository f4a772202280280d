/*
 * Converts text between UTF-8 and the character sets a phone speaks on its line. Most conversions
 * go through code points: DecodeUtf8() produces them, a table or a UTF-16 step maps them, and
 * EncodeUtf8() writes them back. ToTe() and FromTe() choose the conversion for a charset. Writing
 * towards the host replaces what a smaller set lacks with '?', while reading from the host refuses
 * malformed input with nullopt. GSM text is held unpacked, one septet per byte.
 */
#include "testing/phonesim/PhoneText.h"

#include <array>
#include <cctype>
#include <cstdint>

namespace nuvtest {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr unsigned char kGsmEscape = 0x1B;

// The GSM 7-bit default alphabet (TS 23.038, 6.2.1), indexed by septet.
constexpr std::array<char32_t, 128> kGsmBasic = {
    U'@', U'\u00A3', U'$', U'\u00A5', U'\u00E8', U'\u00E9', U'\u00F9', U'\u00EC',
    U'\u00F2', U'\u00C7', U'\n', U'\u00D8', U'\u00F8', U'\r', U'\u00C5', U'\u00E5',
    U'\u0394', U'_', U'\u03A6', U'\u0393', U'\u039B', U'\u03A9', U'\u03A0', U'\u03A8',
    U'\u03A3', U'\u0398', U'\u039E', 0x1B, U'\u00C6', U'\u00E6', U'\u00DF', U'\u00C9',
    U' ', U'!', U'"', U'#', U'\u00A4', U'%', U'&', U'\'',
    U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7',
    U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'\u00A1', U'A', U'B', U'C', U'D', U'E', U'F', U'G',
    U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W',
    U'X', U'Y', U'Z', U'\u00C4', U'\u00D6', U'\u00D1', U'\u00DC', U'\u00A7',
    U'\u00BF', U'a', U'b', U'c', U'd', U'e', U'f', U'g',
    U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w',
    U'x', U'y', U'z', U'\u00E4', U'\u00F6', U'\u00F1', U'\u00FC', U'\u00E0',
};

// One character reached by two septets, the escape and then this one, so it costs two places in a
// GSM text.
struct Extension {
  unsigned char septet;
  char32_t ch;
};
// The extension table reached through the escape septet.
constexpr std::array<Extension, 10> kGsmExtension = {{
    {0x0A, U'\f'}, {0x14, U'^'}, {0x28, U'{'}, {0x29, U'}'}, {0x2F, U'\\'},
    {0x3C, U'['}, {0x3D, U'~'}, {0x3E, U']'}, {0x40, U'|'}, {0x65, U'\u20AC'},
}};

// The septets of one character: 1 byte, 2 for an extension, 0 when none.
std::string GsmOf(char32_t c) {
  // Index 0x1B of the basic table holds the escape itself, not a character. Without this test
  // U+001B would be written as a lone escape and swallow the septet after it.
  if (c != 0x1B) {
    for (std::size_t i = 0; i < kGsmBasic.size(); ++i) {
      if (kGsmBasic[i] == c) return std::string(1, static_cast<char>(i));
    }
  }
  for (const Extension& e : kGsmExtension) {
    if (e.ch == c) return std::string{static_cast<char>(kGsmEscape), static_cast<char>(e.septet)};
  }
  return {};
}

std::u16string ToUtf16(std::u32string_view text) {
  std::u16string out;
  for (char32_t c : text) {
    // Characters above U+FFFF need a surrogate pair. U+1F600 gives v = 0xF600, whose upper part
    // 0x3D makes 0xD83D and whose low ten bits 0x200 make 0xDE00.
    if (c >= 0x10000 && c <= 0x10FFFF) {
      const char32_t v = c - 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      out.push_back(c > 0xFFFF ? static_cast<char16_t>(kReplacement) : static_cast<char16_t>(c));
    }
  }
  return out;
}

// Unpaired surrogates become U+FFFD.
std::u32string FromUtf16(std::u16string_view units) {
  std::u32string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    // The bound on i + 1 comes before the look at the next unit, so a high surrogate at the very
    // end falls through to the replacement branch.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // The reverse of ToUtf16(): 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. The
      // extra ++i skips the low half.
      out.push_back(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      out.push_back(kReplacement);
    } else {
      out.push_back(u);
    }
  }
  return out;
}

int HexValue(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// `limit` is the first code point that does not fit. U+00E9 becomes '?' with limit 0x80 and the
// byte 0xE9 with limit 0x100. One character gives one byte, whatever its length in UTF-8.
std::string EightBitOf(std::string_view utf8, char32_t limit) {
  std::string out;
  for (char32_t c : DecodeUtf8(utf8)) out.push_back(c < limit ? static_cast<char>(c) : '?');
  return out;
}

}  // namespace

std::string_view CharsetName(TeCharset set) noexcept {
  switch (set) {
    case TeCharset::Gsm: return "GSM";
    case TeCharset::Ucs2: return "UCS2";
    case TeCharset::Utf8: return "UTF-8";
    case TeCharset::Ira: return "IRA";
    case TeCharset::Latin1: return "8859-1";
  }
  // Reached just for a value outside the enumeration.
  return "GSM";
}

std::optional<TeCharset> CharsetFromName(std::string_view name) noexcept {
  for (TeCharset set : {TeCharset::Gsm, TeCharset::Ucs2, TeCharset::Utf8, TeCharset::Ira, TeCharset::Latin1}) {
    const std::string_view known = CharsetName(set);
    // The length is compared first, so a mere beginning such as "UTF" does not match and known[i]
    // stays in range.
    if (known.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) {
      // Just the given name is raised to upper case, so the names in CharsetName() must stay upper
      // case to be found. The cast keeps bytes above 0x7F valid for toupper().
      same = std::toupper(static_cast<unsigned char>(name[i])) == known[i];
    }
    if (same) return set;
  }
  return std::nullopt;
}

// Does not fail: a malformed sequence costs one byte and yields one U+FFFD, and decoding resumes
// at the next byte. A text ending in E2 82 therefore gives two replacements.
std::u32string DecodeUtf8(std::string_view utf8) {
  std::u32string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    // The lead byte tells how many continuation bytes follow. A stray continuation byte, or one
    // from 0xF8 up, gives -1.
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    // The whole sequence must lie inside the text before the loop reads its bytes.
    bool ok = extra >= 0 && i + static_cast<std::size_t>(extra) < utf8.size();
    for (int k = 1; ok && k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) ok = false;
      // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
      c = (c << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are malformed too.
    static constexpr char32_t kMinOf[] = {0, 0x80, 0x800, 0x10000};
    // ok has to be tested first, since extra may be -1 and is used as the index. C0 80 fails here:
    // it decodes to 0, below the two-byte minimum 0x80.
    if (ok && (c < kMinOf[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
    if (!ok) {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    out.push_back(c);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

std::string EncodeUtf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    // Values with no UTF-8 form are replaced, so the output is well-formed for any input.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

bool IsValidUtf8(std::string_view utf8) noexcept {
  // Re-encoding what decodes is the same text exactly when nothing was replaced.
  return EncodeUtf8(DecodeUtf8(utf8)) == utf8;
}

std::optional<std::string> Utf8ToGsm(std::string_view utf8) {
  std::string out;
  for (char32_t c : DecodeUtf8(utf8)) {
    std::string septets = GsmOf(c);
    // One character outside both tables refuses the whole text, unlike ToTe(), which writes '?'.
    // Malformed UTF-8 is refused too, since U+FFFD is in neither table.
    if (septets.empty()) return std::nullopt;
    out += septets;
  }
  return out;
}

std::optional<std::string> GsmToUtf8(std::string_view septets) {
  std::u32string text;
  for (std::size_t i = 0; i < septets.size(); ++i) {
    const auto s = static_cast<unsigned char>(septets[i]);
    if (s > 0x7F) return std::nullopt;
    if (s != kGsmEscape) {
      text.push_back(kGsmBasic[s]);
      continue;
    }
    // An escape with nothing behind it reads as a space.
    if (i + 1 >= septets.size()) {
      text.push_back(U' ');
      continue;
    }
    const auto second = static_cast<unsigned char>(septets[++i]);
    if (second > 0x7F) return std::nullopt;
    // The space stays when the extension table lacks the second septet. 1B 65 gives the euro sign,
    // 1B 41 a space.
    char32_t c = U' ';
    for (const Extension& e : kGsmExtension) {
      if (e.septet == second) c = e.ch;
    }
    text.push_back(c);
  }
  return EncodeUtf8(text);
}

// Counts septets, not characters: "10€" is 4, because the euro sign takes an escape. Nullopt means
// that the text has no GSM form.
std::optional<std::size_t> GsmSeptetCount(std::string_view utf8) {
  const std::optional<std::string> septets = Utf8ToGsm(utf8);
  if (!septets) return std::nullopt;
  return septets->size();
}

std::string Utf8ToUtf16Be(std::string_view utf8) {
  std::string out;
  // High byte first: "A" becomes 00 41, and a character above U+FFFF takes four octets.
  for (char16_t u : ToUtf16(DecodeUtf8(utf8))) {
    out.push_back(static_cast<char>(u >> 8));
    out.push_back(static_cast<char>(u & 0xFF));
  }
  return out;
}

std::optional<std::string> Utf16BeToUtf8(std::string_view octets) {
  // An odd length cannot be whole UTF-16 units and is refused. Unpaired surrogates are not: they
  // come back as U+FFFD.
  if (octets.size() % 2 != 0) return std::nullopt;
  std::u16string units;
  for (std::size_t i = 0; i < octets.size(); i += 2) {
    // The casts to unsigned char keep octets from 0x80 up from being sign-extended into the other
    // half of the unit.
    units.push_back(static_cast<char16_t>((static_cast<unsigned char>(octets[i]) << 8) | static_cast<unsigned char>(octets[i + 1])));
  }
  return EncodeUtf8(FromUtf16(units));
}

std::string ToHex(std::string_view octets) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(octets.size() * 2);
  for (char c : octets) {
    const auto b = static_cast<unsigned char>(c);
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0F]);
  }
  return out;
}

std::optional<std::string> FromHex(std::string_view hex) {
  // Digits must come in pairs. An empty text passes and gives an empty string, not nullopt.
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = HexValue(hex[i]);
    const int lo = HexValue(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>((hi << 4) | lo));
  }
  return out;
}

std::string ToTe(std::string_view utf8, TeCharset set) {
  switch (set) {
    case TeCharset::Gsm: {
      std::string out;
      for (char32_t c : DecodeUtf8(utf8)) {
        const std::string septets = GsmOf(c);
        // '?' has the same value as a septet and in ASCII, so the literal can go straight into the
        // GSM text.
        out += septets.empty() ? std::string("?") : septets;
      }
      return out;
    }
    case TeCharset::Ucs2: return ToHex(Utf8ToUtf16Be(utf8));
    // Passed through unchecked, whereas FromTe() validates UTF-8 from the host.
    case TeCharset::Utf8: return std::string(utf8);
    case TeCharset::Ira: return EightBitOf(utf8, 0x80);
    case TeCharset::Latin1: return EightBitOf(utf8, 0x100);
  }
  return std::string(utf8);
}

std::optional<std::string> FromTe(std::string_view te, TeCharset set) {
  switch (set) {
    case TeCharset::Gsm: return GsmToUtf8(te);
    case TeCharset::Ucs2: {
      // Each UTF-16 unit is four hex digits: "0041" is "A". "00" is valid hexadecimal but half a
      // unit, so it is refused here.
      if (te.size() % 4 != 0) return std::nullopt;
      const std::optional<std::string> octets = FromHex(te);
      if (!octets) return std::nullopt;
      return Utf16BeToUtf8(*octets);
    }
    case TeCharset::Utf8:
      if (!IsValidUtf8(te)) return std::nullopt;
      return std::string(te);
    case TeCharset::Ira:
    case TeCharset::Latin1: {
      std::u32string text;
      for (char c : te) {
        const auto b = static_cast<unsigned char>(c);
        if (set == TeCharset::Ira && b > 0x7F) return std::nullopt;
        // In both sets the byte value is the code point, so 0xE9 in Latin-1 becomes U+00E9. For
        // IRA the test above has already refused anything beyond 0x7F.
        text.push_back(b);
      }
      return EncodeUtf8(text);
    }
  }
  return std::nullopt;
}

}  // namespace nuvtest
