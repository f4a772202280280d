#pragma once
// The log file of a program that may run more than once at a time.
//
// The first instance of the phone manager logs to "Dravinsel.rlg" in the
// temporary folder, every further instance running meanwhile to a file of
// its own, "Dravinsel<process id in upper-case hex>.rlg", so that two
// instances never write into one file. Which one a process is, is told by a
// named mutex that the program creates owned and keeps until it ends
// ("NUVTestComDev" for the phone manager; "NUVGPRS", its single-instance
// mutex, for the connection manager): when that mutex already exists (or
// can't be created), another instance holds it.
//
//   auto log = nuvgprs::ChooseInstanceLogFile("Dravinsel", "NUVTestComDev");
//   auto sink = nuvgprs::CLogSink::Start(flags, log.path, {}, units);
//   ... keep log.marker until the program ends ...
//
// Failure modes: when the temporary folder can't be had, `path` is empty and
// `folderError` says why; handing the empty path to CLogSink::Start lets the
// sink say once that the program goes on without its log. A mutex that
// can't be created counts as held by another instance (`marker` is null).
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ipc/NamedMutex.h"

namespace nuvgprs {

struct InstanceLogFile {
  std::filesystem::path path;
  bool anotherInstance = false;
  std::unique_ptr<plat::NamedMutex> marker;
  std::string folderError;
};

[[nodiscard]] InstanceLogFile ChooseInstanceLogFile(std::string_view baseName, std::string_view markerName);

}  // namespace nuvgprs
