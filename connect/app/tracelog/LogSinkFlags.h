#pragma once
// The mode flags a trace log sink is started with, and the setups the
// suite's programs choose between.
//
//   0x02  no effect of its own; only makes the set non-zero (sink on)
//   0x04  write the lines to the log file
//   0x08  offer the lines live on the named pipe "\\.\pipe\<name>"
//   0x10  at start, rotate the file first when it already holds data
//   0x20  size unit of 512 bytes instead of 1024, and one fixed backup name
//         instead of time-stamped backups
// A sink whose flags are all zero is off: its channels build and queue
// nothing.
#include <cstdint>

namespace nuvgprs {

inline constexpr std::uint32_t kLogFlagOn = 0x02;
inline constexpr std::uint32_t kLogFlagFile = 0x04;
inline constexpr std::uint32_t kLogFlagPipe = 0x08;
inline constexpr std::uint32_t kLogFlagRotateAtStart = 0x10;
inline constexpr std::uint32_t kLogFlagSingleBackup = 0x20;

// A log file rotated into one backup at 4096 units of 512 bytes (2,096,128
// bytes): the connection manager, the deployer, the uninstaller, the Explorer
// extension, and the phone manager too, whose log holds every byte exchanged
// with the phone and must not grow without end.
inline constexpr std::uint32_t kRotatedLogFlags = kLogFlagSingleBackup | kLogFlagFile;
inline constexpr std::uint32_t kRotatedLogUnits = 4096;

// A log file without a size limit, for short-lived logs (the wireless LAN
// start-up log lives only until the application's log takes over).
inline constexpr std::uint32_t kUnlimitedLogFlags = kLogFlagFile | kLogFlagOn;

}  // namespace nuvgprs
