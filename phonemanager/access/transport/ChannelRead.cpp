/*
 * Finishes a port read as bytes or as text, depending on whether count was given, and passes the
 * port's result through unchanged.
 */
#include "phonemanager/access/transport/ChannelRead.h"

#include <algorithm>
#include <string_view>

namespace dravinsel {

int FinishChannelRead(nuvgprs::CLogClient* log, char* buffer, std::uint32_t got, std::uint32_t* count, int result) {
  if (count != nullptr) {
    *count = got;
    if (got != 0 && log != nullptr) log->DumpBytes(buffer, got, false);
    return result;
  }
  std::replace(buffer, buffer + got, '\0', static_cast<char>(0xFF));
  // Writes one past the data, so buffer needs got + 1 bytes.
  buffer[got] = '\0';
  if (got != 0 && log != nullptr) log->DumpText(std::string_view(buffer, got), false, false);
  return result;
}

}  // namespace dravinsel
