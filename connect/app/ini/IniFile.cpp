/*
 * Loads a whole INI text into memory while its file stays open, then answers section lookups from
 * there. Open starts with Close, so a failed Open leaves no sections and no current one.
 */
#include "connect/app/ini/IniFile.h"

#include "platform/core/Errors.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/FileText.h"

namespace nuvgprs {

bool CIniFile::Open() {
  Close();
  if (path_.empty()) {
    plat::SetLastError(plat::err::FileNotFound);
    return false;
  }
  if (!file_.Open(path_, nuvini::SharedFile::Access::SharedRead, /*createWhenMissing=*/false)) return false;
  std::string content;
  if (!file_.ReadAll(content)) {
    file_.Close();
    return false;
  }
  // A file of the Windows programs (not valid UTF-8 on a UTF-8 page) is 1252.
  nuvini::IniParseResult parsed = nuvini::ParseIniText(plat::FileTextToAnsi(content));
  damaged_ = parsed.nulBytes != 0;
  sections_.reserve(parsed.sections.size());
  for (auto& section : parsed.sections) {
    CIniSection& added = sections_.emplace_back(std::move(section.name));
    for (const auto& pair : section.pairs) added.SetValue(pair.key, pair.value);
  }
  // The pointer is taken once the vector has stopped growing; after Open the last section is
  // current.
  if (!sections_.empty()) current_ = &sections_.back();
  open_ = true;
  return true;
}

void CIniFile::Close() {
  sections_.clear();
  current_ = nullptr;
  file_.Close();
  open_ = false;
  damaged_ = false;
}

bool CIniFile::SelectSection(std::string_view name) {
  // With "[Net]" and "[NET]" both present, an exact match keeps the current one, where the search
  // below would return the first.
  if (current_ != nullptr && current_->GetName() == name) return true;
  current_ = nullptr;
  for (const CIniSection& section : sections_) {
    if (plat::AnsiEqualNoCase(section.GetName(), name)) {
      current_ = &section;
      return true;
    }
  }
  return false;
}

}  // namespace nuvgprs
