#pragma once
// The cache library's trace lines: printf-style messages of at most 1023
// bytes (longer ones are cut), through the framework log with the module
// "CACHE", the second text "-" and category bit 49. Formatting happens only
// when the log lets that severity through.
#include <cstdint>

namespace kvcache {

inline constexpr std::uint64_t kCacheLogCategory = 0x2000000000000ULL;

// Severity 0, 1 and 3 (verbose).
void CacheLogError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void CacheLogWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void CacheLogTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Whether a verbose line would be written (to skip building long texts).
[[nodiscard]] bool CacheTraceEnabled();

}  // namespace kvcache
