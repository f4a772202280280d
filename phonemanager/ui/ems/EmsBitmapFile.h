#pragma once
// Reading a Windows bitmap file (".bmp") for the EMS picture library (pure).
//
// The header tells the planes, bits per pixel and size of any bitmap; the
// pixels are only unpacked for one-bit bitmaps, the only kind an EMS
// message carries, into EmsMonoBitmap's rows (a set bit is the lighter of the
// two palette colours, so a palette that starts with white is inverted).
// Bottom-up and top-down files are both read; both the old 12-byte header
// and the 40-byte and longer ones.
//
// Everything in the file is outside input: sizes are bounded (at most
// kMaxEmsBitmapSide pixels a side) and every row must lie inside the file.
// Failure modes: nothing for a file that is not a bitmap, is cut short or
// is compressed.
#include <cstdint>
#include <optional>
#include <string_view>

#include "phonemanager/access/text/EmsMediaLibrary.h"

namespace dravinsel {

inline constexpr int kMaxEmsBitmapSide = 4096;

struct EmsBitmapFileInfo {
  int planes = 0;
  int bitsPerPixel = 0;
  int width = 0;
  int height = 0;
  EmsMonoBitmap mono;  // one-bit bitmaps only
};

[[nodiscard]] std::optional<EmsBitmapFileInfo> ReadEmsBitmapFile(std::string_view bytes);

}  // namespace dravinsel
