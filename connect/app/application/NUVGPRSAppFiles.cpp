// The profile and shortcut files of CNUVGPRSApp: export, import, the files
// dropped for import, and the operator database.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstring>
#include <fstream>
#include <system_error>

#include "connect/app/application/AppTexts.h"
#include "connect/app/application/InitCommandSafety.h"
#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/ini/IniFile.h"
#include "connect/app/records/HandedFiles.h"
#include "connect/device/PacketDataFormats.h"
#include "connect/app/tracelog/LogClient.h"
#include "platform/core/SystemVersion.h"
#include "platform/files/Locations.h"
#include "platform/registry/RegKey.h"
#include "platform/resources/ResourceTable.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Format.h"
#include "platform/text/StringUtil.h"

namespace nuvgprs {
namespace {

constexpr std::uint32_t kProfileExistsText = 1517;
constexpr std::uint32_t kProfileExistsReadOnlyText = 1521;
constexpr std::uint32_t kUnsafeCommandsText = 1527;
constexpr std::uint32_t kImportErrorTextForList = 1518;
constexpr std::uint32_t kUnsafeAccessPointText = 1540;
constexpr std::uint32_t kImportErrorBecauseText = 1541;
constexpr std::uint32_t kNotAProfileFileReason = 1542;
constexpr std::uint32_t kCdmaFileReason = 1543;
constexpr std::uint32_t kNoEntryMadeReason = 1544;
constexpr std::uint32_t kNoNameReason = 1545;
constexpr std::uint32_t kNotAShortcutFileReason = 1547;
constexpr std::uint32_t kCompanionShortcutReason = 1548;
constexpr std::uint32_t kNotAConnectionFileText = 1534;
constexpr std::uint32_t kNoOperatorDatabaseText = 1537;
// What a refused file of the drop folders is renamed to once the user was
// told: kept, never offered again at the next start.
constexpr std::string_view kSetAsideExtension = ".refused";
constexpr std::uint32_t kImportingFile = 20024;
constexpr std::uintmax_t kLargestProfileFile = 5036;

namespace fs = std::filesystem;

// The whole file when its size is one a profile or shortcut file can have;
// nothing for anything larger, so that no file makes us read much.
std::optional<std::vector<std::uint8_t>> ReadSmallFile(const fs::path& path, std::uintmax_t limit) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec || size > limit) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size) + 1);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  const auto got = static_cast<std::size_t>(in.gcount());
  if (got > size) return std::nullopt;  // grew while we read it
  bytes.resize(got);
  return bytes;
}

// Written whole or not at all: a temporary file beside it, renamed over it.
// `mode` 0600 for a file that carries a password: only its owner reads it.
bool WriteWholeFileAtomically(const fs::path& path, const std::vector<std::uint8_t>& bytes, mode_t mode = 0644) {
  const fs::path temporary = path.string() + ".part";
  std::error_code ec;
  fs::remove(temporary, ec);  // a leftover of a crash, never followed if a link
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return false;
  // The umask may narrow a plain file further; a private one is made exact.
  bool written = (mode & 077) != 0 || ::fchmod(fd, mode) == 0;
  std::size_t done = 0;
  while (written && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      written = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) written = false;
  if (!written) {
    fs::remove(temporary, ec);
    return false;
  }
  fs::rename(temporary, path, ec);
  if (ec) fs::remove(temporary, ec);
  return !ec;
}

void SetPhoneBookValues(DialUpEntry& entry, const PhoneBookTrailer& values) {
  const std::array<std::uint8_t, 4> keptWins = entry.values.winsAlt;
  entry.values = values;
  if (!values.winsAltPresent) entry.values.winsAlt = keptWins;
  entry.values.winsAltPresent = true;
  entry.security.dwfOptions = values.options;
}

// The program of a command line: the quoted first word, or all up to the
// first blank.
std::string ProgramOfTarget(std::string_view target) {
  target = target.substr(std::min(target.find_first_not_of(' '), target.size()));
  if (!target.empty() && target[0] == '"') {
    const auto close = target.find('"', 1);
    return std::string(target.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
  }
  return std::string(target.substr(0, target.find(' ')));
}

bool IsAbsoluteProgram(std::string_view program) {
  if (program.starts_with("\\\\") || program.starts_with("/")) return true;
  return program.size() >= 2 && std::isalpha(static_cast<unsigned char>(program[0])) != 0 && program[1] == ':';
}

std::vector<fs::path> FilesWithExtension(const fs::path& folder, std::string_view extension) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    if (it->is_symlink(ec) || !it->is_regular_file(ec)) continue;
    if (plat::AsciiEqualNoCase(path.extension().string(), extension)) files.push_back(path);
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The handed files of one type that are still regular files of the folder.
std::vector<fs::path> HandedFilesWithExtension(const fs::path& folder, const std::vector<std::string>& names,
                                               std::string_view extension) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const std::string& name : names) {
    const fs::path path = folder / name;
    if (!plat::AsciiEqualNoCase(path.extension().string(), extension)) continue;
    if (fs::is_symlink(path, ec) || !fs::is_regular_file(path, ec)) continue;
    if (std::find(files.begin(), files.end(), path) == files.end()) files.push_back(path);
  }
  return files;
}

}  // namespace

std::optional<ProfileFileContent> CNUVGPRSApp::ReadProfileFileContent(const fs::path& path) {
  const auto bytes = ReadSmallFile(path, kLargestProfileFile);
  if (!bytes) {
    if (host_) host_->Beep();
    return std::nullopt;
  }
  return ParseProfileFile(*bytes);
}

bool CNUVGPRSApp::ReadProfileFile(const fs::path& path, CONNPROFILE& out, DialUpEntry* entry) {
  const auto content = ReadProfileFileContent(path);
  if (!content) return false;
  out = content->profile;
  if (entry && out.dwType != kProfileWlan) SetPhoneBookValues(*entry, content->phoneBook);
  return true;
}

std::string CNUVGPRSApp::GetProfileFileName(const fs::path& path) {
  const auto bytes = ReadSmallFile(path, kLargestProfileFile);
  if (!bytes) return {};
  const auto content = ParseProfileFile(*bytes);
  return content ? std::string(ProfileText(content->profile.szName)) : std::string();
}

int CNUVGPRSApp::FindProfileIndexNoCase(std::string_view name) const {
  // Each name is also a phone-book entry's and a file's name, which do not
  // tell case apart: two profiles may not differ by case alone.
  for (int i = GetProfileCount() - 1; i >= 0; --i) {
    if (plat::AnsiEqualNoCase(ProfileText(profiles_[static_cast<std::size_t>(i)].szName), name)) return i;
  }
  return -1;
}

bool CNUVGPRSApp::PrepareImportEnvironment(const CONNPROFILE& r, bool interactive) {
  // From Windows XP on a user may create connections on any declared modem.
  const plat::SystemVersion version = plat::SystemVersion::Current();
  if (version.ntPlatform && (version.major > 5 || (version.major == 5 && version.minor >= 1))) return true;
  if (!interactive && importEnvironmentBusy_) return false;
  struct Mark {
    bool& busy;
    bool set;
    ~Mark() {
      if (set) busy = false;
    }
  } mark{importEnvironmentBusy_, !interactive};
  if (!interactive) importEnvironmentBusy_ = true;
  if (version.ntPlatform && !administrator_) return interactive;
  if (line_.devType() == -1 || line_.devType() == 0) {
    if (!deviceDetection_ || !deviceDetection_()) return false;
  }
  if (r.dwType != kProfileWlan && !IsWindowsModemDeclared(r.dwType)) (void)RunModemDeclaration(r);
  return true;
}

bool CNUVGPRSApp::ImportProfileFile(const fs::path& path, bool interactive, bool markReadOnly, int* index) {
  if (index) *index = -1;
  lastImportRefusal_.clear();
  const auto refuse = [&](std::string reason) {
    lastImportRefusal_ = std::move(reason);
    return false;
  };
  auto content = ReadProfileFileContent(path);
  if (!content) {
    // A file that cannot be read is the system's error to tell.
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
      plat::SetLastError(plat::err::FileNotFound);
      return false;
    }
    return refuse(LoadAppText(kNotAProfileFileReason));
  }
  CONNPROFILE& r = content->profile;
  if (r.dwType == kProfileCdma) return refuse(LoadAppText(kCdmaFileReason));
  if (!IsSafeInitCommandList(ProfileText(r.szInitCommands))) {
    LogTrace(log_, 'W', 1, "Profile file \"%s\" refused: its initialisation commands are not allowed",
             path.filename().string());
    return refuse(plat::Format(LoadAppText(kUnsafeCommandsText), std::string(ProfileText(r.szInitCommands))));
  }
  // The access point goes into a command line to the phone: a file's may
  // not change what that line does.
  if (r.dwType == kProfileGprs && !packetdata::IsSafeApn(ProfileText(r.szAPN))) {
    LogTrace(log_, 'W', 1, "Profile file \"%s\" refused: its access point is not allowed", path.filename().string());
    return refuse(plat::Format(LoadAppText(kUnsafeAccessPointText), std::string(ProfileText(r.szAPN))));
  }
  const std::string name(ProfileText(r.szName));
  if (name.empty()) return refuse(LoadAppText(kNoNameReason));
  const int existing = FindProfileIndexNoCase(name);
  if (index) *index = existing;
  if (existing >= 0 && interactive && !markReadOnly) {
    for (int n = 2;; ++n) {
      const std::string candidate = name + " " + std::to_string(n);
      if (candidate.size() < sizeof r.szName && FindProfileIndexNoCase(candidate) < 0) {
        SetProfileText(r.szName, candidate);
        break;
      }
      if (candidate.size() >= sizeof r.szName) return false;
    }
    if (index) *index = -1;
  } else if (existing >= 0) {
    // A file never replaces a profile that exists: the user removes it first.
    const bool readOnly = profiles_[static_cast<std::size_t>(existing)].bReadOnly != 0;
    if (interactive && host_) host_->ShowMessageRes(readOnly ? kProfileExistsReadOnlyText : kProfileExistsText, name);
    return true;
  } else if (markReadOnly) {
    r.bReadOnly = 1;
  }
  if (!PrepareImportEnvironment(r, interactive)) return false;

  if (r.dwType != kProfileWlan) {
    if (dialUp_ == nullptr || !dialUp_->CreateOrUpdateEntry(r)) return refuse(LoadAppText(kNoEntryMadeReason));
    DialUpEntry entry;
    if (!dialUp_->GetEntry(ProfileText(r.szName), entry)) return refuse(LoadAppText(kNoEntryMadeReason));
    SetPhoneBookValues(entry, content->phoneBook);
    const plat::SystemVersion version = plat::SystemVersion::Current();
    if (version.IsNt5OrLater()) ApplySecurityFlags(r, entry.security);
    if (version.ntPlatform && (version.major > 5 || (version.major == 5 && version.minor >= 1))) {
      ApplyMultilinkFlag(r, entry.security);
    }
    entry.values.options = entry.security.dwfOptions;
    LogTraceRes(log_, 'T', 1, kImportingFile, path.string(), std::string(ProfileText(r.szName)));
    if (!dialUp_->SetEntry(ProfileText(r.szName), entry)) return refuse(LoadAppText(kNoEntryMadeReason));
  } else {
    LogTraceRes(log_, 'T', 1, kImportingFile, path.string(), std::string(ProfileText(r.szName)));
  }
  AddProfile(r);
  (void)SaveProfiles();
  if (host_) host_->RefreshConnections();
  return true;
}

bool CNUVGPRSApp::ExportProfile(int index, const fs::path& path, bool includeSecrets) {
  if (index < 0 || index >= GetProfileCount()) return false;
  CONNPROFILE original = profiles_[static_cast<std::size_t>(index)];
  if (!includeSecrets) {
    // Without the user's choice a file carries no password and no key.
    std::memset(original.szPassword, 0, sizeof original.szPassword);
    if (original.dwType == kProfileWlan) std::memset(original.wlan.szWepKey1, 0, 4 * sizeof original.wlan.szWepKey1);
  }
  PhoneBookTrailer phoneBook;
  if (original.dwType == kProfileWlan) {
    LogTrace(log_, 'T', 1, "Exporting file \"%s\" (%s)", path.string(), std::string(ProfileText(original.szName)));
  } else {
    DialUpEntry entry;
    if (dialUp_ == nullptr || !dialUp_->GetEntry(ProfileText(original.szName), entry)) return false;
    phoneBook = entry.values;
    phoneBook.options = entry.security.dwfOptions;
  }
  return WriteWholeFileAtomically(path, FormatProfileFile(original, phoneBook), includeSecrets ? 0600 : 0644);
}

bool CNUVGPRSApp::ExportShortCut(int index, const fs::path& path) {
  if (index < 0 || index >= static_cast<int>(shortcuts_.size())) return false;
  const SHORTCUTINFO& shortcut = shortcuts_[static_cast<std::size_t>(index)];
  if (shortcut.bBuiltIn != 0) return false;  // companion entries are not the user's to give away
  return WriteWholeFileAtomically(path, FormatShortCutFile(shortcut));
}

bool CNUVGPRSApp::ImportShortcutFile(const fs::path& path, bool interactive) {
  // A dropped shortcut waits while a dropped profile sets up its modem.
  if (!interactive && importEnvironmentBusy_) return false;
  lastImportRefusal_.clear();
  const auto bytes = ReadSmallFile(path, kShortCutFileSize);
  const auto shortcut = bytes ? ParseShortCutFile(*bytes) : std::nullopt;
  if (!shortcut) {
    // A file that cannot be opened or read beeps, and is the system's error
    // to tell; one read whole that fails the signature or the size test is
    // refused without a sound.
    std::error_code ec;
    const bool regular = fs::is_regular_file(path, ec);
    const std::uintmax_t size = regular ? fs::file_size(path, ec) : 0;
    const bool unread = !regular || (!bytes && (ec || size <= kShortCutFileSize));
    if (unread && host_) host_->Beep();
    if (!regular) {
      plat::SetLastError(plat::err::FileNotFound);
    } else {
      lastImportRefusal_ = LoadAppText(kNotAShortcutFileReason);
    }
    return false;
  }
  // Companion programs are added by the program itself, never from a file.
  if (static_cast<std::int32_t>(shortcut->dwType) > 3 || shortcut->bBuiltIn != 0) {
    lastImportRefusal_ = LoadAppText(kCompanionShortcutReason);
    return false;
  }
  const std::string name(ProfileText(shortcut->szName));
  LogTraceRes(log_, 'T', 1, kImportingFile, path.filename().string(), name);
  if (interactive && shortcut->dwType == 0) {
    const std::string program = ProgramOfTarget(ProfileText(shortcut->szTarget));
    std::error_code ec;
    if (IsAbsoluteProgram(program) && !fs::exists(program, ec)) {
      if (host_ == nullptr || !host_->ConfirmMissingProgram(name)) return true;  // declined: nothing changed
    }
  }
  // The shortcut of that name is replaced only now, as the new one goes in.
  std::erase_if(shortcuts_, [&](const SHORTCUTINFO& s) { return ProfileText(s.szName) == name; });
  shortcuts_.push_back(*shortcut);
  if (host_) host_->RefreshConnections();
  (void)SaveShortCuts();
  return true;
}

std::vector<DroppedFileSummary> CNUVGPRSApp::SummariseDroppedFiles(const std::vector<fs::path>& files, bool shortcuts) {
  std::vector<DroppedFileSummary> list;
  for (const fs::path& file : files) {
    DroppedFileSummary summary;
    summary.path = file.string();
    summary.shortcut = shortcuts;
    if (shortcuts) {
      const auto bytes = ReadSmallFile(file, kShortCutFileSize);
      const auto shortcut = bytes ? ParseShortCutFile(*bytes) : std::nullopt;
      if (!shortcut) {
        summary.refusal = plat::Format(LoadAppText(kNotAConnectionFileText), file.filename().string() +
                                                                                std::string(kSetAsideExtension));
        list.push_back(std::move(summary));
        continue;
      }
      summary.name = ProfileText(shortcut->szName);
      summary.target = ProfileText(shortcut->szTarget);
      summary.replaces = std::any_of(shortcuts_.begin(), shortcuts_.end(),
                                     [&](const SHORTCUTINFO& s) { return ProfileText(s.szName) == summary.name; });
    } else {
      const auto content = ReadProfileFileContent(file);
      if (!content) {
        summary.refusal = plat::Format(LoadAppText(kNotAConnectionFileText), file.filename().string() +
                                                                                std::string(kSetAsideExtension));
        list.push_back(std::move(summary));
        continue;
      }
      const CONNPROFILE& p = content->profile;
      summary.name = ProfileText(p.szName);
      summary.accessPoint = p.dwType == kProfileGprs ? std::string(ProfileText(p.szAPN)) : content->phoneBook.phoneNumber;
      if (p.dwType == kProfileWlan) summary.accessPoint = ProfileText(p.szSSID);
      if (!ProfileText(p.szProxyAddress).empty()) {
        summary.proxy = std::string(ProfileText(p.szProxyAddress)) + ":" + std::to_string(p.dwProxyPort);
      }
      summary.initCommands = ProfileText(p.szInitCommands);
      const int existing = FindProfileIndexNoCase(summary.name);
      summary.replaces = existing >= 0;
      // What the import would refuse is said before the user decides; a
      // file never replaces a profile.
      if (!IsSafeInitCommandList(summary.initCommands)) {
        summary.refusal = plat::Format(LoadAppText(kUnsafeCommandsText), summary.initCommands);
      } else if (p.dwType == kProfileGprs && !packetdata::IsSafeApn(summary.accessPoint)) {
        summary.refusal = plat::Format(LoadAppText(kUnsafeAccessPointText), summary.accessPoint);
      } else if (p.dwType == kProfileCdma) {
        summary.refusal = LoadAppText(kImportErrorTextForList);
      } else if (existing >= 0) {
        const bool readOnly = profiles_[static_cast<std::size_t>(existing)].bReadOnly != 0;
        summary.refusal = plat::Format(LoadAppText(readOnly ? kProfileExistsReadOnlyText : kProfileExistsText), summary.name);
        summary.refusedByName = true;
      }
    }
    list.push_back(std::move(summary));
  }
  return list;
}

bool CNUVGPRSApp::HoldsShortCutAsInFile(const fs::path& file) const {
  const auto bytes = ReadSmallFile(file, kShortCutFileSize);
  const auto shortcut = bytes ? ParseShortCutFile(*bytes) : std::nullopt;
  if (!shortcut) return false;
  const auto fileBytes = ShortCutBytes(*shortcut);
  return std::any_of(shortcuts_.begin(), shortcuts_.end(),
                     [&](const SHORTCUTINFO& held) { return std::ranges::equal(ShortCutBytes(held), fileBytes); });
}

void CNUVGPRSApp::ImportDroppedFiles(bool shortcuts) {
  const std::string_view extension = shortcuts ? ".nuvlnk" : ".nuvgprs";
  // The drop folder is the user's private temporary folder.
  const fs::path inbox = plat::LocationPath(plat::Location::Temp);
  const std::vector<fs::path> dropped =
      handedFiles_ ? HandedFilesWithExtension(inbox, *handedFiles_, extension) : FilesWithExtension(inbox, extension);
  const std::vector<fs::path> installed = FilesWithExtension(programPath_.parent_path(), extension);
  std::vector<fs::path> all = dropped;
  all.insert(all.end(), installed.begin(), installed.end());
  if (all.empty()) return;
  std::vector<DroppedFileSummary> summaries = SummariseDroppedFiles(all, shortcuts);
  // The program's own files stay where they are: one whose profile exists,
  // or whose shortcut is held as the file has it, would be offered at every
  // start for nothing, so it is left out, as its refused import says nothing.
  std::erase_if(summaries, [&](const DroppedFileSummary& summary) {
    const fs::path file(summary.path);
    if (std::find(installed.begin(), installed.end(), file) == installed.end()) return false;
    if (summary.refusedByName) return true;
    return shortcuts && summary.refusal.empty() && HoldsShortCutAsInFile(file);
  });
  if (summaries.empty() || host_ == nullptr) return;
  const bool confirmed = host_->ConfirmDroppedImport(summaries);
  // A file refused for what it holds has been shown with its reason once:
  // it is kept under another name, so no later start (a tray start
  // included) asks about it again.
  for (const DroppedFileSummary& summary : summaries) {
    if (summary.refusal.empty() || summary.refusedByName) continue;
    std::error_code ec;
    fs::rename(summary.path, summary.path + std::string(kSetAsideExtension), ec);
    LogTrace(log_, ec ? 'W' : 'L', 1, "Dropped file \"%s\" refused, %s", summary.path,
             ec ? "could not be set aside: " + ec.message() : std::string("set aside"));
  }
  if (!confirmed) return;
  host_->BeginWaitCursor();
  for (const DroppedFileSummary& summary : summaries) {
    const fs::path file(summary.path);
    const bool fromTemp = std::find(dropped.begin(), dropped.end(), file) != dropped.end();
    std::error_code ec;
    // A name that exists stays refused: the file would come back at every
    // start with the same answer.
    if (summary.refusedByName && fromTemp) fs::remove(file, ec);
    if (!summary.refusal.empty()) continue;  // set aside above, or kept where it is
    const bool taken = shortcuts ? ImportShortcutFile(file, false) : ImportProfileFile(file, false, false, nullptr);
    if (taken && fromTemp) fs::remove(file, ec);
  }
  host_->EndWaitCursor();
}

bool CNUVGPRSApp::TakeHandedFiles(const plat::CopyData& data) {
  if (data.dwData != kHandedFilesData || (data.cbData != 0 && data.lpData == nullptr)) return false;
  auto names = DecodeHandedFiles({static_cast<const std::uint8_t*>(data.lpData), data.cbData});
  if (!names) return false;
  if (!handedFiles_) handedFiles_.emplace();
  handedFiles_->insert(handedFiles_->end(), names->begin(), names->end());
  return true;
}

std::string CNUVGPRSApp::GetProfilesFolder() const {
  return (programPath_.parent_path() / "profiles").string() + "/";
}

std::string CNUVGPRSApp::MissingOperatorDatabase() const {
  const fs::path database = fs::path(GetProfilesFolder()) / "profiles.inf";
  std::error_code ec;
  if (fs::is_regular_file(database, ec)) return {};
  return plat::Format(LoadAppText(kNoOperatorDatabaseText), database.string());
}

bool CNUVGPRSApp::ImportOperatorProfiles(std::string_view imsi) {
  if (imsi.empty()) return false;
  imsi = imsi.substr(0, 16);
  const std::string mcc(imsi.substr(0, 3));
  const std::string mnc(imsi.substr(std::min<std::size_t>(3, imsi.size()), 2));
  const std::string folder = GetProfilesFolder();
  CIniFile database(fs::path(folder) / "profiles.inf");
  if (!database.Open()) return false;
  std::string files;
  if (!mnc.empty() && database.SelectSection(mcc)) files = database.GetCurrentSection()->GetString(mnc, "");
  if (files.empty() && database.SelectSection(mcc)) files = database.GetCurrentSection()->GetString("Default", "");
  if (files.empty() && database.SelectSection("Default")) files = database.GetCurrentSection()->GetString("Default", "");
  database.Close();
  if (files.empty()) return false;

  bool anyTaken = false;
  bool defaultSet = false;
  const int countBefore = GetProfileCount();
  for (const std::string& name : plat::Split(files, ',')) {
    // A listed name is a file of the profiles folder, nothing else.
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name == "." ||
        name == "..") {
      continue;
    }
    const std::string path = folder + name;
    if (path.size() > 259) continue;
    int existing = -1;
    if (!ImportProfileFile(path, false, false, &existing)) continue;
    anyTaken = true;
    if (GetProfileCount() > countBefore) AddAutoOperatorName(ProfileText(profiles_.back().szName));
    LogTrace(log_, 'L', 1, "%s", path);
    if (!defaultSet) {
      settings_.defaultConn = existing >= 0 ? existing : GetProfileCount() - 1;
      defaultSet = true;
    }
    SetSettingsChanged();
    if (host_) host_->RefreshConnections();
  }
  (void)SaveProfiles();
  return anyTaken;
}

}  // namespace nuvgprs

namespace nuvgprs {
namespace {

constexpr std::uint32_t kImportErrorText = 1518;
constexpr std::uint32_t kExportNoEntryText = 1531;
constexpr std::uint32_t kExportNotWrittenText = 1532;
constexpr std::uint32_t kConnectionWord = 2006;
constexpr std::uint32_t kShortcutWord = 2012;

// The dialog's filter: the string's word (its first character and trailing
// blanks dropped for the connection word) and the file type.
std::string FileFilter(std::uint32_t wordId, bool dropFirst, std::string_view type) {
  std::string word = plat::LoadResourceString(wordId).value_or("");
  if (dropFirst && !word.empty()) word.erase(0, 1);
  return plat::TrimRight(word, " ") + std::string(type);
}

bool HoldsExportSecrets(const CONNPROFILE& p) {
  return !ProfileText(p.szPassword).empty() ||
         (p.dwType == kProfileWlan && p.wlan.bWepEnabled != 0);
}

}  // namespace

bool CNUVGPRSApp::ExportProfileWithDialog(int index) {
  if (host_ == nullptr || index < 0 || index >= GetProfileCount()) return false;
  const CONNPROFILE& profile = profiles_[static_cast<std::size_t>(index)];
  FileDialogRequest request;
  request.save = true;
  request.filter = FileFilter(kConnectionWord, true, " NUVGPRS (*.nuvgprs)|*.nuvgprs||");
  request.defaultExtension = ".nuvgprs";
  request.initialName = ProfileText(profile.szName);
  const auto path = host_->AskFileName(request);
  if (!path) return false;
  const bool secrets = HoldsExportSecrets(profile) && host_->ConfirmExportSecrets(request.initialName);
  if (ExportProfile(index, *path, secrets)) return true;
  // The user chose a file and gets none: the reason is told, never silence.
  DialUpEntry entry;
  const bool entryMissing = profile.dwType != kProfileWlan &&
                            (dialUp_ == nullptr || !dialUp_->GetEntry(ProfileText(profile.szName), entry));
  LogTrace(log_, 'W', 1, "Export of \"%s\" to \"%s\" failed (%s)", request.initialName, path->string(),
           entryMissing ? "no dial-up entry" : "file not written");
  if (entryMissing) {
    host_->ShowMessageRes(kExportNoEntryText, request.initialName);
  } else {
    host_->ShowMessageRes(kExportNotWrittenText, path->string());
  }
  return false;
}

bool CNUVGPRSApp::ExportShortCutWithDialog(int index) {
  if (host_ == nullptr || index < 0 || index >= static_cast<int>(shortcuts_.size())) return false;
  FileDialogRequest request;
  request.save = true;
  request.filter = FileFilter(kShortcutWord, false, " NUVLNK (*.nuvlnk)|*.nuvlnk||");
  request.defaultExtension = ".nuvlnk";
  request.initialName = ProfileText(shortcuts_[static_cast<std::size_t>(index)].szName);
  const auto path = host_->AskFileName(request);
  if (!path) return false;
  if (ExportShortCut(index, *path)) return true;
  host_->ShowMessageRes(kExportNotWrittenText, path->string());
  return false;
}

void CNUVGPRSApp::ImportProfileWithDialog() {
  if (host_ == nullptr) return;
  FileDialogRequest request;
  request.filter = FileFilter(kConnectionWord, true, " NUVGPRS (*.nuvgprs)|*.nuvgprs||");
  request.defaultExtension = ".nuvgprs";
  request.initialName = "*.nuvgprs";
  // The suite's shared folder, as the installation records it.
  const plat::RegKey install = plat::RegKey::Open(plat::HKeyLocalMachine, "Software\\NUV\\Dravinsel\\Install");
  const std::string common = install.GetString(plat::SystemVersion::Current().IsNt5OrLater() ? "CommonPath" : "Path", "");
  // Its "Profiles" folder as the file system spells it, else the operator
  // database's folder beside the program: never wherever the process stands.
  std::error_code ec;
  if (!common.empty()) {
    for (const auto& entry : fs::directory_iterator(common, ec)) {
      if (entry.is_directory(ec) && plat::AnsiEqualNoCase(entry.path().filename().string(), "Profiles")) {
        request.initialFolder = entry.path();
        break;
      }
    }
  }
  if (request.initialFolder.empty()) request.initialFolder = fs::path(GetProfilesFolder());
  const auto path = host_->AskFileName(request);
  if (!path) return;
  if (!ImportProfileFile(*path, true, false, nullptr)) {
    // What was wrong with the file, where it is known; a system error else.
    if (!lastImportRefusal_.empty()) host_->ShowMessageRes(kImportErrorBecauseText, lastImportRefusal_);
    else host_->ShowErrorRes(kImportErrorText, plat::LastError());
  }
  SortProfiles(CompareProfilesForList);
}

void CNUVGPRSApp::ImportShortCutWithDialog() {
  if (host_ == nullptr) return;
  FileDialogRequest request;
  request.filter = FileFilter(kShortcutWord, false, " NUVLNK (*.nuvlnk)|*.nuvlnk||");
  request.defaultExtension = ".nuvlnk";
  const auto path = host_->AskFileName(request);
  if (!path) return;
  if (!ImportShortcutFile(*path, true)) {
    if (!lastImportRefusal_.empty()) host_->ShowMessageRes(kImportErrorBecauseText, lastImportRefusal_);
    else host_->ShowErrorRes(kImportErrorText, plat::LastError());
    return;
  }
  SortShortCuts(CompareShortCuts);
  host_->RebuildShortCutButtons();
}

}  // namespace nuvgprs
