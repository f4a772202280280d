#pragma once
// Two pure rules the suite's serial ports share: the names their traces give
// the line-error bits of ClearCommError, and what each of the suite's
// flow-control modes sets in a device control block.
//
// Flow-control modes (input flag E, output flag S):
//   0 None       no CTS flow, RTS raised, no XON/XOFF; limits unchanged
//   1 Hard       CTS flow = S, RTS handshake when E (else raised), no XON/XOFF,
//                XON and XOFF limits 256
//   2 Soft       no CTS flow, RTS raised, XON/XOFF output = S and input = E,
//                sending goes on while XOFF is pending, XON 0x11, XOFF 0x13,
//                limits 256
//   3 Hard+Soft  as Soft, with CTS flow = S
// Any other mode leaves the block as it is.
//
// Failure modes: none.
#include <cstdint>
#include <string>

#include "platform/serial/SerialTypes.h"

namespace plat {

// "BREAK ", "FRAME ", "IOE ", "MODE ", "OVERRUN ", "RXOVER ", "RXPARITY ",
// "TXFULL " for the bits set, in that order; "None" for no bit, "?" when
// only other bits are set.
[[nodiscard]] std::string CommErrorNames(std::uint32_t errors);

// The name of a mode for traces ("None", "Hard", "Soft", "Hard+Soft"; "?").
[[nodiscard]] const char* FlowControlName(std::uint32_t mode) noexcept;
void ApplyFlowControl(Dcb& dcb, std::uint32_t mode, bool input, bool output) noexcept;

// What a port gives for a block it could not read: every field it reports zero.
[[nodiscard]] Dcb ZeroDcb() noexcept;

}  // namespace plat
