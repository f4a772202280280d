#pragma once
// CTAPIModem: a line device that is a modem, with its driver's registry key
// (named in the device-specific part of the capabilities, below HKLM): the
// driver values "AttachedTo" (its COM port) and "DCB" (its serial control
// block) are read from there.
#include <cstdint>
#include <string>
#include <string_view>

#include "phonemanager/access/transport/TAPILine.h"
#include "platform/registry/RegKey.h"

namespace dravinsel {

class CTAPIModem : public CTAPILine {
 public:
  CTAPIModem(nuvgprs::CLogClient* log, CTAPIApp* app, std::uint32_t device) : CTAPILine(log, app, device) {}
  ~CTAPIModem() override;

  int OpenDriver();
  // The driver's key below HKLM; 1 when it is not empty.
  int GetDriverKey(std::string* key);
  // A value of the driver's key, or of its sub key; 1 when read.
  int GetDriverInfo(const char* subKey, std::string_view valueName, plat::RegBytes* value);
  void CloseDriverKey();

 private:
  plat::RegKey driverKey_;
};

}  // namespace dravinsel
