/*
 * Claims the marker mutex first, because the file name depends on whether another instance holds
 * it, and joins the folder last.
 */
#include "connect/app/tracelog/InstanceLogFile.h"

#include <unistd.h>

#include <exception>

#include "connect/app/tracelog/LogFileNames.h"
#include "platform/files/Locations.h"

namespace nuvgprs {

InstanceLogFile ChooseInstanceLogFile(std::string_view baseName, std::string_view markerName) {
  InstanceLogFile log;
  log.marker = plat::NamedMutex::Create(markerName, true);
  log.anotherInstance = !log.marker || log.marker->AlreadyExisted();
  const std::string name =
      tracelog::InstanceLogFileName(baseName, log.anotherInstance, static_cast<std::uint32_t>(::getpid()));
  try {
    log.path = plat::LocationPath(plat::Location::Temp) / name;
  } catch (const std::exception& e) {
    // Only `path` stays empty; `marker` and `anotherInstance` keep what was found above.
    log.folderError = e.what();
  }
  return log;
}

}  // namespace nuvgprs
