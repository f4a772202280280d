#pragma once
// The temporary vCard files behind a copy ("dvz_clp") or a drag ("dvz_ole")
// of address-list entries, and the dropped-file list that names them.
//
// The folders are made inside the user's private temporary folder (0700;
// when one cannot be had, or is not the user's own folder, the temporary
// folder itself is used). Each file is new: "<name>.vcf", else
// "<name>_<n>.vcf" with the first n from 1 that no file has (the numbering
// goes on past 999, so a thousand contacts of one name never share a file),
// created exclusively (0600, never through a link) and holding the vCard.
// A file that cannot be written is left out of the list.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravinsel {

class CContactNumber;

namespace exchangefolder {
inline constexpr char kDrag[] = "dvz_ole";
inline constexpr char kCopy[] = "dvz_clp";
}  // namespace exchangefolder

// The folder (made when missing) or the temporary folder itself.
[[nodiscard]] std::filesystem::path ExchangeFolder(std::string_view subfolder);
// Writes `text` to a new file named after `nameSource` (ANSI; the rule of
// CCalendarVCalendar::VcsBaseName) with the extension (".vcf"); its path,
// none when it could not be written.
[[nodiscard]] std::optional<std::filesystem::path> WriteExchangeFile(const std::filesystem::path& folder,
                                                                     std::string_view nameSource,
                                                                     std::string_view extension,
                                                                     std::string_view text);
// The name a selected entry's file is named after: its contact's full name,
// else company, else e-mail address; for a number without contact its name,
// else the number.
[[nodiscard]] std::string ExchangeNameSource(const CContactNumber& entry);

// One vCard file per selected entry: the contact's vCard (once per
// contact, with its selected numbers) or, for a number of the unnamed
// group, that number's vCard. The paths written, in the order of `entries`.
[[nodiscard]] std::vector<std::filesystem::path> WriteContactExchangeFiles(const std::vector<CContactNumber*>& entries,
                                                                           std::string_view subfolder);

}  // namespace dravinsel
