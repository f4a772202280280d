#pragma once
// CIRChannel: an infrared link (CIRPort) as the byte stream of the AT
// channel (IPortChannel). Reads and writes as the serial channel's: at most
// size - 1 bytes, a text read turns zero bytes into 0xFF and ends with a
// zero, both directions dumped to the trace channel, which hides SIM codes
// and passwords in texts and hex dumps alike. No inter-command delay; read
// time-out 3000 ms after ResetDefaults (run by the constructor).
//
// IsIrDA 1, IsSerial 0, CanChangeSpeed 1 while the socket is open, so the
// AT channel's synchronisation takes no speed, escape or DTR steps on it.
#include <cstdint>
#include <string_view>

#include "connect/device/IPortChannel.h"
#include "connect/device/IRPort.h"

namespace nuvgprs {

class CIRChannel : public CIRPort, public IPortChannel {
 public:
  explicit CIRChannel(CLogClient* log);
  ~CIRChannel() override = default;

  int WriteString(std::string_view text) override;
  int WriteBytes(const void* bytes, std::uint32_t length) override;
  int Read(char* buffer, std::uint32_t size, std::uint32_t* count) override;
  void ResetDefaults() override;
  std::uint16_t SetReadTimeout(std::uint16_t ms) override;
  int IsIrDA() override { return 1; }
  int IsSerial() override { return 0; }
  int CanChangeSpeed() override { return IsSocketValid() ? 1 : 0; }
  CLogClient* GetLogger() override { return logger(); }

 private:
  std::uint16_t readTimeout_ = 0;
};

}  // namespace nuvgprs
