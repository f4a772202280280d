/*
 * Decodes a bitmap file held in memory: header first, then size checks, then the pixels if it has
 * one plane and one bit per pixel. Other depths return early with the header values and an empty
 * mono part. Pixel rows come out top to bottom, packed to whole bytes, with the unused bits of the
 * last byte cleared.
 */
#include "phonemanager/ui/ems/EmsBitmapFile.h"

#include <string>

namespace dravinsel {

namespace {

// Little-endian read of up to four bytes; it does not check the range, so callers must first
// compare the size of the file.
std::uint32_t BmpLe(std::string_view b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

int BmpLuminance(std::string_view b, std::size_t at) {
  // blue, green, red
  return static_cast<std::uint8_t>(b[at]) + static_cast<std::uint8_t>(b[at + 1]) * 6 +
         static_cast<std::uint8_t>(b[at + 2]) * 3;
}

}  // namespace

std::optional<EmsBitmapFileInfo> ReadEmsBitmapFile(std::string_view b) {
  // 26 bytes are the 14-byte file header plus the 12-byte header, the least that the reads below
  // need.
  if (b.size() < 26 || b[0] != 'B' || b[1] != 'M') return std::nullopt;
  const std::uint32_t dataOffset = BmpLe(b, 10, 4);
  const std::uint32_t headerSize = BmpLe(b, 14, 4);
  EmsBitmapFileInfo info;
  std::int64_t height = 0;
  std::uint32_t compression = 0;
  std::size_t paletteAt = 14 + headerSize;
  int paletteEntrySize = 4;
  if (headerSize == 12) {
    info.width = static_cast<int>(BmpLe(b, 18, 2));
    height = static_cast<std::int16_t>(BmpLe(b, 20, 2));
    info.planes = static_cast<int>(BmpLe(b, 22, 2));
    info.bitsPerPixel = static_cast<int>(BmpLe(b, 24, 2));
    paletteEntrySize = 3;
  } else if (headerSize >= 40 && b.size() >= 14 + 40) {
    info.width = static_cast<std::int32_t>(BmpLe(b, 18, 4));
    height = static_cast<std::int32_t>(BmpLe(b, 22, 4));
    info.planes = static_cast<int>(BmpLe(b, 26, 2));
    info.bitsPerPixel = static_cast<int>(BmpLe(b, 28, 2));
    compression = BmpLe(b, 30, 4);
  } else {
    return std::nullopt;
  }
  const bool topDown = height < 0;
  // The height is held in 64 bits so that negating the lowest 32-bit value cannot overflow.
  if (topDown) height = -height;
  if (info.width <= 0 || height <= 0 || info.width > kMaxEmsBitmapSide || height > kMaxEmsBitmapSide) {
    return std::nullopt;
  }
  info.height = static_cast<int>(height);
  if (info.planes != 1 || info.bitsPerPixel != 1) return info;  // told, not unpacked
  if (compression != 0) return std::nullopt;

  // Which palette entry is the lighter one decides what a set bit means.
  bool invert = false;
  if (paletteAt + 2 * static_cast<std::size_t>(paletteEntrySize) <= b.size()) {
    // A set bit selects the second entry, so the bits are flipped when the first one is lighter.
    invert = BmpLuminance(b, paletteAt) > BmpLuminance(b, paletteAt + static_cast<std::size_t>(paletteEntrySize));
  }
  // File rows are padded to four bytes, the result's rows only to one: a width of 72 gives a
  // stride of 12 and 9 row bytes.
  const std::size_t stride = ((static_cast<std::size_t>(info.width) + 31) / 32) * 4;
  const std::size_t rowBytes = (static_cast<std::size_t>(info.width) + 7) / 8;
  // Dividing what is left by the stride proves that all rows fit before any is read.
  if (dataOffset > b.size() || (b.size() - dataOffset) / stride < static_cast<std::size_t>(info.height)) {
    return std::nullopt;
  }
  info.mono.width = static_cast<std::uint16_t>(info.width);
  info.mono.height = static_cast<std::uint16_t>(info.height);
  info.mono.bits.assign(rowBytes * static_cast<std::size_t>(info.height), 0);
  // A width of 12 takes 2 bytes with 4 spare bits, so the mask is 0xF0. It is applied after the
  // inversion, which would otherwise set the padding bits.
  const int spare = static_cast<int>(rowBytes * 8) - info.width;
  const std::uint8_t lastMask = static_cast<std::uint8_t>(0xFF << spare);
  for (int y = 0; y < info.height; ++y) {
    const int fileRow = topDown ? y : info.height - 1 - y;
    const std::size_t from = dataOffset + static_cast<std::size_t>(fileRow) * stride;
    for (std::size_t x = 0; x < rowBytes; ++x) {
      std::uint8_t v = static_cast<std::uint8_t>(b[from + x]);
      if (invert) v = static_cast<std::uint8_t>(~v);
      if (x + 1 == rowBytes) v &= lastMask;
      info.mono.bits[static_cast<std::size_t>(y) * rowBytes + x] = v;
    }
  }
  return info;
}

}  // namespace dravinsel
