#pragma once
// CTAPIModem: a TAPI line that is a modem, with the modem's driver key below
// HKEY_LOCAL_MACHINE (the text after the 8-byte head of the line's
// device-specific capabilities), read for values such as "AttachedTo" and
// "DCB".
//
// Failure modes: 0 when the line has no driver key, the key cannot be opened
// (traced as 10000 at level E) or the value is missing.
#include <string>
#include <string_view>

#include "connect/device/TAPILine.h"
#include "platform/registry/RegKey.h"

namespace nuvgprs {

class CTAPIModem : public CTAPILine {
 public:
  using CTAPILine::CTAPILine;
  ~CTAPIModem() override;

  // The driver key's path below HKLM; 1 when the line names one.
  int GetDriverKey(std::string* key);
  // Opens the driver key for reading (closing the one held).
  int OpenDriver();
  // A value of the driver key (subKey null) or of one of its subkeys.
  int GetDriverInfo(const char* subKey, std::string_view valueName, plat::RegBytes* value);

 private:
  plat::RegKey driverKey_;
};

}  // namespace nuvgprs
