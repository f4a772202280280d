#pragma once
// The log of the device library: printf-style lines of at most 1023
// characters, each with a fixed category and component and the caller's
// log context (or "-"), through the framework log. Formatting happens only
// when the log lets the category through at that severity.
#include <cstdint>
#include <string>

namespace kvcomml {

inline constexpr std::uint64_t kLogKvsApi = 0x10000;
inline constexpr std::uint64_t kLogCallback = 0x20000;
inline constexpr std::uint64_t kLogDetect = 0x40000;
inline constexpr std::uint64_t kLogSerial = 0x80000;
inline constexpr std::uint64_t kLogAtAnal = 0x100000;
inline constexpr std::uint64_t kLogIop = 0x200000;

inline constexpr std::uint32_t kSevError = 0;
inline constexpr std::uint32_t kSevWarning = 1;
inline constexpr std::uint32_t kSevInfo = 2;
inline constexpr std::uint32_t kSevVerbose = 3;

// The component name of a category ("SERIAL" for kLogSerial).
[[nodiscard]] const char* LogComponentOf(std::uint64_t category);

// A serial number (IMEI) as log lines show it: its last four characters,
// the others as '*'.
[[nodiscard]] std::string MaskedSerialNumber(const std::string& serial);

void KvcLog(std::uint32_t severity, std::uint64_t category, const char* context, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

}  // namespace kvcomml
