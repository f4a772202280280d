#pragma once
// The packed skin file (".sm2"): the description text and its pictures in
// one file (pure, no I/O; docs/skin-format.md).
//
//   8 bytes   "NUVSKIN" and 0x1A
//   2 bytes   version, little-endian: 1
//   2 bytes   number of entries, 1 to 256
//   then each entry: 1 byte name length (1 to 64), the name, 4 bytes size
//   (little-endian), the entry's bytes
//
// The entry "skin.txt" is the description; the others are the pictures it
// names. A reader never trusts a length: every name and size is checked
// against what is left of the file, so a cut-short or padded file is
// refused with where it goes wrong ("entry 3 of 7 (welcome.jpg) needs 81234
// bytes, 1200 are left"). Names must be picture names (SkinDescription.h)
// or "skin.txt", once each.
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/skin/SkinDescription.h"

namespace plat {

inline constexpr std::string_view kSkinPackageMagic{"NUVSKIN\x1A", 8};
inline constexpr std::string_view kSkinDescriptionEntry = "skin.txt";
inline constexpr std::size_t kSkinMaxPackageEntries = 256;
// A whole skin file, packed or a folder's pictures together.
inline constexpr std::size_t kSkinMaxFileBytes = 16 * 1024 * 1024;

struct SkinPackageEntry {
  std::string name;
  std::string bytes;
};

// Entries by name (as written), or false with `error` saying why.
[[nodiscard]] bool ReadSkinPackage(std::span<const std::uint8_t> bytes, std::string_view fileName,
                                   std::map<std::string, std::string>& entries, SkinError& error);

// The packed form of the entries, in their order; empty when one does not
// fit the format (a bad name, a name given twice, too many entries, a size
// past the limit).
[[nodiscard]] std::string WriteSkinPackage(const std::vector<SkinPackageEntry>& entries);

[[nodiscard]] bool LooksLikeSkinPackage(std::span<const std::uint8_t> bytes);

}  // namespace plat
