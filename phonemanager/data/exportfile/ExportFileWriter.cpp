#include "phonemanager/data/exportfile/ExportFileWriter.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <set>
#include <string_view>

#include "phonemanager/data/exportfile/ExportFileReader.h"
#include "phonemanager/data/ini/IniFile.h"
#include "phonemanager/data/text/ExportText.h"
#include "platform/files/Confinement.h"
#include "platform/files/FileContent.h"
#include "platform/files/FileError.h"
#include "platform/files/FileOperations.h"
#include "platform/files/UniqueFd.h"
#include "platform/text/Format.h"

namespace dravinsel {

namespace fs = std::filesystem;

namespace {

void AppendContacts(const ExportSource& source, const ExportWriteOptions& options, std::string& text) {
  int index = 0;
  for (const auto& contact : source.contacts) {
    NumberSelection selection = options.selectedOnly ? NumberSelection::SelectedOnly : NumberSelection::All;
    // With the vCard view on, a contact with a selected number goes whole.
    if (options.selectedOnly && options.vCardView == 1) {
      if (!contact->HasSelectedNumbers()) continue;
      selection = NumberSelection::All;
    }
    if (contact->IsUnnamedGroup()) {
      (void)contact->WritePhonebookFile("NULL", text, selection);
      continue;
    }
    if (contact->WritePhonebookFile(std::to_string(index), text, selection)) ++index;
  }
}

void AppendMessages(const ExportSource& source, const ExportWriteOptions& options, const fs::path& sidePath,
                    std::string& text) {
  if (source.messages.empty()) return;
  text += "\r\n[SMS]\r\n";
  int n = 0;
  for (const auto& message : source.messages) {
    if (options.selectedOnly && source.isMessageSelected && !source.isMessageSelected(*message)) continue;
    message->AppendExportLines(n++, sidePath, text);
  }
}

void AppendCalls(const ExportSource& source, std::string& text) {
  if (source.calls.empty()) return;
  text += "\r\n[DIAL]\r\n";
  int n = 0;
  for (const auto& call : source.calls) text += call->FormatLine(n++);
}

// Mode 1 writes events, mode 2 tasks, the others all items.
void AppendCalendar(const ExportSource& source, const ExportWriteOptions& options, std::string& text) {
  if (source.calendar.empty()) return;
  text += "\r\n[VCALENDAR]\r\n";
  int n = 0;
  for (const auto& item : source.calendar) {
    if (options.mode == exportmode::kEvents && item->kind != CCalendarItem::kEvent) continue;
    if (options.mode == exportmode::kTasks && item->kind != CCalendarItem::kTask) continue;
    if (options.selectedOnly && !item->selected) continue;
    item->AppendExportLine(n++, text);
  }
}

constexpr std::string_view kStagingMark = ".new-";
constexpr std::size_t kStagingRandom = 6;  // the X of mkdtemp's template

// Whether `entry` is a name that a staging folder for `name` is given.
bool IsStagingName(std::string_view entry, std::string_view name) {
  const std::size_t head = 1 + name.size() + kStagingMark.size();
  if (entry.size() != head + kStagingRandom || entry[0] != '.' || entry.substr(1, name.size()) != name ||
      entry.substr(1 + name.size(), kStagingMark.size()) != kStagingMark)
    return false;
  return std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(head), entry.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// The folder at `path` opened (never through a link) and locked for its
// writer; an empty descriptor when another holds it, it is not a folder, or
// the file system has no such locks (`unsupported` then says so).
plat::UniqueFd LockFolder(const fs::path& path, bool* unsupported = nullptr) {
  if (unsupported != nullptr) *unsupported = false;
  plat::UniqueFd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir) return {};
  if (::flock(dir.get(), LOCK_EX | LOCK_NB) != 0) {
    if (unsupported != nullptr) *unsupported = errno != EWOULDBLOCK && errno != EINTR;
    return {};
  }
  // The name may have been taken away and given to another folder between
  // the open and the lock.
  struct stat held {}, named {};
  if (::fstat(dir.get(), &held) != 0 || ::lstat(path.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
      held.st_ino != named.st_ino)
    return {};
  return dir;
}

// Staging folders of this file that no writer holds: what a writer killed
// half way (a crash, a full quota, the session closed) left behind. A
// writer holds its folder locked until it is gone.
void RemoveStaleStagingFolders(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (!IsStagingName(entry.path().filename().string(), name)) continue;
    const plat::UniqueFd held = LockFolder(entry.path());
    if (held) (void)plat::RemoveFolderTree(entry.path());
  }
}

// The hidden folder beside the target in which the new files are made,
// locked while it exists.
class StagingFolder {
 public:
  explicit StagingFolder(const fs::path& folder, const std::string& name) {
    RemoveStaleStagingFolders(folder, name);
    // A remover of stale folders may take a new one before its writer has
    // locked it: then another is made.
    for (int attempt = 0; attempt < 8; ++attempt) {
      std::string templ = (folder / ("." + name + std::string(kStagingMark) + std::string(kStagingRandom, 'X'))).string();
      if (::mkdtemp(templ.data()) == nullptr) {
        error_ = plat::ErrorForPath(errno, folder / name);
        return;
      }
      bool unsupported = false;
      lock_ = LockFolder(templ, &unsupported);
      // Without locks (some network shares) the folder goes unlocked: no
      // remover can take it then either.
      if (lock_ || unsupported) {
        path_ = templ;
        return;
      }
    }
    error_ = plat::err::AccessDenied;
  }
  ~StagingFolder() {
    if (!path_.empty()) (void)plat::RemoveFolderTree(path_);
  }
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;
  [[nodiscard]] const fs::path& path() const { return path_; }
  [[nodiscard]] plat::ErrorCode error() const { return error_; }

 private:
  fs::path path_;
  plat::UniqueFd lock_;  // released after the folder is removed
  plat::ErrorCode error_ = plat::err::Success;
};

bool Failed(plat::ErrorCode code, const fs::path& path, std::string* error) {
  plat::SetLastError(code);
  if (error != nullptr) {
    *error = plat::Format("The file \"%s\" could not be saved: %s (error %u). The previous file was kept.",
                          path.string(), plat::ErrorText(code), code);
  }
  return false;
}

void SyncFolder(const fs::path& folder) {
  plat::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir) ::fsync(dir.get());
}

// The side-file name an [SMS] value names, when it is the proper one.
std::string ProperSideName(const std::string& value, const fs::path& path, int n) {
  std::string stored = GetField(value, 6);
  const std::size_t slash = stored.find_last_of("/\\");
  if (slash != std::string::npos) stored.erase(0, slash + 1);
  return stored == CMessageRecord::SideFileName(path, n) ? stored : std::string();
}

}  // namespace

std::string CExportFileWriter::BuildText(const ExportSource& source, const ExportWriteOptions& options,
                                         const fs::path& sidePath) {
  const ExportParts parts = PartsOfMode(options.mode);
  std::string text = FormatExportHeader(options.positions, options.mode);
  if (parts.contacts) AppendContacts(source, options, text);
  if (parts.messages) AppendMessages(source, options, sidePath, text);
  AppendCalls(source, text);
  if (parts.events || parts.tasks) AppendCalendar(source, options, text);
  return text;
}

bool CExportFileWriter::Write(const fs::path& path, const ExportSource& source, const ExportWriteOptions& options,
                              std::string* error) {
  const std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") return Failed(plat::err::InvalidName, path, error);
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const StagingFolder staging(folder, name);
  if (staging.path().empty()) return Failed(staging.error(), path, error);

  const std::string text = BuildText(source, options, staging.path() / name);
  if (!plat::WriteWholeFile(staging.path() / name, text)) return Failed(plat::LastError(), path, error);

  // The new file keeps the old one's permissions (a private profile stays
  // private).
  struct stat old {};
  if (::stat(path.c_str(), &old) == 0) (void)::chmod((staging.path() / name).c_str(), old.st_mode & 0777);
  const std::vector<fs::path> oldSides = SideFilesOf(path);
  std::set<std::string> written;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(staging.path(), ec)) {
    const std::string entryName = entry.path().filename().string();
    if (entryName == name) continue;
    if (::rename(entry.path().c_str(), (folder / entryName).c_str()) != 0) {
      return Failed(plat::ErrorForPath(errno, folder), path, error);
    }
    written.insert(entryName);
  }
  if (ec) return Failed(plat::ErrorFromErrno(ec.value()), path, error);
  if (::rename((staging.path() / name).c_str(), path.c_str()) != 0) {
    return Failed(plat::ErrorForPath(errno, path), path, error);
  }
  for (const fs::path& old : oldSides) {
    if (written.count(old.filename().string()) == 0) (void)plat::RemoveFile(old, true);
  }
  SyncFolder(folder);
  plat::SetLastError(plat::err::Success);
  return true;
}

std::vector<fs::path> CExportFileWriter::SideFilesOf(const fs::path& path) {
  std::vector<fs::path> out;
  // A file beyond the reader's bounds is not read for names at all.
  bool unreadable = false;
  if (!CExportFileReader::CheckBounds(path, nullptr, &unreadable)) return out;
  CIniFile file(path);
  if (!file.Open(false)) return out;
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  for (int n = 0;; ++n) {
    const std::string value = file.GetString("SMS", std::to_string(n), "");
    if (value.empty()) break;
    const std::string side = ProperSideName(value, path, n);
    if (side.empty()) continue;
    const plat::ConfinedPath confined = plat::ConfineToFolder(folder, side);
    if (confined) out.push_back(confined.path);
  }
  return out;
}

bool CExportFileWriter::DeleteExportFile(const fs::path& path) {
  for (const fs::path& side : SideFilesOf(path)) (void)plat::RemoveFile(side, true);
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) return true;
  return plat::RemoveFile(path, true);
}

}  // namespace dravinsel
