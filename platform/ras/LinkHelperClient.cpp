/*
 * Starts the link helper as a child process and takes over the network interface it makes. Find
 * settles which program to run, Start spawns it with one end of a socket pair as its standard
 * input, and ReceiveAnswer reads its answer line together with the interface's descriptor. The
 * client then owns the socket, the child and the interface, and its destructor releases all three,
 * so the link lasts as long as the object.
 */
#include "platform/ras/LinkHelperClient.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/clock/Clock.h"
#include "platform/library/TrustedPath.h"
#include "platform/registry/RegKey.h"

namespace plat::ras {
namespace {

constexpr std::uint32_t kAnswerMs = 15000;
constexpr std::uint32_t kEndMs = 5000;

bool WaitReadable(int fd, std::uint32_t ms) {
  pollfd wait{fd, POLLIN, 0};
  int n = 0;
  while ((n = ::poll(&wait, 1, static_cast<int>(ms))) < 0 && errno == EINTR) {
  }
  return n > 0;
}

// Waits for the helper's end (`ms` at most); whether it ended.
bool Reap(int pid, std::uint32_t ms) {
  const std::uint64_t end = TickCount64() + ms;
  while (true) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    // ECHILD means there is no such child left to wait for, for example because it was already
    // collected elsewhere, so it counts as ended.
    if (done == pid || (done < 0 && errno == ECHILD)) return true;
    if (TickCount64() >= end) return false;
    ::usleep(10000);
  }
}

}  // namespace

int LinkHelperClient::ReceiveAnswer(int socket, std::uint32_t waitMs, std::string* answer) {
  answer->clear();
  char text[512] = {};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  iovec part{text, sizeof text - 1};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t got = -1;
  if (WaitReadable(socket, waitMs)) {
    // The close-on-exec flag is set as the descriptor arrives, so a program spawned by another
    // thread at that moment does not inherit the interface.
    while ((got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
    }
  }
  int fd = -1;
  // The control headers are the kernel's only after a successful receive, hence the test of got in
  // the loop's condition.
  for (cmsghdr* h = CMSG_FIRSTHDR(&message); got > 0 && h != nullptr; h = CMSG_NXTHDR(&message, h)) {
    if (h->cmsg_level == SOL_SOCKET && h->cmsg_type == SCM_RIGHTS && h->cmsg_len == CMSG_LEN(sizeof(int))) {
      // If several descriptors came, the last is kept and the earlier ones are closed, so none
      // leaks.
      if (fd >= 0) ::close(fd);
      std::memcpy(&fd, CMSG_DATA(h), sizeof fd);
    }
  }
  answer->assign(text, got > 0 ? static_cast<std::size_t>(got) : 0);
  while (!answer->empty() && (answer->back() == '\n' || answer->back() == '\r')) answer->pop_back();
  return fd;
}

std::optional<std::string> LinkHelperClient::Find(std::string* why) {
  std::filesystem::path program;
  const RegKey settings = RegKey::Open(HKeyLocalMachine, "Software\\NUV\\Platform\\Ras");
  // An empty setting counts as none and falls through to the program's own folder.
  if (settings && !settings.GetString("LinkHelper").empty()) {
    program = settings.GetString("LinkHelper");
  } else {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
      *why = "the running program's folder is not known";
      return std::nullopt;
    }
    program = self.parent_path() / "nuvlinkhelper";
  }
  std::filesystem::path resolved;
  std::string reason;
  if (CheckTrustedCodePath(program, resolved, reason) != err::Success) {
    *why = program.string() + ": " + reason;
    return std::nullopt;
  }
  // The path that the check resolved is returned, not the one configured.
  return resolved.string();
}

std::unique_ptr<LinkHelperClient> LinkHelperClient::Start(const std::string& program, const LinkRequest& request,
                                                          std::string* why, int* error) {
  *error = 0;
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    *why = std::string("no socket for the link helper: ") + std::strerror(errno);
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both socket ends are close-on-exec, but the copy made at descriptor 0 is not. The helper so
  // holds only its own end, and sees the end of the stream once this process closes the other.
  posix_spawn_file_actions_adddup2(&actions, pair[1], 0);
  std::vector<std::string> arguments = LinkHelperArguments(request);
  arguments.insert(arguments.begin(), program);
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  char* environment[] = {nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environment);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pair[1]);
  if (spawned != 0) {
    ::close(pair[0]);
    *error = spawned;
    *why = program + " cannot be started: " + std::strerror(spawned);
    if (spawned == EACCES) *why += " (only the members of its group may run it)";
    return nullptr;
  }
  // From here the client owns the socket and the child: each early return below runs the
  // destructor, which closes the one and waits for the other.
  std::unique_ptr<LinkHelperClient> client(new LinkHelperClient(pair[0], pid));

  std::string answer;
  const int fd = ReceiveAnswer(client->socket_, kAnswerMs, &answer);
  const bool got = !answer.empty();
  if (answer.rfind("ok ", 0) != 0 || fd < 0) {
    // A descriptor without an "ok " line has no owner yet and must be closed here.
    if (fd >= 0) ::close(fd);
    if (answer.rfind("error ", 0) == 0) {
      // "error 1 not permitted" has its second space at 7, so the code is "1" and the text starts
      // at 8. Without that space the rest is all code and the text is empty.
      const std::size_t text = answer.find(' ', 6);
      *error = std::atoi(answer.substr(6, text == std::string::npos ? std::string::npos : text - 6).c_str());
      *why = "the link helper: " + (text == std::string::npos ? std::string() : answer.substr(text + 1));
    } else {
      *why = !got ? "the link helper did not answer" : "the link helper ended without an interface";
    }
    return nullptr;
  }
  const std::string rest = answer.substr(3);
  // "ok nuvppp0 some note" leaves "nuvppp0 some note": the name ends at the first space and the
  // rest is the note. With no space the whole rest is the name.
  const std::size_t space = rest.find(' ');
  client->tun_ = TunInterface::Adopt(fd, rest.substr(0, space));
  client->note_ = space == std::string::npos ? "" : rest.substr(space + 1);
  return client;
}

LinkHelperClient::~LinkHelperClient() {
  // The interface's descriptor first, so that the interface is gone once
  // the helper has closed its own.
  tun_.reset();
  ::close(socket_);
  if (!Reap(pid_, kEndMs)) {
    ::kill(pid_, SIGKILL);
    (void)Reap(pid_, kEndMs);
  }
}

}  // namespace plat::ras
