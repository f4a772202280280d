#pragma once
// CExportFileReader: reads an export, profile or backup file (".dvz") into a
// fresh ExportFileContent, taking the parts that the reading type asks for.
//
// What it takes from a file:
//  - Contacts: the "NULL" section's numbers, then the sections 0, 1, 2 ...
//    until the first that does not exist; every contact the writer wrote is
//    read back, whatever fields it has. Positions are shifted by the
//    header's first positions against the current phone's, so that every
//    entry keeps its distance from the start of its memory.
//  - Messages: [SMS] entries 0, 1, 2 ... until the first absent one. They
//    keep their memories and pending actions only when the header says
//    mode 5 and the caller says the file is the profile's own profile or
//    backup file; from any other file they come into the computer without
//    any pending action, so a received file can never queue a message to be
//    sent or stored on the phone (a notice says so). A side file is read
//    only from the file's own folder under its proper name
//    ("<file name>.<n>.txt"); any other name (a path with "..", an absolute
//    path) is refused with a notice and the entry keeps the text of its line.
//  - Calls: [DIAL] entries, in every type.
//  - Calendar: [VCALENDAR] entries; events for the types 1, 4 and 6, tasks
//    for 2, 4 and 6, the other kind left out.
//
// Bounds: a file larger than kMaxFileBytes or with a line longer than
// kMaxLineBytes is refused before anything of it is read (a clear sentence in
// `error`); counts written in the file (a section's NB) are never trusted
// beyond the lines present.
//
// Failure modes (the status): CannotOpen (missing or unreadable file; last
// error set), NotThisFormat (no [INFOS] with ExportVersion 1; the caller may
// try another format), Refused (bounds). `out` is only filled on Read.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "phonemanager/data/exportfile/ExportFileContent.h"

namespace dravinsel {

struct ExportReadOptions {
  int type = readtype::kAll;
  // Messages into the computer memory whatever the header says.
  bool messagesIntoComputer = false;
  // The profile's own profile or backup file.
  bool ownFile = false;
  // The current phone's first positions.
  ExportPositions current;
  const IContactDevice* device = nullptr;
  // Whether the profile's number-type map carries a type; none: all are.
  std::function<bool(int type)> isNumberTypeMapped;
  // Only these parts, when set (the section readers of the profile
  // opening); each still read only when the type takes it.
  std::optional<ExportParts> only;
};

enum class ExportReadStatus { Read, CannotOpen, NotThisFormat, Refused };

class CExportFileReader {
 public:
  static constexpr std::uint64_t kMaxFileBytes = 256ull << 20;
  static constexpr std::size_t kMaxLineBytes = 4u << 20;

  [[nodiscard]] static ExportReadStatus Read(const std::filesystem::path& path, const ExportReadOptions& options,
                                             ExportFileContent& out, std::string* error = nullptr);

  // Whether the file keeps within the bounds, read in pieces without
  // holding it; false with a sentence in `error` (and CannotOpen's last
  // error when it can't be read).
  [[nodiscard]] static bool CheckBounds(const std::filesystem::path& path, std::string* error, bool* unreadable);

  // Whether the file is of this format (ExportVersion 1), within bounds.
  [[nodiscard]] static bool IsExportFile(const std::filesystem::path& path);
};

}  // namespace dravinsel
