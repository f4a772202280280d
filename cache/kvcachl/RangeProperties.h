#pragma once
// CRangeProperties: what sounds and videos keep alike: a selected range and
// the track's length, below an element named after the kind ("sound" or
// "video") with the children "selection" and, once a length was set,
// "track-info". CSoundProperties and CVideoProperties differ only in that
// name and their type.
#include <cstdint>
#include <string>

#include "cache/kvcachl/PropertiesBase.h"

namespace kvcache {

class KVCACHL_API CRangeProperties : public CPropertiesBase {
 public:
  static const std::string TAG_V1_EL_SELECTION;
  static const std::string TAG_V1_EL_TRACK_INFO;
  static const std::string TAG_V1_ATT_START;
  static const std::string TAG_V1_ATT_END;
  static const std::string TAG_V1_ATT_LENGTH;

  CRangeProperties(const CRangeProperties& other) = default;
  CRangeProperties& operator=(const CRangeProperties& other) = default;
  ~CRangeProperties() override;

  bool LoadXMLV1(plat::XmlDocument* document, plat::XmlNode* element) override;
  bool CreateXMLV1(plat::XmlDocument* document, plat::XmlNode* objectElement) override;

  std::int64_t get_SelectionStart() const { return m_selectionStart; }
  std::int64_t get_SelectionEnd() const { return m_selectionEnd; }
  std::int64_t get_Length() const { return m_length; }

  void put_SelectionStart(std::int64_t value);
  void put_SelectionEnd(std::int64_t value);
  // Adds "track-info" to the stored element the first time.
  void put_Length(std::int64_t value);

 protected:
  CRangeProperties(std::uint32_t type, const char* elementName);

  std::string m_elementName;
  std::int64_t m_selectionStart = 0;
  std::int64_t m_selectionEnd = 0;
  std::int64_t m_length = -1;
};

}  // namespace kvcache
