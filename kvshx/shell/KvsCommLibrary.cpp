/*
 * Forwards the extension's calls on the communication library to the global functions of the same
 * names. The object keeps no state: session, device, driver and channel references are the
 * library's own and pass straight through, as do the caller's buffers and error records. Each call
 * needs the leading :: because inside a member the bare name finds the member itself, which would
 * call itself without end or fail to compile.
 */
#include "kvshx/shell/KvsCommLibrary.h"

namespace kvshx {

// The library's first argument is fixed to null here; callers of the interface have no way to set
// it.
bool CKvsCommLibrary::KvsInit(KvsErrorRecord* error) { return ::KvsInit(nullptr, error); }

std::uint32_t CKvsCommLibrary::KvsInitSession(KvsErrorRecord* error) { return ::KvsInitSession(error); }

bool CKvsCommLibrary::KvsStartDetection(std::uint32_t session, KvsCallbackProc callback, const void* user,
                                        KvsErrorRecord* error) {
  return ::KvsStartDetection(session, callback, user, error);
}

bool CKvsCommLibrary::KvsStopDetection(std::uint32_t session, KvsErrorRecord* error) {
  return ::KvsStopDetection(session, error);
}

// Answers true whatever happened in the library, so a caller cannot learn of a failed end from the
// result, only from what the error record holds.
bool CKvsCommLibrary::KvsTerminateSession(std::uint32_t session, KvsErrorRecord* error) {
  ::KvsTerminateSession(session, error);
  return true;
}

// Also answers true in each case, and has no error record to hand back.
bool CKvsCommLibrary::KvsDispose() {
  ::KvsDispose();
  return true;
}

std::uint32_t CKvsCommLibrary::KvsDevicesCount(std::uint32_t session, KvsErrorRecord* error) {
  return ::KvsDevicesCount(session, error);
}

std::uint32_t CKvsCommLibrary::KvsGetDevices(std::uint32_t session, std::uint32_t* refs, std::uint32_t max,
                                             KvsErrorRecord* error) {
  return ::KvsGetDevices(session, refs, max, error);
}

bool CKvsCommLibrary::KvsGetDeviceInfo(std::uint32_t session, std::uint32_t device, KvsDevInfoRecord* info,
                                       KvsErrorRecord* error) {
  return ::KvsGetDeviceInfo(session, device, info, error);
}

std::uint32_t CKvsCommLibrary::KvsFindDriver(std::uint32_t session, const char* manufacturer, const char* model,
                                             KvsErrorRecord* error) {
  return ::KvsFindDriver(session, manufacturer, model, error);
}

bool CKvsCommLibrary::KvsGetDriverInfo(std::uint32_t session, std::uint32_t driver, KvsDrvInfoRecord* info,
                                       KvsErrorRecord* error) {
  return ::KvsGetDriverInfo(session, driver, info, error);
}

std::uint32_t CKvsCommLibrary::KvsGetFreeChannel(std::uint32_t session, std::uint32_t device, KvsErrorRecord* error) {
  return ::KvsGetFreeChannel(session, device, error);
}

bool CKvsCommLibrary::KvsIsChannelBusy(std::uint32_t channel) { return ::KvsIsChannelBusy(channel); }

bool CKvsCommLibrary::KvsReleaseChannel(std::uint32_t channel, KvsErrorRecord* error) {
  return ::KvsReleaseChannel(channel, error);
}

}  // namespace kvshx
