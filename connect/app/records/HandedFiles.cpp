/*
 * Joins file names into one block of zero-ended strings and splits such a block again, passing
 * each name found through a check of its form and type.
 */
#include "connect/app/records/HandedFiles.h"

#include "platform/text/StringUtil.h"

namespace nuvgprs {
namespace {

bool IsHandedFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find_first_of("/\\") != std::string::npos) return false;
  const std::size_t dot = name.rfind('.');
  // A dot in first place is refused too: ".nuvgprs" alone is a type without a name.
  if (dot == std::string::npos || dot == 0) return false;
  const std::string type = name.substr(dot);
  return plat::AsciiEqualNoCase(type, ".nuvgprs") || plat::AsciiEqualNoCase(type, ".nuvlnk");
}

}  // namespace

std::vector<std::uint8_t> EncodeHandedFiles(const std::vector<std::string>& names) {
  std::vector<std::uint8_t> block;
  for (const std::string& name : names) {
    block.insert(block.end(), name.begin(), name.end());
    block.push_back(0);
  }
  return block;
}

std::optional<std::vector<std::string>> DecodeHandedFiles(std::span<const std::uint8_t> block) {
  // An empty block passes and gives an empty list, matching what encoding no names produces. The
  // final zero ensures the loop leaves no unread tail.
  if (!block.empty() && block.back() != 0) return std::nullopt;
  std::vector<std::string> names;
  std::size_t start = 0;
  for (std::size_t i = 0; i < block.size(); ++i) {
    if (block[i] != 0) continue;
    // Catches a leading zero or two in a row.
    if (i == start) return std::nullopt;
    std::string name(reinterpret_cast<const char*>(block.data() + start), i - start);
    start = i + 1;
    if (IsHandedFileName(name)) names.push_back(std::move(name));
  }
  return names;
}

}  // namespace nuvgprs
