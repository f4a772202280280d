/*
 * Builds, as plain text, the entries that ask Windows 9x to move or delete a file at its next
 * start. Paths pass through ShortPathName, which shortens them name by name, and a caller hands
 * the results to WininitBlock, which only joins strings. Nothing here touches the disk, so writing
 * the block is left to the caller.
 */
#include "tools/uninstaller/Wininit.h"

#include <cctype>

namespace uninstaller {
namespace {

bool ShortNameChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 0x80) return true;
  if (std::isalnum(u)) return true;
  return std::string_view("$%'-_@~`!(){}^#&").find(c) != std::string_view::npos;
}

// The limit counts characters kept, not read. A dropped character makes the result shorter than
// its input, which is how ShortName detects one: "a b" gives "AB", 2 against 3.
std::string ShortNameAllowed(std::string_view text, std::size_t limit) {
  std::string out;
  for (char c : text) {
    if (out.size() == limit) break;
    if (ShortNameChar(c)) out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  return out;
}

std::string ShortName(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  const std::string_view base = dot == std::string::npos || dot == 0 ? std::string_view(name)
                                                                     : std::string_view(name).substr(0, dot);
  // A leading dot starts no extension: ".profile" is all base, fails the fit for its dot and
  // becomes "PROFIL~1".
  const std::string_view ext = dot == std::string::npos || dot == 0 ? std::string_view()
                                                                    : std::string_view(name).substr(dot + 1);
  const bool fits = !base.empty() && base.size() <= 8 && ext.size() <= 3 &&
                    base.find('.') == std::string_view::npos && ShortNameAllowed(base, 8).size() == base.size() &&
                    ShortNameAllowed(ext, 3).size() == ext.size();
  if (fits) return ShortNameAllowed(base, 8) + (ext.empty() ? "" : "." + ShortNameAllowed(ext, 3));
  std::string shortBase = ShortNameAllowed(base, 6);
  if (shortBase.empty()) shortBase = "_";
  const std::string shortExt = ShortNameAllowed(ext, 3);
  return shortBase + "~1" + (shortExt.empty() ? "" : "." + shortExt);
}

}  // namespace

std::string ShortPathName(const std::filesystem::path& path) {
  std::string out;
  if (path.has_root_directory()) out = "/";
  bool first = true;
  for (const std::filesystem::path& part : path.relative_path()) {
    // A trailing slash yields an empty last part, which ShortName would turn into "_~1".
    if (part.empty()) continue;
    if (!first) out += '/';
    out += ShortName(part.string());
    first = false;
  }
  return out;
}

std::string WininitBlock(bool fileEmpty, std::string_view existingShort, std::optional<std::string_view> newShort,
                         bool replace, bool existingIsFolder) {
  std::string block;
  if (fileEmpty) block += "[rename]\r\n";
  // The target's delete line must precede the move onto it.
  if (replace && newShort) block += std::string(existingIsFolder ? "DIRNUL=" : "NUL=") + std::string(*newShort) + "\r\n";
  block += newShort ? std::string(*newShort) : std::string(existingIsFolder ? "DIRNUL" : "NUL");
  block += '=';
  block += existingShort;
  block += "\r\n";
  return block;
}

}  // namespace uninstaller
