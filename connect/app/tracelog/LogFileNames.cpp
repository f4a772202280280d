/*
 * Works out the size limit, the backup name and the instance name of a log from the arguments
 * alone, so the caller supplies the flags, the local time and the process id.
 */
#include "connect/app/tracelog/LogFileNames.h"

#include "connect/app/tracelog/LogSinkFlags.h"
#include "platform/text/Format.h"

namespace nuvgprs::tracelog {

std::uint64_t SizeLimitBytes(std::uint32_t flags, std::uint32_t units) noexcept {
  if (units == 0) return 0;
  const std::uint64_t unit = (flags & nuvgprs::kLogFlagSingleBackup) != 0 ? 512 : 1024;
  // The unit is 64 bits wide, so even the largest 32-bit number of units can't overflow the
  // product.
  const std::uint64_t bytes = units * unit;
  // One unit of 1024 bytes would leave a limit of 0, which reads as "no
  // limit": the smallest limit serves for it as for one unit of 512.
  return bytes <= 1024 ? kMinimumSizeLimit : bytes - 1024;
}

std::filesystem::path BackupPath(const std::filesystem::path& path, bool singleBackup,
                                 const plat::SystemTime& local) {
  const std::string name = path.filename().string();
  // The last dot decides: a.b.rlg has the base a.b and the extension .rlg.
  const std::size_t dot = name.rfind('.');
  const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
  const std::string suffix =
      singleBackup ? std::string("_")
                   : plat::Format("_%02hu%02hu%02hu%02hu%02hu", local.year % 100, local.month, local.day,
                                  local.hour, local.minute);
  return path.parent_path() / (base + suffix + extension);
}

std::string InstanceLogFileName(std::string_view baseName, bool anotherInstance, std::uint32_t processId) {
  std::string name(baseName);
  // Nothing parts the base from the number: NUVGPRS and process 6699 give NUVGPRS1A2B.rlg.
  if (anotherInstance) name += plat::Format("%lX", processId);
  name += ".rlg";
  return name;
}

}  // namespace nuvgprs::tracelog
