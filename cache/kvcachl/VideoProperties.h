#pragma once
// CVideoProperties: the selected range and track length of a video,
// stored as the "video" element.
#include <string>

#include "cache/kvcachl/RangeProperties.h"

namespace kvcache {

class KVCACHL_API CVideoProperties : public CRangeProperties {
 public:
  static const std::string TAG_V1_EL_VIDEO;

  CVideoProperties();
  CVideoProperties(const CVideoProperties& other) = default;
  CVideoProperties& operator=(const CVideoProperties& other) = default;
  ~CVideoProperties() override;

  std::string ToString() const override;
};

}  // namespace kvcache
