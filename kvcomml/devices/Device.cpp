/*
 * Keeps what is known of one phone and works out its state from the channels it was found on. A
 * device stores only channel references; each state question looks them up again through
 * CDeviceManager and asks the channels found whether they can be opened, and StateOf of the
 * device's kind turns the three counts into one state word. CanGetChannel maps that word to an
 * error code, GetFreeChannel goes on to open a channel, and attaching or detaching one sends the
 * new state to the sessions. The device's monitor guards the channel list, while the phone's texts
 * have a mutex of their own.
 */
#include "kvcomml/devices/Device.h"

#include <algorithm>
#include <cstring>

#include "kvcomml/DeviceChannel.h"
#include "kvcomml/KvcLog.h"
#include "kvcomml/KvsSession.h"
#include "kvcomml/devices/DetectedChannel.h"
#include "kvcomml/devices/DeviceRecords.h"
#include "kvcomml/devices/DeviceManager.h"
#include "kvcomml/drivers/DriverTable.h"
#include "kvcomml/drivers/PhoneDriver.h"
#include "platform/clock/Clock.h"

namespace DeviceManagment {

namespace {

constexpr std::size_t kInfoTextMax = 1023;

// The copy is built before the mutex is taken, so readers wait only for the move. Null is stored
// as an empty text, and a long text is cut: of 1500 bytes the first 1023 stay.
void PutInfoText(std::mutex& mutex, std::string& field, const char* text) {
  std::string value = text == nullptr ? std::string() : std::string(text);
  if (value.size() > kInfoTextMax) value.resize(kInfoTextMax);
  std::lock_guard lock(mutex);
  field = std::move(value);
}

// Cuts the text to capacity - 1 bytes so that the terminating zero fits: a 40-byte text in a
// 32-byte field keeps 31 bytes. The capacity must be at least 1, or the subtraction wraps.
void CopyInfoField(char* field, std::size_t capacity, const std::string& text) {
  const std::size_t n = std::min(text.size(), capacity - 1);
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

}  // namespace

// --- general information --------------------------------------------------

std::string CDeviceGeneralInfo::get_Manufacturer() const {
  std::lock_guard lock(m_Mutex);
  return m_Manufacturer;
}
void CDeviceGeneralInfo::put_Manufacturer(const char* text) { PutInfoText(m_Mutex, m_Manufacturer, text); }
std::string CDeviceGeneralInfo::get_Model() const {
  std::lock_guard lock(m_Mutex);
  return m_Model;
}
void CDeviceGeneralInfo::put_Model(const char* text) { PutInfoText(m_Mutex, m_Model, text); }
std::string CDeviceGeneralInfo::get_SerialNumber() const {
  std::lock_guard lock(m_Mutex);
  return m_SerialNumber;
}
void CDeviceGeneralInfo::put_SerialNumber(const char* text) { PutInfoText(m_Mutex, m_SerialNumber, text); }
std::string CDeviceGeneralInfo::get_IdentifiedSerialNumber() const {
  std::lock_guard lock(m_Mutex);
  return m_IdentifiedSerialNumber;
}
void CDeviceGeneralInfo::put_IdentifiedSerialNumber(const char* text) {
  PutInfoText(m_Mutex, m_IdentifiedSerialNumber, text);
}
std::string CDeviceGeneralInfo::get_SubscriberIdentity() const {
  std::lock_guard lock(m_Mutex);
  return m_SubscriberIdentity;
}
void CDeviceGeneralInfo::put_SubscriberIdentity(const char* text) { PutInfoText(m_Mutex, m_SubscriberIdentity, text); }
std::string CDeviceGeneralInfo::get_ProtocolVersion() const {
  std::lock_guard lock(m_Mutex);
  return m_ProtocolVersion;
}
void CDeviceGeneralInfo::put_ProtocolVersion(const char* text) { PutInfoText(m_Mutex, m_ProtocolVersion, text); }

// Builds the full zeroed record on the stack and copies only what the caller's cbSize admits, so a
// caller with a shorter record gets its leading part. With cbSize 100, 100 bytes are written and
// cbSize comes back as 100. The caller must set cbSize before the call.
void CDeviceGeneralInfo::FillKvsInfo(KvsDevInfoRecord* info) const {
  if (info == nullptr) return;
  KvsDevInfoRecord record{};
  record.cbSize = sizeof(KvsDevInfoRecord);
  {
    std::lock_guard lock(m_Mutex);
    CopyInfoField(record.Manufacturer, sizeof record.Manufacturer, m_Manufacturer);
    CopyInfoField(record.Model, sizeof record.Model, m_Model);
    CopyInfoField(record.SerialNumber, sizeof record.SerialNumber, m_SerialNumber);
  }
  record.DriverRef = m_Device != nullptr ? m_Device->get_DriverRef() : 0;
  const std::uint32_t count = std::min<std::uint32_t>(info->cbSize, sizeof(KvsDevInfoRecord));
  record.cbSize = count;
  std::memcpy(info, &record, count);
  if (count >= sizeof(std::uint32_t)) info->cbSize = count;
}

// --- devices ----------------------------------------------------------------

std::uint32_t CTickSeededCounter::Next() {
  std::lock_guard lock(m_Mutex);
  // The first reference handed out is the tick count plus 1, as the increment below follows at
  // once.
  if (m_Value == 0) m_Value = static_cast<std::uint32_t>(plat::TickCount64());
  // Zero is skipped when the counter wraps, so 0xFFFFFFFF is followed by 1: a channel whose device
  // reference is 0 has no device.
  if (++m_Value == 0) m_Value = 1;
  return m_Value;
}

std::uint32_t CDevice::NextDevRef() {
  static CTickSeededCounter counter;
  return counter.Next();
}

// The driver is asked for its category names once, here. Bits without a name are left out, and
// CategoryName answers them with an empty text; without a driver the list stays empty.
CDevice::CDevice(std::uint32_t driverRef) : m_DevRef(NextDevRef()), m_DriverRef(driverRef) {
  if (kvcomml::CPhoneDriver* driver = get_Driver()) {
    for (const std::uint32_t bit : kCategoryBits) {
      if (const char* name = driver->GetCategoryName(bit); name != nullptr && name[0] != '\0') {
        m_Categories.emplace_back(bit, name);
      }
    }
  }
}

CDevice::~CDevice() = default;

kvcomml::CPhoneDriver* CDevice::get_Driver() const {
  // The Ref keeps the manager from being destroyed while its driver table is searched.
  CDeviceManager::Ref manager = CDeviceManager::Existing();
  if (manager == nullptr || m_DriverRef == 0) return nullptr;
  kvcomml::CPhoneDriver* driver = nullptr;
  return manager->get_DriverTable().GetDriver(m_DriverRef, driver) ? driver : nullptr;
}

std::string CDevice::CategoryName(std::uint32_t category) const {
  for (const auto& [bit, name] : m_Categories) {
    if (bit == category) return name;
  }
  return {};
}

void CDevice::CheckState(std::uint32_t& inUse, std::uint32_t& busy, std::uint32_t& total) {
  inUse = busy = total = 0;
  CDeviceManager::Ref manager = CDeviceManager::Existing();
  {
    System::Threading::CMonitorLock lock(m_Lock);
    for (const std::uint32_t ref : m_Channels) {
      DetectedChannelPtr channel = manager != nullptr ? manager->FindChannel(ref) : nullptr;
      // A reference the manager no longer finds does not count in total, so a device whose
      // references are all stale ends up as lost.
      if (!channel) continue;
      ++total;
      const std::uint32_t answer = channel->CanOpen();
      if (answer == ChannelOpen_Busy) ++busy;
      if (answer == ChannelOpen_InUse) ++inUse;
    }
  }
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, "-",
                  "CDevice::CheckState - Current device state InUse=%u/%u Busy=%u/%u", inUse, total, busy, total);
}

// Total 0 is tested first, since 0 == 0 would otherwise read as in use. Of 3 channels, 1 in use
// and 2 busy give Busy, while 1 in use and 1 busy leave one free and give Available.
std::uint32_t CMultiChannelDevice::StateOf(std::uint32_t inUse, std::uint32_t busy, std::uint32_t total) {
  if (total == 0) return DeviceState_Lost;
  if (inUse == total) return DeviceState_InUse;
  if (busy == total || inUse + busy == total) return DeviceState_Busy;
  return DeviceState_Available;
}

// One occupied channel blocks the whole device, and busy wins over in use. Of 3 channels, 1 in use
// and 1 busy give Busy, and 1 in use with none busy gives InUse, where the multi-channel rule
// would answer Available to both.
std::uint32_t CSingleChannelDevice::StateOf(std::uint32_t inUse, std::uint32_t busy, std::uint32_t total) {
  if (total == 0) return DeviceState_Lost;
  if (inUse == total) return DeviceState_InUse;
  if (busy == total || inUse + busy == total || busy > 0) return DeviceState_Busy;
  if (inUse > 0) return DeviceState_InUse;
  return DeviceState_Available;
}

std::uint32_t CMultiChannelDevice::get_State() {
  std::uint32_t inUse = 0, busy = 0, total = 0;
  CheckState(inUse, busy, total);
  return StateOf(inUse, busy, total);
}

std::uint32_t CSingleChannelDevice::get_State() {
  std::uint32_t inUse = 0, busy = 0, total = 0;
  CheckState(inUse, busy, total);
  return StateOf(inUse, busy, total);
}

// The error is cleared first, so on success the caller reads 0 and not a code left from an earlier
// call.
bool CDevice::CanGetChannel(KvsErrorRecord* error) {
  SetKvsError(error, 0);
  const std::uint32_t state = get_State();
  if (state == DeviceState_Lost || state == DeviceState_InUse) {
    SetKvsError(error, kKvsError_NoFreeChannel);
    return false;
  }
  if (state == DeviceState_Busy) {
    SetKvsError(error, kKvsError_Busy);
    return false;
  }
  return true;
}

bool CDevice::GetFreeChannel(std::uint32_t& channelRef, KvsErrorRecord* error) {
  channelRef = 0;
  if (!CanGetChannel(error)) return false;
  KvsErrorRecord last{};
  // The answer if no channel even gets as far as Open, which can happen although CanGetChannel
  // agreed: the lock is not held between that check and this loop.
  SetKvsError(&last, kKvsError_NoFreeChannel);
  CDeviceManager::Ref manager = CDeviceManager::Existing();
  {
    System::Threading::CMonitorLock lock(m_Lock);
    for (const std::uint32_t ref : m_Channels) {
      DetectedChannelPtr channel = manager != nullptr ? manager->FindChannel(ref) : nullptr;
      if (!channel) continue;
      if (!channel->IsFreeForIdentification()) continue;
      if ((channel->get_DeviceChannel().get_State() & ChannelState_Identification) == ChannelState_Identification) continue;
      KvsErrorRecord refusal{};
      // On success the channel stays open in command mode for the caller, who gets its reference.
      // Channels are tried in the order they were attached.
      if (channel->Open(ChannelMode_Commands, &refusal)) {
        SetKvsError(error, 0);
        kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, "-", "CDevice::GetFreeChannelRef - Channel found chan=%X",
                        channel->get_Ref());
        channelRef = channel->get_Ref();
        return true;
      }
      // The latest refusal with a code replaces the general one, so the caller learns why the last
      // attempt failed.
      if (refusal.Error != 0) last = refusal;
    }
  }
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, "-", "CDevice::GetFreeChannelRef - No free channel found.");
  if (error != nullptr) *error = last;
  return false;
}

bool CDevice::AttachDetectedChannel(std::uint32_t channelRef) {
  bool added = false;
  {
    System::Threading::CMonitorLock lock(m_Lock);
    if (std::find(m_Channels.begin(), m_Channels.end(), channelRef) != m_Channels.end()) {
      kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, "-",
                      "CDevice::AttachDetectedChannel - Ref=%u already exist for this device.", channelRef);
    } else {
      m_Channels.push_back(channelRef);
      added = true;
      kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, "-", "CDevice::AttachDetectedChannel - New Ref added: %u",
                      channelRef);
    }
  }
  // Sent even when the reference was already attached; the return value alone tells whether the
  // list grew. get_State takes the device's lock itself, and the sessions are called with it
  // released.
  kvcomml::KvsSession::DeviceStateChange(this, get_State());
  return added;
}

bool CDevice::DetachDetectedChannel(std::uint32_t channelRef) {
  bool found = false;
  {
    System::Threading::CMonitorLock lock(m_Lock);
    auto it = std::find(m_Channels.begin(), m_Channels.end(), channelRef);
    if (it != m_Channels.end()) {
      m_Channels.erase(it);
      found = true;
      kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, "-", "CDevice::DetachDetectedChannel - Ref=%u is deleted",
                      channelRef);
    } else {
      kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, "-",
                      "CDevice::DetachDetectedChannel - Ref=%u was not found.", channelRef);
    }
  }
  // Once the last channel is gone the counts are all 0, and the sessions are told
  // DeviceState_Lost.
  kvcomml::KvsSession::DeviceStateChange(this, get_State());
  return found;
}

// Returns a copy, so the caller can walk it without the lock while channels come and go.
std::vector<std::uint32_t> CDevice::get_Channels() {
  System::Threading::CMonitorLock lock(m_Lock);
  return m_Channels;
}

}  // namespace DeviceManagment
