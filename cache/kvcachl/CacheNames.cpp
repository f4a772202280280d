/*
 * Checks the names that become files, folders and identifiers, and writes the notice about a
 * phone's files set aside. The checks judge the text alone and do not look at the disk, so a name
 * that passes need not exist.
 */
#include "cache/kvcachl/CacheNames.h"

#include "platform/files/FileContent.h"
#include "platform/text/Unicode.h"

namespace kvcache::names {
namespace {

bool IsAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

bool IsAcceptedImei(std::string_view imei) {
  if (imei.empty() || imei.size() > 63) return false;
  for (char c : imei) {
    if (!IsAsciiAlnum(c) && c != '-') return false;
  }
  return true;
}

bool IsAcceptedExtension(std::string_view extension) {
  // At most one dot is dropped: ".jpg" is judged as "jpg", while "..jpg" leaves ".jpg", whose dot
  // the loop refuses.
  if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
  if (extension.empty() || extension.size() > 16) return false;
  for (char c : extension) {
    if (!IsAsciiAlnum(c) && c != '_') return false;
  }
  return true;
}

bool IsAcceptedObjectId(std::string_view id) {
  if (id.empty() || id.size() > 254 || !plat::IsValidUtf8(id)) return false;
  for (char c : id) {
    // char may be signed: without the cast, UTF-8 bytes from 0x80 up would be negative, fall below
    // 0x20 and be refused as control characters.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '"' || c == '[' || c == ']') return false;
  }
  return true;
}

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (IsPathSeparator(c) || c == '\0') return false;
  }
  return true;
}

bool IsRelativeInside(std::string_view path) {
  if (path.empty() || IsPathSeparator(path.front())) return false;
  if (path.find(':') != std::string_view::npos || path.find('\0') != std::string_view::npos) return false;
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = start;
    while (end < path.size() && !IsPathSeparator(path[end])) ++end;
    const std::string_view step = path.substr(start, end - start);
    if (step == "." || step == "..") return false;
    if (step.empty()) return false;  // "a\\\\b": an empty step
    // Skips the separator, so a single trailing one is allowed: for "temp\" the step ends at 4,
    // start becomes 5, which is the size, and the loop stops.
    start = end + 1;
  }
  return true;
}

bool WriteSetAsideNotice(const std::filesystem::path& notice, const std::string& imei, const std::string& screenName,
                         const std::filesystem::path& folder) {
  // A line break inside a value would start a line of its own.
  const auto line = [](const char* key, std::string value) {
    // This changes the lambda's own copy: "My\nphone" is written as "My phone".
    for (char& c : value)
      if (c == '\n' || c == '\r') c = ' ';
    return std::string(key) + "=" + value + "\n";
  };
  return plat::WriteWholeFile(notice, line("imei", imei) + line("screen-name", screenName) +
                                          line("folder", folder.string()));
}

}  // namespace kvcache::names
