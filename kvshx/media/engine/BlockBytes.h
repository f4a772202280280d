#pragma once
// Little-endian fields of the format blocks the records carry.
#include <cstdint>

namespace kvshx {

inline void PutBlock16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutBlock32(std::uint8_t* p, std::uint32_t v) {
  PutBlock16(p, v);
  PutBlock16(p + 2, v >> 16);
}

}  // namespace kvshx
