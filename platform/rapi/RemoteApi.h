#pragma once
// The PC's side of the Windows CE Remote API, over the simulated handheld
// (SimulatedHandheld.h); the provider "rapi.dll" (platform/providers) gives
// these calls to the programs that bind it by name.
//
// CeRapiInitEx starts a connection and returns at once: the record's event
// is signalled when the device answers (hrRapiInit S_OK, or E_FAIL when its
// link refuses); with no handheld, or a silent one, it never is. Device
// paths are absolute, with "\" between names; the calls fail with the last
// error (CeGetLastError) 2 for a missing file, 3 for a path that is none,
// 5 refused, 6 a bad handle, 1167 no connection.
//
// CeRapiInvoke runs an extension function of a device library: the
// library "\windows\<name>.dll" loaded on the device (in this process),
// refused with 193 when it is a build of another processor family; its
// output block is the caller's to LocalFree.
#include <cstdint>

#include "platform/com/HResult.h"
#include "platform/rapi/RapiTypes.h"

namespace plat::rapi {

inline constexpr std::uint32_t kErrorDeviceNotConnected = 1167;

[[nodiscard]] HRESULT CeRapiInitEx(RAPIINIT* init);
HRESULT CeRapiUninit();
[[nodiscard]] CeHandle CeCreateFile(const char16_t* name, std::uint32_t access, std::uint32_t share,
                                    std::uint32_t creation, std::uint32_t attributes);
bool CeWriteFile(CeHandle file, const void* data, std::uint32_t size, std::uint32_t* written);
bool CeCloseHandle(CeHandle handle);
[[nodiscard]] std::uint32_t CeGetFileAttributes(const char16_t* name);
bool CeDeleteFile(const char16_t* name);
[[nodiscard]] std::uint32_t CeGetLastError();
void CeGetSystemInfo(CE_SYSTEM_INFO* info);
HRESULT CeRapiInvoke(const char16_t* dll, const char16_t* function, std::uint32_t cbInput, std::uint8_t* pInput,
                     std::uint32_t* pcbOutput, std::uint8_t** ppOutput, void* stream, std::uint32_t reserved);

}  // namespace plat::rapi
