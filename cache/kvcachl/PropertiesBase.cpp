/*
 * Holds the type and the extra-information flag shared by the picture, sound and video settings,
 * and carries changes to the device document. A write goes from the properties to the parent item,
 * then to its device; if either link is null, only the field changes.
 */
#include "cache/kvcachl/PropertiesBase.h"

#include "cache/kvcachl/CacheDevice.h"
#include "cache/kvcachl/CacheXml.h"
#include "cache/kvcachl/ObjectItem.h"

namespace kvcache {

// The known types are separate bits, so they can be tested with a mask.
const std::uint32_t CPropertiesBase::PropertiesType_Unknwon(0);
const std::uint32_t CPropertiesBase::PropertiesType_Image(2);
const std::uint32_t CPropertiesBase::PropertiesType_Sounds(4);
const std::uint32_t CPropertiesBase::PropertiesType_Video(8);

const std::string CPropertiesBase::TAG_V1_ATT_VALID("extra-infos");
const std::string CPropertiesBase::VAL_V1_ATT_VALID_TRUE("true");
const std::string CPropertiesBase::VAL_V1_ATT_VALID_FALSE("false");

CPropertiesBase::~CPropertiesBase() = default;

// For type 2, mask 2 matches but mask 6 does not, since all its bits are required; mask 0 matches
// any type.
bool CPropertiesBase::IsType(std::uint32_t mask) const { return (m_type & mask) == mask; }

std::uint32_t CPropertiesBase::get_Type() const { return m_type; }

void CPropertiesBase::put_Type(std::uint32_t value) { m_type = value; }

bool CPropertiesBase::IsValidExtraInfo() const { return m_extraInfoValid; }

void CPropertiesBase::EnableExtraInfo() {
  m_extraInfoValid = true;
  const std::string element = ElementNameOfType();
  if (!element.empty()) UpdateItemAttribute("/" + element, TAG_V1_ATT_VALID.c_str(), VAL_V1_ATT_VALID_TRUE);
}

void CPropertiesBase::DisableExtraInfo() {
  m_extraInfoValid = false;
  const std::string element = ElementNameOfType();
  // A type without an element name changes the flag only.
  if (!element.empty()) UpdateItemAttribute("/" + element, TAG_V1_ATT_VALID.c_str(), VAL_V1_ATT_VALID_FALSE);
}

std::string CPropertiesBase::GetExtraInfoXMLV1Value() const {
  return m_extraInfoValid ? VAL_V1_ATT_VALID_TRUE : VAL_V1_ATT_VALID_FALSE;
}

// Compares whole values, not bits, so a combined type such as 6 gives "".
std::string CPropertiesBase::ElementNameOfType() const {
  if (m_type == PropertiesType_Image) return "picture";
  if (m_type == PropertiesType_Sounds) return "sound";
  if (m_type == PropertiesType_Video) return "video";
  return {};
}

void CPropertiesBase::UpdateItemAttribute(const std::string& subPath, const char* attribute,
                                          const std::string& value) const {
  if (!m_parent) return;
  CCacheDevice* device = m_parent->get_Parent();
  if (!device) return;
  (void)device->UpdateObjectAttribute(m_parent->get_ObjectID(), subPath, attribute, value);
}

void CPropertiesBase::LoadExtraInfo(plat::XmlNode* element) {
  std::string value;
  // Without the attribute the flag keeps its value; any text other than exactly "true" clears it.
  if (xml::ReadAttribute(element, TAG_V1_ATT_VALID.c_str(), value)) m_extraInfoValid = value == VAL_V1_ATT_VALID_TRUE;
}

}  // namespace kvcache
