#include "platform/resources/ImageFormat.h"

namespace plat {

ImageFormat DetectImageFormat(std::string_view b) {
  using namespace std::string_view_literals;
  if (b.substr(0, 8) == "\x89PNG\r\n\x1a\n"sv) return ImageFormat::Png;
  // The file header of a bitmap is 14 bytes, followed by its info header.
  if (b.size() > 14 && b.substr(0, 2) == "BM"sv) return ImageFormat::Bmp;
  if (b.size() >= 6 && b.substr(0, 4) == "\0\0\1\0"sv && (b[4] != 0 || b[5] != 0)) return ImageFormat::Ico;
  return ImageFormat::Unknown;
}

const char* ImageFormatName(ImageFormat format) {
  switch (format) {
    case ImageFormat::Png: return "PNG";
    case ImageFormat::Bmp: return "BMP";
    case ImageFormat::Ico: return "ICO";
    case ImageFormat::Unknown: break;
  }
  return "unknown";
}

}  // namespace plat
