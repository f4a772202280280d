#pragma once
// The installed multimedia runtime's version, which decides whether range
// editing of sounds and videos is offered (DirectX 8 or later: a packed
// version of 0x80000 or more). Packed: major × 0x10000 + minor × 0x100 +
// the letter's rank ('a'..'z' in either case 1..26, anything else 0), so
// 8.1b is 0x80102.
//
// The version is read from the diagnostic provider first and, when that
// fails, from the versions of the runtime's files in the system directory
// (a table of thresholds, the last row that holds winning; d3d9.dll makes
// it 9.0). The file reading never fails, so ProbeDirectXVersion's E_FAIL
// branch is kept for the case where it one day could.
#include <cstdint>

#include "platform/com/HResult.h"

namespace kvshx {

inline constexpr std::uint32_t kDirectX8 = 0x80000;

[[nodiscard]] std::uint32_t PackDirectXVersion(std::uint32_t major, std::uint32_t minor, char16_t letter);

plat::HRESULT ProbeDirectXVersion(std::uint32_t* packed);
plat::HRESULT ReadDxDiagVersion(std::uint32_t* major, std::uint32_t* minor, char16_t* letter);
plat::HRESULT ReadDirectXFileVersions(std::uint32_t* major, std::uint32_t* minor, char16_t* letter);
// The fixed file version of a file (major.minor in the high 32 bits,
// build.revision in the low): E_INVALIDARG for a null argument, E_FAIL
// for a file without version information.
plat::HRESULT ReadFileVersion(const char16_t* path, std::uint64_t* version);

}  // namespace kvshx
