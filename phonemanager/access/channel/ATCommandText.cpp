#include "phonemanager/access/channel/ATCommandText.h"

namespace dravinsel::atcommand {

bool DialCommand(std::string_view, bool, std::string* out) {
  if (out != nullptr) out->clear();
  return false;
}
std::string DialNumber(std::string_view) { return {}; }
std::string QuoteText(std::string_view) { return {}; }
bool IsQuoteSafe(std::string_view) { return false; }
std::string HexText(std::string_view) { return {}; }
bool IsValidCode(std::string_view) { return false; }
bool CarriesSecret(std::string_view) { return true; }

}  // namespace dravinsel::atcommand
