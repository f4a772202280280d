// CNUVGPRSApp's small services of the system: the restart, the system's
// modem list, a library's own registration, the shell folders.
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "connect/app/application/AppTexts.h"
#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/tracelog/LogClient.h"
#include "platform/core/Errors.h"
#include "platform/files/Locations.h"
#include "platform/files/MachineAdministrator.h"
#include "platform/files/ProgramLauncher.h"
#include "platform/library/Library.h"
#include "platform/ui/MessageBox.h"

namespace nuvgprs {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kModemPanelFailed = 1021;

// The desktop's programs that list and declare modems, by what they show:
// NetworkManager's connection editor, then the settings' mobile broadband.
struct ModemPanel {
  std::string program;
  std::vector<std::string> arguments;
};

fs::path HomeFolder() {
  const char* home = std::getenv("HOME");
  return home != nullptr && *home == '/' ? fs::path(home) : fs::path();
}

fs::path XdgFolder(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  if (value != nullptr && *value == '/') return value;
  const fs::path home = HomeFolder();
  return home.empty() ? fs::path() : home / fallback;
}

// A folder of "user-dirs.dirs" (XDG_DESKTOP_DIR="$HOME/Desktop"), as the
// desktop's user folders are named; `fallback` under the home folder when
// the file does not name it.
fs::path UserDirectory(const std::string& key, const char* fallback) {
  const fs::path home = HomeFolder();
  std::ifstream in(XdgFolder("XDG_CONFIG_HOME", ".config") / "user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key + "=\"", 0) != 0 || line.size() < key.size() + 3 || line.back() != '"') continue;
    std::string value = line.substr(key.size() + 2, line.size() - key.size() - 3);
    if (value.rfind("$HOME", 0) == 0) {
      if (home.empty()) return {};
      value = home.string() + value.substr(5);
    }
    if (!value.empty() && value.front() == '/') return value;
  }
  return home.empty() ? fs::path() : home / fallback;
}

}  // namespace

void CNUVGPRSApp::Reboot() {
  if (!plat::RequestSystemRestart()) {
    LogTraceResError(log_, 'W', 2, apptext::kErrorMethod, plat::LastError(), "CNUVGPRSApp::Reboot", "ExitWindowsEx");
  }
}

bool CNUVGPRSApp::OpenModemControlPanel(plat::ui::Window* parent) {
  HostWaitCursor cursor(host_);
  std::vector<ModemPanel> panels{{"/usr/bin/nm-connection-editor", {}}, {"/usr/bin/gnome-control-center", {"wwan"}}};
  if (modemPanel_) panels = {{modemPanel_->first, modemPanel_->second}};
  plat::SetLastError(plat::err::Success);
  for (const ModemPanel& panel : panels) {
    std::error_code ec;
    if (!fs::is_regular_file(panel.program, ec)) continue;
    if (plat::LaunchProgram(panel.program, panel.arguments)) return true;
  }
  const std::uint32_t error = plat::LastError() != plat::err::Success ? plat::LastError() : plat::err::FileNotFound;
  (void)parent;
  (void)ShowErrorRes(kModemPanelFailed, error, plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
  return false;
}

bool CNUVGPRSApp::RegisterServer(const fs::path& library, bool doRegister) {
  // The library registers itself in a process of its own, the platform's
  // regsvr beside the programs: loaded here, its string tables would meet
  // this program's own in the one table of the process and refuse to load.
  const fs::path tool = programPath_.parent_path() / "regsvr";
  std::vector<std::string> arguments;
  if (!doRegister) arguments.emplace_back("/u");
  arguments.push_back(library.string());
  pid_t pid = -1;
  if (!plat::LaunchProgram(tool.string(), arguments, &pid)) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool CNUVGPRSApp::GetSpecialFolder(std::string* path, int folder) {
  fs::path found;
  switch (folder) {
    case kFolderDesktop:
    case kFolderDesktopDirectory:
    // The desktop is each user's own here: the shared one is the user's.
    case kFolderCommonDesktopDirectory:
      found = UserDirectory("XDG_DESKTOP_DIR", "Desktop");
      break;
    case kFolderPersonal:
      found = UserDirectory("XDG_DOCUMENTS_DIR", "Documents");
      break;
    case kFolderAppData:
      found = XdgFolder("XDG_CONFIG_HOME", ".config");
      break;
    case kFolderPrograms:
      found = XdgFolder("XDG_DATA_HOME", ".local/share");
      if (!found.empty()) found /= "applications";
      break;
    case kFolderStartup:
      found = XdgFolder("XDG_CONFIG_HOME", ".config");
      if (!found.empty()) found /= "autostart";
      break;
    case kFolderProgramFiles:
      found = plat::LocationPath(plat::Location::Install);
      break;
    default:
      break;
  }
  std::error_code ec;
  const bool known = !found.empty() && fs::is_directory(found, ec);
  if (path != nullptr) *path = known ? found.string() : std::string();
  return known;
}

}  // namespace nuvgprs
