#include "cache/kvsyncl/SyncBase.h"

#include "cache/kvcachl/ICacheDevice.h"
#include "cache/kvsyncl/SynchronizerCollection.h"
#include "cache/kvsyncl/SyncTrace.h"
#include "platform/clock/Clock.h"
#include "platform/sync/Wait.h"

namespace kvcache {

CSyncBase::CSyncBase(std::uint32_t reference, std::uint32_t channel, ICacheDevice* device,
                     const KvsObjectFunctions& functions)
    : m_reference(reference), m_device(device), m_channel(channel), m_kvs(functions) {}

CSyncBase::~CSyncBase() {
  ShutDownWorker();
  if (m_device) (void)m_device->UpdateConfig();
}

void CSyncBase::Run() {
  // StartThread raised both flags before the thread began, so a stop that
  // comes before this line is not undone here.
  while (m_running.load()) Step();
  m_stopped.store(true);
}

bool CSyncBase::Abort() {
  Stop();
  return m_stopped.load();
}

void CSyncBase::Stop() {
  m_running.store(false);
  m_stopEvent.Set();
  m_wake.Set();
}

void CSyncBase::SetDeleteMode(std::uint32_t) {}

void CSyncBase::SetCallback(SycCallbackProc callback, const void* user) {
  m_callback = callback;
  m_user = user;
}

bool CSyncBase::StartThread() {
  if (m_running.load()) {
    // The worker has not left its loop yet (this is its own callback, or
    // it is about to look at the run state again): it takes the new run.
    m_wake.Set();
    return true;
  }
  m_thread.reset();  // the last run's worker, which has left its loop
  m_stopEvent.Reset();
  m_running.store(true);
  m_stopped.store(false);
  m_thread = std::make_unique<System::Threading::CComThread>(this);
  m_thread->SetName("SYNCBASE");
  if (!m_thread->Start()) {
    SyncLogError("CSyncBase::StartThread - the worker thread could not be started");
    m_running.store(false);
    m_stopped.store(true);
    m_thread.reset();
    return false;
  }
  return true;
}

void CSyncBase::ShutDownWorker() {
  m_valid.store(false);
  Stop();
  m_thread.reset();  // joins: the thread object's end waits for Run to return
}

void CSyncBase::WaitForHandOver() { (void)plat::WaitOne(m_wake, plat::kInfinite); }

bool CSyncBase::PauseUnlessStopped(std::uint32_t ms) { return plat::WaitOne(m_stopEvent, ms) != plat::kWaitObject0; }

void CSyncBase::Send(std::uint32_t code, std::uintptr_t a1, std::uintptr_t a2, std::uintptr_t a3,
                     std::uintptr_t a4) const {
  if (!m_valid.load() || !m_callback) return;
  m_callback(m_user, code, a1, a2, a3, a4);
}

const void* CSyncBase::KvsUser() const {
  return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(m_reference));
}

void CSyncBase::KvsCallback(const void* user, std::uint32_t code, std::uintptr_t a1, std::uintptr_t a2,
                            std::uintptr_t a3) {
  const auto reference = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(user));
  CSynchronizerCollection::Instance().DeliverKvsEvent(reference, code, a1, a2, a3);
}

}  // namespace kvcache
