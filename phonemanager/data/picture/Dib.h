#pragma once
// A device-independent bitmap held in one block of memory: a 40-byte
// information header, the colour table and the pixel rows, as in a ".bmp"
// file after its file header. The phone status panel, the options sheet and
// printing draw it scaled or centred, with one palette colour optionally
// drawn in the background colour.
//
// Accepted: the 40-byte information header, uncompressed pixels of 1, 4, 8,
// 16, 24 or 32 bits, rows bottom-up (positive height, as files hold them)
// or top-down (negative height). A block is accepted only when its colour
// table and all its rows fit in it (sizes computed in 64 bits; a colour
// count above 2^bits is refused), so drawing can never read past it.
//
// Failure modes: Attach, ReadBmp, LoadFile and LoadResource return false
// and leave the object empty for a block, file or resource that is not such
// a bitmap or is cut short; nothing throws but std::bad_alloc.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <span>
#include <vector>

#include "phonemanager/data/picture/DibCanvas.h"

namespace dravinsel {

// A picture of the user-interface layer as CDib::FromBitmap reads it (the
// shell makes one from a screen or memory picture): its size, its depth
// (planes × bits per pixel), for a depth up to 8 its colour table
// (0x00BBGGRR), and each pixel counted from the top, as an index into that
// table (depth up to 8) or as 0x00BBGGRR.
struct BitmapSource {
  int width = 0;
  int height = 0;
  int depth = 0;
  std::vector<std::uint32_t> colours;
  std::function<std::uint32_t(int x, int y)> pixel;
};

class CDib {
 public:
  static constexpr std::size_t kInfoHeaderSize = 40;
  static constexpr std::size_t kFileHeaderSize = 14;
  static constexpr std::uint16_t kBmpType = 19778;  // "BM"

  // Takes a packed bitmap block; an empty block just clears. False (and
  // empty) when the block is not an accepted bitmap.
  bool Attach(std::vector<std::uint8_t> block);
  void Reset();
  void Free() { Reset(); }

  // Reads a ".bmp" file from the stream's position: the file header, then
  // the information header and colour table, then the rows from the pixel
  // offset the file header gives (gaps after the colour table are skipped).
  bool ReadBmp(std::istream& in);
  bool LoadFile(const std::filesystem::path& path);
  // A bitmap resource: an information header, colour table and rows.
  bool LoadResource(std::span<const std::uint8_t> resource);
  // A new block made from the picture: a depth of 9 or more becomes 24 bits
  // without colour table, 5-8 becomes 8 bits with 256 colours, 3-4 four bits
  // with 16, 1-2 one bit with 2; the rows bottom-up. Colours the picture's
  // table lacks stay black; an index beyond the block's table is taken
  // modulo its size. False (and empty) for a picture without size, depth or
  // pixels, or one too large to hold.
  bool FromBitmap(const BitmapSource& bitmap);

  // The first colour-table entry of that colour (0x00BBGGRR) becomes the
  // transparent index; -1 when none or without colour table.
  void FindTransparentIndex(std::uint32_t colour);
  void SetTransparentColor(std::uint32_t colour);

  int Draw(DibCanvas& canvas, const DibRect& dest, const DibRect& source, std::uint32_t rasterOp = rop::SrcCopy);
  // At most maxWidth × maxHeight (each only when > 0), in whole percent,
  // at least 5 %; the whole picture.
  int DrawScaled(DibCanvas& canvas, int x, int y, int maxWidth, int maxHeight);
  // At its own size, centred in the rectangle, or at the origin.
  int DrawCentered(DibCanvas& canvas, const DibRect* rect = nullptr);
  // The scale DrawScaled uses, in percent.
  [[nodiscard]] int ScalePercent(int maxWidth, int maxHeight) const;

  [[nodiscard]] bool IsValid() const { return !block_.empty(); }
  [[nodiscard]] int width() const { return width_; }
  [[nodiscard]] int height() const { return height_; }  // rows, always positive
  [[nodiscard]] int bitsPerPixel() const { return bitsPerPixel_; }
  [[nodiscard]] std::size_t rowStride() const { return stride_; }
  [[nodiscard]] std::size_t colourCount() const { return colourCount_; }
  // Colour-table entries as stored: blue, green, red, reserved.
  [[nodiscard]] std::span<const std::uint8_t> colourTable() const;
  // Row y counted from the top of the picture.
  [[nodiscard]] const std::uint8_t* Row(int y) const;
  [[nodiscard]] int transparentIndex() const { return transparentIndex_; }
  [[nodiscard]] const std::vector<std::uint8_t>& block() const { return block_; }

  // Bytes a row of that width and depth takes: (width × bits + 31) / 32 × 4.
  [[nodiscard]] static std::uint64_t StrideFor(std::uint64_t width, std::uint32_t bitsPerPixel);

 private:
  std::vector<std::uint8_t> block_;
  int width_ = 0;
  int height_ = 0;
  bool topDown_ = false;
  int bitsPerPixel_ = 0;
  std::size_t stride_ = 0;
  std::size_t colourCount_ = 0;
  std::size_t bitsOffset_ = 0;
  int transparentIndex_ = -1;
  bool backgroundSet_ = false;
  std::uint32_t background_ = 0;
};

}  // namespace dravinsel
