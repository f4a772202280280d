/*
 * Keeps a selected range and a track length in step with an XML element whose name the constructor
 * receives. Loading fills the members from the element's children, creating builds a new element
 * from them, and each setter changes its member first and then sends the formatted value to the
 * stored document. The length takes a path of its own: CreateXMLV1 writes only the selection, so
 * put_Length makes the "track-info" child itself.
 */
#include "cache/kvcachl/RangeProperties.h"

#include "cache/kvcachl/CacheDevice.h"
#include "cache/kvcachl/CacheXml.h"
#include "cache/kvcachl/ObjectItem.h"

namespace kvcache {

const std::string CRangeProperties::TAG_V1_EL_SELECTION("selection");
const std::string CRangeProperties::TAG_V1_EL_TRACK_INFO("track-info");
const std::string CRangeProperties::TAG_V1_ATT_START("start");
const std::string CRangeProperties::TAG_V1_ATT_END("end");
const std::string CRangeProperties::TAG_V1_ATT_LENGTH("length");

CRangeProperties::CRangeProperties(std::uint32_t type, const char* elementName) : m_elementName(elementName) {
  m_type = type;
}

CRangeProperties::~CRangeProperties() = default;

// An element of another name is refused before a member changes. After that the load succeeds even
// where children or attributes are missing.
bool CRangeProperties::LoadXMLV1(plat::XmlDocument*, plat::XmlNode* element) {
  if (!xml::IsElementNamed(element, m_elementName)) return false;
  // Resetting first keeps values of an earlier load from surviving when the new element lacks
  // them.
  m_selectionStart = 0;
  m_selectionEnd = 0;
  m_length = -1;
  LoadExtraInfo(element);
  for (const auto& child : xml::ElementChildren(element)) {
    const std::string name = xml::NameOf(child.Get());
    std::string text;
    if (name == TAG_V1_EL_SELECTION) {
      // A missing or empty attribute keeps the reset value, so length="" leaves m_length at -1 and
      // start="" leaves 0.
      if (xml::ReadAttribute(child.Get(), TAG_V1_ATT_START.c_str(), text) && !text.empty())
        m_selectionStart = xml::ParseInt64(text);
      if (xml::ReadAttribute(child.Get(), TAG_V1_ATT_END.c_str(), text) && !text.empty())
        m_selectionEnd = xml::ParseInt64(text);
    } else if (name == TAG_V1_EL_TRACK_INFO) {
      if (xml::ReadAttribute(child.Get(), TAG_V1_ATT_LENGTH.c_str(), text) && !text.empty())
        m_length = xml::ParseInt64(text);
    }
  }
  return true;
}

bool CRangeProperties::CreateXMLV1(plat::XmlDocument* document, plat::XmlNode* objectElement) {
  auto element = xml::NewElement(document, m_elementName.c_str());
  auto selection = xml::NewElement(document, TAG_V1_EL_SELECTION.c_str());
  if (!element || !selection) return false;
  const bool written =
      xml::AddAttribute(document, element.Get(), TAG_V1_ATT_VALID.c_str(), GetExtraInfoXMLV1Value()) &&
      xml::AddAttribute(document, selection.Get(), TAG_V1_ATT_START.c_str(),
                          xml::FormatInt64OrEmpty(m_selectionStart)) &&
      xml::AddAttribute(document, selection.Get(), TAG_V1_ATT_END.c_str(), xml::FormatInt64OrEmpty(m_selectionEnd));
  // The new element joins the object only as the last step, so an earlier failure leaves
  // objectElement without a half-built child.
  return written && xml::AppendChild(element.Get(), selection.Get()) &&
         xml::AppendChild(objectElement, element.Get());
}

void CRangeProperties::put_SelectionStart(std::int64_t value) {
  m_selectionStart = value;
  // For a sound the path is "/sound/selection", relative to the object's own element.
  UpdateItemAttribute("/" + m_elementName + "/" + TAG_V1_EL_SELECTION, TAG_V1_ATT_START.c_str(),
                      xml::FormatInt64OrEmpty(value));
}

void CRangeProperties::put_SelectionEnd(std::int64_t value) {
  m_selectionEnd = value;
  UpdateItemAttribute("/" + m_elementName + "/" + TAG_V1_EL_SELECTION, TAG_V1_ATT_END.c_str(),
                      xml::FormatInt64OrEmpty(value));
}

void CRangeProperties::put_Length(std::int64_t value) {
  m_length = value;
  // Without an item and its device there is no document to change; the value then lives in the
  // member alone.
  if (!m_parent || !m_parent->get_Parent()) return;
  CCacheDevice* device = m_parent->get_Parent();
  (void)device->EnsureObjectElement(m_parent->get_ObjectID(), "/" + m_elementName, TAG_V1_EL_TRACK_INFO);
  (void)device->UpdateObjectAttribute(m_parent->get_ObjectID(), "/" + m_elementName + "/" + TAG_V1_EL_TRACK_INFO,
                                      TAG_V1_ATT_LENGTH, xml::FormatInt64OrEmpty(value));
}

}  // namespace kvcache
