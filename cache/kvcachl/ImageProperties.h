/*
 * Keeps the view settings in plain fields and ties them to XML through the overrides of
 * CPropertiesBase. Loading fills the fields, creating writes them all, and each setter also passes
 * its new text on for the stored element. The getters only read the fields and never touch the
 * XML.
 */
#pragma once
// CImageProperties: how the user last viewed a picture: the view's offset
// and zoom, and a selected rectangle. Stored as the "picture" element with
// the children "position" and "selection".
#include <cstdint>
#include <string>

#include "cache/kvcachl/PropertiesBase.h"

namespace kvcache {

class KVCACHL_API CImageProperties : public CPropertiesBase {
 public:
  static const std::string TAG_V1_EL_PICTURE;
  static const std::string TAG_V1_EL_POSITION;
  static const std::string TAG_V1_EL_SELECTION;
  static const std::string TAG_V1_ATT_LOCATION;
  static const std::string TAG_V1_ATT_ZOOM;
  static const std::string TAG_V1_ATT_SIZE;

  CImageProperties();
  CImageProperties(const CImageProperties& other) = default;
  CImageProperties& operator=(const CImageProperties& other) = default;
  ~CImageProperties() override;

  bool LoadXMLV1(plat::XmlDocument* document, plat::XmlNode* element) override;
  bool CreateXMLV1(plat::XmlDocument* document, plat::XmlNode* objectElement) override;
  std::string ToString() const override;

  std::int32_t get_ImageOffsetX() const { return m_imageOffsetX; }
  std::int32_t get_ImageOffsetY() const { return m_imageOffsetY; }
  double get_ZoomFactor() const { return m_zoomFactor; }
  std::int32_t get_SelectionPosX() const { return m_selectionPosX; }
  std::int32_t get_SelectionPosY() const { return m_selectionPosY; }
  std::uint32_t get_SelectionSizeX() const { return m_selectionSizeX; }
  std::uint32_t get_SelectionSizeY() const { return m_selectionSizeY; }

  // Takes both coordinates because they are stored in one attribute.
  void put_ImageOffset(std::int32_t x, std::int32_t y);
  void put_ZoomFactor(double zoom);
  void put_SelectionPos(std::int32_t x, std::int32_t y);
  void put_SelectionSize(std::uint32_t width, std::uint32_t height);

 private:
  // These defaults remain wherever loading into a new object finds no usable attribute.
  std::int32_t m_imageOffsetX = 0;
  std::int32_t m_imageOffsetY = 0;
  // Starts at 1.0, not 0, so a picture without a stored zoom has a factor of one.
  double m_zoomFactor = 1.0;
  std::int32_t m_selectionPosX = 0;
  std::int32_t m_selectionPosY = 0;
  // Unsigned, unlike the positions, which may be negative.
  std::uint32_t m_selectionSizeX = 0;
  std::uint32_t m_selectionSizeY = 0;
};

}  // namespace kvcache
