#pragma once
// The upper halves (bytes 0x80..0xFF) of the code pages that have tables of
// our own; the lower half of both is ASCII. The bytes a page leaves
// undefined hold the C1 control of the same number.
namespace plat {

extern const char16_t kWindows1252High[128];
extern const char16_t kWindows1250High[128];

}  // namespace plat
