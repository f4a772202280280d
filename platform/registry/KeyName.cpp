#include "platform/registry/KeyName.h"

#include <cstdint>

#include "platform/text/Unicode.h"

namespace plat::keyname {

namespace {

// One character of a name: its code point, or (not valid) the stray byte,
// which stays a character of its own so that a name of odd bytes keeps them.
struct Decoded {
  char32_t cp;
  std::size_t length;
  bool valid;
};

Decoded DecodeAt(std::string_view s, std::size_t i) {
  const Utf8Char c = DecodeUtf8At(s, i);
  if (!c.valid) return {static_cast<unsigned char>(s[i]), 1, false};
  return {c.codePoint, c.length, true};
}

char32_t Upper(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 0x20;
  if (c < 0xE0) return c;
  if (c <= 0xFE) return c == 0xF7 ? c : c - 0x20;  // Latin-1, except the division sign
  if (c == 0xFF) return 0x178;                      // y with diaeresis
  if (c >= 0x100 && c <= 0x17F) {
    // Latin Extended-A pairs: upper case on the even code point in
    // 0100-0137 and 014A-0177, on the odd one in 0139-0148 and 0179-017E.
    if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    const bool isLower = oddUpper ? (c % 2 == 0) : (c % 2 == 1);
    return isLower ? c - 1 : c;
  }
  if (c >= 0x3B1 && c <= 0x3C9) return c == 0x3C2 ? 0x3A3 : c - 0x20;  // Greek, final sigma too
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;                         // Cyrillic
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  return c;
}

}  // namespace

std::string FoldName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const Decoded d = DecodeAt(name, i);
    if (d.valid) AppendUtf8(out, Upper(d.cp));
    else out.push_back(name[i]);
    i += d.length;
  }
  return out;
}

std::size_t CharacterCount(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); i += DecodeAt(text, i).length) ++count;
  return count;
}

ErrorCode SplitKeyPath(std::string_view path, std::vector<std::string_view>& levels) {
  levels.clear();
  if (path.empty()) return err::Success;
  if (path.back() == '\\') path.remove_suffix(1);
  std::size_t start = 0;
  while (true) {
    const std::size_t end = path.find('\\', start);
    const std::string_view level = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (level.empty()) return err::BadPathname;
    if (level.find('\0') != std::string_view::npos) return err::InvalidParameter;
    if (level.size() > kMaxKeyNameLength && CharacterCount(level) > kMaxKeyNameLength) return err::InvalidParameter;
    levels.push_back(level);
    if (end == std::string_view::npos) return err::Success;
    start = end + 1;
  }
}

ErrorCode CheckValueName(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return err::InvalidParameter;
  if (name.size() > kMaxValueNameLength && CharacterCount(name) > kMaxValueNameLength) return err::InvalidParameter;
  return err::Success;
}

}  // namespace plat::keyname
