#pragma once
// The records and numbers of the Windows CE Remote API as the deployer
// calls it: the initialisation record, the system information record,
// handles, the attribute and creation numbers. Wide texts are UTF-16.
#include <cstdint>

#include "platform/com/HResult.h"

namespace plat::rapi {

using CeHandle = void*;
inline CeHandle const kInvalidCeHandle = reinterpret_cast<CeHandle>(~std::uintptr_t{0});
inline constexpr std::uint32_t kInvalidFileAttributes = 0xFFFFFFFFu;

inline constexpr std::uint32_t kGenericWrite = 0x40000000u;
inline constexpr std::uint32_t kGenericRead = 0x80000000u;
inline constexpr std::uint32_t kFileShareRead = 1;
inline constexpr std::uint32_t kCreateAlways = 2;
inline constexpr std::uint32_t kOpenExisting = 3;
inline constexpr std::uint32_t kFileAttributeNormal = 0x80;
inline constexpr std::uint32_t kFileAttributeDirectory = 0x10;
inline constexpr std::uint32_t kLocalMemZeroInit = 0x40;  // LMEM_ZEROINIT

// RAPIINIT: cbSize 12 as the callers fill it; heRapiInit is a waitable of
// the sync area (plat::Waitable*), signalled once the device answered.
struct RAPIINIT {
  std::uint32_t cbSize;
  void* heRapiInit;
  HRESULT hrRapiInit;
};

// SYSTEM_INFO as the device gives it; the deployer reads dwProcessorType.
struct CE_SYSTEM_INFO {
  std::uint16_t wProcessorArchitecture;
  std::uint16_t wReserved;
  std::uint32_t dwPageSize;
  void* lpMinimumApplicationAddress;
  void* lpMaximumApplicationAddress;
  std::uintptr_t dwActiveProcessorMask;
  std::uint32_t dwNumberOfProcessors;
  std::uint32_t dwProcessorType;
  std::uint32_t dwAllocationGranularity;
  std::uint16_t wProcessorLevel;
  std::uint16_t wProcessorRevision;
};

// The processor types of the device families the suite ships a build for.
inline constexpr std::uint32_t kProcessorStrongArm = 2577;
inline constexpr std::uint32_t kProcessorMipsR4000 = 4000;
inline constexpr std::uint32_t kProcessorHitachiSh3 = 10003;

// The family of a processor type: 0 ARM, 1 MIPS, 2 SH3, -1 none.
[[nodiscard]] constexpr int ProcessorFamily(std::uint32_t processorType) {
  switch (processorType) {
    case kProcessorStrongArm: return 0;
    case kProcessorMipsR4000: return 1;
    case kProcessorHitachiSh3: return 2;
    default: return -1;
  }
}

// What a device library built for one family exports, so that the device
// refuses a build of another family as the real processor would.
inline constexpr char kDeviceFamilyEntry[] = "NuvRapiFamily";
using DeviceFamilyProc = int (*)();
// A Remote API extension function (CeRapiInvoke's target).
using RapiExtensionProc = HRESULT (*)(std::uint32_t cbInput, std::uint8_t* pInput, std::uint32_t* pcbOutput,
                                      std::uint8_t** ppOutput, void* stream);

}  // namespace plat::rapi
