#pragma once
// CSyncBase: what every synchroniser has: its reference, channel, device
// repository, callback, run state and worker thread ("SYNCBASE").
//
// The worker runs Step() in a loop while the running flag is set. A step
// runs the automaton while the run state is RS_STEP and sleeps on a wake-up
// event while the run state is a wait (it has 0x110 or RS_FAILED); each
// hand-over (a completion of the channel library, the caller's answer, a
// stop) sets the event. The run state is atomic; the automaton's fields are
// guarded by the automaton lock, which the worker holds while it steps, and
// what other threads hand over passes through a small hand-over lock that
// no thread holds while it calls out, so neither the caller nor the
// channel library's thread ever waits for a step.
//
// Destruction clears the valid flag (no event is sent after it), stops the
// worker and joins it (never kills it), then saves the device file. The
// most derived class stops the worker in its own destructor
// (ShutDownWorker), since the worker runs its overrides.
#include <atomic>
#include <cstdint>
#include <memory>

#include "cache/kvsyncl/KvsObjectFunctions.h"
#include "cache/kvsyncl/SyncCodes.h"
#include "cache/kvsyncl/SyncExport.h"
#include "commserver/frameworklib/ComThread.h"
#include "commserver/frameworklib/IRunnable.h"
#include "platform/sync/CriticalSection.h"
#include "platform/sync/Event.h"

namespace kvcache {

class ICacheDevice;

class CSyncBase : public System::Threading::IRunnable {
 public:
  CSyncBase(std::uint32_t reference, std::uint32_t channel, ICacheDevice* device, const KvsObjectFunctions& functions);
  ~CSyncBase() override;
  CSyncBase(const CSyncBase&) = delete;
  CSyncBase& operator=(const CSyncBase&) = delete;

  void Run() override;
  // Asks the worker to stop (it leaves its wait at once); answers whether
  // it has stopped.
  bool Abort() override;
  virtual void Stop();
  virtual void Step() = 0;
  virtual bool BeginSync(std::uint32_t category) = 0;
  // The caller's answer; false when nothing waits for one.
  virtual bool ResumeOnQuery(std::uint32_t action) = 0;
  virtual void SetDeleteMode(std::uint32_t mode);
  // A call of the channel library's callback for this synchroniser.
  virtual void OnKvsEvent(std::uint32_t code, std::uintptr_t a1, std::uintptr_t a2, std::uintptr_t a3) = 0;

  void SetCallback(SycCallbackProc callback, const void* user);
  [[nodiscard]] std::uint32_t GetReference() const { return m_reference; }
  [[nodiscard]] bool IsValid() const { return m_valid.load(); }
  [[nodiscard]] std::uint32_t GetRunState() const { return m_runState.load(); }
  [[nodiscard]] bool IsStopped() const { return m_stopped.load(); }

  // The channel library's callback: the user value is the reference.
  KVSYNCL_API static void KvsCallback(const void* user, std::uint32_t code, std::uintptr_t a1, std::uintptr_t a2,
                          std::uintptr_t a3);

 protected:
  [[nodiscard]] static bool IsWaitingState(std::uint32_t state) {
    return HasRunState(state, 0x110) || HasRunState(state, RS_FAILED);
  }
  // Starts the worker, or lets the one still running go on (under the
  // automaton lock).
  bool StartThread();
  void ShutDownWorker();
  void Wake() { m_wake.Set(); }
  // Sleeps until the next hand-over.
  void WaitForHandOver();
  // Waits ms unless a stop comes first; false on a stop.
  [[nodiscard]] bool PauseUnlessStopped(std::uint32_t ms);
  void SetRunState(std::uint32_t state) { m_runState.store(state); }
  void Send(std::uint32_t code, std::uintptr_t a1, std::uintptr_t a2, std::uintptr_t a3, std::uintptr_t a4) const;
  [[nodiscard]] const void* KvsUser() const;

  std::atomic<bool> m_running{false};
  std::atomic<bool> m_stopped{true};
  std::unique_ptr<System::Threading::CComThread> m_thread;
  const std::uint32_t m_reference;
  std::atomic<std::uint32_t> m_runState{RS_IDLE};
  std::uint32_t m_prevRunState = RS_IDLE;
  bool m_download = true;
  std::atomic<bool> m_valid{true};
  ICacheDevice* const m_device;
  const std::uint32_t m_channel;
  SycCallbackProc m_callback = nullptr;
  const void* m_user = nullptr;
  std::uint32_t m_busyRetryCount = 300;
  std::uint32_t m_busyRetryDelay = 40;
  const KvsObjectFunctions m_kvs;
  plat::CriticalSection m_automatonLock;

 private:
  plat::Event m_wake{plat::EventReset::Auto};
  plat::Event m_stopEvent{plat::EventReset::Manual};
};

}  // namespace kvcache
