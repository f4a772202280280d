#pragma once
// CDetectedChannel: the library's view of one COM port: its port record, the
// port interface that opens and probes it, its state as last probed, what
// the last identification found on it, the device it belongs to (DevRef)
// and the device channel that runs AT commands on it. The channel
// reference a caller gets from KvsGetFreeChannel is a detected channel's.
//
// CDetectedChannelManager keeps the collection in step with the ports
// present, once per detection cycle of the discovery thread. Only that
// thread changes the collection; other threads look channels up through
// the device manager and hold them (shared ownership) while they use them,
// so a channel removed meanwhile is destroyed only once the last holder is
// gone, and never on the thread of its own AT task.
//
// Lock order: the device-manager lock, then the channel's own lock (which
// serialises Close).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "commserver/frameworklib/Monitor.h"
#include "kvcomml/KvsExports.h"
#include "kvcomml/LogContext.h"
#include "kvcomml/devices/AnalyzerChannel.h"
#include "kvcomml/transport/CommSerial.h"

namespace DeviceManagment {

class CDeviceChannel;

inline constexpr std::uint32_t PortState_NoSignal = 0x20;
inline constexpr std::uint32_t PortState_SignalDetected = 0x40;
inline constexpr std::uint32_t PortState_InUse = 0x80;
inline constexpr std::uint32_t PortState_New = 0x2000000;
inline constexpr std::uint32_t PortState_Changed = 0x4000000;
inline constexpr std::uint32_t PortState_Unchanged = 0x8000000;

// Probe results as the channel reports them.
inline constexpr int ProbeResult_Unknown = 0;
inline constexpr int ProbeResult_OpenPortFail = 1;
inline constexpr int ProbeResult_PortInUse = 2;
inline constexpr int ProbeResult_NoSignal = 3;
inline constexpr int ProbeResult_Signal = 4;
inline constexpr int ProbeResult_Active = 5;
[[nodiscard]] const char* ProbeResultName(int result);

// Open modes of a channel.
inline constexpr std::uint32_t ChannelMode_Identification = 0x300;
inline constexpr std::uint32_t ChannelMode_Commands = 0x500;

// What the last identification found, and the port state. The analyzer
// fills it from its own thread while others read it: every field is
// guarded.
class CIdentificationRecord : public IIdentificationTarget {
 public:
  void put_Model(const char* text) override;
  void put_Manufacturer(const char* text) override;
  void put_SerialNumber(const char* text) override;
  void put_Identified(bool identified) override { m_Identified.store(identified); }

  [[nodiscard]] std::string get_Model() const;
  [[nodiscard]] std::string get_Manufacturer() const;
  [[nodiscard]] std::string get_SerialNumber() const;
  [[nodiscard]] bool get_Identified() const { return m_Identified.load(); }
  [[nodiscard]] std::uint32_t get_PortState() const { return m_PortState.load(); }
  void put_PortState(std::uint32_t state) { m_PortState.store(state); }
  [[nodiscard]] std::uint32_t get_Speed() const { return m_Speed.load(); }

 private:
  mutable std::mutex m_Mutex;
  std::string m_Model, m_Manufacturer, m_SerialNumber, m_Fourth;
  std::atomic<std::uint32_t> m_Speed{115200};
  std::atomic<std::uint32_t> m_PortState{0};
  std::atomic<bool> m_Identified{false};
};

class CDetectedChannel : public kvcomml::CLogContext {
 public:
  // Takes `port` (may be null: the channel then never opens).
  CDetectedChannel(std::unique_ptr<TransportLayer::CCommSerial> port, std::uint32_t portState);
  virtual ~CDetectedChannel();
  CDetectedChannel(const CDetectedChannel&) = delete;
  CDetectedChannel& operator=(const CDetectedChannel&) = delete;

  [[nodiscard]] bool IsFreeForIdentification();
  // ChannelOpen_InUse, ChannelOpen_Busy or ChannelOpen_Free.
  [[nodiscard]] std::uint32_t CanOpen();
  // Starts the device channel in `mode`; 2022, 2024 or 2000 when refused.
  bool Open(std::uint32_t mode, KvsErrorRecord* error);
  void Close();
  [[nodiscard]] bool CanProcessAT();
  // The probe result: 5 while open, 0 without a port interface.
  [[nodiscard]] int Probe();
  // Events 106 and the device's new state; the channel stays for the next
  // identification. Runs once per loss (a second call while one runs
  // returns at once).
  void OnLost();

  [[nodiscard]] std::uint32_t get_Ref() const { return m_Ref; }
  [[nodiscard]] std::uint32_t get_DevRef() const { return m_DevRef.load(); }
  void put_DevRef(std::uint32_t devRef) { m_DevRef.store(devRef); }
  [[nodiscard]] CIdentificationRecord& get_Identification() { return m_Identification; }
  [[nodiscard]] CDeviceChannel& get_DeviceChannel() { return *m_DeviceChannel; }
  [[nodiscard]] TransportLayer::CCommSerial* get_PortInterface() { return m_Port.get(); }
  [[nodiscard]] const TransportLayer::CPortDescriptor& get_PortRecord() const { return *m_PortRecord; }
  [[nodiscard]] std::string PortName() const;
  [[nodiscard]] std::string DevicePath() const;

  // The next channel reference (seeded with the tick count when still 0).
  [[nodiscard]] static std::uint32_t NextChannelRef();

 private:
  System::Threading::CMonitor m_Lock;
  std::unique_ptr<TransportLayer::CPortDescriptor> m_PortRecord;
  CIdentificationRecord m_Identification;
  std::unique_ptr<TransportLayer::CCommSerial> m_Port;
  std::unique_ptr<CDeviceChannel> m_DeviceChannel;
  const std::uint32_t m_Ref;
  std::atomic<std::uint32_t> m_DevRef{0};
  std::atomic<bool> m_InLoss{false};
};

using DetectedChannelPtr = std::shared_ptr<CDetectedChannel>;

class CDetectedChannelManager {
 public:
  // The enumeration (CCommSerial::EnumPorts unless a test gives another)
  // and the maker of a port interface for a new port.
  using Enumerator = std::function<bool(TransportLayer::CPortDescriptorList*)>;

  CDetectedChannelManager();
  ~CDetectedChannelManager();
  CDetectedChannelManager(const CDetectedChannelManager&) = delete;
  CDetectedChannelManager& operator=(const CDetectedChannelManager&) = delete;

  // One detection cycle's refresh; true when a channel went with its port.
  bool UpdateCollection();
  [[nodiscard]] DetectedChannelPtr FindByPath(const std::u16string& path);
  [[nodiscard]] DetectedChannelPtr FindByRef(std::uint32_t ref);
  void Remove(const DetectedChannelPtr& channel);
  void DestroyAll();
  // A copy of the list (in creation order).
  [[nodiscard]] std::vector<DetectedChannelPtr> Channels();
  [[nodiscard]] std::size_t Count();
  // Frees the removed channels nobody holds any more.
  void FreeRetired();

  static void put_Enumerator(Enumerator enumerator);

 private:
  std::mutex m_Mutex;  // the list against lookups from other threads
  std::vector<DetectedChannelPtr> m_Channels;
  std::vector<DetectedChannelPtr> m_Retired;
};

}  // namespace DeviceManagment
