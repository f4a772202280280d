/*
 * Turns text into the written form of vCard and vCalendar values and back. Nothing is kept between
 * calls, so the order of the steps is what counts: a writer escapes ';' before it encodes, and a
 * reader decodes before it takes the escapes away. EncodeVersitBuffer chooses the character set
 * and passes the plain kinds on to EncodeVersitText. Input that cannot be read is kept as it
 * stands or answered with a marker value such as -1, nullopt or the all-zero time.
 */
#include "phonemanager/data/versit/VersitEncoding.h"

#include "phonemanager/data/contacts/VersitText.h"
#include "phonemanager/data/text/DateText.h"
#include "platform/text/Conversion.h"

namespace dravinsel {
namespace {

constexpr std::size_t kQpLiteralLimit = 74;  // a literal byte goes on while the line holds at most this
constexpr std::size_t kQpEncodedLimit = 72;  // an "=XX" goes on while the line holds at most this

// '=' must not pass as a literal, or the decoder would take it for the start of an escape. The
// blank lies below 0x23 and is encoded too, so a blank at the end of a line cannot get lost. An
// escaped semicolon leaves as "=5C=3B".
bool IsQpLiteral(unsigned char b) {
  if (b < 0x23 || b > 0x7E || b == 0x3D) return false;
  if (b == 0x28 || b == 0x29 || b == 0x2C || b == 0x2F) return false;
  if (b >= 0x3A && b <= 0x40) return false;
  return !(b >= 0x5B && b <= 0x5D);
}

int VersitEncodingHexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Appends a line break of the decoded text as CR LF; returns the bytes used.
std::size_t TakeLineBreak(std::string_view text, std::size_t i, std::string& out) {
  // Two bytes are written whatever was read, so a lone CR or LF grows to CR LF while an existing
  // CR LF is not doubled.
  out += "\r\n";
  if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') return 2;
  return 1;
}

// Digits at [at, at + n) as a number; -1 when one is not a digit or missing.
int Digits(std::string_view text, std::size_t at, std::size_t n) {
  // The callers ask for two or four digits, which keeps the sum far within an int.
  if (at + n > text.size()) return -1;
  int value = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// The low byte of each unit goes first and no byte order mark is added: 'A' gives 41 00.
std::string Utf16Bytes(std::string_view text) {
  const std::u16string wide = plat::AnsiToWide(text);
  std::string out;
  out.reserve(wide.size() * 2);
  for (char16_t unit : wide) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
  }
  return out;
}

}  // namespace

// CR and LF in the text are encoded as =0D and =0A. The only raw line breaks in the result are
// therefore the soft ones, and a reader can take any other break as the end of the value.
std::string EncodeVersitQuotedPrintable(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3 / 2);
  std::size_t onLine = 0;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    const bool literal = IsQpLiteral(b);
    // The break is put in before a byte, so the result never ends in one. A literal met at 74
    // makes 75 characters, an "=XX" met at 72 also makes 75, and the closing '=' brings either
    // line to 76.
    if (onLine > kQpLiteralLimit || (!literal && onLine > kQpEncodedLimit)) {
      out += "=\r\n";
      onLine = 0;
    }
    if (literal) {
      out += c;
      onLine += 1;
      continue;
    }
    out += '=';
    out += kHex[b >> 4];
    out += kHex[b & 0x0F];
    onLine += 3;
  }
  return out;
}

// The quoted-printable kind escapes first and encodes second, because the reader undoes the two in
// the opposite order.
std::string EncodeVersitText(std::string_view text, int kind, bool escapeSemicolon) {
  switch (kind) {
    case versitkind::kPlain1:
    case versitkind::kPlain:
      return EncodeVersitPlainText(text, escapeSemicolon);
    case versitkind::kRaw:
      return escapeSemicolon ? EscapeVersitSemicolons(text) : std::string(text);
    case versitkind::kQuotedPrintable:
      return EncodeVersitQuotedPrintable(escapeSemicolon ? EscapeVersitSemicolons(text) : std::string(text));
    default:
      return std::string(text);
  }
}

// The tests run from the widest character set down, so UTF-16 wins when several flags are set.
// `escapeSemicolon` has an effect only on the last path; the others leave ';' alone.
std::string EncodeVersitBuffer(std::string_view text, int flags, bool /*fromAnsi*/, bool escapeSemicolon) {
  // Our records keep their texts in the one ANSI page of the process, so the
  // two sources the original told apart convert alike.
  if ((flags & versitflags::kUtf16) != 0) return Utf16Bytes(text);
  if ((flags & versitflags::kUtf8) != 0) {
    std::string utf8 = plat::AnsiToUtf8(text);
    if ((flags & versitflags::kQuotedPrintable) != 0) return EncodeVersitQuotedPrintable(utf8);
    return utf8;
  }
  if (flags == versitflags::kQuotedPrintable) return EncodeVersitQuotedPrintable(text);
  return EncodeVersitText(text, flags, escapeSemicolon);
}

// `broken` is only ever set, not cleared, so the caller has to start it at false.
std::string DecodeVersitQuotedPrintable(std::string_view text, bool* broken) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c != '=') {
      decoded += c;
      ++i;
      continue;
    }
    const int high = i + 1 < text.size() ? VersitEncodingHexValue(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? VersitEncodingHexValue(text[i + 2]) : -1;
    if (high < 0 || low < 0) {
      // Kept as it stands: the rest of the value is worth more than the
      // strictness of one escape.
      if (broken != nullptr) *broken = true;
      // Only the '=' is used up, and the bytes after it are looked at afresh: "=4=41" gives "=4A",
      // with the second escape still decoded.
      decoded += c;
      ++i;
      continue;
    }
    decoded += static_cast<char>(high * 16 + low);
    i += 3;
  }
  // Line breaks are evened out in a second pass because they may only appear through decoding:
  // "=0D=0A" has to be seen as one break, not as two.
  std::string out;
  out.reserve(decoded.size());
  for (std::size_t i = 0; i < decoded.size();) {
    if (decoded[i] == '\r' || decoded[i] == '\n') {
      i += TakeLineBreak(decoded, i, out);
      continue;
    }
    out += decoded[i++];
  }
  return out;
}

std::vector<std::string> SplitVersitFields(std::string_view value, bool backslashEscapes) {
  std::vector<std::string> fields(1);
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    // The pair is copied whole, so the second character cannot act as a separator or start another
    // escape. Without `backslashEscapes` the ';' in "\\;" is escaped by the backslash before it;
    // with it the two backslashes are one pair and the ';' separates. A backslash at the very end
    // is an ordinary character.
    if (c == '\\' && i + 1 < value.size() && (backslashEscapes || value[i + 1] == ';')) {
      fields.back() += c;
      fields.back() += value[i + 1];
      ++i;
      continue;
    }
    if (c == ';') {
      fields.emplace_back();
      continue;
    }
    fields.back() += c;
  }
  return fields;
}

// The whole value is split on each call, without the backslash grammar of the later versions.
std::string GetVersitField(std::string_view value, std::size_t n) {
  std::vector<std::string> fields = SplitVersitFields(value);
  return n < fields.size() ? std::move(fields[n]) : std::string();
}

// Apply this once only: a text that already holds "\;" becomes "\\;", and one pass of
// UnescapeVersitSemicolons gives just "\;" back.
std::string EscapeVersitSemicolons(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == ';') out += '\\';
    out += c;
  }
  return out;
}

std::string UnescapeVersitSemicolons(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == ';') continue;
    out += text[i];
  }
  return out;
}

// One pass from left to right, so an escaped backslash cannot join the next character: "\\n"
// becomes a backslash and an 'n', not a line break.
std::string UnescapeVersitBackslashes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\\' || i + 1 == text.size()) {
      out += c;
      continue;
    }
    const char next = text[i + 1];
    if (next == 'n' || next == 'N') {
      out += "\r\n";
    } else if (next == ',' || next == ';' || next == ':' || next == '\\') {
      out += next;
    } else {
      out += c;
      continue;
    }
    ++i;
  }
  return out;
}

// An empty text still adds one empty piece, and what the list held before stays. Escapes are not
// looked at.
void SplitString(std::vector<std::string>& list, std::string_view text, char separator) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      list.emplace_back(text.substr(start));
      return;
    }
    list.emplace_back(text.substr(start, at - start));
    start = at + 1;
  }
}

std::optional<int> ParseVersitInteger(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // The sign is already gone, so six digits are the limit with or without it, and the value cannot
  // pass 999999.
  if (text.empty() || text.size() > 6) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

plat::SystemTime ParseVersitDateTime(std::string_view text) {
  plat::SystemTime t{};
  if (text.size() < 8) return t;
  const int year = Digits(text, 0, 4), month = Digits(text, 4, 2), day = Digits(text, 6, 2);
  if (year < 0 || month < 0 || day < 0) return {};
  t.year = static_cast<std::uint16_t>(year);
  t.month = static_cast<std::uint16_t>(month);
  t.day = static_cast<std::uint16_t>(day);
  // "20240305T093000Z" has its hour at 9, its minute at 11, its second at 13 and its Z at 15. The
  // character at 8 is not checked.
  if (text.size() >= 15) {
    const int hour = Digits(text, 9, 2), minute = Digits(text, 11, 2), second = Digits(text, 13, 2);
    if (hour < 0 || minute < 0 || second < 0) return {};
    t.hour = static_cast<std::uint16_t>(hour);
    t.minute = static_cast<std::uint16_t>(minute);
    t.second = static_cast<std::uint16_t>(second);
  }
  if (!plat::IsValidSystemTime(t)) return {};
  const bool utc = text.size() >= 16 && (text[15] == 'Z' || text[15] == 'z');
  if (!utc) {
    // The way through the file time works out the weekday, which the text does not carry.
    if (const auto ft = plat::ToFileTime(t)) t.dayOfWeek = plat::ToSystemTime(*ft)->dayOfWeek;
    return t;
  }
  plat::SystemTime local{};
  if (!UtcToLocal(nullptr, t, local)) return {};
  return local;
}

}  // namespace dravinsel
