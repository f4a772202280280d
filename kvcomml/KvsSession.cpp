/*
 * Keeps the process's sessions in one linked list and passes device and channel events to their
 * callbacks. The first library start creates the object table, the list lock and device discovery;
 * the last stop takes them down in a fixed order. An event goes through Deliver: Snapshot copies
 * the callbacks and holds their sessions, the callbacks run without the list lock, and Finish
 * gives the sessions back. Stopping or terminating a session clears its callback first and then
 * waits for deliveries under way on other threads. Where both are needed, the list lock is taken
 * before the delivery mutex or the object-table lock.
 */
#include "kvcomml/KvsSession.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "commserver/frameworklib/Debug.h"
#include "commserver/frameworklib/Monitor.h"
#include "kvcomml/KvcLog.h"
#include "kvcomml/devices/DetectedChannel.h"
#include "kvcomml/devices/Device.h"
#include "kvcomml/devices/DeviceRecords.h"
#include "kvcomml/devices/DeviceManager.h"
#include "platform/clock/Clock.h"

namespace kvcomml {

namespace {

// The monitor exists only between the first start and the final stop. Sessions are chained through
// m_NextSession with the newest at the head; the list lock guards the chain and each session's
// callback and user pointer.
struct KvsSessionList {
  std::atomic<int> initCount{0};
  std::unique_ptr<System::Threading::CMonitor> lock;
  KvsSession* head = nullptr;
  // Guards every session's list of delivering threads.
  std::mutex deliveryMutex;
};

KvsSessionList& SessionList() {
  static KvsSessionList list;
  return list;
}

// Reports only when the condition does not hold. Callers don't count on it ending the call:
// LibraryStop and InitSession test the same condition again and return.
void AssertSession(bool holds, const char* expression, int line) {
  if (!holds) System::Diagnostics::CDebug::Assert(true, expression, __FILE__, line);
}

// The session-list lock for a scope (none when the library is stopped).
class SessionListLock {
 public:
  // The monitor pointer is taken once, so the destructor unlocks the same monitor that was locked
  // here.
  SessionListLock() : m_Monitor(SessionList().lock.get()) {
    if (m_Monitor != nullptr) m_Monitor->Lock();
  }
  ~SessionListLock() {
    if (m_Monitor != nullptr) m_Monitor->Unlock();
  }
  SessionListLock(const SessionListLock&) = delete;
  SessionListLock& operator=(const SessionListLock&) = delete;
  [[nodiscard]] bool Held() const { return m_Monitor != nullptr; }

 private:
  System::Threading::CMonitor* m_Monitor;
};

// Callers pass one less than the size of a text field, leaving room for the closing zero: 127 for
// a 128-byte model name, 63 for a 64-byte serial number.
std::string CutSessionText(std::string text, std::size_t max) {
  if (text.size() > max) text.resize(max);
  return text;
}

}  // namespace

KvsSession::KvsSession() : KvsObj(kSessionTag) {}

KvsSession::~KvsSession() {
  AssertSession(m_CallBackProc == nullptr, "m_CallBackProc == NULL", __LINE__);
  // A session stays linked until it is destroyed, unless the final stop has already taken it off;
  // then the walk finds nothing to unlink.
  SessionListLock lock;
  for (KvsSession** link = &SessionList().head; *link != nullptr; link = &(*link)->m_NextSession) {
    if (*link == this) {
      *link = m_NextSession;
      break;
    }
  }
}

void KvsSession::LibraryStart() {
  KvsSessionList& list = SessionList();
  if (list.initCount.load() == 0) {
    list.initCount.store(1);
    KvsObj::InitTable();
    list.lock = std::make_unique<System::Threading::CMonitor>();
    list.head = nullptr;
    // Discovery starts last, because the events it raises need the list lock and the object table.
    DeviceManagment::CDeviceManager::Instance()->StartDiscovery();
  } else {
    list.initCount.fetch_add(1);
  }
}

void KvsSession::LibraryStop() {
  KvsSessionList& list = SessionList();
  AssertSession(list.initCount.load() > 0, "s_InitCount > 0", __LINE__);
  if (list.initCount.load() <= 0) return;
  // fetch_sub answers the count before the subtraction. After two starts, the first stop sees 2 -
  // 1 = 1 and returns; the second sees 1 - 1 = 0 and goes on to the teardown. The number logged is
  // the starts still open.
  if (list.initCount.fetch_sub(1) - 1 > 0) {
    KvcLog(kSevInfo, kLogKvsApi, "-", "No final KvsDispose - it exists %d session(s).", list.initCount.load());
    return;
  }
  KvcLog(kSevInfo, kLogKvsApi, "-", "Begin final KvsDispose");
  if (DeviceManagment::CDeviceManager::Ref manager = DeviceManagment::CDeviceManager::Existing()) {
    manager->StopDiscovery();
  }
  // No event reaches a caller from here on: the channels' losses while the
  // manager goes are told to nobody.
  {
    SessionListLock lock;
    for (KvsSession* session = list.head; session != nullptr; session = session->m_NextSession) {
      session->m_CallBackProc = nullptr;
      session->m_User = nullptr;
    }
  }
  DeviceManagment::CDeviceManager::DestroyInstance();
  // Sessions a caller left are freed (their references answer none from
  // now on).
  for (;;) {
    KvsSession* session = nullptr;
    {
      SessionListLock lock;
      session = list.head;
      if (session != nullptr) {
        list.head = session->m_NextSession;
        session->m_NextSession = nullptr;
        session->m_CallBackProc = nullptr;
        session->m_User = nullptr;
      }
    }
    if (session == nullptr) break;
    // Called outside the list lock because the destructor takes that lock itself. If a delivery
    // still holds the session, Delete only marks it and that delivery's Release frees it.
    session->Delete();
  }
  // Comes after the loop, since Delete needs a started table. The list lock goes last because the
  // session destructors use it.
  KvsObj::TerminateTable();
  list.lock.reset();
  KvcLog(kSevInfo, kLogKvsApi, "-", "End final KvsDispose");
}

bool KvsSession::LibraryStarted() { return SessionList().initCount.load() > 0; }

std::uint32_t KvsSession::InitSession(KvsErrorRecord* error) {
  DeviceManagment::SetKvsError(error, 0);
  KvsSessionList& list = SessionList();
  AssertSession(list.initCount.load() > 0, "s_InitCount > 0", __LINE__);
  if (list.initCount.load() <= 0 || !KvsObj::TableStarted()) return 0;
  auto* session = new KvsSession();
  // The object is built before the lock is taken and can be seen by Snapshot only once it is
  // linked. It has no callback until StartDetection, so events pass it over.
  SessionListLock lock;
  session->m_CallBackProc = nullptr;
  session->m_NextSession = list.head;
  list.head = session;
  return session->get_Ref();
}

void KvsSession::TerminateSession(std::uint32_t ref, KvsErrorRecord* error) {
  // The hold taken here keeps the object alive through the wait and the Delete below; the Release
  // at the end gives it back.
  KvsSession* session = Find(ref);
  if (session == nullptr) {
    DeviceManagment::SetKvsError(error, kKvsError_UnknownSession);
    return;
  }
  // No delivery runs to it once this returns; the callback is the caller's
  // to clear first (asserted by the destructor), but it is cleared here too
  // so nothing reaches a caller who forgot.
  const bool hadCallback = session->get_CallBackProc() != nullptr;
  session->ClearCallbackAndWait();
  if (hadCallback) AssertSession(false, "m_CallBackProc == NULL", __LINE__);
  {
    SessionListLock lock;
    // With the hold from Find, Delete cannot run the destructor here, under the list lock. The
    // reference stops resolving at once, and the session leaves the list when the last Release
    // destroys it.
    session->Delete();
  }
  session->Release();
}

// The tag check in the base class is what makes the cast valid: an object with another tag answers
// null. The caller must Release what it gets.
KvsSession* KvsSession::Find(std::uint32_t ref) { return static_cast<KvsSession*>(KvsObj::Find(ref, kSessionTag)); }

KvsCallbackProc KvsSession::get_CallBackProc() {
  SessionListLock lock;
  return m_CallBackProc;
}

void KvsSession::StartDetection(KvsCallbackProc callback, const void* user, KvsErrorRecord* error) {
  {
    SessionListLock lock;
    // Stored before the listing, which reads it back from the member. Events may reach the
    // callback through Deliver from here on, even before the listing has finished. A null callback
    // makes ListDevices report kKvsError_General.
    m_CallBackProc = callback;
    m_User = user;
  }
  ListDevices(error);
}

void KvsSession::StopDetection() { ClearCallbackAndWait(); }

void KvsSession::ClearCallbackAndWait() {
  {
    SessionListLock lock;
    // Cleared before the wait, so no later Snapshot can pick the session up and the set of
    // deliveries to wait for can only shrink.
    m_CallBackProc = nullptr;
    m_User = nullptr;
  }
  KvsSessionList& list = SessionList();
  const std::thread::id self = std::this_thread::get_id();
  for (;;) {
    {
      // The mutex is dropped before each sleep, otherwise EndDelivering could not remove the entry
      // being waited for.
      std::lock_guard guard(list.deliveryMutex);
      // From inside a delivery to this session: nothing to wait for (the
      // caller is the delivery).
      if (m_Delivering.empty() || std::find(m_Delivering.begin(), m_Delivering.end(), self) != m_Delivering.end()) {
        return;
      }
    }
    plat::Sleep(1);
  }
}

// Each returned entry carries a reference and a delivering mark for this thread, so the result
// must be handed to Finish from the same thread.
std::vector<KvsSession::Delivery> KvsSession::Snapshot() {
  std::vector<Delivery> deliveries;
  KvsSessionList& list = SessionList();
  SessionListLock lock;
  if (!lock.Held()) return deliveries;
  const std::thread::id self = std::this_thread::get_id();
  for (KvsSession* session = list.head; session != nullptr; session = session->m_NextSession) {
    if (session->m_CallBackProc == nullptr) continue;
    // A reference keeps it alive while its callback runs.
    KvsObj* held = KvsObj::Find(session->get_Ref(), kSessionTag);
    // A terminated session can still be linked while somebody holds it; its reference no longer
    // resolves, so it is left out.
    if (held == nullptr) continue;
    // Marked while the list lock is held: a stop on another thread either clears the callback
    // before this point or finds the mark and waits.
    session->BeginDelivering(self);
    deliveries.push_back({session, session->m_CallBackProc, session->m_User});
  }
  return deliveries;
}

void KvsSession::Finish(const std::vector<Delivery>& deliveries) {
  const std::thread::id self = std::this_thread::get_id();
  for (const Delivery& d : deliveries) {
    // The mark goes first, because Release may destroy the session.
    d.session->EndDelivering(self);
    d.session->Release();
  }
}

void KvsSession::BeginDelivering(std::thread::id self) {
  std::lock_guard guard(SessionList().deliveryMutex);
  // The same thread may be entered more than once, for example when a callback starts detection
  // again. EndDelivering removes one entry at a time, so the outer delivery stays marked.
  m_Delivering.push_back(self);
}

void KvsSession::EndDelivering(std::thread::id self) {
  std::lock_guard guard(SessionList().deliveryMutex);
  auto it = std::find(m_Delivering.begin(), m_Delivering.end(), self);
  if (it != m_Delivering.end()) m_Delivering.erase(it);
}

// Runs on the caller's thread and returns after the last callback. The marks are removed only
// after the whole round, so a stop from another thread also waits for the other sessions'
// callbacks in it.
void KvsSession::Deliver(std::uint32_t code, std::uintptr_t a1, std::uintptr_t a2, std::uintptr_t a3) {
  const std::vector<Delivery> deliveries = Snapshot();
  for (const Delivery& d : deliveries) d.callback(d.user, code, a1, a2, a3);
  Finish(deliveries);
}

std::uint32_t KvsSession::EventForState(std::uint32_t state, const char** name) {
  const char* text = "New";
  std::uint32_t code = kKvsEvent_DeviceDiscovered;
  // Both bits of a mask must be set, and the first match wins: 0x102 is lost, 0x100 alone is
  // reported as discovered, and 0x502 is lost although it also matches the in-use mask.
  if ((state & 0x102) == 0x102) {
    code = kKvsEvent_DeviceLost;
    text = "Lost";
  } else if ((state & 0x402) == 0x402) {
    code = kKvsEvent_DeviceInUse;
    text = "InUse";
  } else if ((state & 0x202) == 0x202) {
    code = kKvsEvent_DeviceBusy;
    text = "Busy";
  }
  if (name != nullptr) *name = text;
  return code;
}

void KvsSession::DeviceStateChange(DeviceManagment::CDevice* device, std::uint32_t state) {
  if (device == nullptr) {
    KvcLog(kSevError, kLogDetect, "-", "KvsSession::DeviceStateChange - Device reference is not valid.");
    return;
  }
  const char* name = nullptr;
  const std::uint32_t code = EventForState(state, &name);
  const DeviceManagment::CDeviceGeneralInfo& info = device->get_GeneralInfo();
  const std::string manufacturer = CutSessionText(info.get_Manufacturer(), 127);
  const std::string model = CutSessionText(info.get_Model(), 127);
  // This local string backs the pointer passed as a2, so the pointer is good only until Deliver
  // returns.
  const std::string serial = CutSessionText(info.get_SerialNumber(), 63);
  const bool supported = device->get_Supported();
  KvcLog(kSevInfo, kLogDetect, "-", "KvsSession::DeviceStateChange - %s Device is %s (DevRef=%d - %s - %s - %s)",
         supported ? "Supported" : "Unsupported", name, static_cast<int>(device->get_DevRef()), manufacturer.c_str(),
         model.c_str(), MaskedSerialNumber(serial).c_str());
  device->put_ReportedState(state);
  Deliver(code, device->get_DevRef(), reinterpret_cast<std::uintptr_t>(serial.c_str()),
          supported ? kKvsDevice_Supported : kKvsDevice_NotSupported);
}

void KvsSession::ChannelLost(DeviceManagment::CDetectedChannel* channel) {
  if (channel == nullptr) {
    KvcLog(kSevError, kLogDetect, "-", "KvsSession::DeviceStateChange - Device reference is not valid.");
    return;
  }
  const std::string serial = CutSessionText(channel->get_Identification().get_SerialNumber(), 254);
  // The arguments differ from the device events: a2 is the channel reference and the serial number
  // moves to a3.
  Deliver(kKvsEvent_ChannelLost, channel->get_DevRef(), channel->get_Ref(),
          reinterpret_cast<std::uintptr_t>(serial.c_str()));
}

// Calls only this session's callback, once per known device, with the event that fits the device's
// present state.
void KvsSession::ListDevices(KvsErrorRecord* error) {
  KvsCallbackProc callback = nullptr;
  const void* user = nullptr;
  const std::thread::id self = std::this_thread::get_id();
  {
    // Marked as a delivery together with taking the callback, so that a
    // stop on another thread waits until this listing has called it for
    // the last time.
    SessionListLock lock;
    callback = m_CallBackProc;
    user = m_User;
    if (callback != nullptr) BeginDelivering(self);
  }
  if (callback == nullptr) {
    KvcLog(kSevError, kLogCallback, "-", "KvsSession::ListDevices - Cannot List devices because m_CallBackProc is NULL.");
    DeviceManagment::SetKvsError(error, kKvsError_General);
    return;
  }
  // Ends the delivery mark on each way out, including the early return without a manager; a mark
  // left behind would keep a later stop on another thread waiting forever.
  struct DeliveryMark {
    KvsSession* session;
    std::thread::id self;
    ~DeliveryMark() { session->EndDelivering(self); }
  } mark{this, self};
  // The devices' states are taken under the device-manager lock, the
  // callback called without it (and without a hold on the manager): a
  // callback that closes a channel waits for that channel's task thread,
  // which takes the lock to report its end.
  struct ListedDevice {
    std::uint32_t code;
    std::uint32_t devRef;
    std::string serial;
    bool supported;
  };
  // Holds its own copies of the serial numbers, so the callbacks below don't depend on the devices
  // still existing.
  std::vector<ListedDevice> listed;
  {
    DeviceManagment::CDeviceManager::Ref manager = DeviceManagment::CDeviceManager::Existing();
    if (manager == nullptr) return;
    System::Threading::CMonitorLock lock(manager->get_Lock());
    const std::size_t count = manager->DeviceCount();
    for (std::size_t i = 0; i < count; ++i) {
      DeviceManagment::CDevice* device = manager->DeviceAt(i);
      if (device == nullptr) {
        KvcLog(kSevError, kLogCallback, "-", "KvsSession::ListDevices - Invalid device at(%llu)", static_cast<unsigned long long>(i));
        continue;
      }
      listed.push_back({EventForState(device->get_State()), device->get_DevRef(),
                        CutSessionText(device->get_GeneralInfo().get_SerialNumber(), 63), device->get_Supported()});
    }
  }
  for (const ListedDevice& d : listed) {
    KvcLog(kSevVerbose, kLogCallback, "-", "Sending kCbCmd_Detection_DeviceDiscovered(%d) from KvsSession::ListDevices",
           static_cast<int>(d.devRef));
    callback(user, d.code, d.devRef, reinterpret_cast<std::uintptr_t>(d.serial.c_str()),
             d.supported ? kKvsDevice_Supported : kKvsDevice_NotSupported);
  }
}

}  // namespace kvcomml
