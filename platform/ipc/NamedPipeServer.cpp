/*
 * Offers an outbound byte stream to connected viewers over a non-blocking Unix-domain listener.
 * Create claims the name through a lock file and binds the socket while that file's gate is held;
 * the lock is kept until the destructor has removed the socket. Service and Write do the work on
 * the calling thread: both drop closed viewers, accept waiting ones and send a viewer's leftover
 * bytes before new ones. The viewer list is guarded by mutex_, which the methods ending in Locked
 * expect to be held.
 */
#include "platform/ipc/NamedPipeServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/ipc/ObjectName.h"
#include "platform/ipc/UnixSocket.h"

namespace plat {

namespace {

// Connections that may queue between two accepts; past that a non-blocking connect fails with
// EAGAIN, which NamedPipeClient reports as err::PipeBusy.
constexpr int kBacklog = 8;

std::unique_ptr<NamedPipeServer> NamedPipeServerFail(ErrorCode code) {
  SetLastError(code);
  return nullptr;
}

// Binds and listens at path, replacing a socket a dead server left there.
ErrorCode Listen(const std::string& path, UniqueFd& listener) {
  struct stat st {};
  // bind fails when the path exists, so an old entry must go first. lstat looks at a link itself,
  // as unlink does, not at its target.
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return err::AccessDenied;
    if (::unlink(path.c_str()) != 0) return ErrorFromErrno(errno);
  }
  sockaddr_un address{};
  socklen_t length = 0;
  if (!MakeSocketAddress(path, address, length)) return err::FilenameExcedRange;
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return ErrorFromErrno(errno);
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) return ErrorFromErrno(errno);
  if (::listen(fd.get(), kBacklog) != 0) {
    // Taken before unlink, which may change errno.
    const ErrorCode e = ErrorFromErrno(errno);
    ::unlink(path.c_str());
    return e;
  }
  listener = std::move(fd);
  return err::Success;
}

// No events are requested because poll reports hang-up and errors regardless. If poll itself fails
// the viewer is kept, and a later send decides.
bool IsGone(int fd) {
  pollfd p{fd, 0, 0};
  if (::poll(&p, 1, 0) < 0) return false;
  return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace

NamedPipeServer::NamedPipeServer(std::unique_ptr<NamedObjectFile> lock, std::string socketPath, UniqueFd listener,
                                 const Options& options) noexcept
    : lock_(std::move(lock)), socketPath_(std::move(socketPath)), listener_(std::move(listener)), options_(options) {}

std::unique_ptr<NamedPipeServer> NamedPipeServer::Create(std::string_view pipeName, const Options& options) {
  if (options.maxClients == 0 || options.outBufferSize == 0) return NamedPipeServerFail(err::InvalidParameter);
  const ObjectLocation socketAt = LocatePipe(ObjectKind::Pipe, pipeName);
  if (socketAt.error) return NamedPipeServerFail(socketAt.error);
  const ObjectLocation lockAt = LocatePipe(ObjectKind::PipeLock, pipeName);
  if (lockAt.error) return NamedPipeServerFail(lockAt.error);

  UniqueFd listener;
  auto setup = [&](int, bool created) -> ErrorCode {
    // Not created means another server holds presence on the lock file, so its socket must not be
    // unlinked by Listen.
    if (!created) return err::PipeBusy;
    return Listen(socketAt.path.native(), listener);
  };
  NamedObjectFile::Result lock = NamedObjectFile::Open(lockAt.path, NamedObjectFile::Disposition::CreateOrOpen, setup);
  if (!lock.file) return NamedPipeServerFail(lock.error);
  SetLastError(err::Success);
  return std::unique_ptr<NamedPipeServer>(
      new NamedPipeServer(std::move(lock.file), socketAt.path.native(), std::move(listener), options));
}

NamedPipeServer::~NamedPipeServer() {
  {
    // A last try for viewers that are behind; one that is still a buffer
    // behind sees its last message end unterminated.
    std::lock_guard lock(mutex_);
    for (Client& client : clients_) (void)FlushLocked(client);
  }
  // Locks mutex_ itself; std::mutex is not recursive, so the block above has to end first.
  DisconnectAll();
  listener_.Reset();
  // Still holding the pipe's lock file: no new server can have bound here yet.
  ::unlink(socketPath_.c_str());
}

std::size_t NamedPipeServer::Service() {
  std::lock_guard lock(mutex_);
  DropGoneLocked();
  for (auto it = clients_.begin(); it != clients_.end();) {
    if (FlushLocked(*it)) ++it;
    else it = clients_.erase(it);
  }
  // Comes last, so that places freed by the two steps above can be filled in the same call.
  AcceptLocked();
  return clients_.size();
}

std::size_t NamedPipeServer::ClientCount() const {
  std::lock_guard lock(mutex_);
  return clients_.size();
}

void NamedPipeServer::DisconnectAll() {
  std::lock_guard lock(mutex_);
  clients_.clear();
}

void NamedPipeServer::AcceptLocked() {
  for (;;) {
    UniqueFd fd(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!fd) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // EAGAIN: nobody else waiting; other errors: try again next time
    }
    // Going on instead of stopping empties the queue: with maxClients 1 and one viewer connected,
    // a second is accepted and closed as fd leaves scope.
    if (!PeerIsSameUser(fd.get()) || clients_.size() >= options_.maxClients) continue;  // closed at once
    // Linux doubles the size it is given, so the cap keeps the doubled value within an int.
    const int size = static_cast<int>(std::min<std::size_t>(options_.outBufferSize, INT_MAX / 2));
    (void)::setsockopt(fd.get(), SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    clients_.push_back(Client{std::move(fd), {}});
  }
}

void NamedPipeServer::DropGoneLocked() {
  std::erase_if(clients_, [](const Client& c) { return IsGone(c.fd.get()); });
}

// True means the viewer stays, not that pending is empty: a full socket buffer also gives true, so
// SendLocked checks pending afterwards.
bool NamedPipeServer::FlushLocked(Client& client) {
  while (!client.pending.empty()) {
    const ssize_t n =
        ::send(client.fd.get(), client.pending.data(), client.pending.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    client.pending.erase(client.pending.begin(), client.pending.begin() + n);
  }
  return true;
}

NamedPipeServer::SendOutcome NamedPipeServer::SendLocked(Client& client, std::span<const std::byte> message) {
  if (!FlushLocked(client)) return SendOutcome::Gone;
  if (!client.pending.empty()) return SendOutcome::Missed;
  std::size_t sent = 0;
  while (sent < message.size()) {
    const ssize_t n =
        ::send(client.fd.get(), message.data() + sent, message.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return SendOutcome::Gone;
      break;
    }
    sent += static_cast<std::size_t>(n);
  }
  // Nothing went out, so skipping the message leaves the stream whole. If 60 of 100 bytes had
  // gone, the other 40 would become pending and the result would be Sent.
  if (sent == 0 && !message.empty()) return SendOutcome::Missed;
  // Part of the message went out: the rest must follow before anything else,
  // or the viewer's stream would be cut in the middle of a message.
  client.pending.assign(message.begin() + static_cast<std::ptrdiff_t>(sent), message.end());
  return SendOutcome::Sent;
}

std::size_t NamedPipeServer::Write(std::span<const std::byte> message) {
  std::lock_guard lock(mutex_);
  DropGoneLocked();
  AcceptLocked();
  std::size_t reached = 0;
  for (auto it = clients_.begin(); it != clients_.end();) {
    const SendOutcome outcome = SendLocked(*it, message);
    if (outcome == SendOutcome::Gone) {
      it = clients_.erase(it);
      continue;
    }
    if (outcome == SendOutcome::Sent) ++reached;
    ++it;
  }
  return reached;
}

}  // namespace plat
