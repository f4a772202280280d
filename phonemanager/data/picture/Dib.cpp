/*
 * Keeps a bitmap as one packed block and draws it through a DibCanvas. Stream, file, resource and
 * picture sources all end in Attach when they succeed; it has LayoutOf check the header and then
 * sets the fields derived from it. Those fields describe block_ alone, so they change only
 * together with it, in Reset and Attach. Row, colourTable and Draw rely on the sizes checked there
 * and do not check them again. Loading clears the transparent index and the background colour, so
 * both must be set after the picture is loaded.
 */
#include "phonemanager/data/picture/Dib.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>

namespace dravinsel {
namespace {

// Put together byte by byte, because header fields may lie at unaligned addresses (the pixel
// offset is at byte 10 of the file header) and are little-endian whatever the processor.
std::uint32_t ReadU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t ReadU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// What an information header says about the block that must follow it.
struct Layout {
  int width = 0;
  int height = 0;  // rows
  bool topDown = false;
  int bitsPerPixel = 0;
  // Bytes from the start of one row to the next, padding included.
  std::uint64_t stride = 0;
  // Entries in the colour table; may be above 0 even for 16 bits or more, where the table only
  // moves the rows further back.
  std::uint64_t colours = 0;
  std::uint64_t tableBytes = 0;
  std::uint64_t imageBytes = 0;
};

// Limit for the rows alone, 2 GiB. It is tested before ReadBmp and FromBitmap allocate, so a
// header with absurd sizes is refused rather than asked of the heap.
constexpr std::uint64_t kMaxImageBytes = std::uint64_t{1} << 31;

// Reads 40 bytes without a length check, so the caller must have that many. It judges the header
// only: whether the table and rows are really there is left to Attach, which compares sizes, and
// ReadBmp, which reads them.
std::optional<Layout> LayoutOf(const std::uint8_t* header) {
  if (ReadU32(header) != CDib::kInfoHeaderSize) return std::nullopt;
  const auto width = static_cast<std::int32_t>(ReadU32(header + 4));
  const auto height = static_cast<std::int32_t>(ReadU32(header + 8));
  const std::uint16_t bits = ReadU16(header + 14);
  const std::uint32_t compression = ReadU32(header + 16);
  const std::uint32_t used = ReadU32(header + 32);
  // INT32_MIN has no positive counterpart in 32 bits, so negating it for the row count below would
  // overflow.
  if (width <= 0 || height == 0 || height == INT32_MIN || compression != 0) return std::nullopt;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return std::nullopt;
  Layout l;
  l.width = width;
  l.topDown = height < 0;
  l.height = height < 0 ? -height : height;
  l.bitsPerPixel = bits;
  l.stride = CDib::StrideFor(static_cast<std::uint64_t>(width), bits);
  // A colour count of 0 in the header means a full table: 4 bits give 16 entries, 64 bytes. Above
  // 8 bits it means no table.
  const std::uint64_t natural = bits <= 8 ? (std::uint64_t{1} << bits) : 0;
  l.colours = used != 0 ? used : natural;
  if (bits <= 8 && l.colours > natural) return std::nullopt;
  // Pixels of 16 bits or more do not index the table; the cap keeps it to 1024 bytes at most.
  if (bits > 8 && l.colours > 256) return std::nullopt;
  l.tableBytes = l.colours * 4;
  // Cannot wrap: with width and height both at 2^31 - 1 and 32 bits, the product is 4 × (2^31 -
  // 1)², still below 2^64, so the test that follows sees the true size.
  l.imageBytes = l.stride * static_cast<std::uint64_t>(l.height);
  if (l.imageBytes > kMaxImageBytes) return std::nullopt;
  return l;
}

// A short read counts as failure. On a good stream n = 0 succeeds, which ReadBmp needs for bitmaps
// without a colour table.
bool ReadExactly(std::istream& in, std::uint8_t* out, std::uint64_t n) {
  in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(n));
  return static_cast<std::uint64_t>(in.gcount()) == n;
}

}  // namespace

// Rounds the row up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
// words, 16 bytes, of which 15 hold pixels.
std::uint64_t CDib::StrideFor(std::uint64_t width, std::uint32_t bitsPerPixel) {
  return (width * bitsPerPixel + 31) / 32 * 4;
}

void CDib::Reset() {
  block_.clear();
  block_.shrink_to_fit();
  width_ = height_ = bitsPerPixel_ = 0;
  topDown_ = false;
  stride_ = colourCount_ = bitsOffset_ = 0;
  transparentIndex_ = -1;
  backgroundSet_ = false;
  background_ = 0;
}

// The old picture is gone before the new block is looked at, so a refusal leaves the object empty,
// not unchanged. Bytes beyond the last row are accepted and kept.
bool CDib::Attach(std::vector<std::uint8_t> block) {
  Reset();
  if (block.empty()) return true;
  if (block.size() < kInfoHeaderSize) return false;
  const auto layout = LayoutOf(block.data());
  // The layout limits the table to 1024 bytes and the rows to 2 GiB, so this sum cannot wrap.
  if (!layout || kInfoHeaderSize + layout->tableBytes + layout->imageBytes > block.size()) return false;
  block_ = std::move(block);
  width_ = layout->width;
  height_ = layout->height;
  topDown_ = layout->topDown;
  bitsPerPixel_ = layout->bitsPerPixel;
  stride_ = static_cast<std::size_t>(layout->stride);
  colourCount_ = static_cast<std::size_t>(layout->colours);
  bitsOffset_ = kInfoHeaderSize + static_cast<std::size_t>(layout->tableBytes);
  return true;
}

bool CDib::ReadBmp(std::istream& in) {
  Reset();
  // The pixel offset counts from the file header, not from the start of the stream, so a bitmap
  // that begins in mid-stream needs this position for the seek.
  const std::streampos start = in.tellg();
  std::uint8_t fileHeader[kFileHeaderSize];
  std::uint8_t info[kInfoHeaderSize];
  if (!ReadExactly(in, fileHeader, sizeof fileHeader) || ReadU16(fileHeader) != kBmpType) return false;
  if (!ReadExactly(in, info, sizeof info)) return false;
  const auto layout = LayoutOf(info);
  if (!layout) return false;
  const std::uint64_t pixelOffset = ReadU32(fileHeader + 10);
  std::vector<std::uint8_t> block(kInfoHeaderSize + layout->tableBytes + layout->imageBytes);
  std::memcpy(block.data(), info, sizeof info);
  if (!ReadExactly(in, block.data() + kInfoHeaderSize, layout->tableBytes)) return false;
  const std::uint64_t tableEnd = kFileHeaderSize + kInfoHeaderSize + layout->tableBytes;
  // Seeks only over a gap. With 256 colours the table ends at 14 + 40 + 1024 = 1078; an offset of
  // 1078 needs no seek, and one of 1100 skips 22 bytes. The gap is not stored, so the rows always
  // follow the table in the block.
  if (pixelOffset > tableEnd) {
    in.seekg(start + static_cast<std::streamoff>(pixelOffset));
    if (!in) return false;
  }
  if (!ReadExactly(in, block.data() + kInfoHeaderSize + layout->tableBytes, layout->imageBytes)) return false;
  return Attach(std::move(block));
}

bool CDib::LoadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // ReadBmp, which would clear the old picture, is not reached on this path.
    Reset();
    return false;
  }
  return ReadBmp(in);
}

// Unlike Attach, an empty resource is a failure here. The span must not point into this object's
// own block, which is cleared before the copy is made.
bool CDib::LoadResource(std::span<const std::uint8_t> resource) {
  Reset();
  if (resource.size() < kInfoHeaderSize) return false;
  return Attach(std::vector<std::uint8_t>(resource.begin(), resource.end()));
}

std::span<const std::uint8_t> CDib::colourTable() const {
  if (block_.empty()) return {};
  return {block_.data() + kInfoHeaderSize, colourCount_ * 4};
}

// The pointer covers rowStride() bytes and holds until the block is replaced or cleared. In a
// bottom-up picture of 10 rows, y = 0 is stored row 9; top-down rows are stored in the order asked
// for.
const std::uint8_t* CDib::Row(int y) const {
  if (block_.empty() || y < 0 || y >= height_) return nullptr;
  const auto stored = static_cast<std::size_t>(topDown_ ? y : height_ - 1 - y);
  return block_.data() + bitsOffset_ + stored * stride_;
}

// The byte orders differ: the argument has red in its low byte, the table stores blue first. So
// 0x000000FF matches the entry 00 00 FF; the reserved byte is not compared.
void CDib::FindTransparentIndex(std::uint32_t colour) {
  transparentIndex_ = -1;
  const auto table = colourTable();
  const auto red = static_cast<std::uint8_t>(colour), green = static_cast<std::uint8_t>(colour >> 8),
             blue = static_cast<std::uint8_t>(colour >> 16);
  for (std::size_t i = 0; i < colourCount_; ++i) {
    if (table[i * 4] == blue && table[i * 4 + 1] == green && table[i * 4 + 2] == red) {
      transparentIndex_ = static_cast<int>(i);
      return;
    }
  }
}

// Takes effect only in a Draw with a valid transparent index; until it is called, Draw uses the
// canvas's button-face colour.
void CDib::SetTransparentColor(std::uint32_t colour) {
  background_ = colour;
  backgroundSet_ = true;
}

bool CDib::FromBitmap(const BitmapSource& bitmap) {
  Reset();
  if (bitmap.width <= 0 || bitmap.height <= 0 || bitmap.depth <= 0 || !bitmap.pixel) return false;
  const int bits = bitmap.depth >= 9 ? 24 : bitmap.depth >= 5 ? 8 : bitmap.depth >= 3 ? 4 : 1;
  const std::size_t colours = bits <= 8 ? std::size_t{1} << bits : 0;
  const std::uint64_t stride = StrideFor(static_cast<std::uint64_t>(bitmap.width), static_cast<std::uint32_t>(bits));
  const std::uint64_t imageBytes = stride * static_cast<std::uint64_t>(bitmap.height);
  if (imageBytes > kMaxImageBytes) return false;
  // The zero fill matters: it leaves compression and colour count at 0 (uncompressed, full table),
  // missing colours black and the padding clear, and the pixel loop ORs its bits into it.
  std::vector<std::uint8_t> block(kInfoHeaderSize + colours * 4 + static_cast<std::size_t>(imageBytes), 0);
  const auto put32 = [&block](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) block[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put32(0, kInfoHeaderSize);
  put32(4, static_cast<std::uint32_t>(bitmap.width));
  put32(8, static_cast<std::uint32_t>(bitmap.height));  // positive: rows bottom-up
  block[12] = 1;                                         // one plane
  block[14] = static_cast<std::uint8_t>(bits);
  put32(20, static_cast<std::uint32_t>(imageBytes));
  for (std::size_t i = 0; i < colours && i < bitmap.colours.size(); ++i) {
    const std::uint32_t c = bitmap.colours[i];
    std::uint8_t* entry = block.data() + kInfoHeaderSize + i * 4;
    entry[0] = static_cast<std::uint8_t>(c >> 16);  // blue, green, red, reserved
    entry[1] = static_cast<std::uint8_t>(c >> 8);
    entry[2] = static_cast<std::uint8_t>(c);
  }
  const std::size_t rowsAt = kInfoHeaderSize + colours * 4;
  for (int y = 0; y < bitmap.height; ++y) {
    std::uint8_t* row = block.data() + rowsAt + static_cast<std::size_t>(bitmap.height - 1 - y) * stride;
    for (int x = 0; x < bitmap.width; ++x) {
      const std::uint32_t value = bitmap.pixel(x, y);
      const auto ux = static_cast<std::size_t>(x);
      if (bits == 24) {
        row[ux * 3] = static_cast<std::uint8_t>(value >> 16);
        row[ux * 3 + 1] = static_cast<std::uint8_t>(value >> 8);
        row[ux * 3 + 2] = static_cast<std::uint8_t>(value);
        continue;
      }
      // The modulo keeps the index within its own bits, so it cannot spill into a neighbouring
      // pixel.
      const auto index = static_cast<std::uint8_t>(value % colours);
      const std::size_t bit = ux * static_cast<std::size_t>(bits);
      // With 1 bit per pixel, x = 10 is bit 10: byte 1, shift 8 - 1 - 2 = 5. With 4 bits, x = 0
      // gets shift 4 and x = 1 shift 0.
      const int shift = 8 - bits - static_cast<int>(bit % 8);  // the first pixel in the high bits
      row[bit / 8] |= static_cast<std::uint8_t>(index << shift);
    }
  }
  return Attach(std::move(block));
}

// Not const, because a transparent entry is overwritten in the block while the canvas reads it.
// Without a picture the rectangle is filled by the raster operation alone.
int CDib::Draw(DibCanvas& canvas, const DibRect& dest, const DibRect& source, std::uint32_t rasterOp) {
  if (block_.empty()) return canvas.FillRect(dest, rasterOp);
  if (transparentIndex_ < 0 || static_cast<std::size_t>(transparentIndex_) >= colourCount_) {
    return canvas.StretchDib(dest, source, *this, rasterOp);
  }
  // The entry is drawn in the background colour for this draw only.
  std::uint8_t* entry = block_.data() + kInfoHeaderSize + static_cast<std::size_t>(transparentIndex_) * 4;
  std::uint8_t saved[4];
  std::memcpy(saved, entry, 4);
  const std::uint32_t colour = backgroundSet_ ? background_ : canvas.ButtonFaceColor();
  entry[0] = static_cast<std::uint8_t>(colour >> 16);
  entry[1] = static_cast<std::uint8_t>(colour >> 8);
  entry[2] = static_cast<std::uint8_t>(colour);
  const int lines = canvas.StretchDib(dest, source, *this, rasterOp);
  std::memcpy(entry, saved, 4);
  return lines;
}

// The smaller of the two scales wins, rounded down: 640 × 480 into 200 × 200 gives 31 and 41, so
// 31. Small pictures are enlarged, as nothing caps the scale at 100. The floor of 5 outranks the
// limits: 10000 pixels into 100 would be 1 %, but become 500 pixels.
int CDib::ScalePercent(int maxWidth, int maxHeight) const {
  if (width_ <= 0 || height_ <= 0) return 100;
  std::optional<int> scale;
  if (maxWidth > 0) scale = static_cast<int>(static_cast<std::int64_t>(maxWidth) * 100 / width_);
  if (maxHeight > 0) {
    const auto byHeight = static_cast<int>(static_cast<std::int64_t>(maxHeight) * 100 / height_);
    scale = scale ? std::min(*scale, byHeight) : byHeight;
  }
  return std::max(scale.value_or(100), 5);
}

// Sizes round down as well: 640 × 480 at 31 % is drawn 198 × 148.
int CDib::DrawScaled(DibCanvas& canvas, int x, int y, int maxWidth, int maxHeight) {
  const int scale = ScalePercent(maxWidth, maxHeight);
  const DibRect dest{x, y, x + width_ * scale / 100, y + height_ * scale / 100};
  return Draw(canvas, dest, DibRect{0, 0, width_, height_}, rop::SrcCopy);
}

// A picture larger than the rectangle gets a negative offset and hangs over equally on both sides:
// 300 wide in 100 starts 100 to the left.
int CDib::DrawCentered(DibCanvas& canvas, const DibRect* rect) {
  int x = 0, y = 0;
  if (rect != nullptr) {
    x = rect->left + (rect->width() - width_) / 2;
    y = rect->top + (rect->height() - height_) / 2;
  }
  return Draw(canvas, DibRect{x, y, x + width_, y + height_}, DibRect{0, 0, width_, height_}, rop::SrcCopy);
}

}  // namespace dravinsel
