#pragma once
// CExportFileWriter: writes the document's data as an export, profile or
// backup file (".dvz"): the [INFOS] header, one section per contact ("NULL"
// for the unnamed group, then 0, 1, 2 ... without gaps), [SMS], [DIAL] and
// [VCALENDAR] as the mode asks. Lines end in CR LF; text is ANSI.
//
// Replacing a file: the new file and the side files of its long messages
// ("<name>.<n>.txt") are first written complete into a fresh hidden folder
// beside the target, then moved over the old ones, the file itself last;
// side files that only the old file named are deleted after that. So a full
// disk, a read-only folder or any other failure before the move leaves the
// old file and its side files exactly as they were, and Write says so.
// The writer holds its hidden folder locked while it works; such folders of
// the same file that nobody holds (left by a writer that was killed) are
// removed before the next write.
//
// Side files are only ever written, read and deleted in the export file's
// own folder, under the name "<export file name>.<n>.txt"; names stored in
// an existing file that do not have that form are ignored, never deleted.
//
// Failure modes: Write returns false with the Win32 error number as the last
// error (3 missing folder, 5 folder not writable, 112 disk full ...) and a
// sentence in `error`; the old file is untouched then.
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "phonemanager/data/calendar/CalendarItem.h"
#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/document/CallJournalRecord.h"
#include "phonemanager/data/exportfile/ExportHeader.h"
#include "phonemanager/data/messages/MessageRecord.h"

namespace dravinsel {

// What is written: the document's lists, not owned.
struct ExportSource {
  std::span<const std::unique_ptr<CContact>> contacts;
  std::span<const std::unique_ptr<CMessageRecord>> messages;
  std::span<const std::unique_ptr<CCallJournalRecord>> calls;
  std::span<const std::unique_ptr<CCalendarItem>> calendar;
  // With "selected only": whether a message is selected (none: all are).
  std::function<bool(const CMessageRecord&)> isMessageSelected;
};

struct ExportWriteOptions {
  int mode = exportmode::kAll;
  bool selectedOnly = false;
  // The document's vCard view: 1 writes every number of a contact that has
  // a selected one.
  int vCardView = 1;
  ExportPositions positions;
};

class CExportFileWriter {
 public:
  // The whole file text; long message texts go to side files beside
  // `sidePath` (the export file's path or a stand-in in another folder).
  [[nodiscard]] static std::string BuildText(const ExportSource& source, const ExportWriteOptions& options,
                                             const std::filesystem::path& sidePath);

  [[nodiscard]] static bool Write(const std::filesystem::path& path, const ExportSource& source,
                                  const ExportWriteOptions& options, std::string* error = nullptr);

  // The side files that the [SMS] entries of the file at `path` name and
  // that lie in its folder under their proper names (full paths).
  [[nodiscard]] static std::vector<std::filesystem::path> SideFilesOf(const std::filesystem::path& path);

  // Deletes those side files, then the file itself (read-only or not).
  // True when the file is gone (also when it never existed).
  static bool DeleteExportFile(const std::filesystem::path& path);
};

}  // namespace dravinsel
