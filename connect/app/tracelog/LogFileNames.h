#pragma once
// Names and sizes of trace log files: pure functions, no I/O.
//
// Size limit: a sink is given a number of units; a unit is 1024 bytes, or
// 512 with the single-backup flag (0x20). The limit is units x unit - 1024
// bytes; up to one unit of 1024 bytes (which would leave nothing) it is
// 101,376; zero units mean no limit (0). So 4096 units give 2,096,128 bytes with the flag and 4,193,280
// without it.
//
// Backup name of a rotated file: the file name up to its last "." (the
// base), then "_" with the single-backup flag, or else "_YYMMDDhhmm" of the
// local time of the rotation, then the extension from that "." on:
// NUVGPRS.rlg -> NUVGPRS_.rlg, WiFiStartup.rlg -> WiFiStartup_0503011402.rlg.
// Only the file name is looked at, never the folders above it, so a backup
// always stays beside its log; a name without a dot gets the suffix at its
// end (NUVLog -> NUVLog_0503011402).
//
// Instance names: a program that may run more than once at a time logs to
// "<base>.rlg", or "<base><process id in upper-case hex>.rlg" when another
// instance already holds its marker (see InstanceLogFile.h).
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/clock/SystemTime.h"

namespace nuvgprs::tracelog {

inline constexpr std::uint64_t kMinimumSizeLimit = 101'376;

[[nodiscard]] std::uint64_t SizeLimitBytes(std::uint32_t flags, std::uint32_t units) noexcept;

[[nodiscard]] std::filesystem::path BackupPath(const std::filesystem::path& path, bool singleBackup,
                                               const plat::SystemTime& local);

[[nodiscard]] std::string InstanceLogFileName(std::string_view baseName, bool anotherInstance,
                                              std::uint32_t processId);

}  // namespace nuvgprs::tracelog
