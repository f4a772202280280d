#pragma once
// CSerialChannel: a COM port (CSerialPort) as the byte stream of the AT
// command channel (IPortChannel), with the per-channel timings and speed.
//
//   CSerialChannel channel(log, 3);        // opens COM3, applies the defaults, wakes the phone
//   channel.WriteString("AT\r");
//   char answer[260];
//   channel.Read(answer, sizeof answer, nullptr);   // text: at most 259 bytes and a zero
//
// The settings block (inter-command delay 20 ms, write time-out 100 ms, read
// time-out 3000 ms, read interval 25 ms, speed 57600 bps) is what
// ApplySettings puts in force, together with 8N1, DTR on and the flow-control
// mode of the port; the AT channel's synchronisation saves and restores it as
// a unit (settings(), SetSettings()). It clears the port's event mask, except
// while a ring watch by port event runs: that one stays armed, so that a
// speed change does not silence the ring indicator.
//
// ResetDefaults (also run by both constructors) puts the defaults back and,
// on an open port, wakes the device: it writes the byte 255 until a write
// succeeds (for at most 3 s; a failing attempt that took 40 ms or more ends
// it, a quicker one is tried again after 250 ms), waits 2 s more after a
// success on Windows ME, then 100 ms, and purges both directions.
//
// Reads give at most size - 1 bytes, so a buffer always has room for the
// terminating zero of a text read; a text read turns every zero byte into
// 255 (the AT layer's stand-in for the GSM '@'). Writes and reads are dumped
// to the trace client (whose dumps hide SIM codes in both directions). All
// waits are platform waits.
//
// Failure modes: those of CSerialPort; a channel whose port failed to open
// keeps its values, IsOpen() is 0 and reads and writes answer 0.
#include <cstdint>
#include <memory>
#include <string_view>

#include "phonemanager/access/transport/IPortChannel.h"
#include "phonemanager/access/transport/SerialPort.h"

namespace dravinsel {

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
  static constexpr std::uint32_t kWindowsMeWakeUpMs = 2000;
  static constexpr std::uint32_t kPurgeDelayMs = 100;

  // By number: the port owns its handle.
  CSerialChannel(nuvgprs::CLogClient* log, std::uint16_t comNumber);
  // On a handle of the TAPI layer, which keeps and closes it.
  CSerialChannel(nuvgprs::CLogClient* log, std::shared_ptr<plat::SerialPort> handle);
  ~CSerialChannel() override = default;

  int SetSpeed(std::uint32_t speed);
  void ApplySettings();

  [[nodiscard]] const Settings& settings() const noexcept { return settings_; }
  void SetSettings(const Settings& settings) { settings_ = settings; }

  [[nodiscard]] int tapiFlag() const noexcept { return tapiFlag_; }
  [[nodiscard]] int tapiComNumber() const noexcept { return tapiComNumber_; }
  void SetTapi(int flag, int comNumber) {
    tapiFlag_ = flag;
    tapiComNumber_ = comNumber;
  }

  // IPortChannel
  int WriteString(std::string_view text) override;
  int WriteBytes(const void* bytes, std::uint32_t length) override;
  int Read(char* buffer, std::uint32_t size, std::uint32_t* count) override;
  void ResetDefaults() override;
  std::uint16_t SetReadTimeout(std::uint16_t ms) override;
  bool SetReadEndsWithData(bool on) override;
  int IsIrDA() override { return 0; }
  int IsSerial() override { return 1; }
  int IsOpen() override { return IsHandleValid() ? 1 : 0; }
  nuvgprs::CLogClient* GetLogger() override { return logger(); }

 private:
  [[nodiscard]] plat::CommTimeouts Timeouts() const;
  void WakeUp();
  void ForgetAnswersDueAtNewSpeed();

  Settings settings_;
  bool readEndsWithData_ = false;
  int tapiFlag_ = 0;
  int tapiComNumber_ = 0;
};

}  // namespace dravinsel
