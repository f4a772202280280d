#pragma once
// CPropertiesBase: the viewing settings a picture, sound or video object
// keeps in the cache besides its file information (Part of an object item,
// stored as one child element of the item's "object" element). The item
// owns it; the settings' setters write through the item's device into the
// device document, so that the next save of the device file keeps them.
//
// The extra-information flag says whether the settings are valid; its
// attribute "extra-infos" lives on the properties element of the object's
// own kind ("picture", "sound" or "video").
#include <cstdint>
#include <string>

#include "cache/kvcachl/CacheExport.h"
#include "platform/xml/XmlDom.h"

namespace kvcache {

class CObjectItem;

class KVCACHL_API CPropertiesBase {
 public:
  static const std::uint32_t PropertiesType_Unknwon;
  static const std::uint32_t PropertiesType_Image;
  static const std::uint32_t PropertiesType_Sounds;
  static const std::uint32_t PropertiesType_Video;

  static const std::string TAG_V1_ATT_VALID;
  static const std::string VAL_V1_ATT_VALID_TRUE;
  static const std::string VAL_V1_ATT_VALID_FALSE;

  CPropertiesBase() = default;
  CPropertiesBase(const CPropertiesBase& other) = default;
  CPropertiesBase& operator=(const CPropertiesBase& other) = default;

  virtual ~CPropertiesBase();
  // Every bit of mask is in the type.
  virtual bool IsType(std::uint32_t mask) const;
  virtual std::uint32_t get_Type() const;
  virtual void put_Type(std::uint32_t value);
  virtual bool IsValidExtraInfo() const;
  // Set or clear the flag, and write it on the object's properties element.
  virtual void EnableExtraInfo();
  virtual void DisableExtraInfo();
  // Reads the class's element; false when the element has another name.
  virtual bool LoadXMLV1(plat::XmlDocument* document, plat::XmlNode* element) = 0;
  // Appends the class's element, from the current fields, to the object
  // element; false when the XML engine fails.
  virtual bool CreateXMLV1(plat::XmlDocument* document, plat::XmlNode* objectElement) = 0;
  virtual std::string ToString() const = 0;

  void put_Parent(CObjectItem* item) { m_parent = item; }
  CObjectItem* get_Parent() const { return m_parent; }

 protected:
  std::string GetExtraInfoXMLV1Value() const;
  // The properties element's name for the type ("picture", "sound",
  // "video"; "" for another type).
  std::string ElementNameOfType() const;
  // Writes value into attribute of the element at subPath below the
  // item's object element, when the item sits in a device.
  void UpdateItemAttribute(const std::string& subPath, const char* attribute, const std::string& value) const;
  // Reads "extra-infos" when present.
  void LoadExtraInfo(plat::XmlNode* element);

  std::uint32_t m_type = 0;
  CObjectItem* m_parent = nullptr;
  bool m_extraInfoValid = false;
};

}  // namespace kvcache
