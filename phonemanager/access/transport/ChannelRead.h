#pragma once
// What every channel's Read does with the bytes its port gave: a byte read
// (count given) stores the count and dumps the bytes; a text read turns zero
// bytes into 255 (the AT layer's stand-in for the GSM '@'), ends the text with
// a zero and dumps it. `got` is at most size - 1. Gives `result`.
#include <cstdint>

#include "connect/app/tracelog/LogClient.h"

namespace dravinsel {

int FinishChannelRead(nuvgprs::CLogClient* log, char* buffer, std::uint32_t got, std::uint32_t* count, int result);

}  // namespace dravinsel
