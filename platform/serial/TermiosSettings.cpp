/*
 * Translates serial settings between Dcb and the kernel's termios2, in both directions and without
 * touching a device. Callers read a termios2, have it changed here and write it back themselves.
 * DcbToTermios() first clears the flags it governs and then sets the wanted ones, leaving the rest
 * alone. The way back is not exact everywhere, because termios has one flag for some things that
 * Dcb keeps apart.
 */
#include "platform/serial/TermiosSettings.h"

#include <asm/termbits.h>

#include <array>
#include <utility>

namespace plat {
namespace {

// Searched by speed in SpeedCode() and by code in TermiosSpeed(). The array size has to match the
// rows, as missing ones would silently become {0, 0}.
constexpr std::array<std::pair<std::uint32_t, tcflag_t>, 26> kStandardSpeeds{{
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {921600, B921600},   {1000000, B1000000}, {1500000, B1500000}, {2000000, B2000000}, {3000000, B3000000},
    {4000000, B4000000},
}};

tcflag_t SpeedCode(std::uint32_t speed) {
  for (const auto& [bps, code] : kStandardSpeeds) {
    if (bps == speed) return code;
  }
  // BOTHER makes the kernel take the number in c_ospeed: 250000 is not in the table, so it goes
  // out as BOTHER with c_ospeed 250000.
  return BOTHER;
}

tcflag_t SizeFlag(std::uint8_t bits) {
  switch (bits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
  }
}

}  // namespace

std::uint32_t TermiosSpeed(const termios2& tio) noexcept {
  const tcflag_t code = tio.c_cflag & CBAUD;
  if (code == BOTHER) return tio.c_ospeed;
  for (const auto& [bps, c] : kStandardSpeeds) {
    if (c == code) return bps;
  }
  // Reached for codes outside the table, B0 among them; the caller then gets whatever number the
  // kernel holds, which may be 0.
  return tio.c_ospeed;
}

void DcbToTermios(const Dcb& dcb, termios2& tio) noexcept {
  // These input steps would change, drop or act on received bytes, and binary data has to pass
  // untouched. INPCK, IXON and IXOFF may be set again below.
  tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                                        IXANY | INPCK | IGNPAR | IUCLC | IMAXBEL);
  tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT));
  // CREAD turns the receiver on; CLOCAL ignores carrier, so a device that never raises it still
  // works.
  tio.c_cflag |= CREAD | CLOCAL | SizeFlag(dcb.byteSize);

  const tcflag_t code = SpeedCode(dcb.baudRate);
  tio.c_cflag |= code;  // the input speed follows the output speed (no IBSHIFT bits)
  tio.c_ospeed = dcb.baudRate;
  tio.c_ispeed = dcb.baudRate;

  // CMSPAR makes the parity bit constant, and PARODD then chooses its value: set for mark, clear
  // for space.
  switch (dcb.parity) {
    case Dcb::OddParity: tio.c_cflag |= PARENB | PARODD; break;
    case Dcb::EvenParity: tio.c_cflag |= PARENB; break;
    case Dcb::MarkParity: tio.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case Dcb::SpaceParity: tio.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  if (dcb.parityCheck && dcb.parity != Dcb::NoParity) tio.c_iflag |= INPCK;
  // termios has one flag for more than one stop bit. With 8 data bits, 1.5 stop bits therefore
  // read back as TwoStopBits; only with 5 do they read back as One5StopBits.
  if (dcb.stopBits != Dcb::OneStopBit) tio.c_cflag |= CSTOPB;
  // CRTSCTS covers both directions, so asking for CTS flow alone turns on RTS handshake too, and
  // TermiosToDcb() reports both.
  if (dcb.outxCtsFlow || dcb.rtsControl == Dcb::RtsHandshake) tio.c_cflag |= CRTSCTS;
  if (dcb.outX) tio.c_iflag |= IXON;
  if (dcb.inX) tio.c_iflag |= IXOFF;
  tio.c_cc[VSTART] = static_cast<cc_t>(dcb.xonChar);
  tio.c_cc[VSTOP] = static_cast<cc_t>(dcb.xoffChar);
  tio.c_cc[VMIN] = 1;  // a read without data says "nothing now" (EAGAIN), and 0 only at hang-up
  tio.c_cc[VTIME] = 0;
}

void TermiosToDcb(const termios2& tio, Dcb& dcb) noexcept {
  dcb.baudRate = TermiosSpeed(tio);
  switch (tio.c_cflag & CSIZE) {
    case CS5: dcb.byteSize = 5; break;
    case CS6: dcb.byteSize = 6; break;
    case CS7: dcb.byteSize = 7; break;
    default: dcb.byteSize = 8; break;
  }
  if ((tio.c_cflag & PARENB) == 0) {
    dcb.parity = Dcb::NoParity;
  } else if ((tio.c_cflag & CMSPAR) != 0) {
    dcb.parity = (tio.c_cflag & PARODD) != 0 ? Dcb::MarkParity : Dcb::SpaceParity;
  } else {
    dcb.parity = (tio.c_cflag & PARODD) != 0 ? Dcb::OddParity : Dcb::EvenParity;
  }
  dcb.parityCheck = (tio.c_iflag & INPCK) != 0;
  // Uses dcb.byteSize, so the size has to be decoded before this.
  dcb.stopBits = (tio.c_cflag & CSTOPB) != 0 ? (dcb.byteSize == 5 ? Dcb::One5StopBits : Dcb::TwoStopBits)
                                              : Dcb::OneStopBit;
  // Without CRTSCTS only a stale RtsHandshake is replaced; another rtsControl value stays, since
  // termios does not hold the RTS level.
  const bool rtscts = (tio.c_cflag & CRTSCTS) != 0;
  dcb.outxCtsFlow = rtscts;
  if (rtscts) dcb.rtsControl = Dcb::RtsHandshake;
  else if (dcb.rtsControl == Dcb::RtsHandshake) dcb.rtsControl = Dcb::RtsEnable;
  dcb.outX = (tio.c_iflag & IXON) != 0;
  dcb.inX = (tio.c_iflag & IXOFF) != 0;
  dcb.xonChar = static_cast<char>(tio.c_cc[VSTART]);
  dcb.xoffChar = static_cast<char>(tio.c_cc[VSTOP]);
}

}  // namespace plat
