#pragma once
// CDevice: one phone, known by its serial number, with the detected channels
// (ports) it was identified on. Its state comes from those channels (a
// channel busy, in use by another program or free) by the rule of the
// device's kind: CMultiChannelDevice may use several channels at once,
// CSingleChannelDevice only one. Attaching or detaching a channel tells
// every session the device's new state (after the device's lock is left).
//
// CDeviceGeneralInfo: what identification and the channel's init stored of
// the phone; FillKvsInfo composes the caller's KvsDevInfoRecord.
//
// Lock order: the device-manager lock, then the device's own lock (which
// guards its channel list); the device's lock is never held while the
// sessions are told.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "commserver/frameworklib/Monitor.h"
#include "kvcomml/KvsExports.h"

namespace kvcomml {
class CPhoneDriver;
}

namespace DeviceManagment {

class CDevice;

// The device state word.
inline constexpr std::uint32_t DeviceState_Lost = 0x102;
inline constexpr std::uint32_t DeviceState_InUse = 0x402;
inline constexpr std::uint32_t DeviceState_Busy = 0x202;
inline constexpr std::uint32_t DeviceState_Available = 1;

// The answers of a detected channel's CanOpen.
inline constexpr std::uint32_t ChannelOpen_Free = 1;
inline constexpr std::uint32_t ChannelOpen_Busy = 0x202;
inline constexpr std::uint32_t ChannelOpen_InUse = 0x402;

// Texts of at most 1023 bytes each.
class CDeviceGeneralInfo {
 public:
  explicit CDeviceGeneralInfo(CDevice* device) : m_Device(device) {}

  [[nodiscard]] std::string get_Manufacturer() const;
  void put_Manufacturer(const char* text);
  [[nodiscard]] std::string get_Model() const;
  void put_Model(const char* text);
  [[nodiscard]] std::string get_SerialNumber() const;
  void put_SerialNumber(const char* text);
  [[nodiscard]] std::string get_IdentifiedSerialNumber() const;
  void put_IdentifiedSerialNumber(const char* text);
  [[nodiscard]] std::string get_SubscriberIdentity() const;
  void put_SubscriberIdentity(const char* text);
  [[nodiscard]] std::string get_ProtocolVersion() const;
  void put_ProtocolVersion(const char* text);

  // Composes the whole record, copies min(cbSize, 520) bytes to `info` and
  // sets its cbSize to that count.
  void FillKvsInfo(KvsDevInfoRecord* info) const;

 private:
  mutable std::mutex m_Mutex;
  std::string m_Manufacturer, m_Model, m_Third, m_SerialNumber, m_IdentifiedSerialNumber;
  std::string m_SubscriberIdentity, m_ProtocolVersion;
  CDevice* m_Device;
};

class CDevice {
 public:
  // The categories asked of the driver, in order.
  static constexpr std::uint32_t kCategoryBits[10] = {0x1, 0x2, 0x4, 0x200, 0x8, 0x10, 0x20, 0x40, 0x80, 0x100};

  explicit CDevice(std::uint32_t driverRef);
  virtual ~CDevice();
  CDevice(const CDevice&) = delete;
  CDevice& operator=(const CDevice&) = delete;

  // Lost or in use: 2024; busy: 2022.
  virtual bool CanGetChannel(KvsErrorRecord* error);
  // Opens the first free attached channel for commands (0x500).
  virtual bool GetFreeChannel(std::uint32_t& channelRef, KvsErrorRecord* error);
  [[nodiscard]] virtual std::uint32_t get_State() = 0;
  [[nodiscard]] virtual bool SeveralChannelsAtOnce() = 0;

  // Counts the attached channels the device manager knows, and of them the
  // ones busy and in use.
  void CheckState(std::uint32_t& inUse, std::uint32_t& busy, std::uint32_t& total);
  bool AttachDetectedChannel(std::uint32_t channelRef);
  bool DetachDetectedChannel(std::uint32_t channelRef);
  [[nodiscard]] std::vector<std::uint32_t> get_Channels();

  // The driver's name for a category bit, or empty.
  [[nodiscard]] std::string CategoryName(std::uint32_t category) const;
  // The driver table's driver for DriverRef, or null.
  [[nodiscard]] kvcomml::CPhoneDriver* get_Driver() const;

  [[nodiscard]] std::uint32_t get_DevRef() const { return m_DevRef; }
  [[nodiscard]] std::uint32_t get_DriverRef() const { return m_DriverRef; }
  [[nodiscard]] bool get_Supported() const { return m_Supported.load(); }
  void put_Supported(bool supported) { m_Supported.store(supported); }
  // The state last told to the sessions (0: none yet), so that a phone
  // identified again on its port is announced only when its state changed.
  [[nodiscard]] std::uint32_t get_ReportedState() const { return m_ReportedState.load(); }
  void put_ReportedState(std::uint32_t state) { m_ReportedState.store(state); }
  [[nodiscard]] CDeviceGeneralInfo& get_GeneralInfo() { return m_GeneralInfo; }
  [[nodiscard]] const CDeviceGeneralInfo& get_GeneralInfo() const { return m_GeneralInfo; }

  // The next device reference (seeded with the tick count when still 0).
  [[nodiscard]] static std::uint32_t NextDevRef();

 private:
  System::Threading::CMonitor m_Lock;
  std::string m_Name;
  CDeviceGeneralInfo m_GeneralInfo{this};
  const std::uint32_t m_DevRef;
  const std::uint32_t m_DriverRef;
  std::atomic<bool> m_Supported{false};
  std::atomic<std::uint32_t> m_ReportedState{0};
  std::vector<std::uint32_t> m_Channels;
  std::vector<std::pair<std::uint32_t, std::string>> m_Categories;
  bool m_Flag = false;
};

// Several channels at once: available while any channel is free.
class CMultiChannelDevice : public CDevice {
 public:
  using CDevice::CDevice;
  [[nodiscard]] std::uint32_t get_State() override;
  [[nodiscard]] bool SeveralChannelsAtOnce() override { return true; }
  // The rule on counts, for the tables.
  [[nodiscard]] static std::uint32_t StateOf(std::uint32_t inUse, std::uint32_t busy, std::uint32_t total);
};

// One channel at a time: busy as soon as one channel is busy.
class CSingleChannelDevice : public CDevice {
 public:
  using CDevice::CDevice;
  [[nodiscard]] std::uint32_t get_State() override;
  [[nodiscard]] bool SeveralChannelsAtOnce() override { return false; }
  [[nodiscard]] static std::uint32_t StateOf(std::uint32_t inUse, std::uint32_t busy, std::uint32_t total);
};

}  // namespace DeviceManagment
