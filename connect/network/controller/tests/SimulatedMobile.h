#pragma once
// The mobile that the connection flow's tests, its benchmark and the
// program's own dial test connect with: what the detection records of the
// phone simulator's generic model, and the profiles made for it.
#include <cstdint>

#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/records/ProfileRecord.h"

namespace nuvgprs::connecttest {

// The recorded mobile: the simulator's maker, model and SIM, packet data on.
inline void RecordSimulatedMobile(CNUVGPRSSettings& s) {
  s.manufacturer = "Velmoran";
  s.model = "VX-1";
  s.imsi = "262019876543210";
  s.gprs = 1;
  // The generic model's data speed, as the detection records it: the
  // suite's modem of that speed serves the dial.
  s.gprsSpeed = 57600;
  s.gsmSpeed = 57600;
}

// A profile of `kind` named `name`; a packet-data one (kind 0) with its
// access point name.
[[nodiscard]] inline CONNPROFILE SimulatedProfile(const char* name, std::uint32_t kind = 0,
                                                  const char* apn = "internet") {
  CONNPROFILE profile{};
  InitProfile(profile);
  profile.dwType = kind;
  SetProfileText(profile.szName, name);
  if (kind == 0) SetProfileText(profile.szAPN, apn);
  return profile;
}

}  // namespace nuvgprs::connecttest
