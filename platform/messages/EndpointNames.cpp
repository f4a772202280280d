/*
 * Turns class names and process tags into file names, and a file name back into a tag. Class names
 * are folded before escaping and hashing, so spellings that differ only in ASCII case reach the
 * same folder. ProcessEntry and TagFromEntry must keep to one format, since one reads what the
 * other writes.
 */
#include "platform/messages/EndpointNames.h"

#include <cstdio>

namespace plat {

namespace {

constexpr std::size_t kMaxReadablePart = 96;

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool KeptAsIs(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'; }

std::uint64_t Fnv1a(std::string_view text) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

std::string Hex(std::uint64_t value, int digits) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%0*llx", digits, static_cast<unsigned long long>(value));
  return buf;
}

}  // namespace

std::string EndpointNames::FoldCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Lower(c);
  return out;
}

bool EndpointNames::EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

std::string EndpointNames::ClassFolder(std::string_view className) {
  const std::string folded = FoldCase(className);
  std::string out = "c";  // never empty, never starts with a dot
  for (char c : folded) {
    if (KeptAsIs(c)) {
      out += c;
    } else {
      out += '%';
      // "A.B" becomes "ca%2eb". Without the cast, a byte above 0x7F could be sign-extended where
      // char is signed and print 16 digits instead of two.
      out += Hex(static_cast<unsigned char>(c), 2);
    }
  }
  if (out.size() <= kMaxReadablePart) return out;
  out.resize(kMaxReadablePart);
  // A cut inside an escape would leave a '%' with one digit or none.
  const std::size_t cutEscape = out.find('%', out.size() - 2);
  // Of the 96 characters kept, a '%' at index 94 or 95 has lost digits and is dropped; one at 93
  // is whole and stays.
  if (cutEscape != std::string::npos) out.resize(cutEscape);
  return out + "~" + Hex(Fnv1a(folded), 16);
}

std::string EndpointNames::ProcessEntry(std::uint32_t processTag) { return "p" + Hex(processTag, 8); }

std::string EndpointNames::SocketFile(std::uint32_t processTag) { return ProcessEntry(processTag) + ".sock"; }

std::optional<std::uint32_t> EndpointNames::TagFromEntry(std::string_view entry) {
  // "p0000001f" gives 31. Upper-case digits are refused, as ProcessEntry does not write them.
  if (entry.size() != 9 || entry[0] != 'p') return std::nullopt;
  std::uint32_t tag = 0;
  for (char c : entry.substr(1)) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0) return std::nullopt;
    tag = (tag << 4) | static_cast<std::uint32_t>(digit);
  }
  return tag;
}

}  // namespace plat
