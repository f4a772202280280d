#pragma once
// The device control block in the terms of the kernel's terminal settings
// (struct termios2 of <asm/termbits.h>): pure conversions, no I/O.
//
// DcbToTermios writes raw mode (no echo, no line editing, no translation of
// bytes, reads of at least one byte) and what the block says:
//   speed         a standard rate (300 ... 4000000) by its B-constant, any
//                 other rate by BOTHER with the exact number;
//   framing       5 to 8 data bits, 1 or 2 stop bits (1.5 counts as 2), no,
//                 odd, even, mark or space parity; parity checking of input
//                 when the block asks for it;
//   flow control  CTS output flow or RTS handshake give the kernel's
//                 RTS/CTS flow control (which always works both ways);
//                 XON/XOFF of transmission and reception with the block's
//                 two characters.
// What termios cannot hold (DSR flow, the XON/XOFF limits, DTR handshake,
// continue-on-XOFF, the error and event characters) stays in the block the
// port keeps and is reported back as it was set.
//
// TermiosToDcb reads back the fields above into a block and leaves the
// others as they are.
#include <cstdint>

#include "platform/serial/SerialTypes.h"

struct termios2;

namespace plat {

void DcbToTermios(const Dcb& dcb, termios2& tio) noexcept;
void TermiosToDcb(const termios2& tio, Dcb& dcb) noexcept;

// The output speed of the settings in bits per second.
[[nodiscard]] std::uint32_t TermiosSpeed(const termios2& tio) noexcept;

}  // namespace plat
