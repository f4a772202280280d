#pragma once
// The program's own EMS media texts, as its resources of the types
// "ANIMATION" (the fifteen predefined animations, each naming four bitmap
// resources as frames) and "IMELODY" (the ten built-in tunes), in resource
// number order.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace dravinsel {

struct EmsTextResource {
  std::uint32_t id;
  std::string_view text;
};

// Frames of predefined animation n: bitmaps kEmsFrameBitmapBase + 4 n + 0..3.
inline constexpr std::uint32_t kEmsFrameBitmapBase = 3200;

[[nodiscard]] std::span<const EmsTextResource> EmsAnimationResources();
[[nodiscard]] std::span<const EmsTextResource> EmsMelodyResources();
[[nodiscard]] std::optional<std::string_view> FindEmsAnimationResource(std::uint32_t id);
[[nodiscard]] std::optional<std::string_view> FindEmsMelodyResource(std::uint32_t id);

}  // namespace dravinsel
