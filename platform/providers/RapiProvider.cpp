// The Windows CE Remote API provider ("rapi.dll"): the entry points the
// deployer binds by name, over the platform's simulated handheld
// (platform/rapi). Wide texts are UTF-16.
#include <cstdint>

#include "platform/rapi/DeviceCore.h"
#include "platform/rapi/RemoteApi.h"

namespace rapiprovider = plat::rapi;

extern "C" {

// Exports C entry points that forward to the plat::rapi functions of the same names and keep no
// state of their own. C linkage leaves the names unmangled and default visibility keeps them
// exported, so a lookup by name finds them. Success flags are turned into 1 or 0, while HRESULTs,
// handles and 32-bit values pass through unchanged.
__attribute__((visibility("default"))) plat::HRESULT CeRapiInitEx(rapiprovider::RAPIINIT* init) {
  return rapiprovider::CeRapiInitEx(init);
}

__attribute__((visibility("default"))) plat::HRESULT CeRapiUninit() { return rapiprovider::CeRapiUninit(); }

// The two unnamed pointers are accepted and dropped. They must stay in the signature, because a
// caller bound by name passes its arguments by position.
__attribute__((visibility("default"))) void* CeCreateFile(const char16_t* name, std::uint32_t access,
                                                          std::uint32_t share, void*, std::uint32_t creation,
                                                          std::uint32_t attributes, void*) {
  return rapiprovider::CeCreateFile(name, access, share, creation, attributes);
}

__attribute__((visibility("default"))) int CeWriteFile(void* file, const void* data, std::uint32_t size,
                                                       std::uint32_t* written, void*) {
  // A C++ bool fills one byte, while a caller expecting a Windows BOOL reads a whole int, so the
  // result is widened here.
  return rapiprovider::CeWriteFile(file, data, size, written) ? 1 : 0;
}

__attribute__((visibility("default"))) int CeCloseHandle(void* handle) {
  return rapiprovider::CeCloseHandle(handle) ? 1 : 0;
}

__attribute__((visibility("default"))) std::uint32_t CeGetFileAttributes(const char16_t* name) {
  return rapiprovider::CeGetFileAttributes(name);
}

__attribute__((visibility("default"))) int CeDeleteFile(const char16_t* name) {
  return rapiprovider::CeDeleteFile(name) ? 1 : 0;
}

__attribute__((visibility("default"))) std::uint32_t CeGetLastError() { return rapiprovider::CeGetLastError(); }

__attribute__((visibility("default"))) void CeGetSystemInfo(rapiprovider::CE_SYSTEM_INFO* info) {
  rapiprovider::CeGetSystemInfo(info);
}

// The output buffer is handed over through ppOutput and pcbOutput by the function behind this one;
// nothing is copied or freed here.
__attribute__((visibility("default"))) plat::HRESULT CeRapiInvoke(const char16_t* dll, const char16_t* function,
                                                                  std::uint32_t cbInput, std::uint8_t* pInput,
                                                                  std::uint32_t* pcbOutput, std::uint8_t** ppOutput,
                                                                  void* stream, std::uint32_t reserved) {
  return rapiprovider::CeRapiInvoke(dll, function, cbInput, pInput, pcbOutput, ppOutput, stream, reserved);
}

}  // extern "C"
