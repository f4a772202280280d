#pragma once
// The cache server's trace lines: printf-style messages of at most 1023
// bytes through the framework log, module "CACHSERV", second text "-",
// category bit 33.
#include <cstdint>

namespace kvcache {

inline constexpr std::uint64_t kCacheServerLogCategory = 0x200000000ULL;

void CacheServerLogError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void CacheServerLogWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kvcache
