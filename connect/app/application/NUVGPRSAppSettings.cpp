// The settings of CNUVGPRSApp: section "Settings", the key "Line", the run
// value and the autostart entry.
#include <fstream>
#include <system_error>

#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/tracelog/LogClient.h"
#include "platform/core/SystemVersion.h"
#include "platform/files/Locations.h"
#include "platform/registry/RegKey.h"
#include "platform/text/StringUtil.h"

namespace nuvgprs {
namespace {

// Moves the program's settings between settings_ and the registry, and makes the session's
// autostart follow the AutoStart setting. LoadSettings reads each value with a default, then calls
// SaveSettings, which does nothing unless settingsChanged_ is set and clears that flag at its end.
// The line_ object reads and writes its own key in the same two passes. Apart from this,
// RestoreUserInitString puts a modem's saved initialisation string back, guided by marks kept
// among the settings, and tries again on a later call if it could not finish.
constexpr std::uint32_t kErrorMethodText = 10000;
constexpr std::uint32_t kRestoringUserInit = 20027;

std::string SettingsPath(std::string_view section) {
  return std::string(CNUVGPRSApp::kAppKey) + "\\" + std::string(section);
}

// A text read back cut at its limit, as the fixed buffers it came from.
std::string ReadSettingText(const plat::RegKey& key, std::string_view name, std::size_t limit) {
  std::string text = key.GetString(name, "");
  if (text.size() > limit) text.resize(limit);
  return text;
}

// Signed values are stored as their unsigned bit pattern: -1 is kept as 0xFFFFFFFF and comes back
// as -1, which is how a missing position reads too.
std::int32_t ReadSettingInt(const plat::RegKey& key, std::string_view name, std::int32_t fallback) {
  return static_cast<std::int32_t>(key.GetDword(name, static_cast<std::uint32_t>(fallback)));
}

// The desktop entry's Exec value: the program quoted when it must be, with
// the characters a quoted argument escapes escaped, and "%" doubled, so that
// no path can add an argument or a field code.
std::string DesktopExecArgument(const std::string& path) {
  // Built in two passes, since two layers of escaping apply. /opt/100% becomes /opt/100%% and
  // needs no quotes. /opt/a$b first becomes /opt/a\$b, then the backslash is doubled, giving
  // "/opt/a\\$b" with the quotes. A space only calls for quotes.
  std::string quoted;
  bool needsQuotes = path.empty();
  for (const char c : path) {
    if (c == '%') {
      quoted += "%%";
      continue;
    }
    if (c == '"' || c == '`' || c == '$' || c == '\\') {
      quoted += '\\';
      needsQuotes = true;
    }
    if (c == ' ' || c == '\t' || c == '\'' || c == '>' || c == '<' || c == '~' || c == '|' || c == '&' || c == ';' ||
        c == '*' || c == '?' || c == '#' || c == '(' || c == ')') {
      needsQuotes = true;
    }
    quoted += c;
  }
  // Nothing is left to double on this path, because a backslash in the text has always set
  // needsQuotes.
  if (!needsQuotes) return quoted;
  // Inside a desktop entry's string value a backslash is itself escaped.
  std::string value;
  for (const char c : quoted) {
    if (c == '\\') value += '\\';
    value += c;
  }
  return "\"" + value + "\"";
}

// The values of "Settings" and the type each must have.
struct SettingType {
  std::string_view name;
  plat::RegValueType type;
};
// A name must be spelled here exactly as in LoadSettings and SaveSettings, IsPCMIACard included,
// or its check finds no value. The WiFi_ values are not listed, so their types are not checked.
constexpr SettingType kSettingTypes[] = {
    {"SyncClock", plat::regtype::Dword},      {"TopMost", plat::regtype::Dword},
    {"AutoStart", plat::regtype::Dword},      {"ShowStats", plat::regtype::Dword},
    {"ExpandStats", plat::regtype::Dword},    {"TopStats", plat::regtype::Dword},
    {"StatsPosY", plat::regtype::Dword},      {"StatsPosX", plat::regtype::Dword},
    {"LogPosY", plat::regtype::Dword},        {"LogPosX", plat::regtype::Dword},
    {"LogSizeY", plat::regtype::Dword},       {"LogSizeX", plat::regtype::Dword},
    {"SpeedConnexion", plat::regtype::Dword}, {"SkinPath", plat::regtype::String},
    {"SkinInUse", plat::regtype::Dword},      {"DefaultConn", plat::regtype::Dword},
    {"HidePreview", plat::regtype::Dword},    {"GPRS", plat::regtype::Dword},
    {"3G", plat::regtype::Dword},             {"IsMultiplex", plat::regtype::Dword},
    {"AutoBauds", plat::regtype::Dword},      {"IsPCMIACard", plat::regtype::Dword},
    {"GSMSpeed", plat::regtype::Dword},       {"GPRSSpeed", plat::regtype::Dword},
    {"IsFirstLaunch", plat::regtype::Dword},  {"IMSI", plat::regtype::String},
    {"GPRSModemName", plat::regtype::String}, {"GSMModemName", plat::regtype::String},
    {"Manufacturer", plat::regtype::String},  {"Model", plat::regtype::String},
};

// The names of the values stored with another type than theirs (their
// defaults are used), in the table's order.
std::vector<std::string> WronglyTypedSettings(const plat::RegKey& key) {
  std::vector<std::string> wrong;
  // Without a Settings key, as at a first start, there is nothing to report.
  if (!key) return wrong;
  for (const SettingType& setting : kSettingTypes) {
    plat::RegValueType type = plat::regtype::None;
    plat::RegBytes data;
    if (key.Query(setting.name, &type, &data) != plat::err::Success) continue;
    const bool text = type == plat::regtype::String || type == plat::regtype::ExpandString;
    // A text may be of either string type. A number must have the right type and also be four
    // bytes long.
    const bool fits = setting.type == plat::regtype::String ? text : (type == setting.type && data.size() == 4);
    if (!fits) wrong.emplace_back(setting.name);
  }
  return wrong;
}

}  // namespace

void CNUVGPRSApp::TraceIgnoredSettings() {
  const plat::RegKey key = plat::RegKey::Open(plat::HKeyCurrentUser, SettingsPath("Settings"));
  const std::vector<std::string> wrong = WronglyTypedSettings(key);
  if (wrong.empty()) return;
  LogTrace(log_, 'W', 1, "Settings : wrongly typed values read as their defaults: %s", plat::Join(wrong, ", "));
}

// The entry lies beside the program's own configuration folder: for a UserConfig of /a/b/c it is
// /a/b/autostart/NUVGPRS.desktop.
std::filesystem::path CNUVGPRSApp::AutostartEntryPath() {
  return plat::LocationPath(plat::Location::UserConfig).parent_path() / "autostart" / "NUVGPRS.desktop";
}

void CNUVGPRSApp::LoadSettings() {
  // Set first, or the SaveSettings at the end would return without writing the defaults.
  settingsChanged_ = true;
  CNUVGPRSSettings& s = settings_;
  s = CNUVGPRSSettings{};
  // Must come before the SaveSettings below, which rewrites these values with their proper types
  // and so removes what is to be reported.
  TraceIgnoredSettings();
  const plat::RegKey key = plat::RegKey::Open(plat::HKeyCurrentUser, SettingsPath("Settings"));
  s.syncClock = key.GetDword("SyncClock", 0);
  s.topMost = key.GetDword("TopMost", 0);
  // The default of 1 means that a first start also creates the run value and the autostart entry,
  // through the save at the end.
  s.autoStart = key.GetDword("AutoStart", 1);
  s.showStats = key.GetDword("ShowStats", 1);
  s.expandStats = key.GetDword("ExpandStats", 0);
  s.topStats = key.GetDword("TopStats", 1);
  s.statsPosY = ReadSettingInt(key, "StatsPosY", -1);
  s.statsPosX = ReadSettingInt(key, "StatsPosX", -1);
  s.logPosY = ReadSettingInt(key, "LogPosY", -1);
  s.logPosX = ReadSettingInt(key, "LogPosX", -1);
  s.logSizeY = ReadSettingInt(key, "LogSizeY", -1);
  s.logSizeX = ReadSettingInt(key, "LogSizeX", -1);
  s.speedConnexion = key.GetDword("SpeedConnexion", 1);
  s.skinPath = ReadSettingText(key, "SkinPath", 259);
  s.skinInUse = key.GetDword("SkinInUse", 1);
  s.defaultConn = ReadSettingInt(key, "DefaultConn", -1);
  {
    // Opened for reading only and not created: if the key is absent, line_ stays as it is.
    plat::RegKey lineKey = plat::RegKey::Open(plat::HKeyCurrentUser, SettingsPath("Line"), plat::regaccess::Read);
    if (lineKey.valid()) (void)(line_ << lineKey.handle());
  }
  s.hidePreview = key.GetDword("HidePreview", 0);
  s.gprs = key.GetDword("GPRS", 0);
  s.threeG = key.GetDword("3G", 0);
  s.isMultiplex = key.GetDword("IsMultiplex", 0);
  s.autoBauds = key.GetDword("AutoBauds", 0);
  s.isPcmciaCard = key.GetDword("IsPCMIACard", 0);
  s.gsmSpeed = key.GetDword("GSMSpeed", 0);
  s.gprsSpeed = key.GetDword("GPRSSpeed", 0);
  s.isFirstLaunch = key.GetDword("IsFirstLaunch", 1);
  s.imsi = ReadSettingText(key, "IMSI", 19);
  s.gprsModemName = ReadSettingText(key, "GPRSModemName", 127);
  s.gsmModemName = ReadSettingText(key, "GSMModemName", 127);
  s.manufacturer = ReadSettingText(key, "Manufacturer", 127);
  s.model = ReadSettingText(key, "Model", 127);
  s.revision.clear();
  if (wifiOption_) {
    s.wifiProfileId = key.GetDword("WiFi_ProfileId", 0);
    s.wifiProfileName = ReadSettingText(key, "WiFi_ProfileName", 255);
    s.wifiDetect = key.GetDword("WiFi_Detect", 1);
    // The user's "no automatic wireless detection" holds from the start on.
    wifiDetectOn_ = s.wifiDetect;
  }
  // So that every value exists in the registry after the first start.
  SaveSettings();
}

void CNUVGPRSApp::SaveSettings() {
  // Code that changes settings_ must also mark it as changed, or the change is not written here.
  if (!settingsChanged_) return;
  const CNUVGPRSSettings& s = settings_;
  plat::RegKey key = plat::RegKey::Create(plat::HKeyCurrentUser, SettingsPath("Settings"));
  // The result is dropped on purpose of the cast, so one value that cannot be written does not
  // keep the others from being tried.
  auto dword = [&](std::string_view name, std::uint32_t value) { (void)key.SetDword(name, value); };
  auto integer = [&](std::string_view name, std::int32_t value) { dword(name, static_cast<std::uint32_t>(value)); };
  dword("TopMost", s.topMost);
  dword("SyncClock", s.syncClock);
  dword("AutoStart", s.autoStart);
  dword("ShowStats", s.showStats);
  dword("ExpandStats", s.expandStats);
  dword("TopStats", s.topStats);
  integer("StatsPosX", s.statsPosX);
  integer("StatsPosY", s.statsPosY);
  integer("LogPosX", s.logPosX);
  integer("LogPosY", s.logPosY);
  integer("LogSizeX", s.logSizeX);
  integer("LogSizeY", s.logSizeY);
  dword("SpeedConnexion", s.speedConnexion);
  (void)key.SetString("SkinPath", s.skinPath);
  dword("SkinInUse", s.skinInUse);
  integer("DefaultConn", s.defaultConn);

  // The run value, and on this system the autostart entry that is what
  // really starts the program with the session.
  const plat::HKey runRoot = plat::SystemVersion::Current().IsNt5OrLater() ? plat::HKeyCurrentUser : plat::HKeyLocalMachine;
  plat::RegKey run = plat::RegKey::Open(runRoot, kRunKey, plat::regaccess::SetValue);
  // Opening fails when the key does not exist yet, so it is created before giving up.
  if (!run.valid()) run = plat::RegKey::Create(runRoot, kRunKey, plat::regaccess::SetValue);
  const std::filesystem::path entry = AutostartEntryPath();
  if (!run.valid()) {
    LogTraceResError(log_, 'W', 2, kErrorMethodText, run.error(), "CNUVGPRSApp::SaveSettings", "RegOpenKeyEx");
  } else if (s.autoStart != 0) {
    // The quotes keep a path with spaces in one piece, with tray as a separate argument.
    const std::string command = "\"" + programPath_.string() + "\" tray";
    if (const auto rc = run.SetString("NUVGPRS", command); rc != 0) {
      LogTraceResError(log_, 'W', 2, kErrorMethodText, rc, "CNUVGPRSApp::SaveSettings", "RegSetValueEx");
    }
  } else if (const auto rc = run.DeleteValue("NUVGPRS"); rc != 0 && rc != plat::err::FileNotFound) {
    LogTraceResError(log_, 'W', 2, kErrorMethodText, rc, "CNUVGPRSApp::SaveSettings", "RegDeleteValue");
  }
  std::error_code ec;
  if (s.autoStart != 0) {
    // A failure here stays in ec, so the rename is skipped and the problem is traced below.
    std::filesystem::create_directories(entry.parent_path(), ec);
    // Written under a second name in the same folder and then renamed over the entry, so that a
    // failed write leaves the former entry whole and a session never reads half a file.
    const std::filesystem::path temporary = entry.string() + ".new";
    {
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      out << "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=NUVGPRS\n"
             "Comment=Starts the connection manager in the notification area\n"
             "Exec="
          << DesktopExecArgument(programPath_.string())
          << " tray\n"
             "Terminal=false\n"
             "X-GNOME-Autostart-enabled=true\n";
      // Closed before the test, because buffered text may fail to reach the disk only at this
      // point.
      out.close();
      if (!out) ec = std::make_error_code(std::errc::io_error);
    }
    if (!ec) std::filesystem::rename(temporary, entry, ec);
    if (ec) {
      // This call overwrites ec, so the cause of the failure is gone by the time of the trace,
      // which reports a general write fault.
      std::filesystem::remove(temporary, ec);
      LogTraceResError(log_, 'W', 2, kErrorMethodText, plat::err::WriteFault, "CNUVGPRSApp::SaveSettings", entry.string());
    }
  } else {
    // A missing entry is no error for remove, so switching autostart off twice does no harm.
    std::filesystem::remove(entry, ec);
  }

  {
    plat::RegKey lineKey = plat::RegKey::Create(plat::HKeyCurrentUser, SettingsPath("Line"), plat::regaccess::AllAccess);
    if (lineKey.valid()) (void)(line_ >> lineKey.handle());
  }
  dword("HidePreview", s.hidePreview);
  dword("GPRS", s.gprs);
  dword("3G", s.threeG);
  dword("AutoBauds", s.autoBauds);
  dword("GSMSpeed", s.gsmSpeed);
  dword("GPRSSpeed", s.gprsSpeed);
  (void)key.SetString("GPRSModemName", s.gprsModemName);
  (void)key.SetString("GSMModemName", s.gsmModemName);
  (void)key.SetString("Manufacturer", s.manufacturer);
  (void)key.SetString("Model", s.model);
  dword("IsPCMIACard", s.isPcmciaCard);
  dword("IsFirstLaunch", s.isFirstLaunch);
  (void)key.SetString("IMSI", s.imsi);
  // Without the option the stored wireless values are neither read nor written, and so survive
  // unchanged.
  if (wifiOption_) {
    dword("WiFi_ProfileId", s.wifiProfileId);
    (void)key.SetString("WiFi_ProfileName", s.wifiProfileName);
    dword("WiFi_Detect", s.wifiDetect);
  }
  settingsChanged_ = false;
}

// Reads the registry directly, so a change still waiting in settings_ is not seen. The fallback
// comes back when the value is missing.
std::int32_t CNUVGPRSApp::GetProfileInt(std::string_view section, std::string_view entry, std::int32_t fallback) const {
  const plat::RegKey key = plat::RegKey::Open(plat::HKeyCurrentUser, SettingsPath(section));
  return ReadSettingInt(key, entry, fallback);
}

// Writes at once and leaves settings_ alone. A value that SaveSettings also writes is therefore
// replaced by the one in memory at its next save.
bool CNUVGPRSApp::WriteProfileInt(std::string_view section, std::string_view entry, std::int32_t value) {
  plat::RegKey key = plat::RegKey::Create(plat::HKeyCurrentUser, SettingsPath(section));
  return key.SetDword(entry, static_cast<std::uint32_t>(value)) == plat::err::Success;
}

// Writes the saved string back to the modem's key under the local machine, then clears the marks.
// Leading spaces are trimmed from the text first. Calling it with nothing pending changes nothing
// in the modem's key.
void CNUVGPRSApp::RestoreUserInitString() {
  plat::RegKey settings = plat::RegKey::Create(plat::HKeyCurrentUser, SettingsPath("Settings"));
  const std::string saved = settings.GetString("UserInitString", "");
  // The modem's own string may be empty (most modems have none): what marks
  // a replacement still to undo is the saved flag, not the saved text, or
  // the replacement would stay the modem's string for every later dial.
  if (!UserInitPending(settings)) return;
  const std::string text = plat::TrimLeft(saved, " ");
  const std::string keyName = settings.GetString("UserInitKey", "");
  // Turns true only if the modem's string and both marks were written. The flag is cleared before
  // the text, so if clearing the text fails, a non-empty one still counts as pending and the
  // restore is repeated.
  bool restored = false;
  plat::RegKey modem = plat::RegKey::Open(plat::HKeyLocalMachine, keyName, plat::regaccess::SetValue);
  if (!modem.valid()) {
    // The marks are left as they are on this path, so the next call tries again.
    LogTraceResError(log_, 'E', 2, kErrorMethodText, modem.error(), "CNUVGPRSApp::RestoreUserInitString", "RegOpenKeyEx");
  } else if (const auto rc = modem.SetString("UserInit", text); rc != 0) {
    LogTraceResError(log_, 'E', 2, kErrorMethodText, rc, "CNUVGPRSApp::RestoreUserInitString", "RegSetValueEx");
  } else {
    // Done only once the mark is cleared: a mark left set restores again
    // at the next start.
    restored = settings.SetDword("UserInitSaved", 0) == plat::err::Success &&
               settings.SetString("UserInitString", "") == plat::err::Success;
  }
  // What happened, once it is known.
  LogTraceRes(log_, restored ? 'T' : 'W', 2, kRestoringUserInit, keyName, text);
}

bool CNUVGPRSApp::UserInitPending(const plat::RegKey& settings) {
  // A string saved by an earlier version carries no flag: its text marks it.
  return settings.GetDword("UserInitSaved", 0) != 0 || !settings.GetString("UserInitString", "").empty();
}

}  // namespace nuvgprs
