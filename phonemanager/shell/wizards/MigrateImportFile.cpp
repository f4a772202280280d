/*
 * Tells which categories an import file can offer, going by its extension first and by its
 * contents only where the extension leaves that open. A vCard file counts as an address book
 * without being opened, a vCalendar file is searched as plain text, and an export file is asked
 * key by key through CIniFile. The two readers start from 0 and only add flags.
 */
#include "phonemanager/shell/wizards/MigrateImportFile.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>

#include "phonemanager/data/ini/IniFile.h"

namespace dravinsel {
namespace {

std::string UpperImportText(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

int VCalendarFileContents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  // The buffer is allocated at the full scan size and then cut to the bytes really read, so a
  // marker beyond that size is not seen.
  std::string text(kMaxScannedBytes, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  text = UpperImportText(std::move(text));
  int flags = 0;
  if (text.find("BEGIN:VEVENT") != std::string::npos) flags |= importflag::kEvents;
  if (text.find("BEGIN:VTODO") != std::string::npos) flags |= importflag::kTasks;
  return flags;
}

int ExportFileContents(const std::filesystem::path& path) {
  CIniFile file(path);
  if (!file.Open(false)) return 0;
  int flags = 0;
  // A default that no normal value equals tells a missing key from an empty one: "NB=" gives "",
  // which differs from the default and counts as an address book.
  constexpr char kAbsent[] = "\x01";
  if (!file.GetString("NULL", "0", "").empty() || !file.GetString("0", "FN", "").empty() ||
      file.GetString("0", "NB", kAbsent) != kAbsent) {
    flags |= importflag::kAddressBook;
  }
  if (!file.GetString("SMS", "0", "").empty()) flags |= importflag::kMessages;
  for (int n = 0;; ++n) {
    const std::string value = file.GetString("VCALENDAR", std::to_string(n), "");
    if (value.empty()) break;
    if (value.front() == '0') flags |= importflag::kEvents;
    if (value.front() == '1') flags |= importflag::kTasks;
  }
  return flags;
}

}  // namespace

int GetImportFileContents(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return 0;
  const std::string extension = UpperImportText(name.substr(dot + 1));
  if (extension == "VCF") return importflag::kAddressBook;
  if (extension == "VCS") return VCalendarFileContents(path);
  if (extension == "DVZ") return ExportFileContents(path);
  return 0;
}

}  // namespace dravinsel
