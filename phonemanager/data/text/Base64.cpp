/*
 * Turns bytes into folded Base64 text and back. Encoding takes three bytes at a time and passes
 * each character through one helper that inserts the folds, so the size computed beforehand and
 * the text written must follow the same fold rule. Decoding first drops foreign characters, folds
 * included, then checks the padding and derives the exact length before any byte is written. The
 * container versions size their own buffers and call the pointer versions.
 */
#include "phonemanager/data/text/Base64.h"

#include <cstring>

namespace dravinsel {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kLineLength = 76;

int SextetOf(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool IsBase64Char(char c) { return c == '=' || SextetOf(c) >= 0; }

// A fold comes only before a further character, hence the minus 1: 76 characters need no fold, 77
// need one, 152 still one.
std::size_t FoldCount(std::size_t textLength) { return textLength == 0 ? 0 : (textLength - 1) / kLineLength; }

// The decoded length of a filtered text, or nothing when it is malformed.
std::optional<std::size_t> DecodedLength(std::string_view filtered) {
  if (filtered.empty() || filtered.size() % 4 != 0) return std::nullopt;
  const std::size_t firstPad = filtered.find('=');
  const std::size_t padding = firstPad == std::string_view::npos ? 0 : filtered.size() - firstPad;
  if (padding > 2) return std::nullopt;
  // "AB=C" passes the padding test with a count of 2 and is caught here by the "C" after the first
  // "=".
  if (filtered.find_first_not_of('=', firstPad == std::string_view::npos ? filtered.size() : firstPad) !=
      std::string_view::npos) {
    return std::nullopt;  // an "=" before the end
  }
  return filtered.size() / 4 * 3 - padding;
}

}  // namespace

std::size_t Base64EncodedSize(std::size_t n) { return n == 0 ? 0 : (n + 2) / 3 * 4 + 1; }

// An empty input still needs its terminator. 57 bytes give 76 characters and a size of 77; 58
// bytes give 80 characters, one fold and a size of 84.
std::size_t Base64FoldedSize(std::size_t n) {
  if (n == 0) return 1;
  const std::size_t text = (n + 2) / 3 * 4;
  return text + 1 + 3 * FoldCount(text);
}

bool Base64Encode(const std::uint8_t* data, std::size_t n, char* out, std::size_t outSize) {
  if ((data == nullptr && n > 0) || out == nullptr || outSize < Base64FoldedSize(n)) return false;
  std::size_t written = 0;  // characters of the text, folds not counted
  char* p = out;
  const auto put = [&](char c) {
    if (written > 0 && written % kLineLength == 0) {
      *p++ = '\r';
      *p++ = '\n';
      *p++ = ' ';
    }
    *p++ = c;
    ++written;
  };
  for (std::size_t i = 0; i < n; i += 3) {
    const std::uint32_t b0 = data[i];
    const std::uint32_t b1 = i + 1 < n ? data[i + 1] : 0;
    // Missing bytes of the last group count as zero bits, and "=" replaces the characters that
    // would hold nothing else.
    const std::uint32_t b2 = i + 2 < n ? data[i + 2] : 0;
    const std::uint32_t triple = (b0 << 16) | (b1 << 8) | b2;
    put(kAlphabet[(triple >> 18) & 0x3F]);
    put(kAlphabet[(triple >> 12) & 0x3F]);
    put(i + 1 < n ? kAlphabet[(triple >> 6) & 0x3F] : '=');
    put(i + 2 < n ? kAlphabet[triple & 0x3F] : '=');
  }
  *p = '\0';
  return true;
}

std::string FilterBase64(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (IsBase64Char(c)) out += c;
  }
  return out;
}

std::size_t Base64Decode(const char* text, std::uint8_t* out, std::size_t outSize) {
  if (text == nullptr || out == nullptr) return 0;
  const std::string filtered = FilterBase64(text);
  const auto length = DecodedLength(filtered);
  if (!length || *length > outSize) return 0;
  std::size_t written = 0;
  for (std::size_t i = 0; i < filtered.size(); i += 4) {
    std::uint32_t quad = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const int sextet = SextetOf(filtered[i + k]);
      quad = (quad << 6) | static_cast<std::uint32_t>(sextet < 0 ? 0 : sextet);
    }
    // The length check keeps padding out of the output: "TQ==" gives the quad 0x4D0000 and a
    // length of 1, so only 0x4D is written.
    for (int shift = 16; shift >= 0 && written < *length; shift -= 8) {
      out[written++] = static_cast<std::uint8_t>(quad >> shift);
    }
  }
  return written;
}

std::string Base64EncodeFolded(std::span<const std::uint8_t> data) {
  std::string out(Base64FoldedSize(data.size()), '\0');
  if (!Base64Encode(data.data(), data.size(), out.data(), out.size())) return {};
  // Cuts off the terminator that the size included; Base64 text holds no NUL of its own.
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::optional<std::vector<std::uint8_t>> Base64DecodeText(std::string_view text) {
  const std::string filtered = FilterBase64(text);
  const auto length = DecodedLength(filtered);
  if (!length) return std::nullopt;
  std::vector<std::uint8_t> out(*length);
  // A result of 0 can't be mistaken for success, since a text accepted by DecodedLength decodes to
  // at least one byte.
  if (Base64Decode(filtered.c_str(), out.data(), out.size()) != out.size()) return std::nullopt;
  return out;
}

}  // namespace dravinsel
