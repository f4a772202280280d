#pragma once
// Whether the call under a PPP link is still there. Where the port has modem
// lines, the modem's DCD (carrier detect) line says it: on once the modem
// answered CONNECT, off when the call went. A port without modem lines (a
// pty, many USB adapters) can only show the modem's own result text, which
// the modem sends once it is back in command mode: "NO CARRIER" on a line of
// its own, between PPP frames. The same words inside a frame are the user's
// data (a web page, a chat message) and never end the link.
//
// The text is the modem's when, after a flag byte (0x7E) or before the first
// one, the bytes are line ends followed by "NO CARRIER": a frame never
// starts so (its first byte is the address 0xFF, an escape or an odd
// protocol number).
//
// Pure code, no threads.
#include <cstdint>
#include <string>
#include <string_view>

namespace plat::ras {

class CarrierWatch {
 public:
  // `dcdLine`: the port showed DCD on at CONNECT, so the line is trusted
  // and the text is not looked for.
  explicit CarrierWatch(bool dcdLine) : dcdLine_(dcdLine) {}

  [[nodiscard]] bool UsesDcd() const noexcept { return dcdLine_; }
  // The modem lines read now (modem:: bits); true when DCD went off.
  [[nodiscard]] bool LostByLines(std::uint32_t modemStatus) const;
  // The line's bytes as they came; true once the modem's "NO CARRIER" was
  // among them (never with a DCD line).
  [[nodiscard]] bool LostByText(std::string_view block);

 private:
  const bool dcdLine_;
  bool candidate_ = true;  // the bytes since the last flag may still be the modem's line
  std::string words_;      // those bytes, line ends left out
};

}  // namespace plat::ras
