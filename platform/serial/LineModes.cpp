/*
 * Turns line-error bits and flow-control modes into trace text and writes a mode's settings into a
 * control block, working on the arguments alone.
 */
#include "platform/serial/LineModes.h"

#include <array>
#include <utility>

namespace plat {

std::string CommErrorNames(std::uint32_t errors) {
  if (errors == 0) return "None";
  static constexpr std::array<std::pair<std::uint32_t, const char*>, 8> kBits = {{
      {commerr::Break, "BREAK "},
      {commerr::Frame, "FRAME "},
      {commerr::Ioe, "IOE "},
      {commerr::Mode, "MODE "},
      {commerr::Overrun, "OVERRUN "},
      {commerr::RxOver, "RXOVER "},
      {commerr::RxParity, "RXPARITY "},
      {commerr::TxFull, "TXFULL "},
  }};
  std::string names;
  for (const auto& [bit, name] : kBits) {
    if (errors & bit) names += name;
  }
  // Each name brings its own trailing space, which is kept: frame and overrun together give "FRAME
  // OVERRUN ".
  return names.empty() ? "?" : names;
}

const char* FlowControlName(std::uint32_t mode) noexcept {
  static constexpr std::array<const char*, 4> kNames = {"None", "Hard", "Soft", "Hard+Soft"};
  return mode < kNames.size() ? kNames[mode] : "?";
}

void ApplyFlowControl(Dcb& dcb, std::uint32_t mode, bool input, bool output) noexcept {
  switch (mode) {
    case 0:
      dcb.outxCtsFlow = false;
      dcb.rtsControl = Dcb::RtsEnable;
      dcb.outX = dcb.inX = false;
      break;
    case 1:
      // The two directions are independent: input without output gives RTS handshake while sending
      // ignores CTS.
      dcb.outxCtsFlow = output;
      dcb.rtsControl = input ? Dcb::RtsHandshake : Dcb::RtsEnable;
      dcb.outX = dcb.inX = false;
      dcb.xonLim = dcb.xoffLim = 256;
      break;
    case 2:
    case 3:
      // This is the one setting in which modes 2 and 3 differ: with output on, mode 3 sets CTS
      // flow and mode 2 clears it.
      dcb.outxCtsFlow = mode == 3 && output;
      dcb.rtsControl = Dcb::RtsEnable;
      dcb.outX = output;
      dcb.inX = input;
      dcb.txContinueOnXoff = true;
      dcb.xonChar = 0x11;
      dcb.xoffChar = 0x13;
      dcb.xonLim = dcb.xoffLim = 256;
      break;
    default:
      break;
  }
}

Dcb ZeroDcb() noexcept {
  // Fields not assigned below keep their Dcb defaults, so a new field with a nonzero default needs
  // a line here.
  Dcb d;
  d.baudRate = 0;
  d.binary = false;
  d.dtrControl = 0;
  d.rtsControl = 0;
  d.xonLim = 0;
  d.xoffLim = 0;
  d.byteSize = 0;
  d.xonChar = 0;
  d.xoffChar = 0;
  return d;
}

}  // namespace plat
