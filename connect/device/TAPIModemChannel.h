#pragma once
// CTAPIModemChannel: a pass-through data call on a modem line, whose comm
// handle the device connection builds its serial channel on.
//
//   CTAPIModemChannel line(log, &tapi, device);
//   if (line.MakeDataCall() < 0 || !line.WaitConnected(6000, nullptr)) return 2;
//   CSerialChannel serial(log, line.commPort());   // goes before `line`
//
// The call states come in OnLineMessage: connected reads the call's
// "comm/datamodem" identifier, whose handle goes to OnCommHandle, which takes
// the DTE speed from the driver's 28-byte "DCB" value (else from the port's
// own settings) and signals the ready event. Two rings on an offered call
// switch it to pass-through; LINE_CLOSE (the modem went away) forgets the
// line and sets lineClosed(). Every message is traced with the line's
// format at level I 2 (TraceIn).
//
// WaitConnected: with a message thread (API 2.0 and later) a plain wait for
// the ready event; after the fall-back to the callback form it pumps the
// calling thread's messages, which is where they arrive, with the given
// window (or the program's active one, see SetActiveWindowSource) disabled
// meanwhile so the user starts nothing else, and enabled again after.
//
// Threads: OnLineMessage runs on the message thread (or the pumping thread);
// the ring handling and Close's drop take the line's lock; the ready event
// hands the handle over.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "connect/device/TAPIModem.h"
#include "platform/serial/SerialPort.h"
#include "platform/sync/Event.h"

namespace nuvgprs {

class CTAPIModemChannel : public CTAPIModem {
 public:
  static constexpr std::uint32_t kDefaultDteSpeed = 57600;
  static constexpr std::uint32_t kRingsBeforeAccepting = 2;
  static constexpr std::uint32_t kCallParamsSize = 176;

  // The window a wait in the callback form disables.
  class IWaitWindow {
   public:
    virtual ~IWaitWindow() = default;
    [[nodiscard]] virtual bool IsWindowEnabled() const = 0;
    virtual void EnableWindow(bool enable) = 0;
  };
  // The program's active window for waits given none (none: nothing is disabled).
  static void SetActiveWindowSource(std::function<IWaitWindow*()> source);

  CTAPIModemChannel(CLogClient* log, CTAPIApp* app, std::uint32_t device);
  ~CTAPIModemChannel() override;

  void OnLineMessage(const plat::tapi::LineMessage& message) override;
  virtual void OnCommHandle(std::uint32_t handle);

  // Opens the line for data and places the pass-through call; TAPI's result
  // (a request id, or negative; 0 when the line does not open).
  plat::tapi::LineResult MakeDataCall();
  int WaitConnected(std::uint32_t timeoutMs, IWaitWindow* window);
  // "Call dropped", the call dropped, the rings forgotten, the line and the
  // comm handle closed.
  void Close();
  // A text through the line's format, level I 2.
  void TraceIn(std::string_view text) const { TraceLineMessage(text); }

  [[nodiscard]] std::uint32_t commHandle() const noexcept { return commHandle_.load(); }
  // The serial port of the comm handle (null before the call connected).
  [[nodiscard]] std::shared_ptr<plat::SerialPort> commPort() const;
  [[nodiscard]] std::uint32_t dteSpeed() const noexcept { return dteSpeed_.load(); }
  [[nodiscard]] bool lineClosed() const noexcept { return lineClosed_.load(); }
  [[nodiscard]] plat::tapi::HCall call() const noexcept { return call_.load(); }
  [[nodiscard]] std::uint32_t ringsCounted() const noexcept { return rings_.load(); }

 private:
  void OnCallState(const plat::tapi::LineMessage& message);
  void OnDeviceState(const plat::tapi::LineMessage& message);

  std::atomic<plat::tapi::HCall> call_{0};
  std::atomic<std::uint32_t> commHandle_;
  std::atomic<std::uint32_t> rings_{0};
  const std::uint32_t ringsBeforeAccepting_ = kRingsBeforeAccepting;
  plat::Event ready_{plat::EventReset::Manual};
  std::atomic<std::uint32_t> dteSpeed_{kDefaultDteSpeed};
  std::atomic<bool> lineClosed_{false};
};

}  // namespace nuvgprs
