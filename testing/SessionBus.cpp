/*
 * Starts a private dbus-daemon, waits for its socket and points the process's session bus variable
 * at it; destruction ends the daemon, then restores the variable. The environment is shared by the
 * whole process, so overlapping objects must end in reverse order.
 */
#include "testing/SessionBus.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "testing/ProgramProcess.h"

namespace nuvtest {

std::string ShellQuoted(const std::filesystem::path& path) {
  std::string text = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the word, adds \' and reopens
  // it: a'b becomes 'a'\''b'.
  for (char c : path.string()) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

SessionBus::SessionBus(const std::filesystem::path& scratch) {
  if (!std::filesystem::exists("/usr/bin/dbus-daemon")) {
    why_ = "/usr/bin/dbus-daemon is not installed (scripts/setup.sh installs it)";
    return;
  }
  std::filesystem::create_directories(scratch);
  const std::filesystem::path socket = scratch / "session_bus";
  address_ = "unix:path=" + socket.string();
  // exec and --nofork keep the daemon under the pid stored here, which the destructor signals.
  bus_ = StartProgram("/bin/sh", {"-c", "exec /usr/bin/dbus-daemon --session --nofork --nopidfile --address=" +
                                            address_ + " >" + ShellQuoted(scratch / "bus.log") + " 2>&1"});
  // Waits at most 500 times 10 ms, about five seconds.
  for (int i = 0; i < 500 && !std::filesystem::exists(socket); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) savedAddress_ = old;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  ready_ = std::filesystem::exists(socket);
  if (!ready_) why_ = "the private session bus did not start (" + (scratch / "bus.log").string() + ")";
}

SessionBus::~SessionBus() {
  if (bus_ > 0) {
    ::kill(bus_, SIGTERM);
    ::waitpid(bus_, nullptr, 0);
  }
  // An empty address means the constructor returned before changing the variable, so it is left
  // alone.
  if (savedAddress_) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", savedAddress_->c_str(), 1);
  } else if (!address_.empty()) {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
}

}  // namespace nuvtest
