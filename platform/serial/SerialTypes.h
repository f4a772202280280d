#pragma once
// The records and numbers of the serial ports, as the suite's programs were
// written against them: the device control block, the read and write
// time-outs, the error report, and the bit values of modem lines, port
// events, purge requests and line functions.
//
// The numbers are the ones callers store, compare and trace ("Activation of
// serial events: 00000100" is EV_RING), so they keep their values.
#include <cstdint>

namespace plat {

// A time-out or count field that means "the largest value" (MAXDWORD).
inline constexpr std::uint32_t kMaxDword = 0xFFFFFFFFu;

// The device control block: speed, framing, flow control and the special
// characters of one port. A default-made block is 8N1 at 9600 bps in binary
// mode, DTR and RTS raised, no flow control.
struct Dcb {
  enum DtrControl : std::uint8_t { DtrDisable = 0, DtrEnable = 1, DtrHandshake = 2 };
  enum RtsControl : std::uint8_t { RtsDisable = 0, RtsEnable = 1, RtsHandshake = 2, RtsToggle = 3 };
  enum Parity : std::uint8_t { NoParity = 0, OddParity = 1, EvenParity = 2, MarkParity = 3, SpaceParity = 4 };
  enum StopBits : std::uint8_t { OneStopBit = 0, One5StopBits = 1, TwoStopBits = 2 };

  std::uint32_t baudRate = 9600;
  bool binary = true;
  bool parityCheck = false;      // fParity: check the parity of received bytes
  bool outxCtsFlow = false;      // sending waits while CTS is off
  bool outxDsrFlow = false;      // sending waits while DSR is off
  std::uint8_t dtrControl = DtrEnable;
  bool dsrSensitivity = false;
  bool txContinueOnXoff = false;
  bool outX = false;             // XON/XOFF control of transmission
  bool inX = false;              // XON/XOFF control of reception
  bool errorCharOn = false;
  bool discardNull = false;      // fNull
  std::uint8_t rtsControl = RtsEnable;
  bool abortOnError = false;
  std::uint16_t xonLim = 2048;
  std::uint16_t xoffLim = 512;
  std::uint8_t byteSize = 8;
  std::uint8_t parity = NoParity;
  std::uint8_t stopBits = OneStopBit;
  char xonChar = 0x11;
  char xoffChar = 0x13;
  char errorChar = 0;
  char eofChar = 0;
  char evtChar = 0;

  friend bool operator==(const Dcb&, const Dcb&) = default;
};

// Read and write time-outs in milliseconds (see SerialPort.h for the rules).
struct CommTimeouts {
  std::uint32_t readIntervalTimeout = 0;
  std::uint32_t readTotalTimeoutMultiplier = 0;
  std::uint32_t readTotalTimeoutConstant = 0;
  std::uint32_t writeTotalTimeoutMultiplier = 0;
  std::uint32_t writeTotalTimeoutConstant = 0;

  friend bool operator==(const CommTimeouts&, const CommTimeouts&) = default;
};

// What ClearCommError reports besides the error bits.
struct ComStat {
  bool ctsHold = false;   // sending waits for CTS
  bool dsrHold = false;
  bool rlsdHold = false;
  bool xoffHold = false;
  bool xoffSent = false;
  bool eof = false;
  bool txim = false;
  std::uint32_t inQueue = 0;   // bytes received, not read yet
  std::uint32_t outQueue = 0;  // bytes written, not sent yet
};

// Error bits of ClearCommError.
namespace commerr {
inline constexpr std::uint32_t RxOver = 0x0001;
inline constexpr std::uint32_t Overrun = 0x0002;
inline constexpr std::uint32_t RxParity = 0x0004;
inline constexpr std::uint32_t Frame = 0x0008;
inline constexpr std::uint32_t Break = 0x0010;
inline constexpr std::uint32_t TxFull = 0x0100;
inline constexpr std::uint32_t Pto = 0x0200;
inline constexpr std::uint32_t Ioe = 0x0400;
inline constexpr std::uint32_t Dns = 0x0800;
inline constexpr std::uint32_t Oop = 0x1000;
inline constexpr std::uint32_t Mode = 0x8000;
}  // namespace commerr

// Modem status bits of GetCommModemStatus.
namespace modem {
inline constexpr std::uint32_t CtsOn = 0x0010;
inline constexpr std::uint32_t DsrOn = 0x0020;
inline constexpr std::uint32_t RingOn = 0x0040;
inline constexpr std::uint32_t RlsdOn = 0x0080;
}  // namespace modem

// Port events of SetCommMask and WaitCommEvent.
namespace commev {
inline constexpr std::uint32_t RxChar = 0x0001;
inline constexpr std::uint32_t RxFlag = 0x0002;
inline constexpr std::uint32_t TxEmpty = 0x0004;
inline constexpr std::uint32_t Cts = 0x0008;
inline constexpr std::uint32_t Dsr = 0x0010;
inline constexpr std::uint32_t Rlsd = 0x0020;
inline constexpr std::uint32_t Break = 0x0040;
inline constexpr std::uint32_t Err = 0x0080;
inline constexpr std::uint32_t Ring = 0x0100;
// The events a wait can report: the changes of the modem lines.
inline constexpr std::uint32_t kLineEvents = Cts | Dsr | Rlsd | Ring;
}  // namespace commev

// Requests of PurgeComm.
namespace purge {
inline constexpr std::uint32_t TxAbort = 0x0001;
inline constexpr std::uint32_t RxAbort = 0x0002;
inline constexpr std::uint32_t TxClear = 0x0004;
inline constexpr std::uint32_t RxClear = 0x0008;
inline constexpr std::uint32_t kAll = TxAbort | RxAbort | TxClear | RxClear;
}  // namespace purge

// Functions of EscapeCommFunction.
namespace escape {
inline constexpr std::uint32_t SetXoff = 1;
inline constexpr std::uint32_t SetXon = 2;
inline constexpr std::uint32_t SetRts = 3;
inline constexpr std::uint32_t ClrRts = 4;
inline constexpr std::uint32_t SetDtr = 5;
inline constexpr std::uint32_t ClrDtr = 6;
inline constexpr std::uint32_t ResetDev = 7;
inline constexpr std::uint32_t SetBreak = 8;
inline constexpr std::uint32_t ClrBreak = 9;
}  // namespace escape

// COM numbers run from 1 to this.
inline constexpr std::uint16_t kMaxComNumber = 255;

}  // namespace plat
