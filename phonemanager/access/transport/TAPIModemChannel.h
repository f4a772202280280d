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
// The call's state is the pass-through call both programs share
// (connect/app/tapicall/PassThroughCall.h): the call states come in
// OnLineMessage; connected reads the call's "comm/datamodem" identifier,
// whose handle goes to OnCommHandle, which sets the connected event. Two
// rings on an offered call (a line opened as owner) switch it to
// pass-through. LINE_CLOSE sets lineClosed(). The traces of states no case
// names are the phone manager's own texts.
//
// Threads: OnLineMessage runs on the application's message thread or on the
// thread that pumps; the ring test and Hangup's drop take the line's lock;
// the connected event hands the handle over.
#include <cstdint>
#include <memory>

#include "connect/app/tapicall/PassThroughCall.h"
#include "phonemanager/access/transport/TAPIModem.h"
#include "phonemanager/access/transport/TAPIWaitWindow.h"
#include "platform/serial/SerialPort.h"

namespace dravinsel {

class CTAPIModemChannel : public CTAPIModem, private nuvtapi::IPassThroughLine {
 public:
  static constexpr std::uint32_t kDefaultDteSpeed = nuvtapi::CPassThroughCall::kDefaultDteSpeed;
  static constexpr std::uint32_t kRingThreshold = nuvtapi::CPassThroughCall::kRingsBeforeAccepting;
  static constexpr std::uint32_t kCallParamsSize = nuvtapi::CPassThroughCall::kCallParamsSize;
  static constexpr std::uint32_t kDcbSize = 28;

  CTAPIModemChannel(nuvgprs::CLogClient* log, CTAPIApp* app, std::uint32_t device);
  ~CTAPIModemChannel() override;

  void OnLineMessage(const plat::tapi::LineMessage& message) override { passThrough_.OnLineMessage(message); }
  void OnCommHandle(std::uint32_t handle) override { passThrough_.AcceptCommHandle(handle); }

  int OpenPassThrough();
  int WaitConnected(std::uint32_t ms) { return passThrough_.WaitConnected(ms); }
  int WaitConnectedPumping(std::uint32_t ms, ITAPIWaitWindow* window);
  void Hangup();

  [[nodiscard]] std::uint32_t commHandle() const noexcept { return passThrough_.commHandle(); }
  // The serial port of the comm handle (null before the call connected).
  [[nodiscard]] std::shared_ptr<plat::SerialPort> commPort() const;
  [[nodiscard]] std::uint32_t dteSpeed() const noexcept { return passThrough_.dteSpeed(); }
  [[nodiscard]] bool lineClosed() const noexcept { return passThrough_.lineClosed(); }
  [[nodiscard]] plat::tapi::HCall call() const noexcept { return passThrough_.call(); }
  [[nodiscard]] std::uint32_t ringCount() const noexcept { return passThrough_.rings(); }

 private:
  void TraceLineMessage(std::string_view text) const override { LogLineMessage(text); }
  void ForgetLine() noexcept override { ForgetLineHandle(); }
  bool GetCallCommId(plat::tapi::HCall call, TapiRecord* id) override;
  bool GetDriverDcb(plat::RegBytes* dcb) override;
  void SwitchToPassThrough(plat::tapi::HCall call) override;

  nuvtapi::CPassThroughCall passThrough_;
};

}  // namespace dravinsel
