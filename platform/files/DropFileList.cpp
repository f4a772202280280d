/*
 * Turns a list of file names into one flat run of bytes and back. Building tests every name
 * against the ANSI page first, because one misfit makes the whole block wide, and only then writes
 * header, names and terminators. Parsing walks the same layout one code unit at a time, one byte
 * or two, and checks the bounds before each read, so a failure anywhere discards the names already
 * gathered.
 */
#include "platform/files/DropFileList.h"

#include "platform/text/CodePage.h"
#include "platform/text/Conversion.h"
#include "platform/text/Unicode.h"

namespace plat {

namespace {

// Stores the low byte first, so 20 becomes 14 00 00 00 in hex. The vector must already hold at + 4
// bytes, as nothing is grown here.
void PutDropLe32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Does no bounds check: the caller must have made sure that four bytes follow `at`.
std::uint32_t GetDropLe32(std::span<const std::uint8_t> in, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(in[at + i]) << (8 * i);
  return value;
}

// Whether the ANSI page holds the name as it stands (converting it back
// gives the same text).
bool FitsAnsiPage(const std::string& utf8) {
  const std::string ansi = Utf8ToAnsi(utf8);
  return AnsiToUtf8(ansi) == utf8;
}

}  // namespace

std::vector<std::uint8_t> BuildDropFileBlock(const DropFileList& list) {
  bool wide = false;
  for (const std::string& path : list.paths) {
    if (!FitsAnsiPage(path)) wide = true;
  }
  std::vector<std::uint8_t> block(kDropFilesHeaderBytes, 0);
  PutDropLe32(block, 0, static_cast<std::uint32_t>(kDropFilesHeaderBytes));
  PutDropLe32(block, 4, static_cast<std::uint32_t>(list.x));
  PutDropLe32(block, 8, static_cast<std::uint32_t>(list.y));
  PutDropLe32(block, 12, list.nonClient ? 1 : 0);
  PutDropLe32(block, 16, wide ? 1 : 0);
  for (const std::string& path : list.paths) {
    if (wide) {
      // Each UTF-16 unit goes out low byte first: 0x4E2D is stored as 2D 4E.
      for (char16_t unit : Utf8ToWide(path)) {
        block.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        block.push_back(static_cast<std::uint8_t>(unit >> 8));
      }
      block.push_back(0);
      block.push_back(0);
    } else {
      const std::string ansi = Utf8ToAnsi(path);
      block.insert(block.end(), ansi.begin(), ansi.end());
      block.push_back(0);
    }
  }
  // Closes the list after the last name's own NUL. The single ANSI name "a" gives 61 00 00 after
  // the header, 23 bytes in all.
  block.push_back(0);
  if (wide) block.push_back(0);
  // An empty list still carries its double terminator.
  if (list.paths.empty()) {
    block.push_back(0);
    if (wide) block.push_back(0);
  }
  return block;
}

std::vector<std::uint8_t> BuildDropFileBlock(std::span<const std::string> paths) {
  DropFileList list;
  list.paths.assign(paths.begin(), paths.end());
  return BuildDropFileBlock(list);
}

std::optional<DropFileList> ParseDropFileBlock(std::span<const std::uint8_t> block) {
  if (block.size() < kDropFilesHeaderBytes) return std::nullopt;
  const std::uint32_t offset = GetDropLe32(block, 0);
  // Names may start beyond the 20-byte header, but an offset equal to the block's size leaves no
  // unit to read and is refused.
  if (offset < kDropFilesHeaderBytes || offset >= block.size()) return std::nullopt;
  DropFileList list;
  list.x = static_cast<std::int32_t>(GetDropLe32(block, 4));
  list.y = static_cast<std::int32_t>(GetDropLe32(block, 8));
  list.nonClient = GetDropLe32(block, 12) != 0;
  const bool wide = GetDropLe32(block, 16) != 0;
  const std::size_t unit = wide ? 2 : 1;
  std::size_t pos = offset;
  // Valid only once at + unit is known to lie within the block; both loops below test that first.
  auto unitAt = [&](std::size_t at) -> std::uint32_t {
    return wide ? (block[at] | (static_cast<std::uint32_t>(block[at + 1]) << 8)) : block[at];
  };
  while (true) {
    if (pos + unit > block.size()) return std::nullopt;  // no terminator inside the block
    if (unitAt(pos) == 0) {
      // The list's closing NUL (the first name may be empty only as an
      // empty list: header, NUL, NUL).
      if (list.paths.empty()) {
        if (pos + 2 * unit > block.size() || unitAt(pos + unit) != 0) return std::nullopt;
      }
      return list;
    }
    std::size_t end = pos;
    // Stops at a NUL or where no whole unit is left; the check after the loop tells the two apart.
    while (end + unit <= block.size() && unitAt(end) != 0) {
      end += unit;
      // Counts units, not bytes, so 4096 units pass in either form and the 4097th refuses the
      // block.
      if ((end - pos) / unit > kMaxDropPathChars) return std::nullopt;
    }
    if (end + unit > block.size()) return std::nullopt;  // a name runs off the end
    if (list.paths.size() >= kMaxDropFiles) return std::nullopt;
    if (wide) {
      std::u16string name;
      for (std::size_t at = pos; at < end; at += 2) name.push_back(static_cast<char16_t>(unitAt(at)));
      list.paths.push_back(WideToUtf8(name));
    } else {
      list.paths.push_back(AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(block.data()) + pos, end - pos)));
    }
    // Steps over the name's NUL, onto either the next name or the closing NUL.
    pos = end + unit;
  }
}

}  // namespace plat
