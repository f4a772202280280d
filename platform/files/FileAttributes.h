#pragma once
// What callers ask about a file or folder: attributes, size, last write time,
// the read-only flag, and the free space of its file system.
//
// Attributes carry the Win32 bit values, since callers test them as such:
// a folder is Directory (0x10); a file without the owner's write permission is
// ReadOnly (0x01); a name starting with '.' is Hidden (0x02); a file with
// none of these is Normal (0x80). A failed query gives Invalid (every bit set,
// so Directory too, as callers of the Win32 call expect) and leaves the error
// number as the last error: 2 for a missing name, 3 for a missing folder on
// the way, 5 for a refused one.
//
// Times are Win32 file times: 100-ns units since 1601-01-01 UTC.
// Symbolic links are followed (a dangling one reports on the link itself).
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/core/Errors.h"

namespace plat {

namespace attr {
inline constexpr std::uint32_t ReadOnly = 0x01;
inline constexpr std::uint32_t Hidden = 0x02;
inline constexpr std::uint32_t Directory = 0x10;
inline constexpr std::uint32_t Normal = 0x80;
inline constexpr std::uint32_t Invalid = 0xFFFFFFFFu;
}  // namespace attr

using FileTime = std::uint64_t;

// Seconds and nanoseconds since 1970 as a file time (0 for times before 1601).
[[nodiscard]] constexpr FileTime FileTimeFromUnix(std::int64_t seconds, std::int64_t nanoseconds) {
  constexpr std::int64_t kEpochDifference = 116444736000000000LL;  // 1601 to 1970 in 100 ns
  const std::int64_t t = kEpochDifference + seconds * 10000000LL + nanoseconds / 100;
  return t < 0 ? 0 : static_cast<FileTime>(t);
}

// The attributes of a file of that name and mode (pure; st_mode bits).
[[nodiscard]] std::uint32_t AttributesFromMode(std::string_view name, mode_t mode);

[[nodiscard]] std::uint32_t AttributesOf(const std::filesystem::path& path);
[[nodiscard]] bool PathExists(const std::filesystem::path& path);
[[nodiscard]] bool IsFolder(const std::filesystem::path& path);

[[nodiscard]] bool SizeOf(const std::filesystem::path& path, std::uint64_t& size);
[[nodiscard]] bool LastWriteTimeOf(const std::filesystem::path& path, FileTime& time);

// Sets or clears the read-only flag: clearing gives the owner write
// permission back, setting takes every write permission away.
[[nodiscard]] bool SetReadOnly(const std::filesystem::path& path, bool readOnly);

// Bytes available to the calling user on the file system holding `path`.
[[nodiscard]] bool FreeDiskSpace(const std::filesystem::path& path, std::uint64_t& bytes);

}  // namespace plat
