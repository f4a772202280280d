// The device channel's starts of the object operations: list, read, write
// and delete on the channel's AT task, through the channel's operation
// frame (presence, connection, readiness, the device's category name).
// The exported functions' first path is the small file's (KvsExports.h);
// a write also needs the driver's type tag for the category and extension
// (2002 / 1001 without one).
#include <string>

#include "kvcomml/ATTask.h"
#include "kvcomml/DeviceChannel.h"
#include "kvcomml/drivers/PhoneDriver.h"

namespace DeviceManagment {

std::uint32_t CDeviceChannel::ListObjects(std::uint32_t category, const char* syncPoint, KvsCallbackProc callback,
                                          const void* user, KvsErrorRecord* error) {
  const std::string anchor = syncPoint != nullptr ? syncPoint : "";
  return StartOperation({kKvsEvent_ListProgress, kKvsEvent_ListDone, category}, callback, user, error,
                        [&anchor](CATTask& task, KvsErrorRecord* e, const char* name) {
                          return task.BeginListObject(e, name, anchor.c_str());
                        });
}

std::uint32_t CDeviceChannel::ReadObject(const char* objectId, std::uint32_t category, const char* path,
                                         const char* miniPath, KvsCallbackProc callback, const void* user,
                                         KvsErrorRecord* error) {
  return StartOperation({kKvsEvent_ReadProgress, kKvsEvent_ReadDone, category}, callback, user, error,
                        [&](CATTask& task, KvsErrorRecord* e, const char* name) {
                          return task.BeginReadObject(e, name, objectId, path, miniPath);
                        });
}

std::uint32_t CDeviceChannel::WriteObject(std::uint32_t category, const char* extension, const char* screenName,
                                          const char* path, const char* miniPath, KvsCallbackProc callback,
                                          const void* user, KvsErrorRecord* error) {
  return StartOperation({kKvsEvent_WriteProgress, kKvsEvent_WriteDone, category}, callback, user, error,
                        [&](CATTask& task, KvsErrorRecord* e, const char* name) -> std::uint32_t {
                          kvcomml::CPhoneDriver* driver = get_Driver();
                          char tag[64] = {};
                          if (driver == nullptr || !driver->GetTypeTag(category, extension, tag, sizeof tag) ||
                              tag[0] == '\0') {
                            if (e != nullptr) {
                              *e = KvsErrorRecord{};
                              e->cbSize = sizeof(KvsErrorRecord);
                              e->Error = kKvsError_PhoneError;
                              e->ExtError = kKvsExtError_RefusedObject;
                            }
                            return 0;
                          }
                          return task.BeginWriteObject(e, "", name, screenName, tag, path, miniPath);
                        });
}

std::uint32_t CDeviceChannel::DeleteObject(const char* objectId, std::uint32_t category, KvsCallbackProc callback,
                                           const void* user, KvsErrorRecord* error) {
  return StartOperation({kKvsEvent_DeleteProgress, kKvsEvent_DeleteDone, category}, callback, user, error,
                        [objectId](CATTask& task, KvsErrorRecord* e, const char* name) {
                          return task.BeginDeleteObject(e, name, objectId);
                        });
}

}  // namespace DeviceManagment
