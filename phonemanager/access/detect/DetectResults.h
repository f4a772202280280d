#pragma once
// What the device detection found, one record per device and kind, in the
// order of the detector's lists. The add-device wizard lists every record
// whose listed flag is set and copies the chosen one into the device line
// record (CNUVLine): TAPI type 1 with the permanent line identifier, COM
// type 4 with the port and speed, infrared type 3 with the device index.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/resources/ResourceTable.h"

namespace dravinsel {

struct TapiDetectResult {
  std::uint32_t lineIndex = 0;
  std::uint32_t permanentLineId = 0;  // from the line's capabilities
  std::uint16_t comPort = 0;
  std::string name;                   // the line's name, or "Unknown"
  std::shared_ptr<const plat::ResourceImage> icon;  // none when the line has none
  std::uint32_t listed = 1;
};

struct SerialDetectResult {
  std::uint16_t comPort = 0;
  std::string label;                  // MakeDeviceLabel's
  std::uint32_t dteSpeed = 0;         // the port's speed when the device answered
  std::uint32_t listed = 1;
};

struct IrDADetectResult {
  std::uint32_t deviceIndex = 0;      // in the infrared device list
  std::string name;                   // the device's name, with the label's suffix once identified
  std::uint32_t listed = 1;
};

}  // namespace dravinsel
