#pragma once
// CSerialChannel: a COM port (CSerialPort) as the byte stream of the AT
// channel (IPortChannel), with the transport settings of the channel.
//
//   CSerialChannel channel(log, 3);        // opens COM3, applies the defaults, wakes the device
//   channel.WriteString("AT\r");
//   char answer[260];
//   channel.Read(answer, sizeof answer, nullptr);   // text: at most 259 bytes and a zero
//
// The settings (inter-command delay 20 ms, write time-out 100 ms, read
// time-out 3000 ms, read interval 25 ms, speed 57600 bit/s) are what
// ApplySettings puts in force together with 8N1, DTR on, the port's
// flow-control mode and an empty event mask. The AT channel's
// synchronisation saves and restores them as a unit (settings(),
// SetSettings()).
//
// ResetDefaults (also run by both constructors) puts the defaults back,
// clears the TAPI fields and, on an open port, applies them and wakes the
// device: it writes the byte 0xFF until a write succeeds (for at most 3 s; a
// failing attempt that took 40 ms or more ends it, a quicker one is tried
// again after 250 ms), then waits 100 ms and purges both directions.
//
// Reads give at most size - 1 bytes, so a buffer always has room for the
// zero of a text read; a text read turns every zero byte into 0xFF. Both
// directions are dumped to the trace channel, which hides SIM codes and
// passwords in texts and hex dumps alike, also when a command line or its
// echo is split over two reads.
//
// Failure modes: those of CSerialPort; on a port that failed to open
// CanChangeSpeed() is 0 and reads and writes give 0.
#include <cstdint>
#include <memory>
#include <string_view>

#include "connect/device/IPortChannel.h"
#include "connect/device/SerialPort.h"

namespace nuvgprs {

class CSerialChannel : public CSerialPort, public IPortChannel {
 public:
  struct Settings {
    std::uint16_t interCommandDelay = 20;
    std::uint16_t writeTimeout = 100;
    std::uint16_t readTimeout = 3000;
    std::uint16_t readInterval = 25;
    std::uint32_t dteSpeed = 57600;
    friend bool operator==(const Settings&, const Settings&) = default;
  };
  // The wake-up's limits.
  static constexpr std::uint32_t kWakeUpMs = 3000;
  static constexpr std::uint32_t kWakeUpSlowAttemptMs = 40;
  static constexpr std::uint32_t kWakeUpRetryMs = 250;
  static constexpr std::uint32_t kPurgeDelayMs = 100;

  // By number: the port owns its handle.
  CSerialChannel(CLogClient* log, std::uint16_t comNumber);
  // On the comm handle of a TAPI line, which the line keeps and closes.
  CSerialChannel(CLogClient* log, std::shared_ptr<plat::SerialPort> handle);
  ~CSerialChannel() override = default;

  int SetSpeed(std::uint32_t speed);
  void ApplySettings();
  // 1 when the port handle is valid; *error (when given) the open's system
  // error, 0 when it opened.
  int IsOpen(plat::ErrorCode* error) const {
    if (error != nullptr) *error = openError();
    return IsHandleValid() ? 1 : 0;
  }

  [[nodiscard]] const Settings& settings() const noexcept { return settings_; }
  void SetSettings(const Settings& settings) { settings_ = settings; }

  [[nodiscard]] int tapiLine() const noexcept { return tapiLine_; }
  [[nodiscard]] int tapiModemPort() const noexcept { return tapiModemPort_; }
  void SetTapiLine(int flag, int modemPort) {
    tapiLine_ = flag;
    tapiModemPort_ = modemPort;
  }

  // IPortChannel
  int WriteString(std::string_view text) override;
  int WriteBytes(const void* bytes, std::uint32_t length) override;
  int Read(char* buffer, std::uint32_t size, std::uint32_t* count) override;
  void ResetDefaults() override;
  std::uint16_t SetReadTimeout(std::uint16_t ms) override;
  int IsIrDA() override { return 0; }
  int IsSerial() override { return 1; }
  int CanChangeSpeed() override { return IsHandleValid() ? 1 : 0; }
  CLogClient* GetLogger() override { return logger(); }

 private:
  [[nodiscard]] plat::CommTimeouts Timeouts() const;
  void WakeUp();
  void InterCommandDelay() const;

  Settings settings_;
  int tapiLine_ = 0;
  int tapiModemPort_ = 0;
};

}  // namespace nuvgprs
