/*
 * Runs a private dbus-daemon and a dbusmock service on it as child processes. The order matters:
 * the address goes into the environment before the service is spawned, because the child inherits
 * it and finds its bus there. Setup problems are not thrown but left in why_, with ready_ still
 * false. The environment variable is shared by the whole process, so two of these objects must not
 * overlap unless they end in reverse order.
 */
#include "testing/SystemBusMock.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "testing/OracleProcess.h"

extern char** environ;

namespace nuvtest {
namespace {

// Returns the child's pid, or -1 when the spawn failed. The program is not searched for in PATH,
// so argv[0] must be a path.
pid_t SpawnLogged(const std::vector<std::string>& argv, const std::filesystem::path& log) {
  std::vector<char*> words;
  for (const std::string& a : argv) words.push_back(const_cast<char*>(a.c_str()));
  words.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  // Must follow the open of descriptor 1, so that errors land in the same log.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  if (::posix_spawn(&pid, words[0], &actions, nullptr, words.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void EndProcess(pid_t pid) {
  // A failed spawn leaves -1, which kill would take as every process it may signal.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace

SystemBusMock::SystemBusMock(const std::filesystem::path& scratch, const std::filesystem::path& templateFile,
                             const std::string& logName, const std::vector<std::string>& readyCall)
    : scratch_(scratch) {
  // Returning from these checks leaves address_ empty and both pids at -1, so the destructor
  // changes nothing.
  for (const char* program : {"/usr/bin/dbus-daemon", "/usr/bin/python3", "/usr/bin/busctl"}) {
    if (!std::filesystem::exists(program)) {
      why_ = std::string(program) + " is not installed (scripts/setup.sh installs it)";
      return;
    }
  }
  if (RunOracle({"/usr/bin/python3", "-c", "import dbusmock"}, scratch_).exitCode != 0) {
    why_ = "python3-dbusmock is not installed (scripts/setup.sh installs it)";
    return;
  }
  const std::filesystem::path socket = scratch_ / "system_bus";
  address_ = "unix:path=" + socket.string();
  // Copied before setenv, which may invalidate the pointer from getenv.
  if (const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) savedAddress_ = old;
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
  bus_ = SpawnLogged({"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address_},
                     scratch_ / "bus.log");
  // Waits up to about 5 s (500 times 10 ms) for the socket the service connects to; a timeout
  // shows up later as a failed ready call.
  for (int i = 0; i < 500 && !std::filesystem::exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::filesystem::path log = scratch_ / (logName + ".log");
  mock_ = SpawnLogged({"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", templateFile.string()}, log);
  // Sleeps up to 10 s in all (500 times 20 ms), plus the time the busctl calls take.
  for (int i = 0; i < 500 && !ready_; ++i) {
    ready_ = Busctl(readyCall).has_value();
    if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!ready_) why_ = "the " + logName + " stand-in did not come up (" + log.string() + ")";
}

SystemBusMock::~SystemBusMock() {
  // The service ends first, while its bus still runs.
  EndProcess(mock_);
  EndProcess(bus_);
  if (savedAddress_) ::setenv("DBUS_SYSTEM_BUS_ADDRESS", savedAddress_->c_str(), 1);
  else if (!address_.empty()) ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

std::optional<std::string> SystemBusMock::Busctl(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {"/usr/bin/busctl", "--address=" + address_};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const OracleRun run = RunOracle(argv, scratch_);
  if (run.exitCode != 0) return std::nullopt;
  return run.out;
}

std::vector<std::string> SystemBusMock::QuotedTexts(const std::string& answer) {
  std::vector<std::string> texts;
  for (std::size_t at = answer.find('"'); at != std::string::npos; at = answer.find('"', at + 1)) {
    const std::size_t end = answer.find('"', at + 1);
    if (end == std::string::npos) break;
    texts.push_back(answer.substr(at + 1, end - at - 1));
    // Moves to the closing quote so that the next search starts behind it and does not take it for
    // an opening one.
    at = end;
  }
  return texts;
}

}  // namespace nuvtest
