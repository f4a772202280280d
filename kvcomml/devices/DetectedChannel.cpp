/*
 * Turns the ports present into channels that other code can look up, open and hold, and takes a
 * channel apart when its port goes. UpdateCollection drives this: it enumerates, removes what is
 * missing, probes what remains and makes channels for new ports. The probe result is kept as bits
 * in the identification record, which CanOpen reads together with the device channel's state to
 * accept or refuse an Open. Removal runs in a fixed order: off the list, OnLost, Close, the
 * retired list, and destruction in FreeRetired once the collection is the last holder.
 */
#include "kvcomml/devices/DetectedChannel.h"

#include <algorithm>

#include "commserver/frameworklib/BootTime.h"
#include "kvcomml/ATTask.h"
#include "kvcomml/DeviceChannel.h"
#include "kvcomml/KvcLog.h"
#include "kvcomml/KvsSession.h"
#include "kvcomml/devices/Device.h"
#include "kvcomml/devices/DeviceRecords.h"
#include "kvcomml/devices/DeviceManager.h"
#include "kvcomml/transport/CommSerial.h"
#include "kvcomml/transport/PortDescriptor.h"
#include "kvcomml/transport/PortDescriptorList.h"
#include "platform/clock/Clock.h"
#include "platform/text/Unicode.h"

namespace DeviceManagment {

namespace {

const char* TrueFalse(bool value) { return value ? "TRUE" : "FALSE"; }

// What the latest refresh made of the port. UpdateCollection clears these bits before it sets a
// new one, so they don't pile up from cycle to cycle.
constexpr std::uint32_t kCycleBits = PortState_New | PortState_Changed | PortState_Unchanged;
// The port's condition as last probed. UpdateCollection clears the whole group before it sets a
// different bit, so that only one of them stands.
constexpr std::uint32_t kStateBits = PortState_NoSignal | PortState_SignalDetected | PortState_InUse;

// An empty function means that UpdateCollection uses the real port enumeration. The static inside
// the function is built on first use, so it doesn't depend on the order in which other statics
// start.
CDetectedChannelManager::Enumerator& ChannelEnumerator() {
  static CDetectedChannelManager::Enumerator enumerator;
  return enumerator;
}

}  // namespace

const char* ProbeResultName(int result) {
  switch (result) {
    case ProbeResult_OpenPortFail: return "OpenPortFail";
    case ProbeResult_PortInUse: return "PortInUse";
    case ProbeResult_NoSignal: return "NoSignal";
    case ProbeResult_Signal: return "Signal";
    case ProbeResult_Active: return "Active";
    default: return "Unknown";
  }
}

// --- identification record ------------------------------------------------

void CIdentificationRecord::put_Model(const char* text) {
  // The lock keeps a reader from copying the string while the analyzer's thread replaces it. A
  // null text is stored as empty, since a std::string can't be assigned from null.
  std::lock_guard lock(m_Mutex);
  m_Model = text == nullptr ? "" : text;
}
void CIdentificationRecord::put_Manufacturer(const char* text) {
  std::lock_guard lock(m_Mutex);
  m_Manufacturer = text == nullptr ? "" : text;
}
void CIdentificationRecord::put_SerialNumber(const char* text) {
  std::lock_guard lock(m_Mutex);
  m_SerialNumber = text == nullptr ? "" : text;
}
std::string CIdentificationRecord::get_Model() const {
  // The return value is copied while the lock is held, so the caller's text stays valid when the
  // next identification overwrites the field.
  std::lock_guard lock(m_Mutex);
  return m_Model;
}
std::string CIdentificationRecord::get_Manufacturer() const {
  std::lock_guard lock(m_Mutex);
  return m_Manufacturer;
}
std::string CIdentificationRecord::get_SerialNumber() const {
  std::lock_guard lock(m_Mutex);
  return m_SerialNumber;
}

// --- detected channel -----------------------------------------------------

std::uint32_t CDetectedChannel::NextChannelRef() {
  static CTickSeededCounter counter;
  return counter.Next();
}

// The body tests m_Port, not the parameter, which has been moved from by then. The descriptor is
// copied so that name and path can be read without the port interface; with a null port the record
// stays as constructed. The device channel is made last because it is handed this object, whose
// record, port and state are then in place.
CDetectedChannel::CDetectedChannel(std::unique_ptr<TransportLayer::CCommSerial> port, std::uint32_t portState)
    : m_PortRecord(std::make_unique<TransportLayer::CPortDescriptor>()),
      m_Port(std::move(port)),
      m_Ref(NextChannelRef()) {
  if (m_Port) m_PortRecord->CopyFrom(*m_Port->get_Descriptor());
  m_Identification.put_PortState(portState);
  m_DeviceChannel = std::make_unique<CDeviceChannel>(this);
  const std::string ctx = get_LogContext();
  kvcomml::KvcLog(kvcomml::kSevInfo, kvcomml::kLogDetect, ctx.c_str(), "Create CDetectedChannel Port: %s", PortName().c_str());
  kvcomml::KvcLog(kvcomml::kSevInfo, kvcomml::kLogDetect, ctx.c_str(), "     Name: %s",
                  plat::WideToUtf8(m_PortRecord->get_FriendlyName()).c_str());
  kvcomml::KvcLog(kvcomml::kSevInfo, kvcomml::kLogDetect, ctx.c_str(), "     Path: %s", DevicePath().c_str());
  kvcomml::KvcLog(kvcomml::kSevInfo, kvcomml::kLogDetect, ctx.c_str(), "%s",
                  (portState & PortState_SignalDetected) != 0 ? "     Sig : Signal detected." : "     Sig : No Signal.");
}

CDetectedChannel::~CDetectedChannel() {
  const std::string ctx = get_LogContext();
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, ctx.c_str(), "IN CDetectedChannel::~CDetectedChannel");
  const std::uint64_t start = FBootTime();
  // The loss was processed when the channel left the collection; what is
  // left is to stop the processing and free the port.
  Close();
  // Close only starts the wind-down; what is still pending has to finish before the device channel
  // is freed. The device channel then goes before the port, which it closes while stopping.
  m_DeviceChannel->FinishPendingStop();
  const std::uint64_t lost = FBootTime();
  m_DeviceChannel.reset();
  m_Port.reset();
  const std::uint64_t end = FBootTime();
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, ctx.c_str(),
                  "OUT CDetectedChannel::~CDetectedChannel - OnLost processing: %llu ms - delete comm processing: %llu ms - "
                  "overall processing: %llu ms",
                  static_cast<unsigned long long>(lost - start), static_cast<unsigned long long>(end - lost),
                  static_cast<unsigned long long>(end - start));
}

std::string CDetectedChannel::PortName() const { return plat::WideToUtf8(m_PortRecord->get_PortName()); }
std::string CDetectedChannel::DevicePath() const { return plat::WideToUtf8(m_PortRecord->get_Path()); }

bool CDetectedChannel::IsFreeForIdentification() {
  return (m_Identification.get_PortState() & PortState_InUse) == 0 &&
         (m_DeviceChannel->get_State() & ChannelState_Disconnected) != 0;
}

// In use is tested first, so a port marked that way gives ChannelOpen_InUse even when the device
// channel isn't disconnected either. IsFreeForIdentification applies the same two tests.
std::uint32_t CDetectedChannel::CanOpen() {
  if ((m_Identification.get_PortState() & PortState_InUse) != 0) return ChannelOpen_InUse;
  if ((m_DeviceChannel->get_State() & ChannelState_Disconnected) == 0) return ChannelOpen_Busy;
  return ChannelOpen_Free;
}

bool CDetectedChannel::Open(std::uint32_t mode, KvsErrorRecord* error) {
  const std::string ctx = get_LogContext();
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, ctx.c_str(), "IN CDetectedChannel::Open");
  SetKvsError(error, 0);
  // Held over both the check and the start, so two callers can't both find the channel free and
  // start it. Close takes the same lock, so a stop can't fall between the two steps.
  System::Threading::CMonitorLock lock(m_Lock);
  const std::uint32_t answer = CanOpen();
  if (answer == ChannelOpen_Free) {
    if (m_DeviceChannel->StartProcessing(mode)) return true;
    SetKvsError(error, kKvsError_General);
    return false;
  }
  if (answer == ChannelOpen_Busy) {
    kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, ctx.c_str(), "CDetectedChannel::Open - CanOpenChannel=false, Channel Busy.");
    SetKvsError(error, kKvsError_Busy);
  } else if (answer == ChannelOpen_InUse) {
    kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, ctx.c_str(),
                    "CDetectedChannel::Open - CanOpenChannel=false, no free Channel.");
    SetKvsError(error, kKvsError_NoFreeChannel);
  } else {
    kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, ctx.c_str(), "CDetectedChannel::Open - CanOpenChannel=false, unk reason.");
    SetKvsError(error, kKvsError_General);
  }
  return false;
}

// Removal reaches this more than once for the same channel: from OnLost, from Remove and from the
// destructor. StopProcessing therefore has to accept being called again on a stopped channel.
void CDetectedChannel::Close() {
  const std::string ctx = get_LogContext();
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, ctx.c_str(), "IN CDetectedChannel::Close");
  {
    System::Threading::CMonitorLock lock(m_Lock);
    // The device channel closes the port (and gives back the port lock)
    // before it winds its threads down.
    m_DeviceChannel->StopProcessing();
  }
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, ctx.c_str(), "OUT CDetectedChannel::Close");
}

bool CDetectedChannel::CanProcessAT() {
  // The whole mask must be set: a channel that shares only some of these bits, because it was
  // opened for another purpose, doesn't count as connected.
  const bool connected = (m_DeviceChannel->get_State() & ChannelState_Commands) == ChannelState_Commands;
  const bool ready = m_DeviceChannel->get_Task().IsReady();
  if (connected && ready) return true;
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, get_LogContext().c_str(),
                  "CDetectedChannel::CanProcessAT - Cannot process AT - IsConnected=%s, IsReady=%s", connected ? "true" : "false",
                  ready ? "true" : "false");
  return false;
}

int CDetectedChannel::Probe() {
  if (!m_Port) return ProbeResult_Unknown;
  // A channel in operation answers from its own state, so the port isn't probed while commands run
  // on it.
  if ((m_DeviceChannel->get_State() & ChannelState_Disconnected) == 0) return ProbeResult_Active;
  const int result = m_Port->Probe();
  // Only the open-here code is translated. The other values pass through unchanged, so the port's
  // codes must agree with the ProbeResult constants.
  return result == TransportLayer::CSerialComm::kProbeOpenHere ? ProbeResult_Active : result;
}

void CDetectedChannel::OnLost() {
  // The exchange tests and sets in one step, so of two threads arriving together only one goes on.
  // The flag is cleared at the end, which lets a later loss of the same channel be processed
  // again.
  if (m_InLoss.exchange(true)) return;
  const std::string ctx = get_LogContext();
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, ctx.c_str(), "IN CDetectedChannel::OnLost ChanRef=%u", m_Ref);
  kvcomml::KvcLog(kvcomml::kSevInfo, kvcomml::kLogDetect, ctx.c_str(), "Notify CDetectedChannel ChanRef=%u, Port %s lost.", m_Ref,
                  PortName().c_str());
  // Sessions are told first, while the channel is still attached to its device; the wait, the stop
  // and the detach follow.
  kvcomml::KvsSession::ChannelLost(this);
  m_DeviceChannel->WaitLost(600);
  Close();
  const std::uint32_t devRef = m_DevRef.load();
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, ctx.c_str(),
                  "IN CDetectedChannel::OnLost ChanRef=%u detach channel from device Ref=%u", m_Ref, devRef);
  CDevice* device = nullptr;
  // A DevRef of 0 means no device is attached, and the lookup is skipped. The manager reference
  // lives until the end of the if, so the device pointer is used only while that reference is
  // held.
  if (CDeviceManager::Ref manager = CDeviceManager::Existing(); manager != nullptr && devRef != 0 &&
                                                            manager->FindDevice(devRef, device)) {
    (void)device->DetachDetectedChannel(m_Ref);
  }
  // Cleared after the detach, which needed the old value. A second OnLost then finds 0 and leaves
  // the device alone.
  m_DevRef.store(0);
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, ctx.c_str(), "OUT CDetectedChannel::OnLost ChanRef=%u", m_Ref);
  m_InLoss.store(false);
}

// --- the collection -------------------------------------------------------

CDetectedChannelManager::CDetectedChannelManager() = default;

CDetectedChannelManager::~CDetectedChannelManager() { DestroyAll(); }

void CDetectedChannelManager::put_Enumerator(Enumerator enumerator) { ChannelEnumerator() = std::move(enumerator); }

// The copy lets callers walk the channels without the lock, and its shared pointers keep them
// alive even if they are removed meanwhile.
std::vector<DetectedChannelPtr> CDetectedChannelManager::Channels() {
  std::lock_guard lock(m_Mutex);
  return m_Channels;
}

std::size_t CDetectedChannelManager::Count() {
  std::lock_guard lock(m_Mutex);
  return m_Channels.size();
}

// Only listed channels are searched. One that is being removed is no longer found, even while
// others still hold it.
DetectedChannelPtr CDetectedChannelManager::FindByPath(const std::u16string& path) {
  std::lock_guard lock(m_Mutex);
  for (const DetectedChannelPtr& channel : m_Channels) {
    if (path == channel->get_PortRecord().get_Path()) return channel;
  }
  return nullptr;
}

DetectedChannelPtr CDetectedChannelManager::FindByRef(std::uint32_t ref) {
  std::lock_guard lock(m_Mutex);
  for (const DetectedChannelPtr& channel : m_Channels) {
    if (channel->get_Ref() == ref) return channel;
  }
  return nullptr;
}

// The argument must not refer to an element of m_Channels itself, because the erase would change
// or destroy it before OnLost is called; the callers here pass copies. A null channel, or one
// already removed, does nothing.
void CDetectedChannelManager::Remove(const DetectedChannelPtr& channel) {
  if (!channel) return;
  {
    std::lock_guard lock(m_Mutex);
    auto it = std::find(m_Channels.begin(), m_Channels.end(), channel);
    if (it == m_Channels.end()) return;
    // Off the list before the loss is told, so no new lookup can pick up a channel that is going.
    // The lock ends here because OnLost waits and calls into sessions and devices, and lookups
    // would stall for that long.
    m_Channels.erase(it);
  }
  // Its loss is told now; the object goes once nobody holds it.
  channel->OnLost();
  channel->Close();
  std::lock_guard lock(m_Mutex);
  // The retired list keeps a reference, so a holder that lets go doesn't run the destructor on its
  // own thread; FreeRetired does that later.
  m_Retired.push_back(channel);
}

void CDetectedChannelManager::FreeRetired() {
  std::vector<DetectedChannelPtr> free;
  {
    std::lock_guard lock(m_Mutex);
    for (auto it = m_Retired.begin(); it != m_Retired.end();) {
      // A count of 1 means that only m_Retired holds the channel. Lookups don't search this list,
      // so they can't hand out another reference after the test.
      if (it->use_count() == 1) {
        free.push_back(std::move(*it));
        it = m_Retired.erase(it);
      } else {
        ++it;
      }
    }
  }
  // The destructors run here, after the lock is released, because each stops a channel and waits
  // for its pending work.
  free.clear();
}

void CDetectedChannelManager::DestroyAll() {
  // Walks a copy, since Remove erases from the list itself.
  for (const DetectedChannelPtr& channel : Channels()) Remove(channel);
  // Holders are gone by now (the library is stopping): wait for the last.
  for (int i = 0; i < 1000; ++i) {
    FreeRetired();
    {
      std::lock_guard lock(m_Mutex);
      if (m_Retired.empty()) return;
    }
    plat::Sleep(1);
  }
  kvcomml::KvcLog(kvcomml::kSevError, kvcomml::kLogDetect, "-", "CDetectedChannelManager::DestroyAll - channels still held");
  std::lock_guard lock(m_Mutex);
  // Drops only the collection's references. A channel that is still held lives on until its last
  // holder lets go.
  m_Retired.clear();
}

bool CDetectedChannelManager::UpdateCollection() {
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, "-", "IN CDetectedChannelManager::UpdateCollection");
  TransportLayer::CPortDescriptorList ports;
  if (ChannelEnumerator()) {
    (void)ChannelEnumerator()(&ports);
  } else {
    (void)TransportLayer::CCommSerial::EnumPorts(&ports);
  }
  // Ports are matched by device path, not by port name, here and in FindByPath.
  auto present = [&ports](const DetectedChannelPtr& channel) {
    const std::u16string path = channel->get_PortRecord().get_Path();
    for (std::size_t i = 0; i < ports.Count(); ++i) {
      if (path == ports.At(i)->get_Path()) return true;
    }
    return false;
  };
  bool removed = false;
  // Missing ports go first, so the second pass deals only with ports that are present. The
  // returned flag is set in this pass alone: a channel dropped below because its port can't be
  // opened doesn't count.
  for (const DetectedChannelPtr& channel : Channels()) {
    if (present(channel)) continue;
    kvcomml::KvcLog(kvcomml::kSevInfo, kvcomml::kLogDetect, "-",
                    "CDetectedChannelManager::UpdateCollection - remove device %s [Port doesn't exist anymore]",
                    channel->PortName().c_str());
    Remove(channel);
    removed = true;
  }
  for (std::size_t i = 0; i < ports.Count(); ++i) {
    const TransportLayer::CPortDescriptor* port = ports.At(i);
    if (DetectedChannelPtr channel = FindByPath(port->get_Path())) {
      const int result = channel->Probe();
      const std::uint32_t held = channel->get_Identification().get_PortState();
      kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, "-",
                      "CDetectedChannelManager::UpdateCollection - [Channel Exist] %s, %s, Current State: %s",
                      channel->PortName().c_str(), channel->DevicePath().c_str(), ProbeResultName(result));
      if (result == ProbeResult_OpenPortFail) {
        kvcomml::KvcLog(kvcomml::kSevInfo, kvcomml::kLogDetect, "-",
                        "CDetectedChannelManager::UpdateCollection - remove device %s [Create file failed]",
                        channel->PortName().c_str());
        // The port is listed but can't be opened. If a later cycle can open it, it gets a new
        // channel with a new reference.
        Remove(channel);
        continue;
      }
      // Neither answer tells anything new about the line, so the stored state stays as it was, its
      // New, Changed or Unchanged bit included.
      if (result == ProbeResult_Active || result == ProbeResult_Unknown) continue;
      kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, "-",
                      "CDetectedChannelManager::UpdateCollection - [Channel Exist] %s, %s Previous State:  PortInUse=%s * "
                      "Signal=%s * No Signal=%s",
                      channel->PortName().c_str(), channel->DevicePath().c_str(), TrueFalse((held & PortState_InUse) != 0),
                      TrueFalse((held & PortState_SignalDetected) != 0), TrueFalse((held & PortState_NoSignal) != 0));
      // In use is the fallback, kept for results other than the two tested below.
      std::uint32_t bit = PortState_InUse;
      if (result == ProbeResult_NoSignal) bit = PortState_NoSignal;
      if (result == ProbeResult_Signal) bit = PortState_SignalDetected;
      // Example: held is 0x2000040, new with signal. Without its cycle bits it is 0x40; another
      // Signal result gives 0x8000040, unchanged, while NoSignal clears 0x40 and gives 0x4000020,
      // changed.
      std::uint32_t state = held & ~kCycleBits;
      if ((state & bit) != 0) {
        state |= PortState_Unchanged;
      } else {
        state = (state & ~kStateBits) | bit | PortState_Changed;
      }
      channel->get_Identification().put_PortState(state);
      continue;
    }
    auto serial = std::make_unique<TransportLayer::CCommSerial>();
    (void)serial->Init(115200, port);
    serial->put_ContextName("Detect");
    const int result = serial->Probe();
    kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, "-",
                    "CDetectedChannelManager::UpdateCollection - [New Channel] %s, Current State: %s",
                    plat::WideToUtf8(port->get_PortName()).c_str(), ProbeResultName(result));
    // No channel is made for a port that fails to open. It stays unknown to the collection, so the
    // next cycle probes it again as new.
    if (result == ProbeResult_OpenPortFail) continue;
    // As above, in use is the fallback; a Signal result replaces it and gives 0x2000040.
    std::uint32_t state = PortState_New | PortState_InUse;
    if (result == ProbeResult_Signal || result == ProbeResult_Active) state = PortState_New | PortState_SignalDetected;
    if (result == ProbeResult_NoSignal) state = PortState_New | PortState_NoSignal;
    // The channel is built before the lock is taken, so lookups wait only for the push and not for
    // the device channel's construction.
    auto channel = std::make_shared<CDetectedChannel>(std::move(serial), state);
    std::lock_guard lock(m_Mutex);
    m_Channels.push_back(std::move(channel));
  }
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, "-", "OUT CDetectedChannelManager::UpdateCollection");
  return removed;
}

}  // namespace DeviceManagment
