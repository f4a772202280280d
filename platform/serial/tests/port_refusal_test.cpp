// Why a port could not be opened, told on the kernel's own terms: a pty
// held by another program (a lock of flock(1), a program that only keeps
// it open), and a pty of the "dialout" group opened by a user outside that
// group and by one in it (a child process that gave up root's rights).
#include "platform/serial/PortRefusal.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial/tests/PtyPair.h"

extern char** environ;

namespace plat {
namespace {

TEST(PortRefusalTest, LockHolderFromTheKernelsLockList) {
  const std::string locks =
      "1: POSIX  ADVISORY  WRITE 812 00:19:4711 0 EOF\n"
      "2: FLOCK  ADVISORY  WRITE 4242 00:05:88 0 EOF\n"
      "2: -> FLOCK  ADVISORY  WRITE 5151 00:05:88 0 EOF\n"
      "3: OFDLCK ADVISORY  READ  -1 00:05:99 0 EOF\n"
      "4: FLOCK  ADVISORY  WRITE 77 0a:1f:123 0 EOF\n";
  struct Case {
    unsigned major, minor;
    unsigned long inode;
    int self;
    int holder;
    const char* why;
  };
  const Case cases[] = {
      {0, 5, 88, 1, 4242, "the lock's owner, not the process waiting for it"},
      {0, 5, 88, 4242, 0, "our own lock is nobody else's"},
      {0, 5, 99, 1, 0, "an open file description lock names no process"},
      {0x0a, 0x1f, 123, 1, 77, "device numbers are hexadecimal"},
      {0, 5, 89, 1, 0, "another node"},
  };
  for (const Case& c : cases) EXPECT_EQ(LockHolderPid(locks, c.major, c.minor, c.inode, c.self), c.holder) << c.why;
  EXPECT_EQ(LockHolderPid("", 0, 5, 88, 1), 0);
  EXPECT_EQ(LockHolderPid("garbage\n1: FLOCK\n", 0, 5, 88, 1), 0);
}

pid_t Spawn(const std::vector<std::string>& argv) {
  std::vector<std::string> words = argv;
  std::vector<char*> args;
  for (std::string& w : words) args.push_back(w.data());
  args.push_back(nullptr);
  // A group of its own, so that Stop also ends what it started (flock's
  // command keeps the lock).
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  if (::posix_spawn(&pid, args[0], nullptr, &attributes, args.data(), environ) != 0) pid = -1;
  posix_spawnattr_destroy(&attributes);
  return pid;
}

void Stop(pid_t pid) {
  ::kill(-pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

// Waits (bounded) until `done`.
template <class F>
bool Eventually(F done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST(PortRefusalTest, APortAnotherProgramHoldsNamesThatProgram) {
  struct Case {
    std::vector<std::string> holder;
    const char* name;
  };
  serialtest::PtyPair pty;
  const std::string path = pty.path();
  const Case cases[] = {
      {{"/usr/bin/flock", path, "/bin/sleep", "30"}, "flock"},
      {{"/bin/sh", "-c", "exec /bin/sleep 30 <" + path}, "sleep"},
  };
  for (const Case& c : cases) {
    if (::access(c.holder[0].c_str(), X_OK) != 0) continue;
    const pid_t holder = Spawn(c.holder);
    ASSERT_GT(holder, 0);
    PortRefusal why;
    // The shell opens the port before it becomes the program it names.
    EXPECT_TRUE(Eventually([&] {
      why = DiagnosePortRefusal(path);
      return why.reason == PortRefusal::Reason::InUse && why.holder == c.name;
    })) << c.name;
    EXPECT_EQ(why.holder, c.name);
    Stop(holder);
  }
  EXPECT_TRUE(Eventually([&] { return DiagnosePortRefusal(path).reason == PortRefusal::Reason::None; }))
      << "nobody holds it any more";
  EXPECT_EQ(DiagnosePortRefusal("/dev/no-such-port").reason, PortRefusal::Reason::None);
}

// Runs `check` in a child that is user `uid` with only the groups given,
// and answers what it wrote (one line).
std::string AsUser(uid_t uid, gid_t gid, const std::vector<gid_t>& groups, const std::string& device) {
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    std::string line = "cannot drop rights";
    if (::setgroups(groups.size(), groups.data()) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0) {
      const PortRefusal why = DiagnosePortRefusal(device);
      const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
      const char* reason = why.reason == PortRefusal::Reason::NoPermission ? "no-permission"
                           : why.reason == PortRefusal::Reason::InUse    ? "in-use"
                                                                          : "none";
      line = std::string(reason) + " " + why.group + (fd >= 0 ? " opened" : " refused");
    }
    (void)!::write(out[1], line.data(), line.size());
    ::_exit(0);
  }
  ::close(out[1]);
  std::string line;
  char buffer[128];
  ssize_t n = 0;
  while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) line.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  ::waitpid(child, nullptr, 0);
  return line;
}

TEST(PortRefusalTest, AUserOutsideTheDevicesGroupIsToldTheGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const ::group* dialout = ::getgrnam("dialout");
  if (dialout == nullptr) GTEST_SKIP() << "no dialout group";
  const gid_t group = dialout->gr_gid;
  serialtest::PtyPair pty;
  const std::string path = pty.path();
  ASSERT_EQ(::chown(path.c_str(), 0, group), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0660), 0);
  constexpr uid_t kNobody = 65534;
  EXPECT_EQ(AsUser(kNobody, kNobody, {}, path), "no-permission dialout refused");
  EXPECT_EQ(AsUser(kNobody, kNobody, {group}, path), "none  opened") << "in the group, the port opens";
}

}  // namespace
}  // namespace plat
