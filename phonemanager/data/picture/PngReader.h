#pragma once
// Reads a ".png" file into a top-down bitmap section for the contact photo
// preview, through libpng.
//
// Samples are reduced to 8 bits, palettes and low-depth grey expanded,
// transparency turned into an alpha channel, and red and blue swapped, so a
// colour picture comes out as blue, green, red (and alpha) bytes per pixel:
// 24 or 32 bits. Grey pictures give 8 bits (grey) or 16 bits (grey, alpha)
// per pixel, without a colour table. Rows are (width × bits + 31) / 32 × 4
// bytes apart.
//
// Failure modes: nothing (std::nullopt) for a file that cannot be opened,
// is not a PNG, is damaged or cut short, or is larger than 16384 pixels a
// side; libpng's own checks (CRCs, chunk sizes) apply.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace dravinsel {

struct BitmapSection {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
  std::size_t stride = 0;
  std::vector<std::uint8_t> bits;  // top-down rows
};

inline constexpr std::uint32_t kMaxPngSide = 16384;

[[nodiscard]] std::optional<BitmapSection> LoadPngFile(const std::filesystem::path& path);

}  // namespace dravinsel
