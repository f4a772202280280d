#pragma once
// CSerialPort: one COM port of the phone manager, with its timing, speed,
// DTR, purge, flow-control and ring-indicator services, every step written
// to the port's trace client.
//
//   CSerialPort port(log, 3, true);          // opens COM3 exclusively
//   plat::ErrorCode error = 0;
//   if (!port.CheckOpen(&error)) ...        // 2: no COM3; 5: COM3 in use
//
// The port is opened by number through the platform's port map (or reached
// through a port handle the TAPI layer hands over, which the port then does
// not close). It stays usable after any failure: every failing call is
// traced as string 10000 "Error Method %s / Function %s" with the method, the
// name of the call it stands for and the error text, and answers 0 (or a
// zeroed record). A port that failed to open has no handle: IsHandleValid()
// is false and every call fails.
//
// Ring tracking (StartRITrack .. StopRITrack) keeps an auto-reset ring event
// that the ring thread waits on. On the NT family of systems a port event
// wait sets it when the ring indicator comes on, once per StartRITrack; on
// older systems a thread reads the modem status every 333 ms and sets it
// while the indicator is on. Only a ring sets it: a wait ended by a change
// of the event mask or by the loss of the device does not. The event is
// shared (GetRIEvent), so a waiter keeps it alive across StopRITrack.
//
// Phones on USB (CDC-ACM) have no ring indicator: they say "RING" or
// "+CRING: VOICE" on the line instead. While rings are tracked, every read
// of the port is looked through for such a line, and a watcher takes up
// what arrives while no command is exchanged (every 333 ms, only when no
// read or write is in progress); what it took is handed to the next Read
// first, so no answer is lost.
//
// Threads: one thread at a time uses the port for commands; the ring thread
// only waits on the ring event and restarts tracking. CancelIo() may come
// from any thread and ends a read or write in progress (so that a thread
// stuck in a long read can be stopped without being killed).
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "connect/app/tracelog/LogClient.h"
#include "platform/serial/SerialPort.h"
#include "platform/serial/SerialTypes.h"
#include "platform/sync/Event.h"
#include "platform/sync/Thread.h"

namespace dravinsel {

class CSerialPort {
 public:
  // Flow-control modes.
  static constexpr std::uint32_t kFlowNone = 0;
  static constexpr std::uint32_t kFlowHard = 1;
  static constexpr std::uint32_t kFlowSoft = 2;
  static constexpr std::uint32_t kFlowHardSoft = 3;
  // Period of the ring-indicator poll of older systems.
  static constexpr std::uint32_t kRingPollMs = 333;

  CSerialPort(nuvgprs::CLogClient* log, std::uint16_t comNumber, bool ownsHandle);
  CSerialPort(nuvgprs::CLogClient* log, std::shared_ptr<plat::SerialPort> handle, bool ownsHandle);
  virtual ~CSerialPort();
  CSerialPort(const CSerialPort&) = delete;
  CSerialPort& operator=(const CSerialPort&) = delete;

  // Clears the port's error state and traces the error bits found.
  virtual void ReportErrors();

  // Stores the error of the open (0 when it opened) and tells whether it did.
  bool CheckOpen(plat::ErrorCode* error) const;
  void Close();
  [[nodiscard]] bool IsHandleValid() const { return port_ != nullptr && port_->IsOpen(); }
  [[nodiscard]] std::uint16_t comNumber() const noexcept { return comNumber_; }
  [[nodiscard]] plat::ErrorCode openError() const noexcept { return openError_; }
  [[nodiscard]] std::uint32_t flowControl() const noexcept { return flowControl_; }
  [[nodiscard]] nuvgprs::CLogClient* logger() const noexcept { return log_; }
  // The open port itself, for checks of the platform's (none once closed).
  [[nodiscard]] plat::SerialPort* device() const noexcept { return port_.get(); }

  int SetDTESpeed(std::uint32_t speed);
  // The port's current speed; 0 when its state cannot be read.
  std::uint32_t GetSpeed();
  void SetDTR(bool on);
  void PurgeComm(std::uint32_t flags);
  void SetFlowControl(std::uint32_t mode, bool input, bool output);

  // The device control block, the time-outs and the event mask, traced.
  plat::Dcb GetState();
  bool SetState(const plat::Dcb& dcb);
  plat::CommTimeouts GetTimeouts();
  bool SetTimeouts(const plat::CommTimeouts& timeouts);
  std::uint32_t GetCommMask();
  bool SetCommMask(std::uint32_t mask);
  bool ClearError(std::uint32_t* errors, plat::ComStat* stat);

  // Nonzero when every byte went out.
  int WriteSync(const void* bytes, std::uint32_t length);
  // Nonzero for a read of at least one byte; *read gets the count.
  int Read(void* buffer, std::uint32_t count, std::uint32_t* read);
  void CancelIo();

  int StartRITrack();
  int StopRITrack();
  [[nodiscard]] std::shared_ptr<plat::Event> GetRIEvent() const;

  // The present COM numbers, ascending (a plain list, without the end mark
  // of a C array); the count is the result. With useCache, the list made by
  // the last call without it is given again (the first call always looks).
  // Ports in use by other programs count as present.
  static std::uint32_t EnumPorts(std::vector<std::uint16_t>* list, nuvgprs::CLogClient* log, bool useCache);

  // Pure: the text of trace 10011 for error bits ("None", "FRAME RXPARITY ", "?").
  [[nodiscard]] static std::string ErrorNames(std::uint32_t errors);
  // Pure: whether the text holds a whole line "RING" or "+CRING: ..." (the
  // unsolicited ring of a phone without a ring-indicator line).
  [[nodiscard]] static bool HasRingLine(std::string_view text);

 protected:
  // Traces a failed call: string 10000 with the method, the call and the error.
  void LogFailure(std::string_view method, std::string_view function, plat::ErrorCode error, char level = 'W') const;
  // Whether the ring is watched by a port event wait (not by the poll thread).
  [[nodiscard]] bool RingWaitArmed() const;

 private:
  void Initialize();
  [[nodiscard]] bool ArmRingWait();
  void RITrack(const plat::StopToken& stop, std::shared_ptr<plat::Event> ring);
  // Takes up what came while the port is idle (see the ring notes above).
  void RingLineWatch(const plat::StopToken& stop);
  // Sets the ring event when `bytes`, with what came before, end a ring line.
  void ScanForRingLine(std::string_view bytes);
  // A read of the thread that waits with a pump (PhoneWaitPump.h).
  bool ReadPumping(const std::function<bool()>& pump, void* buffer, std::uint32_t count, std::uint32_t* got);
  static constexpr std::uint32_t kPumpSliceMs = 30;

  std::uint32_t flowControl_ = kFlowHard;
  nuvgprs::CLogClient* const log_;
  const bool ownsHandle_;
  std::shared_ptr<plat::SerialPort> port_;
  plat::ErrorCode openError_ = plat::err::Success;
  const std::uint16_t comNumber_;

  mutable std::mutex ringMutex_;  // guards the ring members
  std::shared_ptr<plat::Event> ringEvent_;
  bool ringWait_ = false;  // the event-wait kind is armed
  std::unique_ptr<plat::Thread> ringThread_;
  std::unique_ptr<plat::Thread> ringLineThread_;

  std::mutex ioMutex_;   // one read or write at a time, and the members below
  std::string pending_;  // taken up by the watcher, not read yet
  std::string ringCarry_;  // the last unended line seen, for a ring split across reads
};

}  // namespace dravinsel
