#pragma once
// The open log file of a sink: appending whole lines, and moving the file
// aside when it is rotated.
//
// The file is opened for appending, created when missing (mode 0600: the log
// holds the phone's traffic), never through a symbolic link, and kept open.
// Other programs may read it meanwhile. Its size is taken when it is opened
// and counted on with every append.
//
// Appending never leaves a torn line behind: when the disk is full (or the
// file may grow no further) in the middle of a write, the part of a line
// that got out is cut off again, so the file ends with the last whole line
// and everything written before stays as it was. The file is then closed and
// the error returned; it is not retried (the sink decides what comes next).
//
// Errors are Win32 numbers: 2/3 a missing file or folder, 5 no access (or a
// symbolic link in the way), 112 a full disk, and what else the system says.
// Not thread-safe: the sink serialises every call.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/core/Errors.h"
#include "platform/files/UniqueFd.h"

namespace nuvgprs::tracelog {

class LogFile {
 public:
  LogFile() = default;
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Closes what is open and opens `path`; the path is kept even on failure.
  [[nodiscard]] plat::ErrorCode Open(const std::filesystem::path& path);
  void Close() noexcept;

  // Writes `lines` (whole lines, each ending in LF) at the end of the file.
  [[nodiscard]] plat::ErrorCode Append(std::string_view lines);

  // Closes the file, moves it to `backup` (replacing a file of that name,
  // copying across file systems) and opens a new, empty file at the path.
  [[nodiscard]] plat::ErrorCode Rotate(const std::filesystem::path& backup);

  [[nodiscard]] bool IsOpen() const noexcept { return static_cast<bool>(fd_); }
  [[nodiscard]] std::uint64_t size() const noexcept { return size_; }
  [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }

 private:
  void DropTornLine(std::string_view lines, std::size_t written) noexcept;

  plat::UniqueFd fd_;
  std::filesystem::path path_;
  std::uint64_t size_ = 0;
};

}  // namespace nuvgprs::tracelog
