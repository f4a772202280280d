#pragma once
// The end of a transport read that the serial and IrDA channels share: with
// a count pointer a byte read (count stored, hex dump), without one a text
// read (zero bytes become 0xFF, the text is terminated and dumped).
#include <cstdint>

#include "connect/app/tracelog/LogClient.h"

namespace nuvgprs {

// `got` bytes are in `buffer`, which has room for one more; gives `result`.
int FinishChannelRead(CLogClient* log, char* buffer, std::uint32_t got, std::uint32_t* count, int result);

}  // namespace nuvgprs
