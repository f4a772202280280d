#pragma once
// The synchroniser's trace lines: printf-style messages of at most 1023
// bytes, through the framework log with the module "SYNC", the second text
// "-" and category bit 48. Formatting happens only when the log lets that
// severity through.
#include <cstdint>

namespace kvcache {

inline constexpr std::uint64_t kSyncLogCategory = 0x1000000000000ULL;

void SyncLogError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SyncLogWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SyncLogTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kvcache
