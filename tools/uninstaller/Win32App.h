#pragma once
// CWin32App: the uninstaller's spine. Start-up (caption, trace log, system
// records), the command line, and the two runs of Main: the first run asks,
// checks the system, copies the program into a private folder and starts
// that copy with the install folder (exit 11); the copy closes the
// connection manager, removes the leftovers and runs the removal steps
// (UnInstall.h), and ends with the exit codes below.
//
//   0  removal done, no restart needed      3  system check failed
//   1  start-up failed (no caption)          4  the script could not be loaded
//   2  cancelled, or the phone manager runs  10 the removal failed, no restart needed
//   11 first run: the private copy started   12 a restart is needed
//
// Command line: whole words only. "/q" quiet (no question, boxes become a
// beep, users' data kept), "/d" debug (only traced), "/s=<folder>" (the
// folder may be in double quotes; without the closing quote it runs to the
// end of the word) the second run's script folder. A folder such as
// "My/quotes" is a folder, never a switch.
//
// The private copy: a folder of the user's private temporary folder made
// by mkdtemp (0700), the program copied into it, opened, and started from
// that open file (fexecve), so nobody can swap the file between the copy
// and the start. The copy is told the install folder (NUV_INSTALL_DIR) and
// schedules its own file and folder for deletion at the next start.
//
// The connection manager is asked to close (WM_CLOSE to its window, so its
// own closing runs), then its mutex is probed up to 21 times, 200 ms apart.
// Only the suite's own trace logs are deleted from the temporary folder,
// and only regular files of the help-index patterns from the verified
// install folder.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "connect/app/edition/EditionTexts.h"
#include "connect/app/tracelog/LogClient.h"
#include "connect/app/tracelog/LogSink.h"
#include "tools/uninstaller/UninstallSystem.h"
#include "tools/uninstaller/UninstallUi.h"

namespace uninstaller {

inline constexpr int kExitDone = 0;
inline constexpr int kExitStartFailed = 1;
inline constexpr int kExitCancelled = 2;
inline constexpr int kExitSystemCheck = 3;
inline constexpr int kExitNoScript = 4;
inline constexpr int kExitRemovalFailed = 10;
inline constexpr int kExitCopyStarted = 11;
inline constexpr int kExitRestart = 12;

inline constexpr char kPhoneManagerClass[] = "NUV_DRAVINSEL";
inline constexpr char kConnectionManagerClass[] = "NUVGPRS";
inline constexpr char kUninstallMarker[] = "DRAVINSEL_UNINST";
inline constexpr char kInstallKey[] = "SOFTWARE\\NUV\\Dravinsel\\Install";

// Starts the private copy: its path, the open file, its argument vector
// (argv[0] first). True when it started.
using CopyStarter = std::function<bool(const std::filesystem::path& copy, int fd, const std::vector<std::string>& argv)>;

struct AppStart {
  std::vector<std::string> arguments;  // the words after the program's path
  std::filesystem::path modulePath;    // the running program's file
  IUninstallUi* ui = nullptr;
  std::optional<VersionRecord> version;  // faked by tests; else the system's
  std::optional<bool> administrator;     // faked by tests; else root (MachineAdministrator.h)
  CopyStarter startCopy;                 // empty: fork and fexecve
};

// The switches of a command line.
struct CommandLine {
  bool quiet = false;
  bool debug = false;
  std::optional<std::string> scriptFolder;
};
[[nodiscard]] CommandLine ParseUninstallArguments(const std::vector<std::string>& arguments);

// Whether a file of the temporary folder is one of the suite's trace logs
// ("Dravinsel.rlg", "NUVGPRS_.rlg", "WiFiStartup_2403011300.rlg", ...).
[[nodiscard]] bool IsSuiteLogName(std::string_view name);

class CWin32App {
 public:
  static constexpr std::uint32_t kComponentId = 0x1401;

  explicit CWin32App(AppStart start);
  ~CWin32App();
  CWin32App(const CWin32App&) = delete;
  CWin32App& operator=(const CWin32App&) = delete;

  // Start-up, the command line, Main: the exit code.
  int Run();
  [[nodiscard]] bool InitInstance();
  void ParseCommandLine();
  int Main();

  // Deletes a folder's content and the folder, never following a link and
  // only what the administrator or the running user owns. What of it
  // stays (a read-only entry, a folder that still holds something when the
  // next start could not remove it either) is added to stayed().
  bool RemoveTree(const std::filesystem::path& folder, bool recursive);
  // What RemoveTree left of the product's folders, for the final box.
  [[nodiscard]] const std::vector<std::string>& stayed() const { return stayed_; }
  void AddStayed(std::string where) { stayed_.push_back(std::move(where)); }

  // The string with its edition tokens replaced.
  [[nodiscard]] std::string LoadString(std::uint32_t id) const;
  // An error box with the caption, or the beep in quiet mode.
  void ErrorBox(std::string_view text);
  int AskBox(std::string_view text, unsigned style);

  [[nodiscard]] const std::string& caption() const { return caption_; }
  [[nodiscard]] bool quiet() const { return system_.quiet; }
  [[nodiscard]] bool debug() const { return debug_; }
  [[nodiscard]] const std::filesystem::path& scriptFolder() const { return scriptFolder_; }
  [[nodiscard]] const std::filesystem::path& programFolder() const { return programFolder_; }
  [[nodiscard]] const std::filesystem::path& modulePath() const { return start_.modulePath; }
  // Whether this run is the private copy in a folder of its own.
  [[nodiscard]] bool runsFromPrivateCopy() const { return privateCopy_; }
  [[nodiscard]] const std::filesystem::path& logFilePath() const { return logFilePath_; }
  // The install folder recorded at installation (HKLM Install "Path").
  [[nodiscard]] const std::filesystem::path& installFolder() const { return installFolder_; }
  [[nodiscard]] const UninstallSystem& system() const { return system_; }
  [[nodiscard]] IUninstallUi& ui() { return *start_.ui; }
  [[nodiscard]] nuvgprs::CLogSink* sink() const { return sink_.get(); }
  [[nodiscard]] nuvgprs::CLogClient* log() const { return log_.get(); }

 private:
  void LogError(std::uint32_t error, const char* function, const char* method);
  [[nodiscard]] bool StartPrivateCopy();
  void CloseConnectionManager();
  void DeleteLeftovers();

  AppStart start_;
  std::unique_ptr<nuvedition::CEditionTexts> edition_;
  std::unique_ptr<nuvgprs::CLogSink> sink_;
  std::unique_ptr<nuvgprs::CLogClient> log_;
  std::string caption_;
  bool debug_ = false;
  std::filesystem::path scriptFolder_;
  std::filesystem::path programFolder_;
  std::filesystem::path logFilePath_;
  std::filesystem::path installFolder_;
  std::vector<std::string> stayed_;
  UninstallSystem system_;
  bool privateCopy_ = false;
  std::shared_ptr<void> marker_;  // the "DRAVINSEL_UNINST" object, held to the end
};

}  // namespace uninstaller
