#pragma once
// CIRPort: a phone behind an infrared link. It opens an IrDA stream socket,
// lists the devices in range, checks that the chosen one offers IrCOMM in its
// 9-wire form, connects to it and moves bytes with sends and receives
// bounded by a read time-out. CIRChannel (IRChannel.h) puts the AT command
// channel's byte stream on it.
//
//   CIRPort port(log);
//   if (port.Open() && port.EnumDev() > 0 && port.Connect(0)) port.WSAWriteSync("AT\r", 3);
//
// EnumDev asks for the device list at most twice, 1000 ms apart when the
// first answer is empty, and reads at most 16 records, none beyond the bytes
// the stack returned. Connect walks the IrCOMM parameters of the device's
// IAS entry (identifier, length, value) and connects only when a service
// type parameter with the 9-wire bit (4) is found; a parameter whose length
// runs past the sequence ends the walk. Not offering 9-wire is no error and
// writes no trace line.
//
// Failure modes: every failing socket call writes string 10000 with the
// method and function names ("CIRPort::Open", "WSASocket") and the socket
// error, and the call answers 0; the object stays usable (a failed Open
// leaves the socket closed). One thread at a time; waits are platform waits.
#include <cstdint>
#include <string>

#include "connect/app/tracelog/LogClient.h"
#include "platform/irda/IrdaSockets.h"

namespace dravinsel {

class CIRPort {
 public:
  static constexpr char kServiceName[] = "IrDA:IrCOMM";
  static constexpr std::uint32_t kEnumRetryMs = 1000;
  static constexpr std::uint8_t kServiceTypeId = 0;
  static constexpr std::uint8_t kNineWireBit = 4;
  static constexpr std::uint32_t kDefaultReadTimeoutMs = 3000;

  explicit CIRPort(nuvgprs::CLogClient* log);
  virtual ~CIRPort();
  CIRPort(const CIRPort&) = delete;
  CIRPort& operator=(const CIRPort&) = delete;

  int Open();
  // The number of devices in range (0 when none or on failure).
  std::uint32_t EnumDev();
  // The name of a device of the last list; "" outside it.
  [[nodiscard]] std::string GetDeviceName(std::uint32_t index) const;
  int Connect(std::uint32_t index);
  void Close();

  // 1 when every byte went out.
  int WSAWriteSync(const void* bytes, std::uint32_t length);
  // Nonzero when at least one byte was read; timeoutMs -1 is the port's read time-out.
  int ReadSync(void* buffer, std::uint32_t size, std::uint32_t* count, std::int32_t timeoutMs);

  [[nodiscard]] bool IsSocketValid() const noexcept { return socket_ != plat::irda::kInvalidSocket; }
  [[nodiscard]] std::uint32_t readTimeout() const noexcept { return readTimeout_; }
  [[nodiscard]] nuvgprs::CLogClient* logger() const noexcept { return log_; }

  // Pure: whether IrCOMM parameters offer the 9-wire service type.
  [[nodiscard]] static bool OffersNineWire(const std::uint8_t* octets, std::uint32_t length);

 protected:
  void SetPortReadTimeout(std::uint32_t ms) noexcept { readTimeout_ = ms; }

 private:
  void LogSocketError(char level, const char* method, const char* function) const;

  nuvgprs::CLogClient* log_;
  plat::irda::Socket socket_ = plat::irda::kInvalidSocket;
  bool started_ = false;
  plat::irda::SockAddrIrda address_{};
  plat::irda::DeviceList devices_{};
  std::uint32_t deviceCount_ = 0;
  std::uint32_t readTimeout_ = 0;
};

}  // namespace dravinsel
