// The suite's link helper: the one program of the suite that holds
// CAP_NET_ADMIN (a file capability set by the install step), so that a
// desktop user's dial-up link can have its network interface.
//
// Started by the dial-up code with its standard input a Unix socket and
// the link's values on the command line (LinkSetup.h's form, nothing
// else), it makes a TUN interface owned by the calling user with those
// addresses, the default route and name servers when asked, and hands the
// interface's descriptor back over the socket with one line:
//   "ok <interface> <note>"    the note: why the resolver was not told, or ""
//   "error <errno> <text>"     nothing was made
// Then it waits. When the socket closes (the hang-up, or the caller died)
// or it is told to stop (SIGTERM, SIGHUP, SIGINT) it takes everything back
// and ends. It runs no program but the system's resolvconf, takes no path
// and touches no interface but its own.
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ras/LinkSetup.h"

namespace {

constexpr int kCaller = 0;

bool Reply(const std::string& line, int fd) {
  msghdr message{};
  iovec part{const_cast<char*>(line.data()), line.size()};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (fd >= 0) {
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
  }
  return ::sendmsg(kCaller, &message, MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
}

// One line of text: no line breaks from a note into the answer.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  // Nothing of the caller's environment reaches what this program does, and
  // it holds none of the caller's other descriptors (a modem's port kept
  // open here would outlive the caller).
  ::clearenv();
  (void)::syscall(SYS_close_range, 3U, ~0U, 0U);
  ::signal(SIGPIPE, SIG_IGN);
  struct stat caller {};
  if (::fstat(kCaller, &caller) != 0 || !S_ISSOCK(caller.st_mode)) {
    std::fputs("nuvlinkhelper: started by the dial-up code only (its standard input is not a socket)\n", stderr);
    return 2;
  }
  std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::string why;
  const std::optional<plat::ras::LinkRequest> request = plat::ras::ParseLinkHelperArguments(arguments, &why);
  if (!request) {
    (void)Reply("error " + std::to_string(EINVAL) + " refused: " + OneLine(why) + "\n", -1);
    return 2;
  }
  // A caller gone between the start and here still ends this program.
  (void)::prctl(PR_SET_PDEATHSIG, SIGTERM);
  sigset_t stops;
  sigemptyset(&stops);
  for (const int s : {SIGTERM, SIGHUP, SIGINT}) sigaddset(&stops, s);
  (void)::sigprocmask(SIG_BLOCK, &stops, nullptr);
  const int signals = ::signalfd(-1, &stops, SFD_CLOEXEC);

  int error = 0;
  std::unique_ptr<plat::ras::LinkSetup> link = plat::ras::LinkSetup::Bring(*request, ::getuid(), &why, &error);
  if (!link) {
    (void)Reply("error " + std::to_string(error) + " " + OneLine(why) + "\n", -1);
    return 1;
  }
  if (!Reply("ok " + link->tun().name() + " " + OneLine(link->resolverNote()) + "\n", link->tun().fd())) return 1;

  // The link lasts as long as the caller's end of the socket.
  while (true) {
    pollfd waits[2] = {{kCaller, POLLIN, 0}, {signals, POLLIN, 0}};
    if (::poll(waits, signals >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (signals >= 0 && (waits[1].revents & POLLIN) != 0) break;
    if ((waits[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) break;
    if ((waits[0].revents & POLLIN) != 0) {
      char ignored[64];
      const ssize_t n = ::read(kCaller, ignored, sizeof ignored);
      if (n <= 0) break;
    }
  }
  link.reset();
  return 0;
}
