#pragma once
// What the SMS/EMS codec reads of the phone manager's EMS media libraries.
//
// The picture, animation and melody libraries belong to the message windows;
// they implement these interfaces so that the codec can look an object up by
// the name that stands in a composer tag. A lookup answers a copy of what the
// codec needs (kind, bitmaps, melody bytes), so the codec never holds on to a
// library's objects. Names compare exactly, case included; the first entry
// of a name wins.
//
// Bitmaps are one bit per pixel, rows from the top, (width + 7) / 8 octets a
// row without padding, the leftmost pixel in the most significant bit, and a
// set bit is a white pixel (the convention of a one-bit bitmap whose palette
// starts with black). The codec inverts them for the air interface, where a
// set bit is black.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravinsel {

struct EmsMonoBitmap {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::vector<std::uint8_t> bits;  // height rows of (width + 7) / 8 octets
};

struct EmsPictureInfo {
  int kind = 0;  // 0 a 16x16 picture, 1 a 32x32 picture, 2 any other size
  EmsMonoBitmap bitmap;
};

struct EmsAnimationInfo {
  int kind = 0;               // 0 small (8x8 frames), 1 large (16x16 frames), 2 predefined
  int predefinedNumber = 0;   // kind 2
  std::array<EmsMonoBitmap, 4> frames;
};

struct EmsMelodyInfo {
  int kind = 0;               // 0 a predefined sound, any other value a user melody
  int predefinedNumber = 0;   // kind 0
  std::string imelody;        // user melody: the iMelody bytes
};

class EmsPictureLibrary {
 public:
  virtual ~EmsPictureLibrary() = default;
  [[nodiscard]] virtual std::optional<EmsPictureInfo> FindByName(std::string_view name) const = 0;
};

class EmsAnimationLibrary {
 public:
  virtual ~EmsAnimationLibrary() = default;
  [[nodiscard]] virtual std::optional<EmsAnimationInfo> FindByName(std::string_view name) const = 0;
};

class EmsMelodyLibrary {
 public:
  virtual ~EmsMelodyLibrary() = default;
  [[nodiscard]] virtual std::optional<EmsMelodyInfo> FindByName(std::string_view name) const = 0;
};

}  // namespace dravinsel
