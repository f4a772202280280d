#pragma once
// CSoundProperties: the selected range and track length of a sound,
// stored as the "sound" element.
#include <string>

#include "cache/kvcachl/RangeProperties.h"

namespace kvcache {

class KVCACHL_API CSoundProperties : public CRangeProperties {
 public:
  static const std::string TAG_V1_EL_SOUND;

  CSoundProperties();
  CSoundProperties(const CSoundProperties& other) = default;
  CSoundProperties& operator=(const CSoundProperties& other) = default;
  ~CSoundProperties() override;

  std::string ToString() const override;
};

}  // namespace kvcache
