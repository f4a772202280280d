// The library's 23 exported functions (KvsExports.h). Each writes one line
// naming itself to the KVSAPI log, clears the caller's error record, checks
// its references (2011 session, 2010 channel, 2012 device, 2013 driver) and
// pointers, and hands the work to the sessions, the device manager, a
// device or a channel. No export follows a null pointer: a missing record
// or argument the call needs is reported (2000 and the argument's name in
// AddInfo) and the call answers 0 or false.
//
// A channel found by reference is held (shared ownership) for the call, so
// the discovery thread may retire it meanwhile; no lock is held across the
// call on it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "commserver/frameworklib/StrlCpy.h"
#include "kvcomml/DeviceChannel.h"
#include "kvcomml/KvcLog.h"
#include "kvcomml/KvsExports.h"
#include "kvcomml/KvsSession.h"
#include "kvcomml/devices/DetectedChannel.h"
#include "kvcomml/devices/Device.h"
#include "kvcomml/devices/DeviceManager.h"
#include "kvcomml/devices/DeviceRecords.h"
#include "kvcomml/drivers/DriverTable.h"
#include "kvcomml/drivers/PhoneDriver.h"

namespace {

using DeviceManagment::CDeviceManager;
using DeviceManagment::DetectedChannelPtr;

void LogKvsCall(const char* name) { kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogKvsApi, "-", "%s", name); }

using DeviceManagment::SetKvsError;

// The frame's start: the log line and the cleared record.
void BeginKvsCall(const char* name, KvsErrorRecord* error) {
  LogKvsCall(name);
  SetKvsError(error, 0);
}

// A live session, held for the call; Error 2011 without one.
class KvsSessionHold {
 public:
  KvsSessionHold(std::uint32_t ref, KvsErrorRecord* error) : m_Session(kvcomml::KvsSession::Find(ref)) {
    if (m_Session == nullptr) SetKvsError(error, kKvsError_UnknownSession);
  }
  ~KvsSessionHold() {
    if (m_Session != nullptr) m_Session->Release();
  }
  KvsSessionHold(const KvsSessionHold&) = delete;
  KvsSessionHold& operator=(const KvsSessionHold&) = delete;
  [[nodiscard]] kvcomml::KvsSession* get() const { return m_Session; }
  explicit operator bool() const { return m_Session != nullptr; }

 private:
  kvcomml::KvsSession* m_Session;
};

// The detected channel `ref`, held for the call; null (and 2010 when a
// record is given) without one.
DetectedChannelPtr FindKvsChannel(std::uint32_t ref, KvsErrorRecord* error) {
  CDeviceManager::Ref manager = CDeviceManager::Existing();
  DetectedChannelPtr channel = manager != nullptr && ref != 0 ? manager->FindChannel(ref) : nullptr;
  if (!channel) SetKvsError(error, kKvsError_UnknownChannel);
  return channel;
}

// A required argument the caller left null: 2000 naming it.
bool KvsArgumentMissing(const void* argument, const char* name, KvsErrorRecord* error) {
  if (argument != nullptr) return false;
  SetKvsError(error, kKvsError_General);
  if (error != nullptr) std::snprintf(error->AddInfo, sizeof error->AddInfo, "%s is null", name);
  return true;
}

}  // namespace

extern "C" {

KVCOMML_API bool KvsInit(unsigned int* reserved, KvsErrorRecord* error) {
  BeginKvsCall("KvsInit", error);
  if (reserved != nullptr) *reserved = 0;
  kvcomml::KvsSession::LibraryStart();
  return true;
}

KVCOMML_API void KvsDispose(void) {
  LogKvsCall("KvsDispose");
  kvcomml::KvsSession::LibraryStop();
}

KVCOMML_API unsigned int KvsInitSession(KvsErrorRecord* error) {
  BeginKvsCall("KvsInitSession", error);
  return kvcomml::KvsSession::InitSession(error);
}

KVCOMML_API void KvsTerminateSession(unsigned int session, KvsErrorRecord* error) {
  BeginKvsCall("KvsTerminateSession", error);
  kvcomml::KvsSession::TerminateSession(session, error);
}

KVCOMML_API bool KvsStartDetection(unsigned int session, KvsCallbackProc callback, const void* user,
                                   KvsErrorRecord* error) {
  BeginKvsCall("KvsStartDetection", error);
  KvsSessionHold held(session, error);
  if (!held) return false;
  held.get()->StartDetection(callback, user, error);
  return true;
}

KVCOMML_API bool KvsStopDetection(unsigned int session, KvsErrorRecord* error) {
  BeginKvsCall("KvsStopDetection", error);
  KvsSessionHold held(session, error);
  if (!held) return false;
  held.get()->StopDetection();
  return true;
}

KVCOMML_API unsigned int KvsDevicesCount(unsigned int session, KvsErrorRecord* error) {
  BeginKvsCall("KvsDevicesCount", error);
  KvsSessionHold held(session, error);
  if (!held) return 0;
  CDeviceManager::Ref manager = CDeviceManager::Existing();
  return manager != nullptr ? static_cast<unsigned int>(manager->DeviceCount()) : 0;
}

KVCOMML_API unsigned int KvsGetDevices(unsigned int session, unsigned int* refs, unsigned int max,
                                       KvsErrorRecord* error) {
  BeginKvsCall("KvsGetDevices", error);
  KvsSessionHold held(session, error);
  if (!held) return 0;
  if (max == 0) return 0;
  if (KvsArgumentMissing(refs, "refs", error)) return 0;
  CDeviceManager::Ref manager = CDeviceManager::Existing();
  return manager != nullptr ? manager->GetDeviceRefs(refs, max) : 0;
}

KVCOMML_API bool KvsGetDeviceInfo(unsigned int /*session*/, unsigned int devRef, KvsDevInfoRecord* info,
                                  KvsErrorRecord* error) {
  BeginKvsCall("KvsGetDeviceInfo", error);
  if (KvsArgumentMissing(info, "info", error)) return false;
  if (info->cbSize < sizeof(std::uint32_t)) {
    SetKvsError(error, kKvsError_General);
    if (error != nullptr) System::strlcpy(error->AddInfo, "info->cbSize is below 4", sizeof error->AddInfo);
    return false;
  }
  CDeviceManager::Ref manager = CDeviceManager::Existing();
  DeviceManagment::CDevice* device = nullptr;
  if (manager == nullptr || !manager->FindDevice(devRef, device) || device == nullptr) return false;
  device->get_GeneralInfo().FillKvsInfo(info);
  return true;
}

KVCOMML_API unsigned int KvsFindDriver(unsigned int session, const char* manufacturer, const char* model,
                                       KvsErrorRecord* error) {
  BeginKvsCall("KvsFindDriver", error);
  KvsSessionHold held(session, error);
  if (!held) return 0;
  if (KvsArgumentMissing(manufacturer, "manufacturer", error) || KvsArgumentMissing(model, "model", error)) return 0;
  CDeviceManager::Ref manager = CDeviceManager::Existing();
  std::uint32_t reference = 0;
  if (manager == nullptr || !manager->get_DriverTable().FindDriver(manufacturer, model, reference)) return 0;
  return reference;
}

KVCOMML_API bool KvsGetDriverInfo(unsigned int /*session*/, unsigned int drvRef, KvsDrvInfoRecord* info,
                                  KvsErrorRecord* error) {
  BeginKvsCall("KvsGetDriverInfo", error);
  CDeviceManager::Ref manager = CDeviceManager::Existing();
  kvcomml::CPhoneDriver* driver = nullptr;
  if (manager == nullptr || !manager->get_DriverTable().GetDriver(drvRef, driver) || driver == nullptr) {
    SetKvsError(error, kKvsError_UnknownDriver);
    return false;
  }
  if (KvsArgumentMissing(info, "info", error)) return false;
  if (info->cbSize < sizeof(std::uint32_t)) {
    SetKvsError(error, kKvsError_General);
    if (error != nullptr) System::strlcpy(error->AddInfo, "info->cbSize is below 4", sizeof error->AddInfo);
    return false;
  }
  // Composed whole, then at most the caller's size copied.
  auto record = std::make_unique<KvsDrvInfoRecord>();
  std::memset(record.get(), 0, sizeof(KvsDrvInfoRecord));
  record->cbSize = sizeof(KvsDrvInfoRecord);
  driver->FillCapabilities(record.get());
  const std::uint32_t count = std::min<std::uint32_t>(info->cbSize, sizeof(KvsDrvInfoRecord));
  record->cbSize = count;
  std::memcpy(info, record.get(), count);
  return true;
}

KVCOMML_API unsigned int KvsGetFreeChannel(unsigned int session, unsigned int devRef, KvsErrorRecord* error) {
  BeginKvsCall("KvsGetFreeChannel", error);
  KvsSessionHold held(session, error);
  if (!held) return 0;
  CDeviceManager::Ref manager = CDeviceManager::Existing();
  DeviceManagment::CDevice* device = nullptr;
  if (manager == nullptr || !manager->FindDevice(devRef, device) || device == nullptr) {
    SetKvsError(error, kKvsError_UnknownDevice);
    return 0;
  }
  std::uint32_t channel = 0;
  if (!device->GetFreeChannel(channel, error)) return 0;
  return channel;
}

KVCOMML_API bool KvsReleaseChannel(unsigned int channel, KvsErrorRecord* error) {
  BeginKvsCall("KvsReleaseChannel", error);
  const DetectedChannelPtr found = FindKvsChannel(channel, error);
  if (!found) return false;
  found->Close();
  return true;
}

KVCOMML_API bool KvsCancelAsyncCmd(unsigned int channel, unsigned int cmd) {
  LogKvsCall("KvsCancelAsyncCmd");
  const DetectedChannelPtr found = FindKvsChannel(channel, nullptr);
  return found && found->get_DeviceChannel().Cancel(cmd);
}

KVCOMML_API bool KvsIsAsyncCmdRunning(unsigned int channel, unsigned int cmd) {
  LogKvsCall("KvsIsAsyncCmdRunning");
  const DetectedChannelPtr found = FindKvsChannel(channel, nullptr);
  return found && cmd != 0 && found->get_DeviceChannel().IsCommandRunning(cmd);
}

KVCOMML_API bool KvsIsChannelBusy(unsigned int channel) {
  const DetectedChannelPtr found = FindKvsChannel(channel, nullptr);
  const bool busy = !found || !found->CanProcessAT();
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogKvsApi, "-", "KvsIsChannelBusy - %s", busy ? "busy" : "free");
  return busy;
}

KVCOMML_API unsigned int KvsResetAlea(unsigned int channel, unsigned int category, KvsCallbackProc callback,
                                      const void* user, KvsErrorRecord* error) {
  BeginKvsCall("KvsResetAlea", error);
  const DetectedChannelPtr found = FindKvsChannel(channel, error);
  return found ? found->get_DeviceChannel().ResetAlea(category, callback, user, error) : 0;
}

KVCOMML_API unsigned int KvsUpdateClock(unsigned int channel, KvsCallbackProc callback, const void* user,
                                        KvsErrorRecord* error) {
  BeginKvsCall("KvsUpdateClock", error);
  const DetectedChannelPtr found = FindKvsChannel(channel, error);
  return found ? found->get_DeviceChannel().UpdateClock(callback, user, error) : 0;
}

KVCOMML_API unsigned int KvsListObjects(unsigned int channel, unsigned int category, const char* syncPoint,
                                        KvsCallbackProc callback, const void* user, KvsErrorRecord* error) {
  BeginKvsCall("KvsListObjects", error);
  const DetectedChannelPtr found = FindKvsChannel(channel, error);
  if (!found) return 0;
  return found->get_DeviceChannel().ListObjects(category, syncPoint != nullptr ? syncPoint : "", callback, user, error);
}

KVCOMML_API unsigned int KvsReadObject(unsigned int channel, const char* objectId, unsigned int category,
                                       const char* path, const char* miniPath, KvsCallbackProc callback,
                                       const void* user, KvsErrorRecord* error) {
  BeginKvsCall("KvsReadObject", error);
  const DetectedChannelPtr found = FindKvsChannel(channel, error);
  if (!found) return 0;
  if (KvsArgumentMissing(objectId, "objectId", error) || KvsArgumentMissing(path, "path", error)) return 0;
  return found->get_DeviceChannel().ReadObject(objectId, category, path, miniPath != nullptr ? miniPath : "", callback,
                                               user, error);
}

KVCOMML_API unsigned int KvsDeleteObject(unsigned int channel, const char* objectId, unsigned int category,
                                         KvsCallbackProc callback, const void* user, KvsErrorRecord* error) {
  BeginKvsCall("KvsDeleteObject", error);
  const DetectedChannelPtr found = FindKvsChannel(channel, error);
  if (!found) return 0;
  if (KvsArgumentMissing(objectId, "objectId", error)) return 0;
  return found->get_DeviceChannel().DeleteObject(objectId, category, callback, user, error);
}

KVCOMML_API unsigned int KvsWriteObject(unsigned int channel, unsigned int category, const char* extension,
                                        const char* screenName, const char* path, const char* miniPath,
                                        KvsCallbackProc callback, const void* user, KvsErrorRecord* error) {
  BeginKvsCall("KvsWriteObject", error);
  const DetectedChannelPtr found = FindKvsChannel(channel, error);
  if (!found) return 0;
  if (KvsArgumentMissing(extension, "extension", error) || KvsArgumentMissing(path, "path", error)) return 0;
  return found->get_DeviceChannel().WriteObject(category, extension, screenName != nullptr ? screenName : "", path,
                                                miniPath != nullptr ? miniPath : "", callback, user, error);
}

KVCOMML_API unsigned int KvsUnlockMobile(unsigned int channel, KvsCallbackProc callback, const void* user,
                                         KvsErrorRecord* error) {
  BeginKvsCall("KvsUnlockMobile", error);
  const DetectedChannelPtr found = FindKvsChannel(channel, error);
  return found ? found->get_DeviceChannel().UnlockMobile(callback, user, error) : 0;
}

}  // extern "C"
