/*
 * Escapes free text for ";"-separated lines and takes such lines apart again. Lines are split
 * before anything is decoded: an escaped ";" stands there as "=3B" and cannot be mistaken for a
 * separator. The single-field readers share one lookup that returns a view, and then copy, decode
 * or parse it. Views handed out by SplitFields point into the caller's line and are valid only as
 * long as its characters are.
 */
#include "phonemanager/data/text/ExportText.h"

#include <climits>
#include <cstdint>

#include "phonemanager/data/text/DateText.h"

namespace dravinsel {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The parameter is unsigned so that bytes from 0x80 up are not negative and do not pass the first
// comparison.
bool NeedsEscape(unsigned char b) { return b <= 0x20 || b == ';' || b == '='; }

}  // namespace

std::string EncodeQuotedPrintableLite(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (!NeedsEscape(b)) {
      out += c;
      continue;
    }
    out += '=';
    out += kHexDigits[b >> 4];
    out += kHexDigits[b & 0x0F];
  }
  return out;
}

std::string DecodeQuotedPrintableLite(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // The text between escapes is taken as it stands.
  std::size_t copied = 0;
  // `copied` marks the start of the text not yet written out. A stray "=" only moves the search on
  // and stays in that run. A decoded byte is never scanned again, so "=3D41" gives "=41" and not
  // "A".
  for (std::size_t i = text.find('='); i != std::string_view::npos; i = text.find('=', i)) {
    if (i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out.append(text.substr(copied, i - copied));
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 3;
      copied = i;
    } else {
      ++i;
    }
  }
  out.append(text.substr(copied));
  return out;
}

// The result may point into `holder`, which must then outlive it and stay unchanged; without an
// "=" `holder` is not touched.
std::string_view DecodedView(std::string_view text, std::string& holder) {
  if (text.find('=') == std::string_view::npos) return text;
  holder = DecodeQuotedPrintableLite(text);
  return holder;
}

namespace {

// Field n as a view of the line.
std::string_view FieldView(std::string_view line, std::size_t n) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t semicolon = line.find(';', start);
    if (semicolon == std::string_view::npos) return {};
    start = semicolon + 1;
  }
  const std::size_t end = line.find(';', start);
  return line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

}  // namespace

std::string GetField(std::string_view line, std::size_t n) { return std::string(FieldView(line, n)); }

std::string_view SplitFields(std::string_view line, std::span<std::string_view> fields) {
  std::size_t start = 0;
  // Clearing all fields first keeps old views from surviving when the line ends early.
  for (std::string_view& field : fields) field = {};
  for (std::string_view& field : fields) {
    const std::size_t semicolon = line.find(';', start);
    if (semicolon == std::string_view::npos) {
      field = line.substr(start);
      return {};
    }
    field = line.substr(start, semicolon - start);
    start = semicolon + 1;
  }
  return line.substr(start);
}

int ParseLenientInt(std::string_view text) {
  std::int64_t value = 0;
  bool negative = false;
  for (const char c : text) {
    if (c == '-') negative = true;
    if (c < '0' || c > '9') continue;
    // Digits stop counting once the value has passed INT_MAX, which keeps it far inside 64 bits
    // while still marking it as too large.
    if (value <= INT_MAX) value = value * 10 + (c - '0');
  }
  // INT_MIN has no positive counterpart in int, so the limit is compared in 64 bits; 2147483648
  // with a "-" gives exactly INT_MIN.
  if (negative) return value > -static_cast<std::int64_t>(INT_MIN) ? INT_MIN : static_cast<int>(-value);
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

int GetIntField(std::string_view line, std::size_t n) { return ParseLenientInt(FieldView(line, n)); }

std::string GetFieldDecoded(std::string_view line, std::size_t n) {
  return DecodeQuotedPrintableLite(FieldView(line, n));
}

// A missing field is an empty text, for which ParseTime14 gives the current time.
std::time_t GetFieldTime(std::string_view line, std::size_t n) { return ParseTime14(FieldView(line, n)); }

}  // namespace dravinsel
