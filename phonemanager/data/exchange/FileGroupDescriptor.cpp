/*
 * Reads and writes the file group block byte by byte, low byte first, so neither direction depends
 * on the machine's byte order or alignment.
 */
#include "phonemanager/data/exchange/FileGroupDescriptor.h"

#include <algorithm>

namespace dravinsel {

std::optional<std::vector<std::string>> ParseFileGroupDescriptor(std::span<const std::uint8_t> block) {
  if (block.size() < 4) return std::nullopt;
  const std::uint32_t count = block[0] | (static_cast<std::uint32_t>(block[1]) << 8) |
                              (static_cast<std::uint32_t>(block[2]) << 16) |
                              (static_cast<std::uint32_t>(block[3]) << 24);
  // Dividing the size avoids a product that could overflow: 336 bytes allow (336 - 4) / 332 = 1
  // item. The check also comes before reserve, so a false count cannot claim memory.
  if (count > kMaxFileGroupItems || count > (block.size() - 4) / kFileDescriptorBytes) return std::nullopt;
  std::vector<std::string> names;
  names.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    // The second item's name starts at 4 + 332 + 72 = 408.
    const std::size_t start = 4 + i * kFileDescriptorBytes + kFileDescriptorNameOffset;
    const auto name = block.subspan(start, kFileDescriptorNameBytes);
    const auto end = std::find(name.begin(), name.end(), std::uint8_t{0});
    // One unterminated name refuses the whole block, including names already read.
    if (end == name.end()) return std::nullopt;
    names.emplace_back(name.begin(), end);
  }
  return names;
}

std::vector<std::uint8_t> BuildFileGroupDescriptor(const std::vector<std::string>& names) {
  std::vector<std::uint8_t> block(4 + names.size() * kFileDescriptorBytes, 0);
  const auto count = static_cast<std::uint32_t>(names.size());
  for (int i = 0; i < 4; ++i) block[i] = static_cast<std::uint8_t>(count >> (8 * i));
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The last byte stays zero from the fill above, so a cut name is still terminated.
    const std::size_t length = std::min(names[i].size(), kFileDescriptorNameBytes - 1);
    std::copy_n(names[i].begin(), length, block.begin() + 4 + i * kFileDescriptorBytes + kFileDescriptorNameOffset);
  }
  return block;
}

}  // namespace dravinsel
