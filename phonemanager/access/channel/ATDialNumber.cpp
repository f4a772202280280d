#include "phonemanager/access/channel/ATDialNumber.h"

namespace dravinsel::atdial {

std::string NormalisePhone(std::string_view) { return {}; }
std::string NormaliseModem(std::string_view) { return {}; }
std::string KeepDialChars(std::string_view) { return {}; }
bool IsInternational(std::string_view) { return false; }
bool IsNationalMobileNormalised(std::string_view) { return false; }
int InternationalPrefix(std::string_view, std::string* out) {
  if (out != nullptr) *out = "+";
  return 0;
}

}  // namespace dravinsel::atdial
