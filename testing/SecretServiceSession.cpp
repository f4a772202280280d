#include "testing/SecretServiceSession.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "testing/OracleProcess.h"
#include "testing/ProgramProcess.h"

namespace nuvtest {
namespace {

void EndOwnProcess(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace

SecretServiceSession::SecretServiceSession(const std::filesystem::path& scratch) : scratch_(scratch) {
  for (const char* program : {"/usr/bin/gnome-keyring-daemon", "/usr/bin/busctl"}) {
    if (!std::filesystem::exists(program)) {
      why_ = std::string(program) + " is not installed (scripts/setup.sh installs it)";
      return;
    }
  }
  std::filesystem::create_directories(scratch_ / "data");
  std::filesystem::create_directories(scratch_ / "runtime");
  std::filesystem::permissions(scratch_ / "runtime", std::filesystem::perms::owner_all);
  bus_ = std::make_unique<SessionBus>(scratch_);
  if (!bus_->ready()) {
    why_ = bus_->why();
    return;
  }
  address_ = bus_->address();
  if (const char* old = std::getenv("NUV_SECRET_SERVICE")) savedWanted_ = old;
  ::setenv("NUV_SECRET_SERVICE", "1", 1);
  // The login keyring is made with this password and left unlocked.
  const std::string keyring = "printf test-login | exec env HOME=" + ShellQuoted(scratch_) + " XDG_DATA_HOME=" +
                              ShellQuoted(scratch_ / "data") + " XDG_RUNTIME_DIR=" + ShellQuoted(scratch_ / "runtime") +
                              " /usr/bin/gnome-keyring-daemon --foreground --unlock --components=secrets >" +
                              ShellQuoted(scratch_ / "keyring.log") + " 2>&1";
  keyring_ = StartProgram("/bin/sh", {"-c", keyring});
  // The probes below never start the service themselves (--auto-start=no):
  // the bus would start the desktop's own keyring daemon from its service
  // file, on the user's real keyring, and that one would take the name and
  // never unlock.
  for (int i = 0; i < 500 && !ready_; ++i) {
    // Answering is not enough: the login keyring becomes the default
    // collection, unlocked, a little later, and a store before that fails.
    ready_ = CountItems("nuvtest", "none").has_value() && DefaultCollectionUnlocked();
    if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!ready_) why_ = "GNOME Keyring did not come up (" + (scratch_ / "keyring.log").string() + ")";
}

SecretServiceSession::~SecretServiceSession() {
  EndOwnProcess(keyring_);
  bus_.reset();
  if (savedWanted_) ::setenv("NUV_SECRET_SERVICE", savedWanted_->c_str(), 1);
  else if (!address_.empty()) ::unsetenv("NUV_SECRET_SERVICE");
}

bool SecretServiceSession::DefaultCollectionUnlocked() {
  const OracleRun alias = RunOracle({"/usr/bin/busctl", "--address=" + address_, "--auto-start=no", "call", "org.freedesktop.secrets",
                                     "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "ReadAlias", "s",
                                     "default"},
                                    scratch_);
  if (alias.exitCode != 0) return false;
  // "o \"/org/freedesktop/secrets/collection/login\"", or "o \"/\"" while there is none.
  const std::size_t open = alias.out.find('"');
  const std::size_t close = open == std::string::npos ? std::string::npos : alias.out.find('"', open + 1);
  if (close == std::string::npos) return false;
  const std::string path = alias.out.substr(open + 1, close - open - 1);
  if (path.empty() || path == "/") return false;
  const OracleRun locked = RunOracle({"/usr/bin/busctl", "--address=" + address_, "--auto-start=no", "get-property", "org.freedesktop.secrets",
                                      path, "org.freedesktop.Secret.Collection", "Locked"},
                                     scratch_);
  return locked.exitCode == 0 && locked.out.find("false") != std::string::npos;
}

std::optional<int> SecretServiceSession::CountItems(const std::string& attribute, const std::string& value) {
  const OracleRun run = RunOracle({"/usr/bin/busctl", "--address=" + address_, "--auto-start=no", "call", "org.freedesktop.secrets",
                                   "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "SearchItems",
                                   "a{ss}", "1", attribute, value},
                                  scratch_);
  if (run.exitCode != 0) return std::nullopt;
  // "aoao <n> <paths...> <m> <paths...>": unlocked, then locked items.
  std::istringstream words(run.out);
  std::string signature;
  int unlocked = 0;
  words >> signature >> unlocked;
  std::string path;
  for (int i = 0; i < unlocked; ++i) words >> path;
  int locked = 0;
  words >> locked;
  if (!words) return std::nullopt;
  return unlocked + locked;
}

}  // namespace nuvtest
