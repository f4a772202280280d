/*
 * Binds the shared range handling to videos by handing the base class PropertiesType_Video and the
 * element name "video".
 */
#include "cache/kvcachl/VideoProperties.h"

namespace kvcache {

const std::string CVideoProperties::TAG_V1_EL_VIDEO("video");

CVideoProperties::CVideoProperties() : CRangeProperties(PropertiesType_Video, "video") {}

CVideoProperties::~CVideoProperties() = default;

std::string CVideoProperties::ToString() const { return ">> VideoProperties <<"; }

}  // namespace kvcache
