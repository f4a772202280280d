#pragma once
// CTAPIModemChannel: a pass-through data call on a modem line, used as a
// communication channel: the call's comm handle becomes a serial port
// (CSerialChannel on commPort(), which must go before this object), with the
// DTE speed of the driver's "DCB" value, else the handle's own.
//
//   CTAPIModemChannel line(log, &app, device);
//   if (!line.OpenPassThrough() || !line.WaitConnectedPumping(6000, nullptr)) return 2;
//   CSerialChannel serial(log, line.commPort());
//
// The call states come in OnLineMessage: connected reads the call's
// "comm/datamodem" identifier, whose handle goes to OnCommHandle, which sets
// the connected event. Two rings on an offered call (a line opened as
// owner) switch it to pass-through. LINE_CLOSE sets lineClosed().
//
// Threads: OnLineMessage runs on the application's message thread or on the
// thread that pumps; the ring test and Hangup's drop take the line's lock;
// the connected event hands the handle over.
#include <atomic>
#include <cstdint>
#include <memory>

#include "phonemanager/access/transport/TAPIModem.h"
#include "phonemanager/access/transport/TAPIWaitWindow.h"
#include "platform/serial/SerialPort.h"
#include "platform/sync/Event.h"

namespace dravinsel {

class CTAPIModemChannel : public CTAPIModem {
 public:
  static constexpr std::uint32_t kDefaultDteSpeed = 57600;
  static constexpr std::uint32_t kRingThreshold = 2;
  static constexpr std::uint32_t kCallParamsSize = 176;
  static constexpr std::uint32_t kDcbSize = 28;

  CTAPIModemChannel(nuvgprs::CLogClient* log, CTAPIApp* app, std::uint32_t device);
  ~CTAPIModemChannel() override;

  void OnLineMessage(const plat::tapi::LineMessage& message) override;
  virtual void OnCommHandle(std::uint32_t handle);

  int OpenPassThrough();
  int WaitConnected(std::uint32_t ms);
  int WaitConnectedPumping(std::uint32_t ms, ITAPIWaitWindow* window);
  void Hangup();

  [[nodiscard]] std::uint32_t commHandle() const noexcept { return commHandle_.load(); }
  // The serial port of the comm handle (null before the call connected).
  [[nodiscard]] std::shared_ptr<plat::SerialPort> commPort() const;
  [[nodiscard]] std::uint32_t dteSpeed() const noexcept { return dteSpeed_.load(); }
  [[nodiscard]] bool lineClosed() const noexcept { return lineClosed_.load(); }
  [[nodiscard]] plat::tapi::HCall call() const noexcept { return call_.load(); }
  [[nodiscard]] std::uint32_t ringCount() const noexcept { return rings_.load(); }

 private:
  void OnCallState(const plat::tapi::LineMessage& message);
  void OnDeviceState(const plat::tapi::LineMessage& message);

  std::atomic<plat::tapi::HCall> call_{0};
  std::atomic<std::uint32_t> commHandle_{plat::tapi::kInvalidCommHandle};
  plat::Event connected_{plat::EventReset::Manual};
  std::atomic<std::uint32_t> rings_{0};
  const std::uint32_t ringThreshold_ = kRingThreshold;
  std::atomic<std::uint32_t> dteSpeed_{kDefaultDteSpeed};
  std::atomic<bool> lineClosed_{false};
};

}  // namespace dravinsel
