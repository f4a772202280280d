#pragma once
// The text under which the add-device wizard lists a detected device: from
// the maker and model the probe read (ProbeIdentity, after refinement), or
// "Modem" (string 186) when the device named neither usably; then " GPRS"
// for a packet-data device, else " GSM" for an identified one, unless the
// label already says so (both tests case-sensitive).
//
//   std::string label;                       // a label already there is kept,
//   MakeDeviceLabel(&label, identity);       // only the suffix is added
//   // "Velmoran VX-1 GPRS", "VX-1 Velmoran GSM" (model names the maker), "Modem"
//
// Maker and model each count only when shorter than 64 characters; each is
// trimmed of white space and of one pair of enclosing double quotes (when
// longer than 2 characters). The maker is left out when the model already
// contains it (case-sensitive).
#include <string>

#include "phonemanager/access/identify/ProbeIdentity.h"

namespace dravinsel {

inline constexpr std::size_t kDeviceLabelTextLimit = 64;

void MakeDeviceLabel(std::string* label, const ProbeIdentity& identity);

}  // namespace dravinsel
