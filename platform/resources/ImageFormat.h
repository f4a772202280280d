#pragma once
// The picture formats a program's bitmaps and icons come in, told by their
// first bytes (pure): PNG by its signature, BMP by "BM", ICO by its header
// (reserved 0, type 1, at least one image). Anything else is Unknown.
#include <cstdint>
#include <string_view>

namespace plat {

enum class ImageFormat : std::uint8_t { Unknown, Png, Bmp, Ico };

[[nodiscard]] ImageFormat DetectImageFormat(std::string_view bytes);

[[nodiscard]] const char* ImageFormatName(ImageFormat format);

}  // namespace plat
