#pragma once
// The file group descriptor block ("FileGroupDescriptor"): a 32-bit count,
// then per item a 332-byte descriptor whose ANSI file name (at most 260
// bytes with its NUL) starts at byte 72. The mail client offers its dragged
// items this way, each item's contents under "FileContents".
//
// The block comes from another program: the count must fit the block
// (4 + count * 332 bytes at most its size) and every name must end inside
// its descriptor; a block that breaks either reads as nothing
// (std::nullopt). At most kMaxFileGroupItems items are read.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace dravinsel {

inline constexpr std::size_t kFileDescriptorBytes = 332;
inline constexpr std::size_t kFileDescriptorNameOffset = 72;
inline constexpr std::size_t kFileDescriptorNameBytes = 260;
inline constexpr std::size_t kMaxFileGroupItems = 4096;

// The item names (ANSI) of a block, in their order.
[[nodiscard]] std::optional<std::vector<std::string>> ParseFileGroupDescriptor(std::span<const std::uint8_t> block);
// A block of descriptors with these names (cut to 259 bytes).
[[nodiscard]] std::vector<std::uint8_t> BuildFileGroupDescriptor(const std::vector<std::string>& names);

}  // namespace dravinsel
