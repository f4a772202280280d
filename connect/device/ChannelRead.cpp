#include "connect/device/ChannelRead.h"

#include <algorithm>
#include <string_view>

namespace nuvgprs {

int FinishChannelRead(CLogClient* log, char* buffer, std::uint32_t got, std::uint32_t* count, int result) {
  if (count != nullptr) {
    *count = got;
    if (got != 0 && log != nullptr) log->DumpBytes(buffer, got, false);
    return result;
  }
  // Zero bytes (the GSM '@' of some phones) would end the text early.
  std::replace(buffer, buffer + got, '\0', static_cast<char>(0xFF));
  buffer[got] = '\0';
  if (got != 0 && log != nullptr) log->DumpText(std::string_view(buffer, got), false, false);
  return result;
}

}  // namespace nuvgprs
