// The new-device installer provider ("NewDev.dll"): the driver update entry
// the modem driver installer binds by name, over the platform's device
// installer (platform/setup). The window is not used; the result is TRUE or
// FALSE with the reason as the thread's last error.
#include <cstdint>

#include "platform/core/Errors.h"
#include "platform/setup/SetupDevices.h"

namespace {
constexpr std::uint32_t kInstallFlagForce = 0x00000001;
}  // namespace

extern "C" {

__attribute__((visibility("default"))) int UpdateDriverForPlugAndPlayDevicesA(void* window, const char* hardwareId,
                                                                             const char* fullInfPath,
                                                                             std::uint32_t installFlags,
                                                                             int* rebootRequired) {
  (void)window;
  if (hardwareId == nullptr || fullInfPath == nullptr || *hardwareId == '\0') {
    plat::SetLastError(plat::err::InvalidParameter);
    return 0;
  }
  bool reboot = false;
  const plat::ErrorCode rc =
      plat::UpdateDriverForDevices(hardwareId, fullInfPath, (installFlags & kInstallFlagForce) != 0, &reboot);
  if (rebootRequired != nullptr) *rebootRequired = reboot ? 1 : 0;
  plat::SetLastError(rc);
  return rc == plat::err::Success ? 1 : 0;
}

}  // extern "C"
