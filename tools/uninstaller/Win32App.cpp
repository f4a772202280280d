/*
 * Runs the uninstaller from start to exit code, normally in two processes. The first asks the
 * user, checks the system, copies the program into a fresh temporary folder, starts that copy with
 * "/s=" naming its own folder and exits. The copy finds the script folder already set, so it skips
 * the questions and does the removal through CUnInstall. Run keeps the order the shared state
 * needs: InitInstance sets the folders and the log, ParseCommandLine the script folder, the
 * install folder and the removal scope, and Main relies on them all.
 */
#include "tools/uninstaller/Win32App.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "platform/clock/Clock.h"
#include "platform/core/Errors.h"
#include "platform/files/FileOperations.h"
#include "platform/files/Locations.h"
#include "platform/files/MachineAdministrator.h"
#include "platform/files/RestartMoves.h"
#include "platform/files/UniqueFd.h"
#include "platform/files/Wildcard.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/messages/Messages.h"
#include "platform/registry/RegKey.h"
#include "platform/resources/ResourceTable.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Format.h"
#include "platform/ui/UiTypes.h"
#include "tools/uninstaller/SafeRemoval.h"
#include "tools/uninstaller/UnInstall.h"
#include "tools/uninstaller/UninstallTexts.h"

// The environment handed to the private copy, including the NUV_INSTALL_DIR that StartPrivateCopy
// sets beforehand.
extern char** environ;

namespace uninstaller {
namespace fs = std::filesystem;
namespace {

constexpr std::uint32_t kLogFlags = 36;  // the file alone, 512-byte units, one backup
constexpr std::uint32_t kLogUnits = 4096;
constexpr std::uint32_t kLogStartPauseMs = 500;
constexpr std::uint32_t kProbePauseMs = 200;
// With the 200 ms pause in each round, 21 probes pause for at most 4.2 seconds in all.
constexpr int kProbeCount = 21;
constexpr std::uint32_t kCompletionPauseMs = 1500;
constexpr std::size_t kMaxCaption = 127;
constexpr char kTerminalServerKey[] = "System\\CurrentControlSet\\Control\\ProductOptions";

std::string UninstallString(std::uint32_t id) { return plat::LoadResourceString(id).value_or(""); }

// An empty folder comes out as "/", which is what the trace shows when HOME is not set.
std::string WithSlash(const fs::path& folder) {
  std::string text = folder.string();
  if (text.empty() || text.back() != '/') text += '/';
  return text;
}

// Runs the file behind the descriptor rather than its path, so the file the caller examined is the
// one executed. The pointer list is built before the fork, leaving the child nothing to do but
// execute or exit. True means that the fork succeeded; a child that cannot execute the file ends
// with code 127.
bool StartCopyWithFexecve(const fs::path&, int fd, const std::vector<std::string>& argv) {
  std::vector<char*> words;
  for (const std::string& word : argv) words.push_back(const_cast<char*>(word.c_str()));
  words.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    plat::SetLastError(plat::ErrorFromErrno(errno));
    return false;
  }
  if (pid == 0) {
    ::fexecve(fd, words.data(), environ);
    ::_exit(127);
  }
  return true;
}

bool TerminalServer() {
  // Read from the registry on the first call only; later calls in the same process return the
  // remembered answer.
  static const bool terminal = [] {
    const std::vector<std::string> suites =
        plat::RegKey::Open(plat::HKeyLocalMachine, kTerminalServerKey).GetMultiString("ProductSuite");
    for (const std::string& suite : suites) {
      if (plat::AnsiEqualNoCase(suite, "Terminal Server")) return true;
    }
    return false;
  }();
  return terminal;
}

bool HelpIndexName(std::string_view name) {
  for (const char* pattern : {"*.GID", "*.FTS", "*.BAK"}) {
    if (plat::WildcardMatch(pattern, name)) return true;
  }
  return false;
}

// The regular files (never links) directly in a folder that `wanted` accepts.
std::vector<fs::path> PlainFilesOf(const fs::path& folder, bool (*wanted)(std::string_view)) {
  // The names are gathered first and returned as a list, so that the caller deletes nothing while
  // the folder is still being read.
  std::vector<fs::path> files;
  // A folder that is itself a link, or that cannot be opened, yields an empty list. The entries
  // are examined relative to this descriptor, so they belong to the folder opened here even if its
  // path is changed meanwhile.
  plat::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return files;
  // closedir also closes the descriptor it reads from, so it gets a duplicate; the original is
  // still needed by fstatat and is closed by its owner.
  DIR* dir = ::fdopendir(::dup(fd.get()));
  if (dir == nullptr) return files;
  while (const dirent* entry = ::readdir(dir)) {
    struct stat st {};
    if (::fstatat(fd.get(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (wanted(entry->d_name)) files.push_back(folder / entry->d_name);
  }
  ::closedir(dir);
  return files;
}

}  // namespace

// Words are compared exactly, case included, and unknown ones are ignored. When "/s=" occurs more
// than once, the last one counts.
CommandLine ParseUninstallArguments(const std::vector<std::string>& arguments) {
  CommandLine line;
  for (const std::string& word : arguments) {
    if (word == "/q") {
      line.quiet = true;
    } else if (word == "/d") {
      line.debug = true;
    } else if (word.rfind("/s=", 0) == 0) {
      std::string folder = word.substr(3);
      // Text after the closing quote is dropped: /s="/opt/a b"x gives /opt/a b. Without a closing
      // quote the whole rest is taken.
      if (!folder.empty() && folder.front() == '"') {
        folder.erase(0, 1);
        if (const std::size_t quote = folder.find('"'); quote != std::string::npos) folder.resize(quote);
      }
      line.scriptFolder = folder;
    }
  }
  return line;
}

bool IsSuiteLogName(std::string_view name) {
  const std::string lower = plat::AnsiLower(name);
  // The length test also turns away a name that is nothing but ".rlg".
  if (lower.size() <= 4 || lower.compare(lower.size() - 4, 4, ".rlg") != 0) return false;
  const std::string_view stem = std::string_view(lower).substr(0, lower.size() - 4);
  for (std::string_view base : {"dravinsel", "nuvgprs", "wifistartup", "nuvwdiag", "dravinselinst", "pelxan",
                                "nuvlog", "zorarevurirazuv"}) {
    // A base that matches without a fitting rest must not end the search, because one base can
    // begin another: "dravinselinst.rlg" first meets "dravinsel" with the rest "inst", which
    // fails, and is accepted later by "dravinselinst".
    if (stem.substr(0, base.size()) != base) continue;
    const std::string_view rest = stem.substr(base.size());
    if (rest.empty() || rest == "_") return true;
    const auto allOf = [](std::string_view text, int (*test)(int)) {
      for (char c : text) {
        // The character tests are defined only for unsigned char values and EOF, so a negative
        // char has to be converted first.
        if (!test(static_cast<unsigned char>(c))) return false;
      }
      return !text.empty();
    };
    // The underscore and ten digits make 11 characters: "nuvlog_1234567890.rlg" passes, while nine
    // digits do not.
    if (rest.front() == '_' && rest.size() == 11 && allOf(rest.substr(1), isdigit)) return true;  // time-stamped backup
    // "nuvgprs1a.rlg" leaves "1a" and passes; "nuvgprsx.rlg" leaves "x" and does not.
    if (allOf(rest, isxdigit)) return true;  // a second instance's log
  }
  return false;
}

// What the start record supplies takes precedence; a missing version is read from the system, and
// a missing start function becomes the fork and fexecve one.
CWin32App::CWin32App(AppStart start) : start_(std::move(start)) {
  system_.version = start_.version.value_or(VersionRecord::FromSystem());
  edition_ = std::make_unique<nuvedition::CEditionTexts>(nuvedition::ConnectionManagerEditionIds(), UninstallString);
  if (!start_.startCopy) start_.startCopy = StartCopyWithFexecve;
}

// The order matters: the client was given a plain pointer to the sink, so it writes its statistics
// and goes before the sink is stopped.
CWin32App::~CWin32App() {
  if (log_) log_->WriteStatistics();
  log_.reset();
  if (sink_) sink_->Stop();
}

std::string CWin32App::LoadString(std::uint32_t id) const { return edition_->LoadString(id); }

void CWin32App::LogError(std::uint32_t error, const char* function, const char* method) {
  nuvgprs::LogTraceResError(log_.get(), 'E', 2, text::kErrorInFunction, error, function, method);
}

void CWin32App::ErrorBox(std::string_view message) {
  if (system_.quiet) {
    ui().Beep(plat::ui::MB_ICONHAND);
    return;
  }
  (void)ui().MessageBox(message, caption_, plat::ui::MB_OK | plat::ui::MB_ICONHAND | plat::ui::MB_TOPMOST);
}

// Unlike ErrorBox this does not look at quiet mode, so the caller has to check it before asking,
// as Main does.
int CWin32App::AskBox(std::string_view message, unsigned style) {
  return ui().MessageBox(message, caption_, style | plat::ui::MB_TOPMOST);
}

// Sets the caption, the folders and the log, in that order, since the log's path needs the
// temporary folder. A false return comes before the log exists, so such a failure leaves no trace
// line. The command line is not parsed yet at this point.
bool CWin32App::InitInstance() {
  caption_ = std::string(nuvedition::CutText(LoadString(text::kCaption), kMaxCaption));
  if (caption_.empty()) return false;

  try {
    system_.tempFolder = plat::LocationPath(plat::Location::Temp);
    system_.windowsFolder = plat::LocationPath(plat::Location::MachineConfig);
  } catch (const std::system_error&) {
    return false;
  }
  logFilePath_ = system_.tempFolder / LoadString(text::kLogFileName);
  plat::Sleep(kLogStartPauseMs);
  sink_ = nuvgprs::CLogSink::Start(kLogFlags, logFilePath_, {}, kLogUnits);
  log_ = std::make_unique<nuvgprs::CLogClient>(kComponentId, sink_.get());
  nuvgprs::LogTraceRes(log_.get(), 'T', 1, text::kSettingUpApplication, caption_);

  const VersionRecord& version = system_.version;
  nuvgprs::LogTrace(log_.get(), 'T', 1, "WindowsType            : %s", WindowsTypeName(version));
  nuvgprs::LogTrace(log_.get(), 'T', 1, "WindowsVersion         : %u.%u build %u (%s)", version.major, version.minor,
                    version.build, version.servicePack);
  if (version.IsNt() && TerminalServer())
    log_->Write('T', 1, std::string(25, ' ') + "Windows Terminal Services");

  const char* home = std::getenv("HOME");
  nuvgprs::LogTrace(log_.get(), 'T', 1, "SystemDirectory        : \"%s\"", WithSlash(system_.windowsFolder));
  nuvgprs::LogTrace(log_.get(), 'T', 1, "WindowsDirectory       : \"%s\"", WithSlash(system_.windowsFolder));
  nuvgprs::LogTrace(log_.get(), 'T', 1, "PersonalDirectory        : \"%s\"", WithSlash(home != nullptr ? home : ""));
  if (version.IsNt()) {
    try {
      nuvgprs::LogTrace(log_.get(), 'T', 1, "CommonDirectory        : \"%s\"",
                        WithSlash(plat::LocationPath(plat::Location::CommonData)));
    } catch (const std::system_error&) {
      // This folder is wanted only for the trace, so failing to find it does not stop the start.
      LogError(plat::err::PathNotFound, "SHGetSpecialFolderPath", "CWin32App::InitInstance");
    }
  }
  nuvgprs::LogTrace(log_.get(), 'T', 1, "TempPath               : \"%s\"", WithSlash(system_.tempFolder));

  // On other platforms the administrator flag keeps its default, false, and no "Type" line is
  // written.
  if (version.IsNt()) {
    system_.administrator = start_.administrator.value_or(plat::IsMachineAdministrator());
    nuvgprs::LogTrace(log_.get(), 'T', 1, "Type                   : \"%s\"", system_.administrator ? "Admin" : "Not Admin");
  }
  // A module path without a folder gives ".", so the program folder is not left empty. Main may
  // use it as the script folder, where empty would mean a first run.
  programFolder_ = start_.modulePath.has_parent_path() ? start_.modulePath.parent_path() : fs::path(".");
  return true;
}

// Needs InitInstance to have run: it writes to the log and compares the program folder with the
// temporary folder.
void CWin32App::ParseCommandLine() {
  std::string whole = start_.modulePath.string();
  for (const std::string& word : start_.arguments) whole += " " + word;
  nuvgprs::LogTrace(log_.get(), 'T', 1, "Exec = %s", whole);
  const CommandLine line = ParseUninstallArguments(start_.arguments);
  system_.quiet = line.quiet;
  debug_ = line.debug;
  if (line.quiet) nuvgprs::LogTraceRes(log_.get(), 'T', 1, text::kQuietMode);
  if (line.debug) nuvgprs::LogTraceRes(log_.get(), 'T', 1, text::kDebugMode);
  if (line.scriptFolder) {
    scriptFolder_ = *line.scriptFolder;
    nuvgprs::LogTraceRes(log_.get(), 'T', 1, text::kScriptDirectory, scriptFolder_.string());
  }
  installFolder_ = plat::RegKey::Open(plat::HKeyLocalMachine, kInstallKey).GetString("Path", "");
  // The scope is built from the recorded install folder, so that value has to be read first.
  // RemoveTree later takes from it the permitted folders and owners.
  system_.scope = CRemovalScope::ForSuite(installFolder_);
  // Three signs together mark the private copy: a script folder was given, the program's folder
  // name begins with "EXE", and that folder lies strictly inside the temporary one. Both paths are
  // made canonical first, so that a link in either does not spoil the comparison.
  const std::string folderName = programFolder_.filename().string();
  privateCopy_ = !scriptFolder_.empty() && folderName.rfind("EXE", 0) == 0 &&
                 IsStrictlyInside(fs::weakly_canonical(programFolder_), fs::weakly_canonical(system_.tempFolder));
}

// Returns true once the copy is started, upon which Main exits and leaves the removal to it. On
// false the temporary folder has been cleared away as far as possible, and Main carries on in this
// process.
bool CWin32App::StartPrivateCopy() {
  // mkdtemp replaces the six trailing X's and creates the folder for this user alone. The leading
  // "EXE" must stay, since ParseCommandLine recognises the copy by it.
  std::string folderTemplate = (system_.tempFolder / "EXEXXXXXX").string();
  if (::mkdtemp(folderTemplate.data()) == nullptr) {
    LogError(plat::ErrorFromErrno(errno), "GetTempFileName", "CWin32App::Main");
    return false;
  }
  const fs::path folder = folderTemplate;
  const fs::path copy = folder / start_.modulePath.filename();
  const auto giveUp = [&](const char* function) {
    // The error is traced before the cleanup, which could otherwise replace the last error with
    // its own.
    LogError(plat::LastError(), function, "CWin32App::Main");
    std::error_code ec;
    fs::remove_all(folder, ec);
    return false;
  };
  if (!plat::CopyFileTo(start_.modulePath, copy, true)) return giveUp("CopyFile");
  ::chmod(copy.c_str(), 0700);
  plat::UniqueFd fd(::open(copy.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  // The checks are made on the open descriptor, and that same descriptor is passed to the start
  // function. Wrong ownership or file type is not a failed call and sets no error, so one is set
  // here for the trace.
  if (!fd || ::fstat(fd.get(), &st) != 0 || st.st_uid != ::geteuid() || !S_ISREG(st.st_mode)) {
    plat::SetLastError(plat::err::AccessDenied);
    return giveUp("CreateProcess");
  }
  std::vector<std::string> argv{copy.string(), "/s=" + programFolder_.string()};
  std::string parameters = argv[1];
  // The user's own words follow "/s=", so that "/q" and "/d" hold in the copy as well.
  for (const std::string& word : start_.arguments) {
    argv.push_back(word);
    parameters += " " + word;
  }
  // The copy runs from elsewhere: it is told where the suite is installed.
  try {
    ::setenv("NUV_INSTALL_DIR", plat::LocationPath(plat::Location::Install).c_str(), 1);
  } catch (const std::system_error&) {
  }
  // The environment has to be set before this call, because the child receives it as it stands at
  // the start. If the install location is unknown, the copy starts without that addition.
  if (!start_.startCopy(copy, fd.get(), argv)) return giveUp("CreateProcess");
  nuvgprs::LogTraceRes(log_.get(), 'T', 1, text::kLaunching, copy.string(), parameters);
  return true;
}

// Asks the running connection manager to quit and waits a limited time for it. When the probes run
// out the removal goes on regardless.
void CWin32App::CloseConnectionManager() {
  const plat::WindowHandle window = plat::FindWindow(kConnectionManagerClass);
  // WM_QUIT, not WM_CLOSE: closing the connection manager's window only
  // puts it in the tray, and it would keep its files open while they go.
  const bool found = window && plat::PostMessage(window, plat::WM_QUIT, 0, 0);
  if (found) {
    for (int probe = 0; probe < kProbeCount; ++probe) {
      bool existed = false;
      // The probe's own mutex lives only within this statement. Held any longer, it would make the
      // next round see an existing mutex and never end early.
      if (auto mutex = plat::NamedMutex::Create(kConnectionManagerClass, false)) existed = mutex->AlreadyExisted();
      plat::Sleep(kProbePauseMs);
      // Both signs must be gone: the mutex, sampled before the pause, and the window, looked up
      // after it.
      if (!existed && !plat::FindWindow(kConnectionManagerClass)) break;
    }
  }
  nuvgprs::LogTraceRes(log_.get(), found ? 'W' : 'T', 1, text::kStoppingController, found ? 0u : 1u);
}

void CWin32App::DeleteLeftovers() {
  for (const fs::path& file : PlainFilesOf(scriptFolder_, HelpIndexName)) (void)RemoveFileNoFollow(file);
  for (const fs::path& file : PlainFilesOf(system_.tempFolder, IsSuiteLogName)) {
    // The log of this run matches the name pattern too, but is still being written.
    if (file != logFilePath_) (void)RemoveFileNoFollow(file);
  }
}

// Supplies the walk with its reactions: what it meets is traced, what it skips is noted as
// staying, and what it cannot remove now is put off to the next start if the scope allows it.
bool CWin32App::RemoveTree(const fs::path& folder, bool recursive) {
  TreeWalkEvents events;
  events.begin = [this](const std::string& pattern) {
    nuvgprs::LogTraceRes(log_.get(), 'T', 1, text::kRemovingTree, pattern);
  };
  events.skipped = [this](const fs::path& path, bool isFolder) {
    nuvgprs::LogTraceRes(log_.get(), 'W', 1, text::kSkipped, path.string(), std::string(isFolder ? "/" : ""));
    AddStayed(path.string());
  };
  events.notOurs = [this](const fs::path& path) {
    nuvgprs::LogTraceRes(log_.get(), 'W', 1, text::kRefused, path.string(), std::string("another owner's file"));
  };
  events.file = [this](const fs::path& path) {
    nuvgprs::LogTraceRes(log_.get(), 'T', 1, text::kRemovingFile, path.string());
  };
  events.folder = [this](const fs::path& path) {
    nuvgprs::LogTraceRes(log_.get(), 'T', 1, text::kRemovingDirectory, path.string());
  };
  events.schedule = [this](const fs::path& path, std::uint32_t error) {
    // A folder that keeps something the next start will not remove would
    // stay then too: it is told as staying, and nothing is put off for it.
    if (error == kErrorFolderNotEmpty) {
      if (!GoesAtNextStart(path, PendingRestartDeletions())) {
        AddStayed(path.string());
        return true;
      }
    }
    // Only a path inside one of the scope's folders is put off, and the deletion is tied to that
    // folder. Outside them no call has failed, so the access error is set by hand for the trace.
    const fs::path within = system_.scope.FolderOf(path);
    if (!within.empty() && plat::ScheduleGuardedRestartDeletion(path, within)) return true;
    if (within.empty()) plat::SetLastError(plat::err::AccessDenied);
    LogError(plat::LastError(), "MoveFileEx", "CWin32App::RemoveTree");
    return false;
  };
  events.failed = [this](const std::string& function, std::uint32_t error) {
    LogError(error, function.c_str(), "CWin32App::RemoveTree");
  };
  return RemoveTreeNoFollow(folder, recursive, events, system_.scope.owners());
}

// An empty script folder marks the first run. The system check is made in both processes, whereas
// the questions are asked only in the first.
int CWin32App::Main() {
  const bool firstRun = scriptFolder_.empty();
  if (firstRun && !system_.quiet) {
    if (plat::FindWindow(kPhoneManagerClass)) {
      ErrorBox(plat::Format(LoadString(text::kPhoneManagerRuns), LoadString(text::kSynchronisationProduct)));
      nuvgprs::LogTraceRes(log_.get(), 'W', 1, text::kCanceled);
      return kExitCancelled;
    }
    const std::string question = LoadString(text::kAboutToRemove);
    log_->Write('T', 1, question);
    if (AskBox(question, plat::ui::MB_OKCANCEL | plat::ui::MB_ICONWARNING) != plat::ui::IDOK) {
      nuvgprs::LogTraceRes(log_.get(), 'W', 1, text::kCanceled);
      return kExitCancelled;
    }
  }
  CUnInstall uninstall(*this);
  if (!uninstall.CheckSystem()) return kExitSystemCheck;

  if (firstRun) {
    if (StartPrivateCopy()) return kExitCopyStarted;
    // Without a copy this process does the whole removal itself and takes the script from its own
    // folder.
    scriptFolder_ = programFolder_;
  }

  log_ = std::make_unique<nuvgprs::CLogClient>(kComponentId, sink_.get());
  // Kept in a member, so that the named mutex outlasts this method and stays visible to other
  // processes meanwhile.
  marker_ = std::shared_ptr<plat::NamedMutex>(plat::NamedMutex::Create(kUninstallMarker, false));
  ui().CreateProgress(caption_);

  CloseConnectionManager();
  if (!uninstall.Prepare(scriptFolder_)) return kExitNoScript;
  // Only once the install folder's script has loaded: a refused run changes nothing.
  DeleteLeftovers();

  const bool removed = uninstall.Undo();
  // The restart question also follows a failed removal, and its answer decides the exit code: a
  // failure with a nonzero restart gives kExitRestart, not kExitRemovalFailed.
  const int restart = uninstall.Restart();
  if (!removed) return restart != 0 ? kExitRestart : kExitRemovalFailed;
  if (restart != 0) return kExitRestart;
  plat::Sleep(kCompletionPauseMs);
  const std::string completed = LoadString(text::kCompleted);
  // Traced in quiet mode too; only the box is left out.
  log_->Write('T', 1, completed);
  if (!system_.quiet) {
    ui().DestroyProgress();
    (void)ui().MessageBox(completed, caption_, plat::ui::MB_OK | plat::ui::MB_ICONINFORMATION | plat::ui::MB_TOPMOST);
  }
  return kExitDone;
}

// The exit code comes from Main unless the start itself fails.
int CWin32App::Run() {
  if (!InitInstance()) return kExitStartFailed;
  ParseCommandLine();
  return Main();
}

}  // namespace uninstaller
