#pragma once
// CTAPISerialDev: the TAPI application of the device connection and of the
// detection, with the modem queries they need: the COM port behind a modem
// line, the data modems with their ports and driver keys, and moving a modem
// to another port.
//
//   CTAPISerialDev tapi(log);
//   std::vector<std::int32_t> modems;
//   if (tapi.Initialize() && tapi.ListModems(&modems) > 0) ...   // indexes, then -1
//
// GetCommPort asks, in this order: the line's "comm/datamodem/portname"
// identifier ("COM3", any case), the driver's "AttachedTo" value, and the
// HKLM "Enum" instance whose "Driver" names the modem's driver (the last two
// parts of its key) under the enumerators "PCMCIA", "USB", "USBPORTS",
// "INFRARED", "PCI", for its "PORTNAME". A line that cannot be opened gives 0.
//
// ListModems keeps the lines that offer both the pass-through bearer mode
// and the data-modem media mode (a voice-only line is skipped), and of those
// the ones with a COM port.
//
// Failure modes: as CTAPIApp; registry failures other than the end of a
// list are traced as 10000.
#include <cstdint>
#include <string_view>
#include <vector>

#include "connect/device/TAPIApp.h"

namespace nuvgprs {

class CTAPISerialDev : public CTAPIApp {
 public:
  using CTAPIApp::CTAPIApp;

  [[nodiscard]] std::uint32_t GetCommPort(std::uint32_t device);
  [[nodiscard]] std::uint32_t GetCOMPortFromPCMCIADriver(std::string_view enumerator, std::string_view driverName);
  // Writes "AttachedTo" = "COM<port>" into the modem's driver key, which
  // must have the value already; 1 when written.
  int ChangePort(std::uint32_t device, std::uint32_t port);
  // The number of data modems with a COM port; *list their indexes and -1,
  // or empty when there is none.
  std::uint32_t ListModems(std::vector<std::int32_t>* list);
};

}  // namespace nuvgprs
