#pragma once
// The adapter layer's side of the device layer's wireless detection
// (connect/network/WirelessAdapterAccess.h): each access owns a
// CNDIS_Generic of its own, whose enumeration rebuilds the process-wide
// adapter list, and hands out copies of the records.
//
//   nuvgprs::InstallWiFiAdapterAccess();   // at the program's start
#include <string_view>

#include "connect/network/WirelessAdapterAccess.h"
#include "connect/network/wifi/NDISGeneric.h"

namespace nuvgprs {

// Makes MakeWirelessAdapterAccess answer with the adapter kit of that name.
void InstallWiFiAdapterAccess(std::string_view kitLibrary = CNDIS_Generic::kKitLibrary);

}  // namespace nuvgprs
