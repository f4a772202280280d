#pragma once
// CBackGSMInfo: the connection manager's background reader of the phone's
// status for the main window: on request (ReadNow) or every period, its
// worker opens the current line, wakes the device, makes its driver and
// reads signal, operator, battery, roaming and registration into a
// snapshot, then posts the result message to the target window.
//
//   CBackGSMInfo poller(log, mainWindow, WM_USER + 1000, plat::kInfinite, app.line(), maker, model);
//   poller.Suspend(); ... use the port ...; poller.Release(); poller.ReadNow();
//   // on the message: if (lParam == poller.cookie()) snapshot = poller.CopySnapshot();
//
// A reading leaves the port alone while the connection controller is busy
// (processing or connected), while another program of the suite that talks
// to the phone has a window, or while the multimedia explorer is installed
// (DeviceLayerServices): the snapshot stays, marked valid, fresh 0. A line
// that does not open (unless a dial-up or wireless connection explains it)
// or a device that does not answer empties the snapshot, marked not valid.
//
// The message carries wParam = fresh (1 when the reading talked to the
// device) and lParam = the poller's cookie, a number no other poller of the
// process has: a receiver never follows a pointer to a poller that may be
// gone, it asks its current poller whether the cookie is its own.
//
// Giving the port up: once suspended, a reading under way sends nothing
// more (its port refuses writes, no resend and no next query go out) and
// ends after the step it is in, keeping what it has read and the rest of the
// snapshot as it was. Before any reading closes the port it reads the
// answers still due to what it sent (a slow query's, its resends'; at most
// kAnswerWaitMs), so that a slow phone's late answer reaches nobody else's
// command. WaitCurrentReading waits for that:
// 20000 ms, and beyond them while a suspended reading still reads its last
// answer (kAnswerWaitMs more at most).
//
// Stop: Terminate (and the destructor) set the terminate event and join the
// worker; nothing is killed. The device connection's ports stop talking once
// it is set, so a stop during a reading ends within one port time-out.
//
// Threads: the worker reads; every other member is for the user-interface
// thread, except CopySnapshot, fresh() and the waits, which any thread may
// call. One lock guards the period, the speed override, the line's port and
// the snapshot.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "connect/app/tracelog/LogClient.h"
#include "connect/device/NUVLine.h"
#include "platform/messages/Messages.h"
#include "platform/sync/Event.h"
#include "platform/sync/Thread.h"

namespace nuvgprs {

struct StatusSnapshot {
  std::string manufacturer;  // at most 127 characters, from the constructor
  std::string model;
  std::int32_t signalBars = 0;  // 0..5
  std::int32_t signalFlag = 0;
  std::string operatorName;  // at most 63 characters
  std::int32_t battery = 0;  // 0..100 or -1
  std::uint8_t roaming = 0;
  std::uint8_t registered = 0;  // home or roaming registration, from the same +CREG answer
  std::uint8_t valid = 0;
  friend bool operator==(const StatusSnapshot&, const StatusSnapshot&) = default;
};

class CBackGSMInfo {
 public:
  static constexpr std::size_t kTextLimit = 127;
  static constexpr std::size_t kOperatorLimit = 63;
  static constexpr std::uint32_t kWaitReadingMs = 20000;
  // How long a suspended reading goes on reading the answers due to what it
  // sent: a status query a phone has not answered in that time is lost.
  static constexpr std::uint32_t kAnswerWaitMs = 30000;

  CBackGSMInfo(CLogClient* log, plat::WindowHandle target, plat::MessageId message, std::uint32_t periodMs,
               CNUVLine line, std::string_view manufacturer, std::string_view model);
  virtual ~CBackGSMInfo();
  CBackGSMInfo(const CBackGSMInfo&) = delete;
  CBackGSMInfo& operator=(const CBackGSMInfo&) = delete;

  void Terminate();
  void Suspend();
  void Release();
  // The previous period.
  std::uint32_t SetNewFreq(std::uint32_t periodMs);
  // 0 (and nothing happens) while suspended.
  int ReadNow();
  // The previous override; 0 means the line's speed.
  std::uint32_t SetDTESpeed(std::uint32_t speed);
  void SetPort(std::uint32_t port);
  // Waits, dispatching the thread's window messages, until no reading is
  // under way (at most 20000 ms, or while a suspended reading reads its
  // last answer, kAnswerWaitMs more); 1 when the port is free.
  int WaitCurrentReading();

  [[nodiscard]] StatusSnapshot CopySnapshot() const;
  [[nodiscard]] std::uint32_t fresh() const noexcept { return fresh_.load(); }
  [[nodiscard]] plat::LParam cookie() const noexcept { return cookie_; }
  [[nodiscard]] bool IsSuspended() const { return !run_.IsSet(); }
  [[nodiscard]] bool IsIdle() const { return idle_.IsSet(); }
  [[nodiscard]] std::uint32_t readings() const noexcept { return readings_.load(); }

 private:
  void WorkerThread();
  // Waits until running, then marks a reading under way; false on terminate.
  bool BeginReading();
  void ReadGSM();
  // Talks to the device; false when the reading is not to be kept.
  bool ReadDevice(StatusSnapshot& work, bool* fresh);
  // Reads until every command the channel wrote has had its final result
  // (at most kAnswerWaitMs), before the reading closes the port.
  void AwaitAnswers(class CATChannel& channel);

  mutable std::mutex lock_;
  // Orders Suspend against the worker's start of a reading.
  std::mutex gate_;
  plat::Event run_{plat::EventReset::Manual, true};
  plat::Event terminate_{plat::EventReset::Manual, false};
  plat::Event idle_{plat::EventReset::Manual, true};
  // Set by Suspend, cleared when a reading starts: the reading under way
  // gives the port up.
  plat::Event yield_{plat::EventReset::Manual, false};
  plat::Event periodChanged_{plat::EventReset::Auto, false};
  plat::Event readNow_{plat::EventReset::Auto, false};
  CLogClient* log_;
  plat::WindowHandle target_;
  plat::MessageId message_;
  std::uint32_t period_;
  CNUVLine line_;
  std::atomic<std::uint32_t> fresh_{0};
  StatusSnapshot snapshot_;
  std::uint32_t speedOverride_ = 0;
  const plat::LParam cookie_;
  std::atomic<std::uint32_t> readings_{0};
  plat::Thread thread_;
};

}  // namespace nuvgprs
