// The companion programs of CNUVGPRSApp: where each is found, the command
// that starts it, and the built-in shortcut entries that stand for them.
// Nothing is cached: every call looks again, so a program installed or
// removed while the connection manager runs is seen at the next call.
#include <system_error>

#include "connect/app/application/AppTexts.h"
#include "connect/app/application/CompanionPrograms.h"
#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/ini/IniFile.h"
#include "connect/app/tracelog/LogClient.h"
#include "platform/files/Locations.h"
#include "platform/registry/RegKey.h"

namespace nuvgprs {
namespace {

constexpr std::size_t kMaxPathBytes = 260;
// The class of the extension's namespace folder, the one it registers, and
// where its junction under My Computer lives.
constexpr std::string_view kExplorerExtensionClsid = "{F0DF372C-A026-46ee-91D6-3D54D2A59EBF}";
constexpr std::string_view kMyComputerNamespaceKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MyComputer\\Namespace\\";

bool IsFile(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

std::string WithBackslashFolder(std::string folder) {
  if (folder.size() > kMaxPathBytes - 1) folder.resize(kMaxPathBytes - 1);
  // A folder named the Windows way ends in a backslash there; here both
  // separators end a folder.
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '/';
  return folder;
}

// Only a path named in full counts: an empty or relative folder would be
// looked for in whatever folder the program was started from, where anyone
// may have left a program or library of the name looked for.
bool IsFullPath(std::string_view path) { return !path.empty() && path.front() == '/'; }

// The folder's file, when it exists; else empty.
std::string ExistingFileIn(const std::string& folder, std::string_view file) {
  if (!IsFullPath(folder)) return {};
  const std::string path = WithBackslashFolder(folder) + std::string(file);
  return IsFile(path) ? path : std::string();
}

std::string NuvIniCommand(std::string_view section, std::string_view program) {
  CIniFile ini(plat::LocationPath(plat::Location::MachineConfig) / "NUV.ini");
  if (!ini.Open() || !ini.SelectSection(section)) return {};
  const std::string folder = ini.GetCurrentSection()->GetString("PathInstall", "");
  if (folder.empty()) return {};
  return ExistingFileIn(folder, program);
}

std::string Quoted(const std::string& command) {
  if (!command.empty() && command.front() == '"') return command;
  return "\"" + command + "\"";
}

}  // namespace

std::string CNUVGPRSApp::GetPhoneSuiteCommand() const {
  const plat::RegKey key = plat::RegKey::Open(plat::HKeyLocalMachine, CNUVGPRSApp::kSuiteInstallKey);
  if (!key) return {};
  const std::string folder = key.GetString("Path", "");
  if (folder.empty()) return {};
  return ExistingFileIn(folder, "Dravinsel");
}

std::string CNUVGPRSApp::GetFaxCommand() const { return NuvIniCommand("FAX-General", "Quindale.exe"); }

std::string CNUVGPRSApp::GetPhotoCommand() const { return NuvIniCommand("Brasquel_2", "Brasquel.exe"); }

std::string CNUVGPRSApp::GetExplorerViewCommand() const {
  if (GetExplorerExtensionPath().empty()) return {};
  // The extension's namespace folder must be registered as a class, or the
  // shell has nothing to open.
  const std::string classKey = "CLSID\\" + std::string(kExplorerExtensionClsid);
  if (!plat::RegKey::Open(plat::HKeyClassesRoot, classKey)) return {};
  // The shell host stands beside the suite's programs; it opens the
  // extension's folder under My Computer by the name it is shown with.
  const std::filesystem::path host = programPath_.parent_path() / "explorer";
  if (!IsFile(host)) return {};
  std::string command = Quoted(host.string());
  const plat::RegKey junction =
      plat::RegKey::Open(plat::HKeyLocalMachine, std::string(kMyComputerNamespaceKey) + std::string(kExplorerExtensionClsid));
  const std::string title = junction ? junction.GetString("", "") : std::string();
  if (!title.empty() && title.find('"') == std::string::npos) command += " --open " + Quoted(title);
  return command;
}

std::string CNUVGPRSApp::GetExplorerExtensionPath() const {
  const plat::RegKey root = plat::RegKey::Open(plat::HKeyLocalMachine, "Software\\Velmoran");
  if (!root) return {};
  const plat::RegKey comm = plat::RegKey::Open(plat::HKeyLocalMachine, "Software\\Velmoran\\Comm");
  const std::string folder =
      WithBackslashFolder(root.GetString("TolviPath", "")) + WithBackslashFolder(comm ? comm.GetString("CommPath", "") : "");
  if (!IsFullPath(folder)) return {};
  for (const std::string_view library : {"libkvshx.so", "libkvshx9x.so"}) {
    const std::string path = folder + std::string(library);
    if (IsFile(path)) return "\"" + path + "\"";
  }
  return {};
}

std::filesystem::path CNUVGPRSApp::GetHelpFilePath() const {
  return plat::LocationPath(plat::Location::Install) / "help" / "NUVGPRS.html";
}

std::string CNUVGPRSApp::GetNUVDiagPath() const {
  plat::RegKey key = plat::RegKey::Open(plat::HKeyLocalMachine, CNUVGPRSApp::kSuiteInstallKey);
  if (!key) {
    LogTraceResError(log_, 'W', 2, apptext::kErrorMethod, key.error(), "CNUVGPRSApp::GetNUVDiagPath", "RegOpenKeyEx");
    return {};
  }
  std::string folder;
  if (const auto rc = key.QueryString("CommonPath", &folder); rc != plat::err::Success) {
    LogTraceResError(log_, 'W', 2, apptext::kErrorMethod, rc, "CNUVGPRSApp::GetNUVDiagPath", "RegQueryValueEx");
    return {};
  }
  return ExistingFileIn(folder, "NUVDiag");
}

std::string CNUVGPRSApp::GetCompanionCommand(int row) const {
  switch (row) {
    case 0: return GetPhoneSuiteCommand();
    case 1: return GetFaxCommand();
    case 2: return GetPhotoCommand();
    case 3: return GetExplorerViewCommand();
    default: return {};
  }
}

std::optional<SHORTCUTINFO> CNUVGPRSApp::MakeCompanionShortcut(int row) const {
  if (row < 0 || row >= static_cast<int>(kCompanionPrograms.size())) return std::nullopt;
  const std::string command = GetCompanionCommand(row);
  if (command.empty()) return std::nullopt;
  const CompanionProgram& program = kCompanionPrograms[static_cast<std::size_t>(row)];
  SHORTCUTINFO entry{};
  entry.dwType = program.shortcutType;
  SetProfileText(entry.szName, LoadAppText(program.nameId));
  if (row == kExplorerViewRow) {
    SetProfileText(entry.szTarget, GetExplorerExtensionPath());
    entry.nIconId = -1;
  } else {
    SetProfileText(entry.szTarget, Quoted(command));
  }
  entry.bBuiltIn = 1;
  entry.nSortKey = row;
  return entry;
}

bool CNUVGPRSApp::AddCompanionShortcuts() {
  bool explorerAdded = false;
  for (const CompanionProgram& program : kCompanionPrograms) {
    std::optional<SHORTCUTINFO> entry = MakeCompanionShortcut(program.row);
    if (!entry) continue;
    shortcuts_.push_back(*entry);
    if (program.row == kExplorerViewRow) explorerAdded = true;
  }
  return explorerAdded;
}

void CNUVGPRSApp::AddExplorerViewShortcut() {
  const std::uint32_t type = kCompanionPrograms[kExplorerViewRow].shortcutType;
  for (const SHORTCUTINFO& shortcut : shortcuts_) {
    if (shortcut.dwType == type) return;
  }
  if (std::optional<SHORTCUTINFO> entry = MakeCompanionShortcut(kExplorerViewRow)) shortcuts_.push_back(*entry);
}

}  // namespace nuvgprs
