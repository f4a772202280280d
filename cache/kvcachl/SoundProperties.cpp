/*
 * Binds the shared range handling to sounds by handing the base class PropertiesType_Sounds and
 * the element name "sound".
 */
#include "cache/kvcachl/SoundProperties.h"

namespace kvcache {

const std::string CSoundProperties::TAG_V1_EL_SOUND("sound");

CSoundProperties::CSoundProperties() : CRangeProperties(PropertiesType_Sounds, "sound") {}

CSoundProperties::~CSoundProperties() = default;

std::string CSoundProperties::ToString() const { return ">> SoundProperties <<"; }

}  // namespace kvcache
