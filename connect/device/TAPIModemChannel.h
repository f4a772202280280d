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
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "connect/app/tapicall/PassThroughCall.h"
#include "connect/device/TAPIModem.h"
#include "platform/serial/SerialPort.h"

namespace nuvgprs {

class CTAPIModemChannel : public CTAPIModem, private nuvtapi::IPassThroughLine {
 public:
  static constexpr std::uint32_t kDefaultDteSpeed = nuvtapi::CPassThroughCall::kDefaultDteSpeed;
  static constexpr std::uint32_t kRingsBeforeAccepting = nuvtapi::CPassThroughCall::kRingsBeforeAccepting;
  static constexpr std::uint32_t kCallParamsSize = nuvtapi::CPassThroughCall::kCallParamsSize;

  // The window a wait in the callback form disables.
  using IWaitWindow = nuvtapi::IWaitWindow;
  // The program's active window for waits given none (none: nothing is disabled).
  static void SetActiveWindowSource(std::function<IWaitWindow*()> source) {
    IWaitWindow::SetActiveWindowSource(std::move(source));
  }

  CTAPIModemChannel(CLogClient* log, CTAPIApp* app, std::uint32_t device);
  ~CTAPIModemChannel() override;

  void OnLineMessage(const plat::tapi::LineMessage& message) override { passThrough_.OnLineMessage(message); }
  void OnCommHandle(std::uint32_t handle) override { passThrough_.AcceptCommHandle(handle); }

  // Opens the line for data and places the pass-through call; TAPI's result
  // (a request id, or negative; 0 when the line does not open).
  plat::tapi::LineResult MakeDataCall();
  int WaitConnected(std::uint32_t timeoutMs, IWaitWindow* window);
  // "Call dropped", the call dropped, the rings forgotten, the line and the
  // comm handle closed.
  void Close();
  // A text through the line's format, level I 2.
  void TraceIn(std::string_view text) const { CTAPILine::TraceLineMessage(text); }

  [[nodiscard]] std::uint32_t commHandle() const noexcept { return passThrough_.commHandle(); }
  // The serial port of the comm handle (null before the call connected).
  [[nodiscard]] std::shared_ptr<plat::SerialPort> commPort() const;
  [[nodiscard]] std::uint32_t dteSpeed() const noexcept { return passThrough_.dteSpeed(); }
  [[nodiscard]] bool lineClosed() const noexcept { return passThrough_.lineClosed(); }
  [[nodiscard]] plat::tapi::HCall call() const noexcept { return passThrough_.call(); }
  [[nodiscard]] std::uint32_t ringsCounted() const noexcept { return passThrough_.rings(); }

 private:
  void TraceLineMessage(std::string_view text) const override { CTAPILine::TraceLineMessage(text); }
  void ForgetLine() noexcept override { ForgetLineHandle(); }
  bool GetCallCommId(plat::tapi::HCall call, TapiRecord* id) override;
  bool GetDriverDcb(plat::RegBytes* dcb) override;
  void SwitchToPassThrough(plat::tapi::HCall call) override;

  nuvtapi::CPassThroughCall passThrough_;
};

}  // namespace nuvgprs
