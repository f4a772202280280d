#pragma once
// CDeviceManager: the process's picture of its phones: the detected channels
// (one per COM port), the devices (one per phone, told apart by serial
// number), the driver table and the queue of channels found lost. Its
// "DISCOVERY" thread refreshes the ports about every 30 seconds, identifies
// the phones on the ports that may hold one (the maker's USB ports first,
// ports without signal last, lost channels handled after every pass), makes
// devices and attaches channels to them, probes open channels about every
// second, and tells the sessions of every change.
//
// Stops are cooperative: Stop sets the flag every step of the loop tests
// (an identification running ends its exchange early) and joins the thread;
// past 300 ms it logs "Forcing a thread to quit" and still waits, so nothing
// the thread uses goes away under it.
//
// Lock order: the device-manager lock (get_Lock), then a device's or a
// detected channel's own lock, then the session-list lock or the
// object-table lock.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "commserver/frameworklib/ComThread.h"
#include "commserver/frameworklib/IRunnable.h"
#include "commserver/frameworklib/Monitor.h"
#include "kvcomml/LogContext.h"
#include "kvcomml/devices/DetectedChannel.h"

namespace kvcomml {
class CDriverTable;
}

namespace DeviceManagment {

class CDevice;

class CDeviceManager : public System::Threading::IRunnable, public kvcomml::CLogContext {
 public:
  // Steps of the loop between two detections, and their pauses.
  static constexpr int kPresenceRounds = 30;
  static constexpr int kPauseSlices = 10;
  static constexpr std::uint32_t kPauseSliceMs = 100;
  static constexpr std::uint32_t kStopGraceMs = 300;

  // A hold on the published manager, for the threads that reach it without
  // a lock (callers' exports, channel and task threads): null when there is
  // none, or once DestroyInstance has begun. DestroyInstance unpublishes the
  // manager first, then waits until every hold taken before has ended
  // (except the destroying thread's own, a caller inside a callback), and
  // only then deletes it; threads the destruction joins find it null.
  class Ref {
   public:
    Ref();
    ~Ref();
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    [[nodiscard]] CDeviceManager* get() const { return m_Manager; }
    CDeviceManager* operator->() const { return m_Manager; }
    explicit operator bool() const { return m_Manager != nullptr; }
    friend bool operator==(const Ref& ref, std::nullptr_t) { return ref.m_Manager == nullptr; }

   private:
    CDeviceManager* m_Manager;
  };

  // The single manager, made on first call.
  static CDeviceManager* Instance();
  // The manager, or null when none exists (or it is being destroyed).
  static Ref Existing();
  static void DestroyInstance();

  ~CDeviceManager() override;

  void Run() override;
  bool Abort() override;
  void StartDiscovery();
  void StopDiscovery();
  [[nodiscard]] int get_DiscoveryCount() const { return m_DiscoveryCount.load(); }
  [[nodiscard]] bool IsStopping() const { return m_bStop.load(); }

  [[nodiscard]] System::Threading::CMonitor& get_Lock() { return m_Lock; }
  // Entries of the device list (lost devices included).
  [[nodiscard]] std::size_t DeviceCount();
  // The device at `index` in list order, or null (under the lock).
  [[nodiscard]] CDevice* DeviceAt(std::size_t index);
  // Writes the DevRef of the first `max` entries (non-empty ones); the count.
  std::uint32_t GetDeviceRefs(std::uint32_t* refs, std::uint32_t max);
  bool FindDevice(std::uint32_t devRef, CDevice*& device);
  bool FindDeviceBySerial(const std::string& serial, CDevice*& device);
  bool CreateDevice(std::uint32_t driverRef, CDevice*& device);
  // The channel with `ref`, held while the caller keeps the pointer.
  [[nodiscard]] DetectedChannelPtr FindChannel(std::uint32_t ref);
  void QueueLostChannel(std::uint32_t ref);
  [[nodiscard]] kvcomml::CDriverTable& get_DriverTable() { return *m_DriverTable; }
  [[nodiscard]] CDetectedChannelManager& get_Channels() { return m_Channels; }

  // The loop's parts.
  void DetectDevices();
  void DeviceIdentification(const DetectedChannelPtr& channel);
  void CheckChannelsPresence();
  void ProcessLostChannels();

 private:
  CDeviceManager();
  // One identification pass over the free channels of a kind and state.
  int IdentificationPass(std::uint32_t kindMask, std::uint32_t stateMask);
  // Sleeps `ms` in slices, ending early when stopping.
  void PauseUnlessStopping(std::uint32_t ms);

  System::Threading::CMonitor m_Lock;
  std::atomic<bool> m_bStop{true};
  std::atomic<bool> m_bStopped{true};
  std::deque<std::uint32_t> m_LostQueue;
  std::unique_ptr<System::Threading::CComThread> m_Thread;
  std::vector<std::unique_ptr<CDevice>> m_Devices;
  std::unique_ptr<kvcomml::CDriverTable> m_DriverTable;
  CDetectedChannelManager m_Channels;
  std::atomic<int> m_DiscoveryCount{0};
};

}  // namespace DeviceManagment
