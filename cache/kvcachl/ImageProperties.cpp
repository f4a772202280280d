/*
 * Reads, builds and updates the XML form of a picture's view settings. LoadXMLV1 fills the fields
 * from a "picture" element and CreateXMLV1 builds such an element from them. Each setter changes
 * its fields and then sends just the affected attribute to UpdateItemAttribute. Paired numbers
 * share one "a;b" attribute, written and split by the two helpers below.
 */
#include "cache/kvcachl/ImageProperties.h"

#include <memory>

#include "cache/kvcachl/CacheXml.h"
#include "commserver/frameworklib/XmlUtils.h"

namespace kvcache {

const std::string CImageProperties::TAG_V1_EL_PICTURE("picture");
const std::string CImageProperties::TAG_V1_EL_POSITION("position");
const std::string CImageProperties::TAG_V1_EL_SELECTION("selection");
const std::string CImageProperties::TAG_V1_ATT_LOCATION("location");
const std::string CImageProperties::TAG_V1_ATT_ZOOM("zoom-factor");
const std::string CImageProperties::TAG_V1_ATT_SIZE("size");

namespace {

// The 64-bit parameters hold both the signed positions and the unsigned sizes without changing a
// value: -5 and 12 give "-5;12", and a size of 4294967295 keeps its sign.
std::string ImagePairText(std::int64_t a, std::int64_t b) { return std::to_string(a) + ";" + std::to_string(b); }

// The two non-empty pieces of a "a;b" text; false for any other count.
bool ImagePairPieces(const std::string& text, std::string& first, std::string& second) {
  std::string* pieces = nullptr;
  unsigned count = 0;
  if (!System::XML::CXmlUtils::Tokenize(text.c_str(), ';', &pieces, &count)) return false;
  const std::unique_ptr<std::string[]> owned(pieces);
  // Checked before the pieces are indexed. The out strings are untouched on failure, so "12;"
  // supplies neither number.
  if (count != 2) return false;
  first = pieces[0];
  second = pieces[1];
  return true;
}

}  // namespace

// m_type belongs to the base class, so it is assigned in the body; a derived class cannot name it
// in its initialiser list.
CImageProperties::CImageProperties() { m_type = PropertiesType_Image; }

CImageProperties::~CImageProperties() = default;

bool CImageProperties::LoadXMLV1(plat::XmlDocument*, plat::XmlNode* element) {
  // Another element is refused before any field changes.
  if (!xml::IsElementNamed(element, TAG_V1_EL_PICTURE)) return false;
  LoadExtraInfo(element);
  // Fields are assigned directly, not through the setters, which would send each value just read
  // back to UpdateItemAttribute. Children of other names are skipped, and if an element is
  // repeated, the later one wins.
  for (const auto& child : xml::ElementChildren(element)) {
    const std::string name = xml::NameOf(child.Get());
    std::string text, first, second;
    if (name == TAG_V1_EL_POSITION) {
      if (xml::ReadAttribute(child.Get(), TAG_V1_ATT_LOCATION.c_str(), text) && ImagePairPieces(text, first, second)) {
        // Both halves change or neither does: "10;-4" sets 10 and -4, while "10" keeps the earlier
        // offset.
        m_imageOffsetX = xml::ParseSigned(first);
        m_imageOffsetY = xml::ParseSigned(second);
      }
      // An empty text would parse as 0; skipping it keeps the current zoom.
      if (xml::ReadAttribute(child.Get(), TAG_V1_ATT_ZOOM.c_str(), text) && !text.empty())
        m_zoomFactor = xml::ParseDouble(text);
    } else if (name == TAG_V1_EL_SELECTION) {
      if (xml::ReadAttribute(child.Get(), TAG_V1_ATT_LOCATION.c_str(), text) && ImagePairPieces(text, first, second)) {
        m_selectionPosX = xml::ParseSigned(first);
        m_selectionPosY = xml::ParseSigned(second);
      }
      if (xml::ReadAttribute(child.Get(), TAG_V1_ATT_SIZE.c_str(), text) && ImagePairPieces(text, first, second)) {
        // Sizes are read unsigned, so the upper half of the 32-bit range written by CreateXMLV1
        // comes back intact.
        m_selectionSizeX = xml::ParseUnsigned(first);
        m_selectionSizeY = xml::ParseUnsigned(second);
      }
    }
  }
  // True says that the element was a picture, not that each value was found.
  return true;
}

bool CImageProperties::CreateXMLV1(plat::XmlDocument* document, plat::XmlNode* objectElement) {
  auto picture = xml::NewElement(document, TAG_V1_EL_PICTURE.c_str());
  auto position = xml::NewElement(document, TAG_V1_EL_POSITION.c_str());
  auto selection = xml::NewElement(document, TAG_V1_EL_SELECTION.c_str());
  if (!picture || !position || !selection) return false;
  // The chain stops at the first attribute that fails, and nothing has been attached to the object
  // element by then.
  const bool written =
      xml::AddAttribute(document, picture.Get(), TAG_V1_ATT_VALID.c_str(), GetExtraInfoXMLV1Value()) &&
      xml::AddAttribute(document, position.Get(), TAG_V1_ATT_LOCATION.c_str(),
                          ImagePairText(m_imageOffsetX, m_imageOffsetY)) &&
      xml::AddAttribute(document, position.Get(), TAG_V1_ATT_ZOOM.c_str(), xml::FormatFixed(m_zoomFactor)) &&
      xml::AddAttribute(document, selection.Get(), TAG_V1_ATT_LOCATION.c_str(),
                          ImagePairText(m_selectionPosX, m_selectionPosY)) &&
      xml::AddAttribute(document, selection.Get(), TAG_V1_ATT_SIZE.c_str(),
                          ImagePairText(m_selectionSizeX, m_selectionSizeY));
  // The picture is completed before it joins the object element, so a failure in an earlier step
  // leaves that element as it was.
  return written && xml::AppendChild(picture.Get(), position.Get()) &&
         xml::AppendChild(picture.Get(), selection.Get()) && xml::AppendChild(objectElement, picture.Get());
}

std::string CImageProperties::ToString() const {
  std::string text = ">> ImageProperties <<\n";
  text += "ImageOffsetX: " + std::to_string(m_imageOffsetX) + "\n";
  text += "ImageOffsetY: " + std::to_string(m_imageOffsetY) + "\n";
  text += "SelectionPosX: " + std::to_string(m_selectionPosX) + "\n";
  text += "SelectionPosY: " + std::to_string(m_selectionPosY) + "\n";
  text += "SelectionSizeX: " + std::to_string(m_selectionSizeX) + "\n";
  text += "SelectionSizeY: " + std::to_string(m_selectionSizeY) + "\n";
  // Uses the shortest form, unlike the file: a zoom of 1.5 shows here as 1.5 but is stored as
  // "1.500000".
  text += "ZoomFactor: " + xml::FormatShortest(m_zoomFactor) + "\n";
  return text;
}

void CImageProperties::put_ImageOffset(std::int32_t x, std::int32_t y) {
  m_imageOffsetX = x;
  m_imageOffsetY = y;
  // The path comes to "/picture/position", the nesting CreateXMLV1 builds. Both numbers are sent
  // because they share one attribute.
  UpdateItemAttribute("/" + TAG_V1_EL_PICTURE + "/" + TAG_V1_EL_POSITION, TAG_V1_ATT_LOCATION.c_str(),
                      ImagePairText(x, y));
}

void CImageProperties::put_ZoomFactor(double zoom) {
  // The field keeps full precision while the stored text has six decimals: 1.23456789 is written
  // as "1.234568" and has that value after a reload.
  m_zoomFactor = zoom;
  UpdateItemAttribute("/" + TAG_V1_EL_PICTURE + "/" + TAG_V1_EL_POSITION, TAG_V1_ATT_ZOOM.c_str(),
                      xml::FormatFixed(zoom));
}

void CImageProperties::put_SelectionPos(std::int32_t x, std::int32_t y) {
  m_selectionPosX = x;
  m_selectionPosY = y;
  UpdateItemAttribute("/" + TAG_V1_EL_PICTURE + "/" + TAG_V1_EL_SELECTION, TAG_V1_ATT_LOCATION.c_str(),
                      ImagePairText(x, y));
}

void CImageProperties::put_SelectionSize(std::uint32_t width, std::uint32_t height) {
  m_selectionSizeX = width;
  m_selectionSizeY = height;
  // Only "size" is sent; the selection's "location" stays as it is.
  UpdateItemAttribute("/" + TAG_V1_EL_PICTURE + "/" + TAG_V1_EL_SELECTION, TAG_V1_ATT_SIZE.c_str(),
                      ImagePairText(width, height));
}

}  // namespace kvcache
