#pragma once
// Pictures of the program's resources (bitmaps and icons compiled in with
// its resource script, platform/resources) and the system's standard icons.
// A missing id or a picture that cannot be decoded gives a null image.
#include <QIcon>
#include <QImage>
#include <cstdint>

namespace plat::ui {

[[nodiscard]] QImage LoadBitmapResource(std::uint32_t id);
[[nodiscard]] QImage LoadIconResource(std::uint32_t id);
// IDI_QUESTION, IDI_ASTERISK, IDI_EXCLAMATION, IDI_HAND, IDI_APPLICATION.
[[nodiscard]] QIcon StandardIcon(int idi);

}  // namespace plat::ui
