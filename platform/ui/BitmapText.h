#pragma once
// Text drawn onto and measured for a platform bitmap (the picture overlays:
// a caption on a picture, a label on a preview). The bitmap is painted in
// place through its own pixels, 24-bit and 32-bit ones; an indexed bitmap
// cannot be drawn on. Text is UTF-8.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/image/Bitmap.h"
#include "platform/ui/Font.h"
#include "platform/ui/UiTypes.h"

namespace plat::ui {

// Draws `text` with its top-left corner at (x, y) in one ARGB colour,
// antialiased over what the bitmap holds. InvalidParameter for an indexed
// bitmap or an invalid font, WrongState for a locked one.
plat::ImageStatus DrawBitmapText(plat::Bitmap& bitmap, std::string_view text, int x, int y, const Font& font,
                                 std::uint32_t argb);

// The width and height the text takes in the font, in pixels.
[[nodiscard]] Size MeasureBitmapText(std::string_view text, const Font& font);

// The text as it fits in `width` pixels of the font: whole, or cut with an
// ellipsis ("…") at its end.
[[nodiscard]] std::string ElideBitmapText(std::string_view text, const Font& font, int width);

}  // namespace plat::ui
