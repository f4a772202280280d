#include "phonemanager/data/ini/IniFile.h"

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "platform/clock/Clock.h"
#include "platform/core/Errors.h"
#include "platform/files/FileAttributes.h"
#include "platform/files/FileContent.h"
#include "platform/files/FileOperations.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/FileText.h"
#include "platform/text/Format.h"

namespace dravinsel {
namespace {

// Errors after which another attempt may succeed: the file is being
// replaced, held by another program, or on a network share that hiccups.
bool IsTransient(plat::ErrorCode error) {
  constexpr std::array<plat::ErrorCode, 7> kTransient{2, 5, 32, 33, 54, 58, 64};
  for (const plat::ErrorCode e : kTransient) {
    if (e == error) return true;
  }
  return false;
}

constexpr int kMaxDamagedCopies = 100;

}  // namespace

// The file's lines go straight into its sections, as ParseLine stores them;
// each section's pairs are gathered first and kept as views of the file's
// text, which the sections hold, so that nothing of it is copied again.
class CIniFile::Loader final : public nuvini::IniLineVisitor {
 public:
  Loader(CIniFile& file, std::shared_ptr<const std::string> text) : file_(file), text_(std::move(text)) {}
  ~Loader() { Flush(); }
  Loader(const Loader&) = delete;
  Loader& operator=(const Loader&) = delete;

  void OnSection(std::string_view name) override {
    Flush();
    std::string line;
    line.reserve(name.size() + 2);
    line.append(1, '[').append(name).append(1, ']');
    current_ = &file_.AddSection(line);
  }
  void OnPair(std::string_view key, std::string_view value) override { pairs_.emplace_back(key, value); }
  void Flush() {
    if (current_ == nullptr) return;
    current_->StorePairs(pairs_, text_);
    pairs_.clear();
    current_ = nullptr;
  }

 private:
  CIniFile& file_;
  std::shared_ptr<const std::string> text_;  // the sections view their pairs in it
  CIniSection* current_ = nullptr;
  std::vector<std::pair<std::string_view, std::string_view>> pairs_;
};

CIniFile::CIniFile(std::filesystem::path path) : path_(std::move(path)) {}

CIniFile::~CIniFile() { Clear(); }

void CIniFile::Clear() {
  sections_.clear();
  byName_.clear();
  current_ = nullptr;
  loaded_ = modified_ = writable_ = damaged_ = false;
  file_.Close();
}

bool CIniFile::Open(bool writeMode) {
  Clear();
  if (path_.empty()) {
    plat::SetLastError(plat::err::FileNotFound);
    return false;
  }
  const bool opened = writeMode ? OpenForWriting()
                                : file_.Open(path_, nuvini::SharedFile::Access::SharedRead, /*createWhenMissing=*/false);
  if (!opened || !Load()) {
    const plat::ErrorCode error = plat::LastError();
    Clear();
    plat::SetLastError(error);
    return false;
  }
  writable_ = writeMode;
  return true;
}

bool CIniFile::OpenForWriting() {
  for (int attempt = 1;; ++attempt) {
    (void)plat::SetReadOnly(path_, false);  // fails harmlessly for a missing file
    if (file_.Open(path_, nuvini::SharedFile::Access::ExclusiveReadWrite, /*createWhenMissing=*/true)) return true;
    const plat::ErrorCode error = plat::LastError();
    if (attempt == kOpenAttempts || !IsTransient(error)) return false;
    plat::Sleep(kRetryDelayMs);
    plat::SetLastError(error);
  }
}

bool CIniFile::Load() {
  std::string content;
  if (!file_.ReadAll(content)) return false;
  // Files of the Windows programs are Windows-1252; on a UTF-8 page they
  // are told apart by not being valid UTF-8, and read in their own page.
  // The sections keep views of the text, not copies of their pairs.
  const auto text = std::make_shared<const std::string>(plat::TakeFileTextAsAnsi(std::move(content)));
  Loader loader(*this, text);
  damaged_ = nuvini::VisitIniText(*text, loader) != 0;
  loader.Flush();
  loaded_ = true;
  return true;
}

// Two names are the same section when AnsiEqualNoCase says so, which is
// when their lower-case forms are equal: that form is the index key.
CIniSection& CIniFile::AddSection(std::string_view line) {
  CIniSection& added = sections_.emplace_back(line);
  byName_.try_emplace(plat::AnsiLower(added.GetName()), &added);
  return added;
}

CIniSection* CIniFile::FindSection(std::string_view name) {
  const auto found = byName_.find(plat::AnsiLower(name));
  return found == byName_.end() ? nullptr : found->second;
}

const CIniSection* CIniFile::FindSection(std::string_view name) const {
  const auto found = byName_.find(plat::AnsiLower(name));
  return found == byName_.end() ? nullptr : found->second;
}

bool CIniFile::SelectSection(std::string_view name, bool create) {
  if (current_ != nullptr && current_->GetName() == name) return true;
  current_ = FindSection(name);
  if (current_ != nullptr) return true;
  // A name that would not read back as written (none at all: the section
  // has no written form; a line break or a NUL byte would end its line) is
  // never created, so that no value is taken that the file cannot keep.
  if (!create || !writable_ || name.empty() || name.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
    return false;
  current_ = &AddSection("[" + std::string(name) + "]");
  modified_ = true;
  return true;
}

bool CIniFile::RemoveSection(std::string_view name) {
  const auto removed = sections_.remove_if([&](const CIniSection& s) {
    if (!plat::AnsiEqualNoCase(s.GetName(), name)) return false;
    if (current_ == &s) current_ = nullptr;
    return true;
  });
  if (removed == 0) return false;
  byName_.clear();
  for (CIniSection& section : sections_) byName_.try_emplace(plat::AnsiLower(section.GetName()), &section);
  modified_ = true;
  return true;
}

std::string CIniFile::GetString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                IniLookup lookup) {
  if (!SelectSection(section)) return std::string(defaultValue);
  return current_->GetString(key, defaultValue, lookup);
}

int CIniFile::GetInt(std::string_view section, std::string_view key, int defaultValue) {
  if (!SelectSection(section)) return defaultValue;
  return current_->GetInt(key, defaultValue);
}

bool CIniFile::WriteString(std::string_view section, std::string_view key, std::optional<std::string_view> value) {
  if (!writable_) return false;
  const bool removal = !value || value->empty();
  if (removal) {
    if (!SelectSection(section)) return true;
  } else {
    if (!CIniSection::IsWritable(key, *value)) {
      plat::SetLastError(plat::err::InvalidParameter);
      return false;
    }
    if (section.empty() || !SelectSection(section, /*create=*/true)) {
      plat::SetLastError(plat::err::InvalidParameter);
      return false;
    }
  }
  if (current_->SetValue(key, value)) modified_ = true;
  return true;
}

bool CIniFile::WriteInt(std::string_view section, std::string_view key, std::int64_t value) {
  return WriteString(section, key, plat::Format("%lu", static_cast<std::uint32_t>(value)));
}

std::string CIniFile::GetText() const {
  std::string text;
  for (const CIniSection& section : sections_) text += section.GetText();
  return text;
}

bool CIniFile::KeepDamagedOriginal() {
  if (!damaged_) return true;
  for (int n = 1; n <= kMaxDamagedCopies; ++n) {
    std::filesystem::path copy = path_;
    copy += n == 1 ? std::string(".damaged") : plat::Format(".damaged-%d", n);
    if (plat::CopyFileTo(path_, copy, /*failIfExists=*/true)) {
      damaged_ = false;
      return true;
    }
    if (plat::LastError() != plat::err::FileExists) return false;
  }
  return false;
}

bool CIniFile::Close(bool keepOpen) {
  if (!writable_) return false;
  // The file stays held until it has been written, so that a failed Close
  // leaves everything as it was.
  if (sections_.empty() && !keepOpen) {
    if (!KeepDamagedOriginal()) return false;
    (void)plat::SetReadOnly(path_, false);
    const bool deleted = plat::RemoveFile(path_);
    const plat::ErrorCode error = plat::LastError();
    Clear();
    plat::SetLastError(error);
    return deleted;
  }
  if (modified_) {
    if (!KeepDamagedOriginal() || !plat::WriteWholeFile(path_, plat::AnsiToFileText(GetText()))) return false;
    modified_ = false;
  }
  file_.Close();
  if (keepOpen) return file_.Open(path_, nuvini::SharedFile::Access::ExclusiveReadWrite, /*createWhenMissing=*/true);
  (void)plat::SetReadOnly(path_, true);
  Clear();
  return true;
}

bool CIniFile::DeleteFile() {
  Clear();
  (void)plat::SetReadOnly(path_, false);
  return plat::RemoveFile(path_);
}

}  // namespace dravinsel
