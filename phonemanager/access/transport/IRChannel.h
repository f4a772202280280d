#pragma once
// CIRChannel: an infrared link (CIRPort) as the byte stream of the AT command
// channel (IPortChannel). It reads and writes as the serial channel does
// (at most size - 1 bytes; a text read turns zero bytes into 255 and ends
// with a zero; both directions dumped to the trace client, which masks SIM
// codes), without an inter-command delay, with a read time-out of 3000 ms
// after ResetDefaults. IsIrDA is 1 and IsSerial 0, so the AT channel's
// synchronisation takes no speed, escape or DTR steps on it.
#include <cstdint>
#include <string_view>

#include "phonemanager/access/transport/IPortChannel.h"
#include "phonemanager/access/transport/IRPort.h"

namespace dravinsel {

class CIRChannel : public CIRPort, public IPortChannel {
 public:
  explicit CIRChannel(nuvgprs::CLogClient* log);
  ~CIRChannel() override = default;

  int WriteString(std::string_view text) override;
  int WriteBytes(const void* bytes, std::uint32_t length) override;
  int Read(char* buffer, std::uint32_t size, std::uint32_t* count) override;
  void ResetDefaults() override;
  std::uint16_t SetReadTimeout(std::uint16_t ms) override;
  int IsIrDA() override { return 1; }
  int IsSerial() override { return 0; }
  int IsOpen() override { return IsSocketValid() ? 1 : 0; }
  nuvgprs::CLogClient* GetLogger() override { return logger(); }

 private:
  std::uint16_t channelReadTimeout_ = 0;
};

}  // namespace dravinsel
