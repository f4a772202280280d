/*
 * Declares the stateless adapter that stands between ICommLibrary and the library's exported
 * functions. The reference that KvsInitSession returns is the one the detection, device, driver
 * and KvsGetFreeChannel calls take, and the channel from KvsGetFreeChannel is what
 * KvsIsChannelBusy and KvsReleaseChannel expect.
 */
#pragma once
// The device communication library as the extension's library stack: the
// session functions of kvcomml's exports, each passed on as it is (the
// context gives them their error records).
#include "kvshx/shell/LibraryStack.h"

namespace kvshx {

// Overrides each virtual of ICommLibrary, so the defaults there (nothing found, no channel to be
// had) do not apply to it. A function added to the interface with a default needs its override
// here too, or the default answers silently.
class CKvsCommLibrary : public ICommLibrary {
 public:
  bool KvsInit(KvsErrorRecord* error) override;
  std::uint32_t KvsInitSession(KvsErrorRecord* error) override;
  bool KvsStartDetection(std::uint32_t session, KvsCallbackProc callback, const void* user,
                         KvsErrorRecord* error) override;
  bool KvsStopDetection(std::uint32_t session, KvsErrorRecord* error) override;
  bool KvsTerminateSession(std::uint32_t session, KvsErrorRecord* error) override;
  bool KvsDispose() override;
  std::uint32_t KvsDevicesCount(std::uint32_t session, KvsErrorRecord* error) override;
  std::uint32_t KvsGetDevices(std::uint32_t session, std::uint32_t* refs, std::uint32_t max,
                              KvsErrorRecord* error) override;
  bool KvsGetDeviceInfo(std::uint32_t session, std::uint32_t device, KvsDevInfoRecord* info,
                        KvsErrorRecord* error) override;
  std::uint32_t KvsFindDriver(std::uint32_t session, const char* manufacturer, const char* model,
                              KvsErrorRecord* error) override;
  bool KvsGetDriverInfo(std::uint32_t session, std::uint32_t driver, KvsDrvInfoRecord* info,
                        KvsErrorRecord* error) override;
  std::uint32_t KvsGetFreeChannel(std::uint32_t session, std::uint32_t device, KvsErrorRecord* error) override;
  bool KvsIsChannelBusy(std::uint32_t channel) override;
  bool KvsReleaseChannel(std::uint32_t channel, KvsErrorRecord* error) override;
};

}  // namespace kvshx
