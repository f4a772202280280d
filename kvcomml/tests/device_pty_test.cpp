// The device manager once over a real pty, against the phone manager's port
// lock waiter in another process: the waiter gets the port as soon as the
// identification that held it ends, opens it, and the next detection cycle
// reports the phone in use (103). The library runs on virtual time, the
// waiter on real time: the discovery is held (in its log hook) while the
// other process acts, and the waiter takes stamps up to an hour old.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "commserver/frameworklib/Log.h"
#include "kvcomml/KvcLog.h"
#include "kvcomml/KvsSession.h"
#include "kvcomml/devices/DeviceManager.h"
#include "kvcomml/tests/KvcommlTestSupport.h"
#include "platform/clock/Clock.h"
#include "platform/ipc/ObjectName.h"
#include "testing/VirtualTime.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneSim.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using kvcomml::KvsSession;

bool WaiterHoldsFile(pid_t pid, const fs::path& path) {
  std::error_code ec;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code readError;
    if (fs::read_symlink(fd.path(), readError) == path) return true;
  }
  return false;
}

// The waiter program with a pipe to its standard input and one from its
// standard output.
struct WaiterProcess {
  pid_t pid = -1;
  int toChild = -1;
  int fromChild = -1;

  bool Start(int com) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string program = KVCOMML_PORT_WAITER, number = std::to_string(com), wait = "60000", limit = "3600000", hold = "hold";
    char* argv[] = {program.data(), number.data(), wait.data(), limit.data(), hold.data(), nullptr};
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    toChild = in[1];
    fromChild = out[0];
    return rc == 0;
  }
  // The line the waiter prints once it has the port (real time, bounded).
  std::string ReadLine(std::chrono::seconds bound) {
    std::string line;
    const auto end = std::chrono::steady_clock::now() + bound;
    (void)::fcntl(fromChild, F_SETFL, O_NONBLOCK);
    while (std::chrono::steady_clock::now() < end) {
      char c = 0;
      const ssize_t n = ::read(fromChild, &c, 1);
      if (n == 1) {
        if (c == '\n') return line;
        line += c;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    return line;
  }
  // Lets go of the port; the exit status (or -1).
  int End() {
    if (toChild >= 0) ::close(toChild);
    toChild = -1;
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        if (fromChild >= 0) ::close(fromChild);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    (void)::waitpid(pid, &status, 0);
    return -1;
  }
};

// Acts from the discovery thread's log lines: starts the waiter while the
// second identification of the port holds its lock, and once that
// identification is over, holds the discovery until the waiter has the port.
struct PtyWaiterHook {
  int com = 0;
  fs::path mutexFile;
  int identifications = 0;
  bool waiterStarted = false;
  bool waiterWaited = false;
  std::string waiterLine;
  WaiterProcess waiter;

  static void Collect(void* user, std::uint32_t, std::uint64_t, const char*, std::uint32_t, std::int32_t, const char*,
                      const char* message) {
    auto* self = static_cast<PtyWaiterHook*>(user);
    const std::string text = message;
    const std::string start = "detection start for COM" + std::to_string(self->com) + " ";
    if (text.find(start) != std::string::npos && ++self->identifications == 2 && !self->waiterStarted) {
      self->waiterStarted = self->waiter.Start(self->com);
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (self->waiterStarted && !self->waiterWaited && std::chrono::steady_clock::now() < end) {
        self->waiterWaited = WaiterHoldsFile(self->waiter.pid, self->mutexFile);
        if (!self->waiterWaited) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    } else if (self->waiterStarted && self->waiterLine.empty() &&
               text.find("OUT CDeviceManager::DeviceIdentification") != std::string::npos) {
      self->waiterLine = self->waiter.ReadLine(std::chrono::seconds(30));
    }
  }
};

struct PtyEvents {
  static void Callback(const void* user, std::uint32_t code, std::uintptr_t, std::uintptr_t, std::uintptr_t) {
    auto* self = const_cast<PtyEvents*>(static_cast<const PtyEvents*>(user));
    std::lock_guard lock(self->mutex);
    self->codes.push_back(code);
  }
  std::vector<std::uint32_t> Codes() {
    std::lock_guard lock(mutex);
    return codes;
  }
  std::mutex mutex;
  std::vector<std::uint32_t> codes;
};

class DevicePtyTest : public kvcommltest::TransportFixture {
 protected:
  DevicePtyTest() : TransportFixture(nuvtest::RegistryKind::Files) {}
};

TEST_F(DevicePtyTest, ThePhoneManagersWaiterGetsThePortAfterTheIdentificationAndTheNextCycleSaysInUse) {
  ProbeEveryKind();
  nuvtest::PhoneState state;
  state.identity.manufacturer = "MARVO";
  state.identity.model = "M09 GPRS";
  state.identity.serialNumber = "351234567890123";
  nuvtest::PhoneSettings settings;
  settings.line.echo = false;
  nuvtest::PhoneSim phone(state, settings);
  nuvtest::PhonePty pty(phone);
  PtyWaiterHook hook;
  hook.com = kvcommltest::MapPtyPort(pty.slavePath());
  hook.mutexFile = plat::LocateObject(plat::ObjectKind::Mutex, "Global\\ZRQ_COM" + std::to_string(hook.com)).path;
  System::Diagnostics::FLog::SetSeverityLevel(kvcomml::kLogDetect, 3);
  System::Diagnostics::FLog::RegisterProc(&PtyWaiterHook::Collect, &hook);
  PtyEvents events;
  {
    // Virtual time runs ahead of the waiter's real clock: it starts ten
    // minutes back, so the port lock's stamps stay in the waiter's past.
    plat::VirtualClock::Options options;
    options.startTick = plat::TickCount64() - 600'000;
    nuvtest::VirtualTimeScope clock(options);
    KvsSession::LibraryStart();
    KvsErrorRecord error{};
    const std::uint32_t ref = KvsSession::InitSession(&error);
    KvsSession* session = KvsSession::Find(ref);
    ASSERT_NE(session, nullptr);
    session->StartDetection(&PtyEvents::Callback, &events, &error);
    for (int i = 0; i < 1500; ++i) {
      const std::vector<std::uint32_t> codes = events.Codes();
      if (std::find(codes.begin(), codes.end(), kKvsEvent_DeviceInUse) != codes.end()) break;
      plat::Sleep(100);
    }
    session->StopDetection();
    session->Release();
    KvsSession::TerminateSession(ref, &error);
    KvsSession::LibraryStop();
  }
  (void)System::Diagnostics::FLog::UnregisterProc(&PtyWaiterHook::Collect, &hook);
  EXPECT_TRUE(hook.waiterStarted);
  EXPECT_TRUE(hook.waiterWaited);
  EXPECT_EQ(hook.waiterLine, "1 1");  // the mutex came free, the port opened
  const int exit = hook.waiterStarted ? hook.waiter.End() : -1;
  EXPECT_EQ(exit, 1);
  const std::vector<std::uint32_t> codes = events.Codes();
  // The second identification finds the same phone in the same state: it
  // is not announced again.
  ASSERT_GE(codes.size(), 2u);
  EXPECT_EQ(codes[0], kKvsEvent_DeviceDiscovered);
  EXPECT_EQ(codes[1], kKvsEvent_DeviceInUse);
}

}  // namespace
