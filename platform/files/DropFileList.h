#pragma once
// The dropped-file list block (the shell's CF_HDROP memory): a 20-byte
// header (offset of the names, drop point x and y, non-client flag, wide
// flag, each 32-bit little-endian), then the full file names one after the
// other, each ended by a NUL, and one more NUL after the last.
//
// The block comes from other programs (a drop, the clipboard), so reading
// never trusts it: the offset must lie inside the block, every name must
// end inside it and the list must be closed by the double terminator
// before the block's end. A block that breaks any of these reads as
// nothing at all (std::nullopt), never as the names found so far. Names are
// at most kMaxDropPathChars characters (longer ones refuse the block), and
// at most kMaxDropFiles names are read.
//
// Names are written as ANSI text of the process page (the form the readers
// of the block expect) and read back as UTF-8 paths; a wide block (flag 1)
// is read as UTF-16 names.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace plat {

inline constexpr std::size_t kDropFilesHeaderBytes = 20;
inline constexpr std::size_t kMaxDropPathChars = 4096;
inline constexpr std::size_t kMaxDropFiles = 65536;

struct DropFileList {
  std::vector<std::string> paths;  // UTF-8
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool nonClient = false;
};

// The block for `paths` (UTF-8): ANSI names; a name the ANSI page cannot
// hold is written wide instead (the whole block then is wide).
[[nodiscard]] std::vector<std::uint8_t> BuildDropFileBlock(const DropFileList& list);
[[nodiscard]] std::vector<std::uint8_t> BuildDropFileBlock(std::span<const std::string> paths);
// The names of a block, or nothing when it is malformed (see above).
[[nodiscard]] std::optional<DropFileList> ParseDropFileBlock(std::span<const std::uint8_t> block);

}  // namespace plat
