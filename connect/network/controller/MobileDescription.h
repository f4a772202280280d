#pragma once
// The recorded mobile (CMobileDescription): the current device line and what
// the detection learnt of the phone on it, kept by the application object
// (its line record, the settings GPRS, 3G, IsMultiplex, AutoBauds,
// GSMSpeed, GPRSSpeed, Manufacturer, Model, IMSI, IsPCMIACard and the two
// modem names, and four counters it does not store). Copies live on the
// stack of the controller's flows; LoadMobileDescription and
// StoreMobileDescription move one between the application and a copy.
//
// CMobileInfo: the wireless LAN adapter the user picked in the add-device
// wizard, as the wireless flow takes it.
#include <array>
#include <cstdint>
#include <string>

#include "connect/device/NUVLine.h"

namespace nuvgprs {

class CNUVGPRSApp;

class CMobileDescription : public CNUVLine {
 public:
  static constexpr std::size_t kTextChars = 127;
  static constexpr std::size_t kImsiChars = 19;
  // The counters: the band mode last sent, and the radio state (0 off, 1 on).
  static constexpr std::size_t kBandCounter = 2;
  static constexpr std::size_t kRadioCounter = 3;

  CMobileDescription() = default;
  CMobileDescription(const CMobileDescription& other) : CNUVLine(other) { CopyFields(other); }
  CMobileDescription& operator=(const CMobileDescription& other) {
    if (this != &other) {
      (void)CNUVLine::CopyFrom(other);
      CopyFields(other);
    }
    return *this;
  }
  ~CMobileDescription() override = default;

  std::uint32_t packetData = 0;  // GPRS
  std::uint32_t umts = 0;        // 3G
  std::uint32_t multiplex = 0;   // IsMultiplex
  std::uint32_t autoBauds = 0;   // AutoBauds
  std::uint32_t gsmSpeed = 0;    // GSMSpeed
  std::uint32_t gprsSpeed = 0;   // GPRSSpeed
  std::string manufacturer;
  std::string model;
  std::string identity;  // the whole answer to the IMSI request
  std::string imsi;      // its first 19 characters
  std::array<std::uint32_t, 4> counters{};
  std::uint32_t pcCard = 0;  // IsPCMIACard
  std::string gprsModemName;
  std::string gsmModemName;

 private:
  void CopyFields(const CMobileDescription& other);
};

// Clears what a detection fills (capabilities, speeds, identity, PC-card
// flag; the counters to band mode 4 and radio on), keeping the line record
// and the multiplexing flag.
void ResetMobileIdentity(CMobileDescription& mobile);

// The application's recorded mobile, and back (marking the settings changed).
[[nodiscard]] CMobileDescription LoadMobileDescription(CNUVGPRSApp& app);
void StoreMobileDescription(CNUVGPRSApp& app, const CMobileDescription& mobile);

class CMobileInfo {
 public:
  CMobileInfo() { Reset(); }
  void Reset();

  std::string adapterName;
  std::string deviceName;
  std::uint32_t counters[2] = {0, 0};
  std::uint32_t flag = 1;
  std::int32_t profileIndex = -1;
  std::string text;
  std::array<std::uint8_t, 144> identity{};
  CNUVLine line;
};

}  // namespace nuvgprs
