#pragma once
// The records of a device search (CDeviceDetector), one per device found and
// kind. The add-device wizard lists the records whose shown flag is set and
// turns the chosen one into the line record: TAPI type 1 with the permanent
// line identifier and port, COM type 4 with the port and speed, infrared
// type 3 with the device index, wireless LAN type 7 with its adapter.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/resources/ResourceTable.h"

namespace nuvgprs {

struct TapiDetectResult {
  std::uint32_t deviceId = 0;          // the TAPI line device probed
  std::uint32_t permanentLineId = 0;   // from the line's capabilities
  std::uint16_t port = 0;              // the modem's COM port
  std::string lineName;                // the line's name, or "Unknown" (171)
  std::shared_ptr<const plat::ResourceImage> icon;  // the line's icon, or none
  std::uint32_t shown = 1;
};

struct ComDetectResult {
  std::uint16_t port = 0;
  std::string description;             // BuildDeviceDescription's
  std::string spare;                   // always empty
  std::uint32_t speed = 0;             // the port's speed once the identity was read
  std::uint32_t shown = 1;
  std::uint32_t spareWords[2] = {0, 0};
};

struct IrdaDetectResult {
  std::uint32_t deviceIndex = 0;       // in the IrDA device list
  std::string description;             // the device's IrDA name, completed
  std::uint32_t shown = 1;
};

struct WiFiDetectResult {
  std::string adapterName;
  std::array<std::uint8_t, 8> address{};       // 6 bytes used
  std::array<std::uint8_t, 128> deviceText{};  // raw bytes of the adapter record
  std::uint32_t shown = 1;
};

}  // namespace nuvgprs
