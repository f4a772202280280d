#pragma once
// The connection manager's application object: what it keeps and stores -
// the connection profiles, the application shortcuts, the settings and the
// current device's line record - with their registry store, their files and
// the operator database import; the program's start-up and exit (one
// instance per user, "tray", the interface mode, the companion programs'
// built-in shortcuts, NUVGPRSAppStart.cpp) and the small services many
// parts use (error boxes, version tests, the companion programs' commands).
//
// The program makes one with its arguments (the program constructor): it
// creates the instance marker, the mutex "NUVGPRS", and the trace log
// ("NUVGPRS.rlg" in the private temporary folder, "NUVGPRS<pid>.rlg" for a
// second instance). Tests make as many as they like with the store
// constructor, which takes a trace channel and a host of the caller's.
//
// Store (current user, Software\NUV\NUVGPRS): "Settings", "Profiles"
// (Profile%u, ProfileSecret%u, ProfileOperateurAuto%u), "ShortCuts"
// (ShortCut%u), the key "Line", and the run value "NUVGPRS" with its XDG
// autostart entry. Every stored set is written whole, in one registry
// transaction: a failed save leaves what was stored as it was, and a save
// renumbers the values 1, 2, ... and removes every other number, so gaps
// left by other programs are read (loads enumerate every number) and closed.
//
// Secrets: a profile's password and its four WEP keys never reach the
// registry. They go to the user's secret store (platform/secrets), one entry
// per save; ProfileSecret%u holds only where they are ("<entry>:<slot>").
// A record stored in the clear by an older version is read as it is and
// saved at once in the protected form. Secrets that cannot be found again
// are left empty.
//
// Failures are reported through the host (IAppHost) with the string the
// operation names, and traced on the application's channel; results say
// whether the operation did all it should.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "connect/app/application/AppHost.h"
#include "connect/app/application/DialUpEntries.h"
#include "connect/app/application/DialUpRecords.h"
#include "connect/app/application/MainFrameWindow.h"
#include "connect/app/application/SkinOptions.h"
#include "connect/app/tracelog/InstanceLogFile.h"
#include "connect/network/DialStatusHost.h"
#include "connect/app/records/ProfileRecord.h"
#include "connect/device/NUVLine.h"
#include "platform/messages/MessageTypes.h"

namespace plat {
class RegKey;
}
namespace plat::ui {
class Window;
}

namespace nuvgprs {

class CLogClient;
class CLogSink;
class CStandInFrame;
class CRasLink;
class CProxyMngr;
class CWIFIDetect;
class CSetTCP_IPConfig;
class CTAPISerialDev;
class CWiFiHandOver;

// The values of section "Settings" (their registry names in the comments).
struct CNUVGPRSSettings {
  std::uint32_t syncClock = 0;      // SyncClock
  std::uint32_t topMost = 0;        // TopMost
  std::uint32_t autoStart = 1;      // AutoStart
  std::uint32_t showStats = 1;      // ShowStats
  std::uint32_t expandStats = 0;    // ExpandStats
  std::uint32_t topStats = 1;       // TopStats
  std::int32_t statsPosY = -1;      // StatsPosY
  std::int32_t statsPosX = -1;      // StatsPosX
  std::int32_t logPosY = -1;        // LogPosY
  std::int32_t logPosX = -1;        // LogPosX
  std::int32_t logSizeY = -1;       // LogSizeY
  std::int32_t logSizeX = -1;       // LogSizeX
  std::uint32_t speedConnexion = 1; // SpeedConnexion
  std::string skinPath;             // SkinPath, at most 259 characters
  std::uint32_t skinInUse = 1;      // SkinInUse
  std::int32_t defaultConn = -1;    // DefaultConn
  std::uint32_t hidePreview = 0;    // HidePreview
  std::uint32_t gprs = 0;           // GPRS
  std::uint32_t threeG = 0;         // 3G
  std::uint32_t isMultiplex = 0;    // IsMultiplex (read only)
  std::uint32_t autoBauds = 0;      // AutoBauds
  std::uint32_t isPcmciaCard = 0;   // IsPCMIACard
  std::uint32_t gsmSpeed = 0;       // GSMSpeed
  std::uint32_t gprsSpeed = 0;      // GPRSSpeed
  std::uint32_t isFirstLaunch = 1;  // IsFirstLaunch
  std::string imsi;                 // IMSI, at most 19 characters
  std::string gprsModemName;        // GPRSModemName, at most 127
  std::string gsmModemName;         // GSMModemName, at most 127
  std::string manufacturer;         // Manufacturer, at most 127
  std::string model;                // Model, at most 127
  std::string revision;             // not stored: cleared by every load
  std::uint32_t wifiProfileId = 0;  // WiFi_ProfileId (with the wireless option)
  std::string wifiProfileName;      // WiFi_ProfileName, at most 255
  std::uint32_t wifiDetect = 1;     // WiFi_Detect
};

class CNUVGPRSApp;
// The running program's host: its boxes and dialogs (the fallback choice,
// the dropped files' list) over the application's windows.
[[nodiscard]] std::unique_ptr<IAppHost> MakeProgramHost(CNUVGPRSApp& app);

class CNUVGPRSApp {
 public:
  static constexpr std::string_view kAppKey = "Software\\NUV\\NUVGPRS";
  static constexpr std::string_view kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
  static constexpr std::size_t kMaxAutoOperatorNames = 20;

  static constexpr std::string_view kInstanceName = "NUVGPRS";
  static constexpr std::string_view kWindowClass = "NUVGPRS";
  // The suite's install values, read only (the installer writes them).
  static constexpr std::string_view kSuiteInstallKey = "SOFTWARE\\NUV\\Dravinsel\\Install";

  explicit CNUVGPRSApp(CLogClient* log = nullptr, IAppHost* host = nullptr);
  // The program's application object: the instance marker and its own log.
  struct ProgramStart {};
  explicit CNUVGPRSApp(ProgramStart);
  ~CNUVGPRSApp();
  CNUVGPRSApp(const CNUVGPRSApp&) = delete;
  CNUVGPRSApp& operator=(const CNUVGPRSApp&) = delete;

  void SetHost(IAppHost* host) { host_ = host; }
  [[nodiscard]] IAppHost* GetHost() const { return host_; }
  [[nodiscard]] CLogClient* GetLog() const { return log_; }
  // The program file the run value and the autostart entry start (by default
  // this process's own).
  void SetProgramPath(std::filesystem::path path) { programPath_ = std::move(path); }
  [[nodiscard]] const std::filesystem::path& GetProgramPath() const { return programPath_; }
  // The install's wireless LAN option: the WiFi_ settings exist only with it.
  void SetWiFiOption(bool on) { wifiOption_ = on; }

  // ---- settings ----
  void LoadSettings();
  void SaveSettings();
  void SetSettingsChanged() { settingsChanged_ = true; }
  [[nodiscard]] bool SettingsChanged() const { return settingsChanged_; }
  [[nodiscard]] CNUVGPRSSettings& Settings() { return settings_; }
  [[nodiscard]] CNUVLine& GetLine() { return line_; }
  // What the recorded mobile keeps beside the settings, not stored: the full
  // answer to the IMSI request and its four counters (band mode, radio state).
  [[nodiscard]] std::string& MobileIdentity() { return mobileIdentity_; }
  [[nodiscard]] std::array<std::uint32_t, 4>& MobileCounters() { return mobileCounters_; }
  static constexpr std::size_t kRecordedRadioCounter = 3;  // of MobileCounters()
  // The recorded mobile's radio state (1 on, 0 off), never stored, and its
  // PC-card flag (the setting IsPCMIACard).
  [[nodiscard]] std::uint32_t GetRecordedRadioState() const { return mobileCounters_[kRecordedRadioCounter]; }
  void SetRecordedRadioState(std::uint32_t on) { mobileCounters_[kRecordedRadioCounter] = on; }
  [[nodiscard]] bool IsRecordedPCCard() const { return settings_.isPcmciaCard != 0; }
  void RestoreUserInitString();
  // A number of a section of the application's key (the add-device wizard's
  // "AddWizard" values): the default when missing or not a number.
  [[nodiscard]] std::int32_t GetProfileInt(std::string_view section, std::string_view entry, std::int32_t fallback) const;
  // False when the section cannot be created or the value written.
  bool WriteProfileInt(std::string_view section, std::string_view entry, std::int32_t value);
  // Where the autostart entry is written ($XDG_CONFIG_HOME/autostart).
  [[nodiscard]] static std::filesystem::path AutostartEntryPath();

  // ---- start-up and exit ----
  // `arguments`: the command line after the program's name. False: the
  // program ends (a second instance, which asked the first to come forward).
  bool InitInstance(const std::vector<std::string>& arguments);
  int ExitInstance();
  // Another instance held the mutex "NUVGPRS" when this one was made.
  [[nodiscard]] bool IsAnotherInstance() const { return instance_.anotherInstance; }
  [[nodiscard]] std::filesystem::path GetLogFilePath() const;
  // "tray" began the command line's file-name argument.
  [[nodiscard]] bool IsTrayStart() const { return trayStart_; }
  [[nodiscard]] CSkinOptions* GetSkinOptions() const { return skinOptions_.get(); }
  // The window of class "NUVGPRS" that takes the frame's messages.
  [[nodiscard]] plat::ui::Window* GetMainWindow() const;
  [[nodiscard]] IMainFrameWindow* GetMainFrame() const { return frame_.get(); }
  // What makes that window (the program's main frame); none: the stand-in.
  void SetMainFrameMaker(MainFrameMaker maker) { frameMaker_ = std::move(maker); }
  // The skinned main window when in use, else `window`.
  [[nodiscard]] plat::ui::Window* GetDialogParent(plat::ui::Window* window) const;
  // The skinned main window whether or not it is the face now, or none.
  [[nodiscard]] plat::ui::Window* GetSkinnedWindow() const;
  // The display depth the interface choice reads (the display's when unset).
  void SetDisplayDepthForStart(int bitsPerPixel) { displayDepth_ = bitsPerPixel; }
  // Wireless LAN support, from the install value WiFiOption (1 only).
  [[nodiscard]] bool GetWiFiOption() const { return wifiOption_; }
  // The wireless adapter's hand-over (made at start with the option): the
  // detector, the interface's TCP/IP configurator, and WiFiDetect, which
  // takes the adapter over once per run (FALSE without the option or kit).
  [[nodiscard]] CWIFIDetect* GetWiFiDetect() const { return wifiDetect_.get(); }
  [[nodiscard]] CSetTCP_IPConfig* GetTCPIPConfig() const { return tcpipConfig_.get(); }
  bool WiFiDetect(std::string_view adapterName = {});
  // The board of that adapter becomes the current one: a board of another
  // adapter (names compared without regard to case) is removed first, with
  // its record of the adapter list; TRUE.
  bool SelectWiFiBoard(std::string_view adapterName);
  void RestoreNetworkConfiguration();
  // Whether the command line is "tray" and which words were not understood.
  struct CommandLine {
    bool tray = false;
    std::vector<std::string> ignored;
  };
  [[nodiscard]] static CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

  // ---- services ----
  // String 1011 with the text, the code and its description (the dial-up
  // error text for 600-799, else the system's, else "?"), traced (E, 2) and
  // shown over the main window; the box's answer.
  int ShowError(std::string_view text, std::uint32_t error, unsigned flags);
  int ShowErrorRes(std::uint32_t stringId, std::uint32_t error, unsigned flags);
  // The text ShowError shows.
  [[nodiscard]] std::string FormatErrorText(std::string_view text, std::uint32_t error) const;
  // The dial-up error texts (600-799), when dial-up networking is there.
  void SetDialUpErrorText(std::function<std::optional<std::string>(std::uint32_t)> lookup) {
    dialUpErrorText_ = std::move(lookup);
  }

  // ---- dial-up networking (NUVGPRSAppDialUp.cpp) ----
  // Every wrapper works on the user's default phone book through the
  // provider bound by name (CRasLink, "Rasapi32.dll"); without it they
  // answer FALSE quietly (missing entry points count as error 120).
  bool IsRASAvailable();
  // The buffer is 4840 bytes (RasEntryBuffer); `size` gets the size the
  // provider reported, also on failure.
  bool GetRASConnection(std::string_view name, RasEntryBuffer& buffer, std::uint32_t* size);
  // From NT 5 on the size and dwSize follow the system; below it `size`.
  bool SetASConnection(std::string_view name, const RasEntryBuffer& buffer, std::uint32_t size);
  bool DeleteRASConnection(std::string_view name);
  bool EditRASConnection(plat::ui::Window* parent, std::string_view name);
  bool RenameRASConnection(std::string_view oldName, std::string_view newName);
  // TRUE exactly when the provider answers 183; `code`: its answer, or 120.
  bool RASEntryExists(std::string_view name, std::uint32_t* code);
  // 120 without the provider or a handle; the provider's error (6: gone);
  // else the connection's state.
  std::uint32_t GetRASConnectStatus(plat::ras::HRASCONN connection);
  bool IsRASInstalled();
  // Tells the user that dial-up networking is missing (error icon over
  // `parent`): where its provider could not be loaded, which file and why;
  // otherwise the system's own message 1027.
  void ShowDialUpMissing(plat::ui::Window* parent);
  // Hangs up (the current connection when none is given) without waiting;
  // the main window's status bar then says "Disconnected".
  void CloseRASConnection(plat::ras::HRASCONN connection);
  // Sends the main window the string (0: none) for its status bar.
  void SetMainStatusText(std::uint32_t stringId) const;
  bool SaveUserInitString(std::string_view modemKey);
  bool SetUserInitString(std::string_view modemKey, std::string_view text);
  // The entry's dwSize on this system (1768, 2088 or 2884).
  [[nodiscard]] std::uint32_t RasEntrySize() const;
  // The Windows modem the kind's entry uses (0 packet data, 1 circuit data).
  [[nodiscard]] std::string GetModemName(std::uint32_t kind);
  bool CreateRASConnection(std::uint32_t kind, std::string_view name);
  bool IsRASConnected(std::string* name, plat::ras::HRASCONN* handle, plat::ras::HRASCONN given);
  // Hangs up and waits (at most 8000 ms, on the message queue) until the
  // connection is gone.
  void HangUpAndWait(plat::ras::HRASCONN connection);
  // The browser proxy manager, made at start-up (none before InitInstance
  // or when a test makes it itself with CreateProxyManager).
  [[nodiscard]] CProxyMngr* GetProxyManager() const { return proxy_.get(); }
  // Makes it and puts back the proxy a run before left set (a dropped line,
  // a crash).
  void CreateProxyManager();
  // Puts back the proxy the last dial set, when there is one to put back.
  void PutProxyBack();
  bool RASGetConnectionStatistics(plat::ras::HRASCONN connection, RasStatisticsBlock& block);
  // Why the connected link's name servers did not reach the machine's
  // resolver ("" when they did, or when the provider cannot tell).
  [[nodiscard]] std::string RASNameServerNote(plat::ras::HRASCONN connection);
  [[nodiscard]] plat::ras::HRASCONN GetCurrentConnection() const { return currentConnection_; }
  void SetCurrentConnection(plat::ras::HRASCONN connection) { currentConnection_ = connection; }
  // ---- the dial (NUVGPRSAppDial.cpp) ----
  // The suite's modem driver into the system's INF store; on failure the
  // user is told how to install it by hand (the text also in `failureText`).
  // Always TRUE.
  bool InstallModemDriver(std::string* failureText);
  // TRUE when the Windows modem of the kind is among the TAPI lines (a TAPI
  // line: the recorded permanent id), or was declared on the phone's port.
  bool CheckWindowsModem(std::uint32_t kind);
  // The same look among the TAPI lines, without declaring anything.
  [[nodiscard]] bool IsWindowsModemDeclared(std::uint32_t kind);
  // The profile wizard's modem declaration on a record, which the main
  // frame provides: 12325 when the user finished with the modem declared.
  using ModemDeclarationRun = std::function<int(const CONNPROFILE& record)>;
  void SetModemDeclarationRun(ModemDeclarationRun run) { modemDeclaration_ = std::move(run); }
  // The connection controller's detection of the phone (the main frame
  // sets it): true when a device was found and made the current one; the
  // user has been told either way.
  using DeviceDetectionRun = std::function<bool()>;
  void SetDeviceDetectionRun(DeviceDetectionRun run) { deviceDetection_ = std::move(run); }
  // The first start's detection by the controller (the phone recorded and
  // its operator's profiles imported, or the wireless board's network).
  using FirstStartDetectionRun = std::function<void()>;
  void SetFirstStartDetectionRun(FirstStartDetectionRun run) { firstStartDetection_ = std::move(run); }
  // Runs it; when it does not end with Finish (or there is none), string
  // 1032 with the exclamation icon. True on Finish.
  bool RunModemDeclaration(const CONNPROFILE& record);
  // The modem's user init string saved and replaced by `initCommand`, the
  // entry brought up to date (written over itself) and the dial started,
  // its notifications to `parent`: 1 dialling; 0 failed or cancelled (the
  // user was told); -1 no line, no modem or no entry; -2 a modem was
  // declared on the phone's port, start again.
  int PrepareAndDial(const CONNPROFILE& profile, plat::ui::Window* parent, std::string_view initCommand,
                     std::uint32_t contextId);
  // Where the suite's modem INF is (by default beside the program).
  void SetModemDriverInf(std::filesystem::path inf) { modemInf_ = std::move(inf); }
  [[nodiscard]] std::filesystem::path ModemDriverInf() const;
  // The dial-up phone book as the profile files use it.
  [[nodiscard]] IDialUpEntries& DialUpPhoneBook();
  // What the dial status window asks of the application.
  [[nodiscard]] IDialStatusHost& DialStatusHost();
  // The provider's text for a dial-up error.
  [[nodiscard]] std::optional<std::string> RasErrorText(std::uint32_t error);

  // ---- system ----
  [[nodiscard]] bool IsWin95() const;
  [[nodiscard]] bool IsWin98() const;
  [[nodiscard]] bool IsWinME() const;
  [[nodiscard]] bool IsWinNT4() const;
  [[nodiscard]] bool IsWindows2000() const;
  [[nodiscard]] bool IsWinXPOrLater() const;
  // The NT family with a major version above 4.
  [[nodiscard]] bool IsWin2000OrLater() const;
  // The user belongs to the system's administrators: root, or a member of
  // the group the distribution gives administration to ("sudo", "wheel",
  // "admin"). As with the administrators' group elsewhere, membership
  // counts, not whether this process runs elevated.
  [[nodiscard]] static bool IsUserAdministrator();
  // The same test over a user id and the names of its groups.
  [[nodiscard]] static bool IsAdministratorsMember(unsigned uid, const std::vector<std::string>& groups);
  [[nodiscard]] bool IsAdministrator() const { return administrator_; }
  // The program's constructor asks the system; a test chooses.
  void SetAdministrator(bool administrator) { administrator_ = administrator; }
  // The common controls' version (major << 16 | minor): the UI layer's.
  [[nodiscard]] std::uint32_t GetComCtlVersion(bool reRead);
  // Asks the machine to restart (the platform's request; only recorded
  // under a test root); a refusal is traced.
  void Reboot();
  // The system's modem list, where the user removes or declares modems:
  // false, after string 1021, when it cannot be started.
  bool OpenModemControlPanel(plat::ui::Window* parent);
  // The program that serves as the modem list, in place of the desktop's.
  void SetModemControlPanel(std::string program, std::vector<std::string> arguments) {
    modemPanel_ = {std::move(program), std::move(arguments)};
  }
  // A library's own registration entry ("DllRegisterServer" or
  // "DllUnregisterServer") run, by the platform's regsvr beside the
  // program: true only when it exists and answers 0.
  bool RegisterServer(const std::filesystem::path& library, bool doRegister);
  // The file-system folder of a shell folder identifier (kFolderDesktop,
  // kFolderCommonDesktop, kFolderPersonal, kFolderAppData, ...): false and
  // an empty path for one this desktop does not have.
  static constexpr int kFolderDesktop = 0x0000;
  static constexpr int kFolderPrograms = 0x0002;
  static constexpr int kFolderPersonal = 0x0005;
  static constexpr int kFolderStartup = 0x0007;
  static constexpr int kFolderDesktopDirectory = 0x0010;
  static constexpr int kFolderAppData = 0x001A;
  static constexpr int kFolderCommonDesktopDirectory = 0x0019;
  static constexpr int kFolderProgramFiles = 0x0026;
  static bool GetSpecialFolder(std::string* path, int folder);

  // ---- companion programs (CompanionPrograms.h) ----
  [[nodiscard]] std::string GetPhoneSuiteCommand() const;
  [[nodiscard]] std::string GetFaxCommand() const;
  [[nodiscard]] std::string GetPhotoCommand() const;
  [[nodiscard]] std::string GetExplorerViewCommand() const;
  [[nodiscard]] std::string GetExplorerExtensionPath() const;
  [[nodiscard]] std::string GetNUVDiagPath() const;
  // The help, an HTML page of the install: <install>/help/NUVGPRS.html.
  [[nodiscard]] std::filesystem::path GetHelpFilePath() const;
  // The command of a companion table row; empty when absent.
  [[nodiscard]] std::string GetCompanionCommand(int row) const;
  // The built-in shortcut entry of a row; none when its program is absent.
  [[nodiscard]] std::optional<SHORTCUTINFO> MakeCompanionShortcut(int row) const;
  // True when the explorer view's entry was added.
  bool AddCompanionShortcuts();
  void AddExplorerViewShortcut();

  // ---- profiles ----
  bool LoadProfiles();
  bool SaveProfiles();
  void AddProfile(const CONNPROFILE& profile) {
    profiles_.push_back(profile);
    unreadSecrets_.resize(profiles_.size());
  }
  [[nodiscard]] int GetProfileCount() const { return static_cast<int>(profiles_.size()); }
  // The index must be within the array.
  [[nodiscard]] CONNPROFILE& GetProfile(int index) { return profiles_.at(static_cast<std::size_t>(index)); }
  [[nodiscard]] CONNPROFILE* FindProfile(std::string_view name, int* index = nullptr);
  [[nodiscard]] int FindProfileIndex(std::string_view name) const;
  [[nodiscard]] bool ProfileExists(std::string_view name) const { return FindProfileIndex(name) >= 0; }
  // The name must exist.
  [[nodiscard]] CONNPROFILE& GetProfileByName(std::string_view name);
  [[nodiscard]] int GetProfileType(std::string_view name) const;
  // Removes the profile from the list (its dial-up entry is the dial-up
  // wrappers' business) and keeps DefaultConn on the same profile.
  void RemoveProfileAt(int index);
  // The controller's removal: also drops the name from the automatic
  // operator names, and an emptied list saves DefaultConn -1 at once. The
  // caller saves the profiles. An index outside the list changes nothing.
  void RemoveProfile(int index);
  // Position 0 to 19 of the automatic operator names; others change nothing.
  void RemoveOperatorEntry(int position);
  // The run-time wireless detection flag and the setting WiFi_Detect,
  // written with the next settings save.
  void SetWiFiDetect(std::uint32_t value);
  [[nodiscard]] bool IsWiFiDetectOn() const { return wifiDetectOn_ != 0; }
  // WM_QUIT to the main window (the dispatcher's Exit).
  void PostQuit();
  bool GetFirstWlanProfile(CONNPROFILE& out);
  bool GetNextWlanProfile(CONNPROFILE& out);
  [[nodiscard]] bool IsAutoOperatorName(std::string_view name) const;
  void AddAutoOperatorName(std::string_view name);
  [[nodiscard]] bool IsAutoOperatorProfile(int index) const;
  [[nodiscard]] const std::vector<std::string>& AutoOperatorNames() const { return autoOperatorNames_; }
  // The fallback dialog for the profile at `index`: on OK, when the profile
  // may change its fallback (not read-only, or a wireless profile made from
  // a detected network), the choice is stored (63 characters at most) and
  // the profiles saved. The dialog's result, 0 on Cancel.
  int AskFallback(int index);

  // ---- shortcuts ----
  bool LoadShortCuts();
  bool SaveShortCuts();
  void AddShortCut(const SHORTCUTINFO& shortcut) { shortcuts_.push_back(shortcut); }
  [[nodiscard]] std::vector<SHORTCUTINFO>& ShortCuts() { return shortcuts_; }
  void SortShortCuts(int (*compare)(const SHORTCUTINFO&, const SHORTCUTINFO&) = CompareShortCuts);

  // ---- list operations ----
  void SortProfiles(int (*compare)(const CONNPROFILE&, const CONNPROFILE&) = CompareProfilesForList);
  // The profile name stored in a valid profile file, else empty.
  [[nodiscard]] std::string GetProfileFileName(const std::filesystem::path& path);
  // TRUE when the file was taken (also when the user declined at the
  // question about a missing program); FALSE when it is no shortcut file,
  // cannot be read, or is a companion program's entry.
  bool ImportShortcutFile(const std::filesystem::path& path, bool interactive);
  // The operator profiles' folder: "profiles/" beside the program file.
  [[nodiscard]] std::string GetProfilesFolder() const;
  // Why no operator profile could be imported when the cause is the
  // installation's, not the mobile's: the operator database is missing
  // (its path named); empty when the database is there.
  [[nodiscard]] std::string MissingOperatorDatabase() const;

  // ---- files ----
  // The dial-up phone book (the dial-up wrappers); none: dial-up profile
  // files are refused and dial-up profiles not exported.
  void SetDialUpEntries(IDialUpEntries* entries) { dialUp_ = entries; }
  // Writes the profile's file to `path` (the caller asked the user where).
  // The password and WEP keys go into it only when the user chose so after
  // a warning; otherwise the file carries them empty. A dial-up profile
  // whose phone-book entry cannot be read writes nothing.
  bool ExportProfile(int index, const std::filesystem::path& path, bool includeSecrets);
  // A companion program's entry is not exported.
  bool ExportShortCut(int index, const std::filesystem::path& path);
  // The user commands: the file asked through the host's file dialog.
  // Export: the secrets only when the host confirms. Import: interactive; a
  // failure shows string 1518; the lists are sorted and refreshed after.
  bool ExportProfileWithDialog(int index);
  bool ExportShortCutWithDialog(int index);
  void ImportProfileWithDialog();
  void ImportShortCutWithDialog();
  // TRUE when the file was imported, or refused because a profile of that
  // name (compared without regard to case) exists: a file never replaces a
  // profile; an interactive import renames it "<name> <n>" instead. FALSE
  // for a file that is no profile file, a CDMA profile, initialisation
  // commands outside the safe set (InitCommandSafety.h) or a phone-book
  // entry that could not be made. `index`: the existing profile's index.
  bool ImportProfileFile(const std::filesystem::path& path, bool interactive, bool markReadOnly, int* index);
  // The file's record and, for the dial-up kinds, its phone-book values put
  // into `entry`.
  bool ReadProfileFile(const std::filesystem::path& path, CONNPROFILE& out, DialUpEntry* entry);
  // The ".nuvgprs" (or, with `shortcuts`, ".nuvlnk") files of the private
  // temporary folder and of the program's folder, listed to the user and
  // imported only when the host confirms; imported files of the temporary
  // folder are deleted, the others stay for the next start. When the
  // deployer named the files it handed over (TakeHandedFiles), only those of
  // the temporary folder are taken, whatever else lies there.
  void ImportDroppedFiles(bool shortcuts);
  void ImportDroppedProfiles() { ImportDroppedFiles(false); }
  void ImportDroppedShortCuts() { ImportDroppedFiles(true); }
  // A WM_COPYDATA the main window received: TRUE when it was the deployer's
  // list of the files it copied into the temporary folder (names only,
  // HandedFiles.h), FALSE for anything else, a malformed list included. The
  // lists of the deployments received before the reload add up until
  // ForgetHandedFiles; the reload imports both types from them.
  bool TakeHandedFiles(const plat::CopyData& data);
  void ForgetHandedFiles() { handedFiles_.reset(); }

  // ---- operator database ----
  // Imports the profiles "profiles.inf" lists for the SIM's country and
  // network; TRUE when at least one listed profile was imported or exists.
  bool ImportOperatorProfiles(std::string_view imsi);

 private:
  // Whether a modem init string saved before a dial is still to be put back
  // (the settings key of the application).
  static bool UserInitPending(const plat::RegKey& settings);
  bool WriteProfiles();
  bool ReadProfileSecrets(const std::string& reference, CONNPROFILE& profile);
  // The stored reference of the secrets the load could not read for the
  // profile at that index, or nullptr.
  [[nodiscard]] const std::string* UnreadSecretsOf(std::size_t index) const;
  [[nodiscard]] std::optional<ProfileFileContent> ReadProfileFileContent(const std::filesystem::path& path);
  [[nodiscard]] int FindProfileIndexNoCase(std::string_view name) const;
  // Whether a shortcut held is, byte for byte, the one of that file.
  [[nodiscard]] bool HoldsShortCutAsInFile(const std::filesystem::path& file) const;
  [[nodiscard]] std::vector<DroppedFileSummary> SummariseDroppedFiles(const std::vector<std::filesystem::path>& files,
                                                                      bool shortcuts);

  void TraceSystem();
  void TraceIgnoredSettings();
  void ReadWiFiOption();
  void StartWiFi();
  void StopWiFi();
  bool CreateMainWindow();
  // The connection a hang-up acts on (traced), or none.
  plat::ras::HRASCONN ConnectionToClose(plat::ras::HRASCONN connection);
  // Dialog 200 while the driver is installed and a modem declared on the
  // phone's port; the declaration's result.
  int DeclareModemOnPhonePort(std::string_view modemName);
  // Dialog 149 on a system whose modem cannot change port under the dial-up
  // networking: -2 to start again, 0 to stop.
  // The set-up a profile file needs before Windows XP (the device, the
  // modem of its kind): false ends the import.
  bool PrepareImportEnvironment(const CONNPROFILE& record, bool interactive);
  int AskPortMismatch(CTAPISerialDev& tapi, std::uint32_t device, std::uint32_t kind, const std::string& modemName,
                      std::uint32_t modemPort, plat::ui::Window* parent);

  // The program's own marker and log (the program constructor only).
  InstanceLogFile instance_;
  std::unique_ptr<CLogSink> ownedSink_;
  std::unique_ptr<CLogClient> ownedLog_;
  CLogClient* log_;
  IAppHost* host_;
  std::unique_ptr<IAppHost> ownedHost_;
  ModemDeclarationRun modemDeclaration_;
  DeviceDetectionRun deviceDetection_;
  FirstStartDetectionRun firstStartDetection_;
  // A non-interactive profile import is in its environment step.
  bool importEnvironmentBusy_ = false;
  // Why the last profile file import failed, for the user; empty when not known.
  std::string lastImportRefusal_;
  std::optional<std::pair<std::string, std::vector<std::string>>> modemPanel_;
  std::unique_ptr<CSkinOptions> skinOptions_;
  std::unique_ptr<IMainFrameWindow> frame_;
  MainFrameMaker frameMaker_;
  bool classRegistered_ = false;
  bool trayStart_ = false;
  bool administrator_ = true;
  int displayDepth_ = 0;
  std::uint32_t comCtlVersion_ = 0;
  std::function<std::optional<std::string>(std::uint32_t)> dialUpErrorText_;
  std::unique_ptr<CRasLink> ras_;
  bool rasLoadFailed_ = false;
  std::unique_ptr<IDialUpEntries> phoneBook_;
  std::unique_ptr<IDialStatusHost> dialStatusHost_;
  plat::ras::HRASCONN currentConnection_ = nullptr;
  std::unique_ptr<CProxyMngr> proxy_;
  // The entry whose browser proxy the last dial set, until it is put back.
  std::string proxyEntry_;
  bool driverInstalled_ = false;
  std::filesystem::path modemInf_;
  IDialUpEntries* dialUp_ = nullptr;
  std::filesystem::path programPath_;
  bool wifiOption_ = false;
  std::unique_ptr<CWIFIDetect> wifiDetect_;
  std::unique_ptr<CSetTCP_IPConfig> tcpipConfig_;
  std::unique_ptr<CWiFiHandOver> handOver_;
  CNUVGPRSSettings settings_;
  bool settingsChanged_ = false;
  CNUVLine line_;
  std::string mobileIdentity_;
  std::array<std::uint32_t, 4> mobileCounters_{};
  std::vector<CONNPROFILE> profiles_;
  std::vector<SHORTCUTINFO> shortcuts_;
  std::vector<std::string> autoOperatorNames_;
  std::optional<std::vector<std::string>> handedFiles_;
  std::uint32_t wifiDetectOn_ = 1;
  int wlanCursor_ = -1;
  // The secret store entries the stored profiles point at.
  std::vector<std::string> storedSecretEntries_;
  // For each profile, by index beside profiles_, the stored reference of
  // secrets the load could not read (empty when read or none). Kept by
  // record, not by name, so that a profile renamed meanwhile keeps them.
  std::vector<std::string> unreadSecrets_;
};

}  // namespace nuvgprs
