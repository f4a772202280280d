/*
 * Turns text, lists and numbers into the bytes stored for typed values and back again, and expands
 * %NAME% references in text. The encoders write each terminator themselves, while the decoders
 * also take data that lacks them. None of the functions keeps state between calls.
 * ExpandEnvironmentVariables() only supplies a lookup over the process environment; the scanning
 * is done by ExpandVariables().
 */
#include "platform/registry/RegData.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace plat::regdata {

bool IsStringType(RegValueType type) {
  return type == regtype::String || type == regtype::ExpandString || type == regtype::MultiString;
}

RegBytes EncodeString(std::string_view text) {
  RegBytes out(text.begin(), text.end());
  out.push_back(0);
  return out;
}

RegBytes EncodeMultiString(const std::vector<std::string>& items) {
  RegBytes out;
  for (const auto& item : items) {
    out.insert(out.end(), item.begin(), item.end());
    out.push_back(0);
  }
  out.push_back(0);
  return out;
}

RegBytes EncodeDword(std::uint32_t value) {
  RegBytes out(4);
  // Shifting gives the same little-endian bytes on any host: 0x01020304 is stored as 04 03 02 01.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
  return out;
}

RegBytes EncodeQword(std::uint64_t value) {
  RegBytes out(8);
  for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
  return out;
}

std::string DecodeString(const std::uint8_t* data, std::size_t size) {
  if (!data || size == 0) return {};
  const void* nul = std::memchr(data, 0, size);
  const std::size_t length = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - data) : size;
  return std::string(reinterpret_cast<const char*>(data), length);
}

std::vector<std::string> DecodeMultiString(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> items;
  if (!data || size == 0) return items;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Drop the list terminator: the last NUL of a trailing pair, or a lone NUL.
  if (bytes == std::string_view("\0", 1) || (bytes.size() >= 2 && bytes.ends_with(std::string_view("\0\0", 2)))) {
    // Only one NUL goes, because the one before it still ends the last item: 61 00 00 00 becomes
    // 61 00 00 and reads as "a" and "".
    bytes.remove_suffix(1);
  }
  while (!bytes.empty()) {
    const std::size_t nul = bytes.find('\0');
    items.emplace_back(bytes.substr(0, nul));
    // An unterminated last item was taken whole just above. Without this stop, npos + 1 would wrap
    // to 0, nothing would be removed and the loop would never end.
    if (nul == std::string_view::npos) break;
    bytes.remove_prefix(nul + 1);
  }
  return items;
}

std::optional<std::uint32_t> DecodeDword(const std::uint8_t* data, std::size_t size) {
  if (!data || size != 4) return std::nullopt;
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | data[i];
  return v;
}

std::optional<std::uint64_t> DecodeQword(const std::uint8_t* data, std::size_t size) {
  if (!data || size != 8) return std::nullopt;
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | data[i];
  return v;
}

std::size_t ReadPadding(RegValueType type, const std::uint8_t* data, std::size_t size) {
  const bool endsWithNul = size >= 1 && data[size - 1] == 0;
  if (type == regtype::String || type == regtype::ExpandString) return endsWithNul ? 0 : 1;
  if (type != regtype::MultiString) return 0;
  if (size == 0) return 1;
  // One NUL ends the open item and one ends the list: 61 is read as 61 00 00, while 61 00 needs
  // just one more.
  if (!endsWithNul) return 2;
  if (size == 1 || data[size - 2] == 0) return 0;
  return 1;
}

std::string ExpandVariables(std::string_view text, const VariableLookup& lookup) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t open = text.find('%', i);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find('%', open + 1);
    if (close == std::string_view::npos) break;
    out.append(text.substr(i, open - i));
    const std::string_view name = text.substr(open + 1, close - open - 1);
    std::optional<std::string> value;
    if (!name.empty()) value = lookup(name);
    if (value) {
      out += *value;
      // Scanning resumes after the closing %, so an inserted value is not expanded again and a
      // variable that mentions itself cannot loop.
      i = close + 1;
    } else {
      // Keep the first % and look again from the second: it may open a name.
      out.push_back('%');
      // With "a" unknown, "%a%PATH%" keeps "%a" and still expands %PATH%.
      i = open + 1;
    }
  }
  out.append(text.substr(i));
  return out;
}

std::string ExpandEnvironmentVariables(std::string_view text) {
  return ExpandVariables(text, [](std::string_view name) -> std::optional<std::string> {
    const std::string key(name);
    if (const char* v = std::getenv(key.c_str())) return std::string(v);
    for (char** e = environ; e && *e; ++e) {
      const char* eq = std::strchr(*e, '=');
      // The length test comes first because strncasecmp looks only at the first key.size()
      // characters; without it PATH would match PATHEXT.
      if (eq && static_cast<std::size_t>(eq - *e) == key.size() && strncasecmp(*e, key.c_str(), key.size()) == 0) {
        return std::string(eq + 1);
      }
    }
    return std::nullopt;
  });
}

}  // namespace plat::regdata
