// The skin loader on any bytes: as a packed skin file (entries, then the
// description and the pictures it names) and as a description text. What
// must hold: every reader ends, and a skin that loads keeps the bounds the
// format promises (picture sizes and cells, rectangles, lengths).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "platform/skin/SkinDescription.h"
#include "platform/skin/SkinFile.h"

namespace {

void CheckSkinBounds(const plat::SkinDescription& d) {
  if (d.objects.size() > plat::kSkinMaxObjects) std::abort();
  for (const plat::SkinObjectData& o : d.objects) {
    if (o.name.empty() || o.name.size() > plat::kSkinMaxSectionName) std::abort();
    if (o.properties.size() > plat::kSkinMaxProperties) std::abort();
    for (const auto& [key, value] : o.properties) {
      if (value.size() > plat::kSkinMaxValueBytes) std::abort();
    }
    if (o.rectSet && (o.rect.right <= o.rect.left || o.rect.bottom <= o.rect.top || o.rect.right > plat::kSkinMaxCoordinate)) {
      std::abort();
    }
    if (o.parent >= 0 && (static_cast<std::size_t>(o.parent) >= d.objects.size() || o.kind != plat::kSkinKindButton)) std::abort();
  }
  for (const plat::SkinPictureRef& p : d.pictures) {
    if (!plat::IsSkinPictureName(p.name) || p.cells < 1) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  plat::SkinError error;
  plat::LoadedSkin skin;
  if (plat::LoadSkinFromBytes(std::span<const std::uint8_t>(data, size), "fuzz.sm2", skin, error)) {
    CheckSkinBounds(skin.description);
    for (const plat::SkinPictureRef& ref : skin.description.pictures) {
      const auto it = skin.pictures.find(ref.name);
      if (it == skin.pictures.end() || !it->second.normal) std::abort();
      if (it->second.normal->Width() % static_cast<std::uint32_t>(ref.cells) != 0) std::abort();
      if (it->second.normal->Width() > plat::kSkinMaxPictureSide) std::abort();
    }
  } else if (error.message.empty()) {
    std::abort();
  }
  plat::SkinDescription description;
  if (plat::ParseSkinDescription(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.smf", description, error)) {
    CheckSkinBounds(description);
  }
  return 0;
}
