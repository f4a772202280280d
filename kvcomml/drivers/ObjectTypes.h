#pragma once
// The phone's object categories and object types: constant tables shared by
// every driver. A category is one bit with a protocol name ("PICTURES" for
// 1 ... "VTODO" for 64); an object type row ties a type tag ("JPEG") to a
// file extension ("jpg", without the dot) and a numeric type code (104).
// Row 0 stands for "no row" (no tag, no extension, code 0). Several tags
// and extensions occur in more than one row; the look-ups take the first.
// Every text comparison ignores the case of ASCII letters.
#include <cstdint>

namespace kvcomml {

struct ObjectTypeRow {
  const char* tag;
  const char* extension;
  std::uint32_t code;
};

inline constexpr std::uint32_t kObjectTypeRows = 48;

// The category's protocol name, or null for 0, an unknown bit or a
// combination of bits.
[[nodiscard]] const char* CategoryNameOf(std::uint32_t category);
// Row `row` (0 to kObjectTypeRows; row 0 and rows beyond give the empty row).
[[nodiscard]] const ObjectTypeRow& ObjectTypeAt(std::uint32_t row);
[[nodiscard]] std::uint32_t FindTypeByExtension(const char* extension);
[[nodiscard]] std::uint32_t FindTypeByTag(const char* tag);
// The tag of the type of a file with `extension` stored under `category`
// (a "gif" animation is "AGIF", a "gif" picture "FGIF"). The whole buffer
// is zeroed first; the tag is cut to size - 1 characters and terminated.
// False, the buffer left zeroed, when no row has the extension.
bool GetTypeTagFor(std::uint32_t category, const char* extension, char* buffer, std::uint32_t size);

}  // namespace kvcomml
