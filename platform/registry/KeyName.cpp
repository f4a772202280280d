#include "platform/registry/KeyName.h"

#include <cstdint>

namespace plat::keyname {

namespace {

// One decoded character: its code point, or the stray byte itself with
// valid == false, and how many bytes it took.
struct Decoded {
  char32_t cp;
  std::size_t length;
  bool valid;
};

Decoded DecodeAt(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t need = 0;
  char32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) need = 1, cp = b0 & 0x1F;
  else if ((b0 & 0xF0) == 0xE0) need = 2, cp = b0 & 0x0F;
  else if ((b0 & 0xF8) == 0xF0) need = 3, cp = b0 & 0x07;
  else return {b0, 1, false};
  if (i + need >= s.size()) return {b0, 1, false};
  for (std::size_t k = 1; k <= need; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return {b0, 1, false};
    cp = (cp << 6) | (b & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMin[need] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {b0, 1, false};
  return {cp, need + 1, true};
}

void Encode(char32_t cp, std::string& out) {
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
    if (d.valid) Encode(Upper(d.cp), out);
    else out.push_back(name[i]);
    i += d.length;
  }
  return out;
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const Decoded d = DecodeAt(text, i);
    if (!d.valid) return false;
    i += d.length;
  }
  return true;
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
