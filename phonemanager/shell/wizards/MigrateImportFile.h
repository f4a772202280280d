#pragma once
// What an import file holds, as the migration wizard offers its categories:
// the flags 1 address book, 2 messages, 4 events, 8 tasks.
//
//   by the extension after the last ".", in any case:
//   .vcf  1
//   .vcs  4 when the text holds "BEGIN:VEVENT", + 8 for "BEGIN:VTODO"
//         (in any case); 0 for a file that cannot be read or is empty
//   .dvz  1 when section NULL key 0 or section 0 key FN is not empty, or
//         section 0 has a key NB; + 2 when section SMS key 0 is not empty;
//         + 4 / + 8 for each value of section VCALENDAR (keys 0, 1, 2 ...
//         up to the first empty one) that begins with "0" / "1"
//   other 0
//
// Failure modes: none reported; a file that cannot be read holds nothing.
// A vCalendar file is read up to kMaxScannedBytes.
#include <cstddef>
#include <filesystem>

#include "phonemanager/data/document/MigrationImport.h"

namespace dravinsel {

// The wizard's read flags.
namespace importflag = migrateflag;

inline constexpr std::size_t kMaxScannedBytes = 64u << 20;

[[nodiscard]] int GetImportFileContents(const std::filesystem::path& path);

}  // namespace dravinsel
