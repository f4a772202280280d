#pragma once
// CIRPort: the connection manager's link to a phone over infrared: an IrDA
// stream socket connected to the phone's IrCOMM service in 9-wire mode,
// with sends and receives bounded by a read time-out. CIRChannel
// (IRChannel.h) puts the AT channel's byte stream on it.
//
//   CIRPort port(log);
//   if (port.Open() && port.EnumDev() > 0 && port.Connect(0)) port.WSAWriteSync("AT\r", 3, 0);
//
// Open starts the socket layer (version 2.2) and makes the socket; on a
// machine without an IrDA layer it fails (the device connection says 10).
// EnumDev asks for the device list and, when the answer is empty, pauses
// 1000 ms and asks once more (about 2 s when nothing is in range); it
// counts at most 16 records and none beyond the bytes the stack returned.
// Connect queries the chosen device's IAS entry "IrDA:IrCOMM" /
// "Parameters", walks its IrCOMM parameters within the octets present and
// connects only when a service type offers 9-wire; a device without it is
// refused without a trace line.
//
// The socket layer is the platform's (platform/irda): it stands in for the
// system's socket library, so nothing is bound at run time here.
//
// Failure modes: every failing socket call writes string 10000 with the
// method and the function it stands for ("CIRPort::Open", "WSASocket") and
// the socket error (level W 2; Connect's at E 2), and the call answers 0;
// the object stays usable. One thread at a time; a receive waits at most
// the read time-out on the platform clock.
#include <cstdint>
#include <string>

#include "connect/app/tracelog/LogClient.h"
#include "platform/irda/IrdaSockets.h"
#include "platform/sync/Event.h"

namespace nuvgprs {

class CIRPort {
 public:
  static constexpr char kServiceName[] = "IrDA:IrCOMM";
  static constexpr char kAttributeName[] = "Parameters";
  static constexpr std::uint16_t kSocketVersion = 0x0202;
  static constexpr std::uint32_t kEnumPauseMs = 1000;
  static constexpr int kEnumRequests = 2;
  static constexpr std::uint32_t kDefaultReadTimeoutMs = 3000;

  explicit CIRPort(CLogClient* log);
  virtual ~CIRPort();
  CIRPort(const CIRPort&) = delete;
  CIRPort& operator=(const CIRPort&) = delete;

  int Open();
  // The number of devices in range (0 when none or on failure).
  std::uint32_t EnumDev();
  // 1 when connected to the device of that index in the last list.
  int Connect(std::uint32_t index);
  void Close();

  // 1 when every byte went out. The two write slots of the socket interface
  // behave alike here: a send completes before it returns.
  int WSAWriteSync(const void* bytes, std::uint32_t length, int slot);
  // 1 when bytes were received; *count is set only when the socket became
  // readable. timeoutMs -1: the port's read time-out.
  int ReadSync(void* buffer, std::uint32_t size, std::uint32_t* count, std::int32_t timeoutMs);

  // Once the event is set, sends and receives fail at once.
  void SetStopEvent(const plat::Event* stop) noexcept { stop_ = stop; }

  [[nodiscard]] bool IsSocketValid() const noexcept { return socket_ != plat::irda::kInvalidSocket; }
  [[nodiscard]] std::uint32_t deviceCount() const noexcept { return deviceCount_; }
  // A device's name in the last list; "" outside it.
  [[nodiscard]] std::string GetDeviceName(std::uint32_t index) const;
  [[nodiscard]] std::uint32_t portReadTimeout() const noexcept { return readTimeout_; }
  [[nodiscard]] CLogClient* logger() const noexcept { return log_; }

 protected:
  void SetPortReadTimeout(std::uint32_t ms) noexcept { readTimeout_ = ms; }

 private:
  void LogSocketError(char level, const char* method, const char* function, int error) const;

  CLogClient* log_;
  plat::irda::Socket socket_ = plat::irda::kInvalidSocket;
  bool started_ = false;
  plat::irda::SockAddrIrda address_{};
  plat::irda::DeviceList devices_{};
  std::uint32_t deviceCount_ = 0;
  std::uint32_t readTimeout_ = 0;
  const plat::Event* stop_ = nullptr;
};

}  // namespace nuvgprs
