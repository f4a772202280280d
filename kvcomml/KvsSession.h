#pragma once
// KvsSession: one caller of the library with its event callback (tag
// "SESS"), and the library's counted start and stop behind KvsInit and
// KvsDispose. The process keeps its sessions in one list (newest first)
// under the session-list lock.
//
// Delivery of device events (101 to 104 from a device's state, 106 for a
// lost channel) goes to every session with a callback. The list is walked
// under its lock only to take a snapshot: each session with a callback is
// held (a reference) and marked as being delivered to, with its callback
// and user value as they were; the callbacks then run without the list
// lock, so a callback may call any export. StopDetection and
// TerminateSession clear the callback and return only when no delivery to
// that session is running, unless they are called from inside one (a
// callback stopping its own session), so a caller may free its user data
// as soon as they return.
//
// The final LibraryStop stops discovery, frees the device manager and frees
// every session a caller left (their callbacks cleared); the references of
// those sessions answer 2011 from then on.
//
// Lock order: the device-manager lock, then the session-list lock, then the
// object-table lock.
#include <cstdint>
#include <thread>
#include <vector>

#include "kvcomml/KvsObj.h"
#include "kvcomml/KvsExports.h"

namespace DeviceManagment {
class CDevice;
class CDetectedChannel;
}  // namespace DeviceManagment

namespace kvcomml {

inline constexpr std::uint32_t kSessionTag = KvsTag("SESS");

// The events of devices and channels.
inline constexpr std::uint32_t kDeviceEvent_New = 101;
inline constexpr std::uint32_t kDeviceEvent_Lost = 102;
inline constexpr std::uint32_t kDeviceEvent_InUse = 103;
inline constexpr std::uint32_t kDeviceEvent_Busy = 104;
inline constexpr std::uint32_t kDeviceEvent_ChannelLost = 106;

class KvsSession : public KvsObj {
 public:
  KvsSession();
  ~KvsSession() override;

  // KvsInit's and KvsDispose's work (counted; the first start makes the
  // object table, the session list and the device manager and starts
  // discovery, the last stop undoes it all).
  static void LibraryStart();
  static void LibraryStop();
  [[nodiscard]] static bool LibraryStarted();

  // A new session's reference; 0 when the library is not started.
  [[nodiscard]] static std::uint32_t InitSession(KvsErrorRecord* error);
  // Error 2011 for a reference that names no live session.
  static void TerminateSession(std::uint32_t ref, KvsErrorRecord* error);
  // The live session `ref`, held (Release it), or null.
  [[nodiscard]] static KvsSession* Find(std::uint32_t ref);

  // Stores the callback and reports every known device to it (events 101
  // to 104, on this thread); a null callback: Error 2000, nothing sent.
  void StartDetection(KvsCallbackProc callback, const void* user, KvsErrorRecord* error);
  void StopDetection();
  void ListDevices(KvsErrorRecord* error);

  // Delivery to every session with a callback.
  static void DeviceStateChange(DeviceManagment::CDevice* device, std::uint32_t state);
  static void ChannelLost(DeviceManagment::CDetectedChannel* channel);

  // 102, 103, 104 or 101 for a device state word, with its name.
  [[nodiscard]] static std::uint32_t EventForState(std::uint32_t state, const char** name = nullptr);

  [[nodiscard]] KvsCallbackProc get_CallBackProc();

 private:
  struct Delivery {
    KvsSession* session;
    KvsCallbackProc callback;
    const void* user;
  };
  // Under the session-list lock: every session with a callback, held and
  // marked; Finish gives each back.
  static std::vector<Delivery> Snapshot();
  static void Finish(const std::vector<Delivery>& deliveries);
  // Marks (under the delivery mutex) this thread as delivering to this
  // session, and takes the mark back.
  void BeginDelivering(std::thread::id self);
  void EndDelivering(std::thread::id self);
  static void Deliver(std::uint32_t code, std::uintptr_t a1, std::uintptr_t a2, std::uintptr_t a3);
  // Clears the callback and waits until no delivery to this session runs on
  // another thread.
  void ClearCallbackAndWait();

  KvsCallbackProc m_CallBackProc = nullptr;
  const void* m_User = nullptr;
  KvsSession* m_NextSession = nullptr;
  // Threads delivering to this session now (under the session-list lock).
  std::vector<std::thread::id> m_Delivering;
};

}  // namespace kvcomml
