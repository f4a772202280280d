// NUVRapi: the device-side library the deployer copies to the handheld as
// "\windows\NUVRapi.dll" and invokes through the Remote API. Warn_Dravinsel
// tells the handheld's connection manager that new connection files wait in
// its folder and answers, in one byte, whether it takes them now (1, or when
// it does not run: at its next start) or only after a restart (0).
//
// One source, built once per processor family the suite ships
// ("ARM_NUVRapi.dll", "MIPS_NUVRapi.dll", "SH3_NUVRapi.dll"); each build
// carries its family (NUV_RAPI_FAMILY), which the handheld checks before it
// runs the library. The core calls go to the handheld's core library
// (platform/rapi/DeviceCore.h).
#include <cstdint>

#include "platform/com/HResult.h"
#include "platform/rapi/DeviceCore.h"
#include "platform/rapi/RapiTypes.h"

#ifndef NUV_RAPI_FAMILY
#error "each build of NUVRapi names its processor family"
#endif

namespace {

constexpr plat::MessageId kWarnDravinselMessage = 0x0400 + 1;  // WM_USER + 1
constexpr const char16_t* kNuvgprsTitles[] = {u"Dravinsel GPRS", u"GPRS Ferlatel", u"Kit KPZ"};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int NuvRapiFamily() { return NUV_RAPI_FAMILY; }

__attribute__((visibility("default"))) plat::HRESULT Warn_Dravinsel(std::uint32_t, std::uint8_t*,
                                                                    std::uint32_t* pcbOutput,
                                                                    std::uint8_t** ppOutput, void*) {
  auto* answer = static_cast<std::uint8_t*>(plat::rapi::DeviceLocalAlloc(plat::rapi::kLocalMemZeroInit, 1));
  if (pcbOutput != nullptr) *pcbOutput = answer != nullptr ? 1 : 0;
  if (ppOutput != nullptr) *ppOutput = answer;
  std::uintptr_t window = plat::rapi::DeviceFindWindowW(u"WCE_NUVGPRS", nullptr);
  for (const char16_t* title : kNuvgprsTitles) {
    if (window != 0) break;
    window = plat::rapi::DeviceFindWindowW(nullptr, title);
  }
  std::uint8_t result = 1;
  if (window != 0) result = plat::rapi::DeviceSendMessageW(window, kWarnDravinselMessage, 0, 0) == 1 ? 1 : 0;
  if (answer != nullptr) *answer = result;
  if (ppOutput == nullptr) plat::rapi::LocalFree(answer);
  return plat::S_OK;
}

}  // extern "C"
