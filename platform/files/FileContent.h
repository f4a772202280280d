#pragma once
// Reading a whole file, and replacing a whole file so that it is never seen
// half-written.
//
// WriteWholeFile writes the new content under a unique name in the same
// folder (".<name>.<random>.tmp", mode 0600 while it is written), flushes it
// to the disk, and renames it over the old file, then flushes the folder. A
// crash, a full disk or any error before the rename leaves the old file
// exactly as it was; after the rename the new content is complete. An error
// removes its temporary at once; the temporary of a writer that died is
// removed by the next write of the same file (a live writer keeps a lock on
// its own, so it is never taken). An existing file keeps its permissions; a
// new one gets 0666 less the umask. A symbolic link given as the path is itself replaced, as the
// rename works on names.
//
// Failures return false with the Win32 error number as the last error:
// 2 / 3 a missing file or folder, 5 a folder or a read-only file (replacing a
// read-only file needs its flag cleared first, as on Windows), 112 a full disk.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/core/Errors.h"

namespace plat {

[[nodiscard]] bool ReadWholeFile(const std::filesystem::path& path, std::string& content);

[[nodiscard]] bool WriteWholeFile(const std::filesystem::path& path, std::string_view content);

// The mode bits a new file gets from open(2) with 0666: the process's
// umask applied (read from the kernel, as umask(2) can only be read by
// changing it), for files first made private under another name.
[[nodiscard]] unsigned NewFileMode();

}  // namespace plat
