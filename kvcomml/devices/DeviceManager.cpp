/*
 * Finds phones on the ports and keeps the list of devices, with one discovery thread doing the
 * work. Each cycle of Run refreshes the channel collection, identifies free ports in passes, then
 * alternates presence checks with the processing of lost channels. An identified port is tied to a
 * device by serial number, either one already listed or a new one whose kind its driver selects.
 * Other threads reach the manager through Ref, whose hold count DestroyInstance waits on before
 * deleting it. m_Lock guards the device list and the queue of lost channels, while the stop flags
 * and the start count are atomics.
 */
#include "kvcomml/devices/DeviceManager.h"

#include <algorithm>
#include <mutex>

#include "commserver/frameworklib/BootTime.h"
#include "kvcomml/ATInputAnalyzer.h"
#include "kvcomml/ATTask.h"
#include "kvcomml/DeviceChannel.h"
#include "kvcomml/KvcLog.h"
#include "kvcomml/KvsSession.h"
#include "kvcomml/devices/Device.h"
#include "kvcomml/drivers/DriverTable.h"
#include "kvcomml/drivers/PhoneDriver.h"
#include "kvcomml/transport/DetectHelper.h"
#include "kvcomml/transport/PortDescriptor.h"
#include "platform/clock/Clock.h"

namespace DeviceManagment {

namespace {

// A function-local static is built on first use, so the mutex is ready even for a call made during
// static initialization.
std::mutex& ManagerInstanceMutex() {
  static std::mutex mutex;
  return mutex;
}

std::atomic<CDeviceManager*>& ManagerInstance() {
  static std::atomic<CDeviceManager*> instance{nullptr};
  return instance;
}

// Holds on the published manager, of all threads and of this one.
std::atomic<int>& ManagerHolds() {
  static std::atomic<int> holds{0};
  return holds;
}
// This thread's share of ManagerHolds, which DestroyInstance must not wait for: those holds cannot
// end before it returns.
thread_local int t_ManagerHolds = 0;

// One identification pass: the port must be of the kind in kindMask, and its state must have all
// bits of stateMask set. A stateMask of 0 accepts every state.
struct IdentificationPassRow {
  std::uint32_t kindMask;
  std::uint32_t stateMask;
  const char* name;
};

// From the most likely phone ports to the least likely.
constexpr IdentificationPassRow kIdentificationPasses[] = {
    {TransportLayer::PortKind_MakerUsb, 0, "MARVO Full USB devices"},
    {TransportLayer::PortKind_IrDA, 0, "IrDA devices"},
    {TransportLayer::PortKind_Usb, 0, "Other USB devices"},
    {TransportLayer::PortFamily_Bluetooth, PortState_SignalDetected, "Other BT devices + PortState_SignalDetected"},
    {TransportLayer::PortKind_Native, PortState_SignalDetected, "Other Native devices + PortState_SignalDetected"},
    {TransportLayer::PortKind_Other, PortState_SignalDetected, "Other Unk devices + PortState_SignalDetected"},
    {TransportLayer::PortKind_Native, PortState_NoSignal, "Other Native devices + PortState_NoSignal"},
    {TransportLayer::PortKind_Other, PortState_NoSignal, "Other devices + PortState_NoSignal"},
};

}  // namespace

// The mutex lets only one of several first callers create the manager. The constructor runs with
// it held, so nothing called from there may come back to Instance, as the mutex is not recursive.
CDeviceManager* CDeviceManager::Instance() {
  std::lock_guard lock(ManagerInstanceMutex());
  CDeviceManager* manager = ManagerInstance().load();
  if (manager == nullptr) {
    manager = new CDeviceManager();
    ManagerInstance().store(manager);
  }
  return manager;
}

CDeviceManager::Ref::Ref() {
  // Counted before the pointer is read: a destroyer that unpublished it
  // after this read sees the hold and waits for it.
  ManagerHolds().fetch_add(1);
  // The add above and this load must stay sequentially consistent, as must the exchange and the
  // load in DestroyInstance. With a weaker order a thread could get the old pointer while the
  // destroyer still reads a count without its hold.
  m_Manager = ManagerInstance().load();
  if (m_Manager == nullptr) {
    ManagerHolds().fetch_sub(1);
    return;
  }
  ++t_ManagerHolds;
}

// Must run on the thread that took the hold, because the thread's own count is lowered along with
// the shared one.
CDeviceManager::Ref::~Ref() {
  if (m_Manager == nullptr) return;
  --t_ManagerHolds;
  ManagerHolds().fetch_sub(1);
}

// The Ref is built directly in the caller's object, so one hold is taken and one released. The
// caller must test it for null and keep it for as long as it uses the manager.
CDeviceManager::Ref CDeviceManager::Existing() { return Ref(); }

// The pointer is unpublished first, so that a second call finds null and does nothing. The wait
// then runs until only this thread's holds are left: with 3 holds in all and 1 of its own, it
// sleeps until the count is down to 1.
void CDeviceManager::DestroyInstance() {
  CDeviceManager* manager = nullptr;
  {
    std::lock_guard lock(ManagerInstanceMutex());
    manager = ManagerInstance().exchange(nullptr);
  }
  if (manager == nullptr) return;
  // No hold begins on it from here on; those begun before end soon (none
  // waits for this thread), the ones of this thread only after it returns.
  while (ManagerHolds().load() > t_ManagerHolds) plat::Sleep(1);
  delete manager;
}

CDeviceManager::CDeviceManager() : m_DriverTable(std::make_unique<kvcomml::CDriverTable>()) {
  // The port lock's shared stamp and the exclusion library are in place
  // before the first port is opened.
  (void)TransportLayer::CDetectHelper::Instance();
}

CDeviceManager::~CDeviceManager() {
  kvcomml::KvcLog(kvcomml::kSevInfo, kvcomml::kLogDetect, "-", "Begin CDeviceManager::~CDeviceManager");
  while (m_Thread) StopDiscovery();
  // The channels go first: their loss processing still finds the devices,
  // and nothing refers to a device once its channels are gone.
  m_Channels.DestroyAll();
  {
    System::Threading::CMonitorLock lock(m_Lock);
    m_Devices.clear();
    m_LostQueue.clear();
  }
  // Comes last, after the channels that use the ports are gone; it is the counterpart of the
  // Instance call in the constructor.
  TransportLayer::CDetectHelper::Destroy();
  kvcomml::KvcLog(kvcomml::kSevInfo, kvcomml::kLogDetect, "-", "End CDeviceManager::~CDeviceManager");
}

// --- discovery ------------------------------------------------------------

void CDeviceManager::StartDiscovery() {
  if (m_DiscoveryCount.load() == 0) {
    // A thread whose loop ended by itself is still an object here; it is joined and dropped so
    // that a new one can be made below.
    if (m_Thread && !m_Thread->IsRunning() && m_bStopped.load()) {
      (void)m_Thread->Abort();
      m_Thread.reset();
    }
    if (!m_Thread) {
      // Cleared before the thread exists, so a stop right after the start is
      // never overtaken by the thread's own start.
      m_bStop.store(false);
      m_bStopped.store(false);
      m_Thread = std::make_unique<System::Threading::CComThread>(this);
      m_Thread->SetName("DISCOVERY");
      // If the thread cannot start, both flags go back to the stopped state, so Abort does not
      // report a loop that never ran as still active.
      if (!m_Thread->Start()) {
        m_Thread.reset();
        m_bStop.store(true);
        m_bStopped.store(true);
      }
    }
  }
  m_DiscoveryCount.fetch_add(1);
}

void CDeviceManager::StopDiscovery() {
  m_bStop.store(true);
  if (m_Thread) {
    const std::uint64_t start = FBootTime();
    // Polls every 10 ms for at most kStopGraceMs. Running out of time only causes the warning, as
    // the Abort below is reached either way.
    for (std::uint32_t i = 0; i < kStopGraceMs / 10 && !m_bStopped.load(); ++i) plat::Sleep(10);
    if (!m_bStopped.load()) {
      kvcomml::KvcLog(kvcomml::kSevWarning, kvcomml::kLogDetect, "-",
                      "CDeviceManager::StopDiscovery - the discovery did not stop within %llu ms, waiting for it",
                      static_cast<unsigned long long>(FBootTime() - start));
    }
    // The join: the loop ends at its next step.
    (void)m_Thread->Abort();
    m_Thread.reset();
  }
  int count = m_DiscoveryCount.load();
  // A failed exchange reloads count, so the test for more than 0 is repeated with the fresh value.
  // A stop without a matching start therefore cannot take the count below zero.
  while (count > 0 && !m_DiscoveryCount.compare_exchange_weak(count, count - 1)) {
  }
}

// Only asks for the end and does not wait: true means that the loop has already finished.
bool CDeviceManager::Abort() {
  m_bStop.store(true);
  return m_bStopped.load();
}

// Sleeps slice by slice so that a stop request cuts the pause short. The time is rounded up to
// whole slices, and 0 returns at once.
void CDeviceManager::PauseUnlessStopping(std::uint32_t ms) {
  for (std::uint32_t waited = 0; waited < ms && !m_bStop.load(); waited += kPauseSliceMs) plat::Sleep(kPauseSliceMs);
}

// A full detection is followed by up to kPresenceRounds lighter rounds of presence check, lost
// channels and pause. Losses are thus noticed much more often than ports are searched, and the
// stop flag is looked at in every slice of the pause.
void CDeviceManager::Run() {
  m_bStop.store(false);
  m_bStopped.store(false);
  do {
    DetectDevices();
    for (int round = 0; round < kPresenceRounds && !m_bStop.load(); ++round) {
      CheckChannelsPresence();
      ProcessLostChannels();
      m_Channels.FreeRetired();
      for (int slice = 0; slice < kPauseSlices && !m_bStop.load(); ++slice) plat::Sleep(kPauseSliceMs);
      plat::Sleep(1);
    }
  } while (!m_bStop.load());
  // Set last, since StopDiscovery takes it as the sign that the loop has left its work.
  m_bStopped.store(true);
}

void CDeviceManager::DetectDevices() {
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, "-", "IN CDeviceManager::DetectDevices");
  (void)m_Channels.UpdateCollection();
  for (const DetectedChannelPtr& channel : m_Channels.Channels()) {
    if (m_bStop.load()) break;
    const std::uint32_t state = channel->get_Identification().get_PortState();
    // Both bits are required: a port that was in use before, or that changed in some other way, is
    // passed over, so the sessions are not told the same thing every cycle.
    if ((state & (PortState_Changed | PortState_InUse)) != (PortState_Changed | PortState_InUse)) continue;
    kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, "-", "   -> send channel InUse for dev=%u, channel=%u",
                    channel->get_DevRef(), channel->get_Ref());
    CDevice* device = nullptr;
    if (FindDevice(channel->get_DevRef(), device)) kvcomml::KvsSession::DeviceStateChange(device, device->get_State());
  }
  // Losses found by the refresh are settled before the passes, and again after each one, so that
  // the next pass works with current channels and devices.
  ProcessLostChannels();
  for (const IdentificationPassRow& pass : kIdentificationPasses) {
    if (m_bStop.load()) break;
    kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, "-", "  --- Begin ATDetection for %s", pass.name);
    int count = IdentificationPass(pass.kindMask, pass.stateMask);
    // The last pass also takes the Bluetooth ports without signal.
    if (&pass == &kIdentificationPasses[7]) count += IdentificationPass(TransportLayer::PortFamily_Bluetooth, PortState_NoSignal);
    kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, "-", "  --- ATDetection Finish for %s - process %d device(s)",
                    &pass == &kIdentificationPasses[0] ? "MARVO FULL USB devices" : pass.name, count);
    ProcessLostChannels();
  }
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, "-", "OUT CDeviceManager::DetectDevices");
}

// Runs identification on the free ports that fit both masks. The count is of ports tried, not of
// phones found. With stateMask 0 the state test compares 0 with 0 and holds for every port.
int CDeviceManager::IdentificationPass(std::uint32_t kindMask, std::uint32_t stateMask) {
  int count = 0;
  for (const DetectedChannelPtr& channel : m_Channels.Channels()) {
    if (m_bStop.load()) break;
    if (!channel->IsFreeForIdentification()) continue;
    if (!channel->get_PortRecord().HasKind(kindMask)) continue;
    if ((channel->get_Identification().get_PortState() & stateMask) != stateMask) continue;
    DeviceIdentification(channel);
    ++count;
  }
  return count;
}

// Tries one port and brings the device list in line with the result. An identified phone keeps its
// device, joins a listed one with the same serial number, or gets a new one; a port that answered
// before and no longer does is treated as lost. The stop flag is tested between the steps, as a
// detection can take long.
void CDeviceManager::DeviceIdentification(const DetectedChannelPtr& channel) {
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, "-", "IN CDeviceManager::DeviceIdentification");
  if (channel->IsFreeForIdentification() && !m_bStop.load()) {
    CIdentificationRecord& id = channel->get_Identification();
    bool wasIdentified = id.get_Identified();
    // A port with nothing behind it is left before the speed search, which
    // would wait out every speed of the list on it (eight seconds on a cable
    // port) and hold back the ports after it in the pass.
    const bool empty = channel->get_PortInterface() != nullptr && channel->get_PortInterface()->LooksEmpty();
    if (empty) {
      kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, "-",
                      "CDeviceManager::DeviceIdentification - nothing answers on %s [%s]: no modem line, no byte back to AT",
                      channel->PortName().c_str(), channel->DevicePath().c_str());
      // Clearing the result while wasIdentified keeps the earlier one sends a port whose phone has
      // gone to the lost branch below.
      id.put_Identified(false);
    } else if (channel->get_PortInterface() != nullptr && channel->Open(ChannelMode_Identification, nullptr) &&
               !m_bStop.load()) {
      kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, "-",
                      "CDeviceManager::DeviceIdentification - detection start for %s [%s]", channel->PortName().c_str(),
                      channel->DevicePath().c_str());
      // The value just before Detect is what counts, because Detect is handed the record and the
      // branches below read its result from there.
      wasIdentified = id.get_Identified();
      if (!m_bStop.load()) (void)channel->get_DeviceChannel().get_Analyzer()->Detect(&id);
      // Closed before the device is touched: working out the device's state asks this channel
      // CanOpen, which should not happen while identification still has it open.
      channel->Close();
    }
    // Also reached when the port was not opened. This method has then not changed the record, so
    // an earlier identification goes through the same comparison with its stored texts.
    if (id.get_Identified() && !m_bStop.load()) {
      const std::string serial = id.get_SerialNumber();
      const std::string manufacturer = id.get_Manufacturer();
      const std::string model = id.get_Model();
      kvcomml::KvcLog(kvcomml::kSevInfo, kvcomml::kLogDetect, "-",
                      "CDeviceManager::DeviceIdentification - AT Detect succeed [DetChanRef=%u] - MAN %s * MODEL %s * IMEI %s",
                      channel->get_Ref(), manufacturer.c_str(), model.c_str(), kvcomml::MaskedSerialNumber(serial).c_str());
      bool done = false;
      CDevice* device = nullptr;
      // A stored reference alone is not enough: the device must still be in the list, otherwise
      // the port is handled like one without a device.
      if (channel->get_DevRef() != 0 && FindDevice(channel->get_DevRef(), device)) {
        kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, "-",
                        "CDeviceManager::DeviceIdentification - Channel %u is associated with device %u", channel->get_Ref(),
                        device->get_DevRef());
        const std::string current = device->get_GeneralInfo().get_IdentifiedSerialNumber();
        if (current == serial) {
          // The phone the port had: told again only when its state changed
          // since, not announced as new every cycle.
          const std::uint32_t state = device->get_State();
          if (state != device->get_ReportedState()) {
            kvcomml::KvsSession::DeviceStateChange(device, state);
          } else {
            kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, "-",
                            "CDeviceManager::DeviceIdentification - Device %u unchanged (state 0x%X)", device->get_DevRef(),
                            static_cast<unsigned>(state));
          }
          done = true;
        } else {
          kvcomml::KvcLog(kvcomml::kSevInfo, kvcomml::kLogDetect, "-",
                          "CDeviceManager::DeviceIdentification - Detected IMEI is different (New=%s, Current=%s)",
                          kvcomml::MaskedSerialNumber(serial).c_str(), kvcomml::MaskedSerialNumber(current).c_str());
          // Another phone is on the port now. The link is cut on both sides, and the detach tells
          // the sessions the old device's new state, which is lost if this was its only channel.
          // As done stays false, the new serial number is looked up next.
          channel->put_DevRef(0);
          (void)device->DetachDetectedChannel(channel->get_Ref());
        }
      } else {
        kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, "-",
                        "CDeviceManager::DeviceIdentification - Channel %u doesn't have a valid associated device.",
                        channel->get_Ref());
        channel->put_DevRef(0);
      }
      if (!done) {
        // A phone seen on a second port, or back on another one, joins its existing device and
        // keeps its device reference.
        if (FindDeviceBySerial(serial, device)) {
          kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, "-",
                          "CDeviceManager::DeviceIdentification [bAddNew] - Associate channel %u with an existing device %u",
                          channel->get_Ref(), device->get_DevRef());
          channel->put_DevRef(device->get_DevRef());
          (void)device->AttachDetectedChannel(channel->get_Ref());
        } else {
          std::uint32_t driverRef = 0;
          const bool found = m_DriverTable->FindDriver(manufacturer, model, driverRef);
          // A phone without a known driver still gets a device, with driver reference 0, the
          // single-channel kind and Supported false.
          if (!found) driverRef = 0;
          if (CreateDevice(driverRef, device)) {
            channel->put_DevRef(device->get_DevRef());
            device->put_Supported(found);
            kvcomml::KvcLog(kvcomml::kSevInfo, kvcomml::kLogDetect, "-",
                            "CDeviceManager::DeviceIdentification - Device created DevRef=%u, DrvRef=%u", device->get_DevRef(),
                            driverRef);
            // The texts are filled in before the attach, because the attach tells the sessions
            // about the device and they may read them. Both serial numbers are set: the identified
            // one is compared on the next cycle, the other is searched by FindDeviceBySerial.
            CDeviceGeneralInfo& info = device->get_GeneralInfo();
            info.put_IdentifiedSerialNumber(serial.c_str());
            info.put_Manufacturer(manufacturer.c_str());
            info.put_Model(model.c_str());
            info.put_SerialNumber(serial.c_str());
            (void)device->AttachDetectedChannel(channel->get_Ref());
          } else {
            kvcomml::KvcLog(kvcomml::kSevError, kvcomml::kLogDetect, "-",
                            "CDeviceManager::DeviceIdentification - Create Device failed");
          }
        }
      }
    } else if (!m_bStop.load()) {
      // With a stop pending neither branch runs, so a detection that was cut off is not taken for
      // a lost phone.
      if (wasIdentified) {
        kvcomml::KvcLog(kvcomml::kSevInfo, kvcomml::kLogDetect, "-",
                        "CDeviceManager::DeviceIdentification - consider as channel lost (AT failed but prev. detected).");
        channel->OnLost();
      } else {
        kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, "-",
                        "CDeviceManager::DeviceIdentification - AT Detection failed and device not previously detected.");
      }
    }
    if (m_bStop.load()) {
      kvcomml::KvcLog(kvcomml::kSevInfo, kvcomml::kLogDetect, "-", "CDeviceManager::DeviceIdentification - detection aborted.");
    }
    kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, "-",
                    "CDeviceManager::DeviceIdentification - detection finish for %s [%s]", channel->PortName().c_str(),
                    channel->DevicePath().c_str());
  }
  // Catches a stop that came right after a successful Open: the detection branch with its Close
  // was then skipped, and the port would stay open in identification mode.
  if ((channel->get_DeviceChannel().get_State() & ChannelState_Identification) == ChannelState_Identification) {
    channel->Close();
  }
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, "-", "OUT CDeviceManager::DeviceIdentification");
}

// Checks the channels open for commands whose task is ready; the others are skipped. Pending stops
// are finished for all channels first, in a loop of their own outside the lock.
void CDeviceManager::CheckChannelsPresence() {
  const std::vector<DetectedChannelPtr> channels = m_Channels.Channels();
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, "-", "CDeviceManager::CheckChannelsPresence - Process %llu channel(s)",
                  static_cast<unsigned long long>(channels.size()));
  const std::uint64_t start = FBootTime();
  // Threads are joined only without the device-manager lock, which a
  // channel's task thread takes to report its end.
  for (const DetectedChannelPtr& channel : channels) channel->get_DeviceChannel().FinishPendingStop();
  {
    System::Threading::CMonitorLock lock(m_Lock);
    for (const DetectedChannelPtr& channel : channels) {
      if (m_bStop.load()) break;
      CDeviceChannel& deviceChannel = channel->get_DeviceChannel();
      if ((deviceChannel.get_State() & ChannelState_Commands) != ChannelState_Commands) continue;
      if (!deviceChannel.get_Task().IsReady()) continue;
      deviceChannel.PresenceCheck();
    }
  }
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, "-", "CDeviceManager::CheckChannelsPresence - ProcessingTime %lld",
                  static_cast<long long>(FBootTime() - start));
}

// Takes one reference at a time and releases the lock before OnLost, so that other threads can
// queue meanwhile. What they add is handled by the same loop, which ends when the queue is empty.
// A reference whose channel is no longer found is dropped.
void CDeviceManager::ProcessLostChannels() {
  for (;;) {
    std::uint32_t ref = 0;
    {
      System::Threading::CMonitorLock lock(m_Lock);
      if (m_LostQueue.empty()) return;
      ref = m_LostQueue.front();
      m_LostQueue.pop_front();
    }
    if (DetectedChannelPtr channel = m_Channels.FindByRef(ref)) channel->OnLost();
  }
}

// --- lookups ----------------------------------------------------------------

std::size_t CDeviceManager::DeviceCount() {
  System::Threading::CMonitorLock lock(m_Lock);
  return m_Devices.size();
}

// Gives null past the end, so a caller that counted with DeviceCount earlier may still ask. The
// list keeps ownership of the device.
CDevice* CDeviceManager::DeviceAt(std::size_t index) {
  System::Threading::CMonitorLock lock(m_Lock);
  return index < m_Devices.size() ? m_Devices[index].get() : nullptr;
}

// Writes at most max references in list order and returns how many were written: with 5 devices
// and max 3, the first 3. A null array gives 0.
std::uint32_t CDeviceManager::GetDeviceRefs(std::uint32_t* refs, std::uint32_t max) {
  if (refs == nullptr) return 0;
  System::Threading::CMonitorLock lock(m_Lock);
  std::uint32_t written = 0;
  for (std::size_t i = 0; i < m_Devices.size() && i < max; ++i) {
    if (m_Devices[i]) refs[written++] = m_Devices[i]->get_DevRef();
  }
  return written;
}

// On failure device is null. Reference 0 finds nothing, as NextDevRef never hands it out.
bool CDeviceManager::FindDevice(std::uint32_t devRef, CDevice*& device) {
  device = nullptr;
  System::Threading::CMonitorLock lock(m_Lock);
  for (const auto& d : m_Devices) {
    if (d && d->get_DevRef() == devRef) {
      device = d.get();
      return true;
    }
  }
  return false;
}

// Compares with the general SerialNumber by exact text, and the first match in order of creation
// wins.
bool CDeviceManager::FindDeviceBySerial(const std::string& serial, CDevice*& device) {
  device = nullptr;
  System::Threading::CMonitorLock lock(m_Lock);
  for (const auto& d : m_Devices) {
    if (d && d->get_GeneralInfo().get_SerialNumber() == serial) {
      device = d.get();
      return true;
    }
  }
  return false;
}

// The driver selects the kind: several channels at once if SelectsFirstDeviceKind says so,
// otherwise one at a time, which is also the choice without a driver. The list owns the device,
// and the caller gets a plain pointer.
bool CDeviceManager::CreateDevice(std::uint32_t driverRef, CDevice*& device) {
  System::Threading::CMonitorLock lock(m_Lock);
  kvcomml::CPhoneDriver* driver = nullptr;
  std::unique_ptr<CDevice> made;
  if (driverRef != 0 && m_DriverTable->GetDriver(driverRef, driver) && driver != nullptr && driver->SelectsFirstDeviceKind()) {
    made = std::make_unique<CMultiChannelDevice>(driverRef);
  } else {
    made = std::make_unique<CSingleChannelDevice>(driverRef);
  }
  device = made.get();
  m_Devices.push_back(std::move(made));
  return true;
}

// Does not take m_Lock: CDevice calls this with its own lock held, and the lock order puts the
// manager's lock before the device's.
DetectedChannelPtr CDeviceManager::FindChannel(std::uint32_t ref) { return m_Channels.FindByRef(ref); }

// Only notes the loss; OnLost runs later in ProcessLostChannels. As the reference leaves the queue
// before that call, a loss reported while it runs is queued again.
void CDeviceManager::QueueLostChannel(std::uint32_t ref) {
  System::Threading::CMonitorLock lock(m_Lock);
  // Found lost twice before its processing ran (a probe, the port's loss):
  // it is processed, and told to the sessions, once.
  if (std::find(m_LostQueue.begin(), m_LostQueue.end(), ref) != m_LostQueue.end()) return;
  m_LostQueue.push_back(ref);
}

}  // namespace DeviceManagment
