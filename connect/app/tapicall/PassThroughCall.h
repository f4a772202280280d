#pragma once
// CPassThroughCall: the state of a pass-through data call on a modem line,
// the one road by which both programs' modem channels turn a TAPI data call
// into a serial port. The channel (a line object of its program) places the
// call and feeds this object every line message; this object keeps the
// call's handle, counts the rings of an offered call, takes the comm handle
// out of the connected call's "comm/datamodem" identifier, reads the DTE
// speed and signals the waiter.
//
//   CPassThroughCall call(line, log, lock);       // line: an IPassThroughLine
//   call.Begin();
//   ... lineMakeCall with DataCallParams() ...; call.Placed(placed);
//   if (!call.WaitConnected(6000)) ...;           // or WaitConnectedPumping
//   auto port = plat::tapi::CommHandlePort(call.commHandle());
//
// The call states and device states are traced through the line's own
// format (IPassThroughLine::TraceLineMessage); LINE_CLOSE (the modem went
// away) forgets the line and sets lineClosed(). Two rings on an offered
// call switch it to pass-through, under the line's lock.
//
// WaitConnectedPumping is for the callback form, whose messages arrive in
// the waiting thread's queue: it pumps them, with the given window (or the
// program's active one) disabled meanwhile and enabled again after; a quit
// request taken on the way is posted again once the wait is over, so the
// thread's own loop still ends.
//
// Threads: OnLineMessage runs on the message thread (or the pumping
// thread); the ring handling takes the line's lock; the ready event hands
// the comm handle over. Failure modes: an identifier too short to hold a
// handle gives none (the wait then times out); a DCB value that is not the
// driver's 28-byte record gives the port's own speed.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>

#include "connect/app/tracelog/LogClient.h"
#include "platform/registry/RegData.h"
#include "platform/sync/Event.h"
#include "platform/tapi/Tapi.h"
#include "platform/tapi/TapiRecords.h"

namespace nuvtapi {

// What the call asks of the modem line that carries it.
class IPassThroughLine {
 public:
  virtual ~IPassThroughLine() = default;
  // A line message through the line's trace format.
  virtual void TraceLineMessage(std::string_view text) const = 0;
  // TAPI closed the line: its handle is gone.
  virtual void ForgetLine() noexcept = 0;
  // The call's "comm/datamodem" identifier (a VarString record).
  virtual bool GetCallCommId(plat::tapi::HCall call, plat::tapi::TapiRecord* id) = 0;
  // The modem driver's "DCB" value.
  virtual bool GetDriverDcb(plat::RegBytes* dcb) = 0;
  // Switches an offered call to pass-through (called under the line's lock).
  virtual void SwitchToPassThrough(plat::tapi::HCall call) = 0;
  // The connected call's comm handle; a line that does not replace it hands
  // it to CPassThroughCall::AcceptCommHandle.
  virtual void OnCommHandle(std::uint32_t handle) = 0;
};

// The window a pumping wait disables so that the user starts nothing else.
class IWaitWindow {
 public:
  virtual ~IWaitWindow() = default;
  [[nodiscard]] virtual bool IsWindowEnabled() const = 0;
  virtual void EnableWindow(bool enable) = 0;

  // The program's active window for waits given none (none: nothing is disabled).
  static void SetActiveWindowSource(std::function<IWaitWindow*()> source);
  [[nodiscard]] static IWaitWindow* ActiveWindow();
};

// The traces of states no case names, each program's own ("%lx": the state).
struct PassThroughTexts {
  std::string_view unknownCallState = "LINE_CALLSTATE$%lx not handled";
  std::string_view unknownDeviceState = "LINE_LINEDEVSTATE$%lx not handled";
};

class CPassThroughCall {
 public:
  static constexpr std::uint32_t kDefaultDteSpeed = 57600;
  static constexpr std::uint32_t kRingsBeforeAccepting = 2;
  static constexpr std::uint32_t kCallParamsSize = 176;

  CPassThroughCall(IPassThroughLine& line, nuvgprs::CLogClient* log, std::mutex& lineLock,
                   PassThroughTexts texts = {});
  CPassThroughCall(const CPassThroughCall&) = delete;
  CPassThroughCall& operator=(const CPassThroughCall&) = delete;

  // The parameters of a pass-through data-modem call.
  [[nodiscard]] static plat::tapi::TapiRecord DataCallParams();

  // A new call: the ready event reset.
  void Begin();
  // The call TAPI placed, unless a message already named one.
  void Placed(plat::tapi::HCall call);
  void OnLineMessage(const plat::tapi::LineMessage& message);
  // Keeps the handle, takes the DTE speed from the driver's DCB (else from
  // the port's own settings) and signals the waiter.
  void AcceptCommHandle(std::uint32_t handle);

  // 1 once the call gave its comm handle, 0 after `ms`.
  int WaitConnected(std::uint32_t ms);
  // The same while pumping the thread's messages (the callback form).
  int WaitConnectedPumping(std::uint32_t ms, IWaitWindow* window);

  // The call to drop (0 for none), forgotten with its rings.
  [[nodiscard]] plat::tapi::HCall TakeCall();
  // The comm handle to close (plat::tapi::kInvalidCommHandle for none), forgotten.
  [[nodiscard]] std::uint32_t TakeCommHandle();

  [[nodiscard]] std::uint32_t commHandle() const noexcept { return commHandle_.load(); }
  [[nodiscard]] std::uint32_t dteSpeed() const noexcept { return dteSpeed_.load(); }
  [[nodiscard]] bool lineClosed() const noexcept { return lineClosed_.load(); }
  [[nodiscard]] plat::tapi::HCall call() const noexcept { return call_.load(); }
  [[nodiscard]] std::uint32_t rings() const noexcept { return rings_.load(); }

 private:
  void OnCallState(const plat::tapi::LineMessage& message);
  void OnConnected(plat::tapi::HCall call);
  void OnDeviceState(const plat::tapi::LineMessage& message);

  IPassThroughLine& line_;
  nuvgprs::CLogClient* log_;
  std::mutex& lineLock_;
  const PassThroughTexts texts_;
  std::atomic<plat::tapi::HCall> call_{0};
  std::atomic<std::uint32_t> commHandle_;
  std::atomic<std::uint32_t> rings_{0};
  std::atomic<std::uint32_t> dteSpeed_{kDefaultDteSpeed};
  std::atomic<bool> lineClosed_{false};
  plat::Event ready_{plat::EventReset::Manual};
};

}  // namespace nuvtapi
