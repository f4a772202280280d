#pragma once
// Where a CDib is drawn: the user-interface layer's painter (screen,
// printer, memory picture) behind a small interface, so that the picture
// code does not depend on it.
#include <cstdint>

namespace dravinsel {

class CDib;

struct DibRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  [[nodiscard]] int width() const { return right - left; }
  [[nodiscard]] int height() const { return bottom - top; }
  friend bool operator==(const DibRect&, const DibRect&) = default;
};

// Raster operations callers pass, with their Win32 numbers.
namespace rop {
inline constexpr std::uint32_t SrcCopy = 0x00CC0020;
inline constexpr std::uint32_t Blackness = 0x00000042;
inline constexpr std::uint32_t Whiteness = 0x00FF0062;
}  // namespace rop

class DibCanvas {
 public:
  virtual ~DibCanvas() = default;
  // Draws `source` of the picture (top-down coordinates, rows read through
  // CDib::Row) stretched into `dest`; the number of lines drawn, 0 on failure.
  virtual int StretchDib(const DibRect& dest, const DibRect& source, const CDib& dib, std::uint32_t rasterOp) = 0;
  // Fills `dest` with the raster operation alone (no picture).
  virtual int FillRect(const DibRect& dest, std::uint32_t rasterOp) = 0;
  // The system's button-face colour (0x00BBGGRR), the default background.
  [[nodiscard]] virtual std::uint32_t ButtonFaceColor() const = 0;
};

}  // namespace dravinsel
