#pragma once
// A model driver's media format record as the tests write them: one
// record with its limits, its default flag and its first image codec
// (203 still GIF, 36 a container taken by size), switched on.
#include <cstdint>
#include <cstring>

#include "kvcomml/KvsExports.h"

namespace shelltest {

inline void SetDriverFormat(KvsFormatRecord& f, std::uint32_t id, std::uint32_t category, const char* extensions,
                            std::uint32_t maxBytes, std::uint32_t maxWidth, std::uint32_t maxHeight,
                            std::uint32_t codec = 0, std::uint32_t isDefault = 0) {
  std::memset(&f, 0, sizeof f);
  f.FormatId = id;
  f.Category = category;
  std::strncpy(f.Extension, extensions, sizeof f.Extension - 1);
  f.MaxBytes = maxBytes;
  f.MaxWidth = maxWidth;
  f.MaxHeight = maxHeight;
  f.IsDefault = isDefault;
  f.Convertible = 1;
  if (codec != 0) {
    f.ImageCodecs[0] = codec;
    f.ImageCodecCount = 1;
  }
}

}  // namespace shelltest
