#pragma once
// CBackRIInfo: the ring thread of a connected real phone. It waits for the
// ring indicator of the device's serial port and tells the main frame by
// posting WM_USER+1002 with wParam 1 and lParam the object's Cookie() (a
// number never reused in the process, not its address: a message still
// queued after the object is gone names nothing).
//
//   CBackRIInfo ring(log, frame, hwnd, kRingMessage, plat::kInfinite, device, line, maker, model);
//   ring.StartThread();                   // the worker runs from here
//   ...
//   ring.Suspend();                       // then WaitEvent: the worker is idle
//
// Construction starts ring tracking on the port (unless the frame shows its
// emergency-call view) and settles the ring sound file (setting "RingFile"
// of the application's "Settings"; when empty, "ringin.wav" in the install
// folder, written back as the setting).
//
// Events the callers wait on. The run event is set by StartThread and
// Release and cleared by Suspend. The acknowledgement event is set while the
// worker is not handling a ring (before it starts, while it waits or holds a
// ring back, after it ended); WaitEvent waits for it, bounded by the
// caller's time. While a
// progress window is registered (SetProgressWindow) a ring is held back, in
// 100 ms steps, until the window is gone, then posted.
//
// On systems before Windows 2000 the polling ring tracker sees one ring
// several times; the worker merges detections within 4 s of the last one.
//
// Failure modes: the worker ends at once when the device has no transport
// or the transport is not serial. Terminate (and the destructor) stop it
// cooperatively: the terminate event ends any of its waits; it is never
// killed. The device object must outlive this object, and its transport
// must outlive the worker (the device stops the worker, StopWorker, before
// it closes the port).
//
// Threads: every operation may be called from any thread.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "connect/app/tracelog/LogClient.h"
#include "phonemanager/access/connection/NUVLine.h"
#include "phonemanager/access/threads/TickTimer.h"
#include "platform/messages/MessageTypes.h"
#include "platform/sync/Event.h"
#include "platform/sync/Thread.h"

namespace dravinsel {

class CPhoneDevice;
class IMainFrame;

class CBackRIInfo {
 public:
  // The frame's message (WM_USER + 1002).
  static constexpr plat::MessageId kDefaultMessage = 0x0400 + 1002;
  static constexpr std::uint32_t kTerminateGraceMs = 15000;
  static constexpr std::uint32_t kMergeRingsMs = 4000;
  static constexpr std::uint32_t kProgressStepMs = 100;

  CBackRIInfo(nuvgprs::CLogClient* log, IMainFrame* frame, plat::WindowHandle notify, plat::MessageId message,
              std::uint32_t periodMs, CPhoneDevice* device, const CNUVLine& line, std::string_view manufacturer,
              std::string_view model);
  virtual ~CBackRIInfo();
  CBackRIInfo(const CBackRIInfo&) = delete;
  CBackRIInfo& operator=(const CBackRIInfo&) = delete;

  // Starts the worker (again after StopWorker); sets the run event.
  void StartThread();
  void Terminate();
  // Ends the worker and waits for it; StartThread may start it again.
  void StopWorker();
  void Suspend();
  void Release();
  std::uint32_t SetNewFreq(std::uint32_t periodMs);
  // 1 when the worker was (or became) idle within `timeoutMs`.
  int WaitEvent(std::uint32_t timeoutMs);

  // The progress window of the running exchange (null: none).
  void SetProgressWindow(const void* dialog) { progress_.store(dialog); }
  [[nodiscard]] const void* ProgressWindow() const { return progress_.load(); }

  [[nodiscard]] plat::LParam Cookie() const noexcept { return cookie_; }
  [[nodiscard]] plat::Event& runEvent() noexcept { return run_; }
  [[nodiscard]] plat::Event& acknowledgeEvent() noexcept { return acknowledge_; }
  [[nodiscard]] const std::string& ringFile() const noexcept { return ringFile_; }
  [[nodiscard]] bool WorkerRunning() const;

 private:
  std::uint32_t Worker();
  // Waits out the rest of the merge time; false when terminated meanwhile.
  bool MergeWithLastRing();
  bool HoldWhileProgress();
  void SetUpRingFile();

  mutable std::mutex lock_;  // period, stopwatch, thread
  CTickTimer stopwatch_;
  nuvgprs::CLogClient* log_;
  IMainFrame* frame_;
  std::string manufacturer_;
  std::string model_;
  std::string ringFile_;
  CNUVLine line_;
  const plat::WindowHandle notify_;
  const plat::MessageId message_;
  const plat::LParam cookie_;
  CPhoneDevice* device_;
  plat::Event run_{plat::EventReset::Manual, false};
  plat::Event terminate_{plat::EventReset::Manual, false};
  plat::Event acknowledge_{plat::EventReset::Manual, true};
  std::uint32_t period_;
  std::atomic<const void*> progress_{nullptr};
  std::unique_ptr<plat::Thread> thread_;
};

}  // namespace dravinsel
