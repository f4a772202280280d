/*
 * Lets other processes of the same user find this process's windows and send messages to them over
 * a Unix-domain socket. Publish starts a listening thread with the first class and writes a file
 * entry per class; Withdraw removes the entry and stops the thread with the last one. Listen
 * accepts connections and gives each accepted one under the limit a worker thread, where Serve
 * reads a request, Handle acts on it and Answer replies. mutex_ guards the published classes,
 * listener and connections, and StopLocked lets go of it while it joins threads, so its callers
 * must expect state to change across that call.
 */
#include "platform/messages/MessageEndpoint.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "platform/clock/Clock.h"
#include "platform/messages/Dispatcher.h"
#include "platform/messages/EndpointNames.h"
#include "platform/messages/Messages.h"
#include "platform/messages/MessagesFolder.h"
#include "platform/messages/WindowTable.h"
#include "platform/sync/DescriptorReady.h"

namespace plat {

namespace {

WireReply Status(ErrorCode status, std::int64_t value = 0) { return WireReply{status, value}; }

ErrorCode WriteEntry(const std::filesystem::path& path, std::string_view className) {
  // O_TRUNC reuses an entry left under the same name, and O_NOFOLLOW makes the open fail if that
  // name is a symbolic link.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return ErrorFromErrno(errno);
  // The full name, for whoever looks at the folder; finders read only the file name.
  const ssize_t n = ::write(fd, className.data(), className.size());
  // Saved before close, which may overwrite errno.
  const int writeErrno = errno;
  ::close(fd);
  if (n != static_cast<ssize_t>(className.size())) {
    ::unlink(path.c_str());
    // A short write sets no errno, so it is reported as EIO.
    return ErrorFromErrno(n < 0 ? writeErrno : EIO);
  }
  return err::Success;
}

WireReply SendToWindow(const WireRequest& request, const UnixSocket& client) {
  LParam lParam = request.lParam;
  CopyData copy;
  if (request.hasCopyData) {
    copy.dwData = request.copyDataTag;
    copy.cbData = static_cast<std::uint32_t>(request.payload.size());
    copy.lpData = request.payload.empty() ? nullptr : request.payload.data();
    lParam = reinterpret_cast<LParam>(&copy);
  }
  // The sender hanging up (it gave up, or ended) makes its send pointless.
  DescriptorReady hungUp(client.fd(), POLLIN);
  const std::uint32_t timeout = request.timeoutMs == WireFormat::kNoTimeout ? kInfinite : request.timeoutMs;
  LResult result = 0;
  // The wait ends with the window's result, the sender's time-out, or hungUp. StopLocked uses
  // hungUp too: shutting down reading makes the descriptor readable, and the send ends with
  // err::OperationAborted.
  const ErrorCode e =
      Dispatcher::SendLocal(request.hwnd, request.message, request.wParam, lParam, timeout, &hungUp, result);
  return Status(e, result);
}

WireReply Handle(const WireRequest& request, const UnixSocket& client) {
  if (request.kind == WireKind::Find) {
    const std::optional<std::string_view> title =
        request.hasTitle ? std::optional<std::string_view>(request.title) : std::nullopt;
    return Status(err::Success, static_cast<std::int64_t>(FindLocalWindow(request.className, title, true).value));
  }
  // Requests name windows of this process only: an endpoint relays nothing.
  if (!WindowTable::IsLocal(request.hwnd)) {
    // For IsWindow a foreign or null handle is an ordinary "no", not an error.
    return request.kind == WireKind::IsWindow ? Status(err::Success, 0) : Status(err::InvalidWindowHandle);
  }
  switch (request.kind) {
    case WireKind::IsWindow:
      return Status(err::Success, IsWindow(request.hwnd) ? 1 : 0);
    case WireKind::Post:
      if (PostMessage(request.hwnd, request.message, request.wParam, request.lParam)) return Status(err::Success);
      return Status(LastError());
    case WireKind::Send:
      // Without the bytes, lParam would be a pointer from the sender's address space, which means
      // nothing in this process.
      if (request.message == WM_COPYDATA && !request.hasCopyData) return Status(err::InvalidData);
      return SendToWindow(request, client);
    default:
      return Status(err::InvalidData);
  }
}

void Answer(const UnixSocket& client, const WireReply& reply) {
  (void)client.WriteAll(WireFormat::EncodeReply(reply));
}

}  // namespace

MessageEndpoint& MessageEndpoint::Instance() {
  // Never destroyed, so the exit handler and threads still running can use it while other statics
  // are torn down.
  static MessageEndpoint* const endpoint = new MessageEndpoint;
  return *endpoint;
}

void MessageEndpoint::Serve(const UnixSocket& client) {
  if (!UnixSocket::IsSameUser(client.Peer(), ::geteuid())) {
    Answer(client, Status(err::AccessDenied));
    return;
  }
  WireHeader header;
  std::vector<std::uint8_t> body;
  const ErrorCode e = client.ReadFrame(header, body);
  // Only a malformed frame is answered; after another read failure the connection ends without a
  // reply.
  if (e == err::InvalidData) Answer(client, Status(err::InvalidData));
  if (e != err::Success) return;
  const auto request = WireFormat::DecodeRequest(header.kind, body);
  if (!request) {
    Answer(client, Status(err::InvalidData));
    return;
  }
  Answer(client, Handle(*request, client));
}

ErrorCode MessageEndpoint::Publish(std::string_view className) {
  std::unique_lock lock(mutex_);
  const std::string folded = EndpointNames::FoldCase(className);
  // Comes before the duplicate check, so publishing a known class again still moves everything
  // when the root has changed.
  if (const ErrorCode e = FollowRootLocked(lock); e != err::Success) return e;
  if (published_.count(folded) != 0) return err::Success;
  if (!listener_) {
    if (const ErrorCode e = StartLocked(); e != err::Success) return e;
  }
  ErrorCode e = err::Success;
  const auto folder = MessagesFolder::ClassPath(className, true, e);
  if (e == err::Success) {
    const auto entry = folder / EndpointNames::ProcessEntry(WindowTable::ProcessTag());
    e = WriteEntry(entry, className);
    if (e == err::Success) published_.emplace(folded, Published{std::string(className), entry});
  }
  // Without this, a listener started for a class whose entry could not be written would run on
  // with nothing published.
  if (e != err::Success && published_.empty()) StopLocked(lock);
  return e;
}

ErrorCode MessageEndpoint::FollowRootLocked(std::unique_lock<std::mutex>& lock) {
  // With no listener there is nothing to move; StartLocked works out the current path itself.
  if (!listener_) return err::Success;
  ErrorCode e = err::Success;
  const auto socketPath = MessagesFolder::SocketPath(WindowTable::ProcessTag(), e);
  // If no path can be had, the listener stays where it is.
  if (socketPath.empty() || socketPath == socketPath_) return err::Success;
  // Another data root: peers started under it look for this process there.
  for (const auto& [folded, p] : published_) ::unlink(p.entry.c_str());
  StopLocked(lock);
  // The stop let go of the lock: another publish may have started it anew.
  if (!listener_) {
    if (e = StartLocked(); e != err::Success) {
      // The entry files are already unlinked, so the map must not go on claiming them.
      published_.clear();
      return e;
    }
  }
  for (auto it = published_.begin(); it != published_.end();) {
    ErrorCode entryError = err::Success;
    const auto folder = MessagesFolder::ClassPath(it->second.className, true, entryError);
    if (entryError == err::Success) {
      it->second.entry = folder / EndpointNames::ProcessEntry(WindowTable::ProcessTag());
      entryError = WriteEntry(it->second.entry, it->second.className);
    }
    // A class whose entry cannot be written in the new folder is dropped, while the others stay
    // published and the move still counts as a success.
    it = entryError == err::Success ? std::next(it) : published_.erase(it);
  }
  return err::Success;
}

void MessageEndpoint::Withdraw(std::string_view className) {
  std::unique_lock lock(mutex_);
  const auto it = published_.find(EndpointNames::FoldCase(className));
  if (it == published_.end()) return;
  ::unlink(it->second.entry.c_str());
  // The entry file goes before the listener stops, so finders are not led to a socket that is
  // about to close.
  published_.erase(it);
  if (published_.empty()) StopLocked(lock);
}

ErrorCode MessageEndpoint::StartLocked() {
  ErrorCode e = err::Success;
  socketPath_ = MessagesFolder::SocketPath(WindowTable::ProcessTag(), e);
  if (socketPath_.empty()) return e;
  auto listener = std::make_shared<UnixSocket>(UnixSocket::Listen(socketPath_, e));
  if (e != err::Success) return e;
  if (::pipe2(stopPipe_, O_CLOEXEC) != 0) {
    e = ErrorFromErrno(errno);
    ::unlink(socketPath_.c_str());
    return e;
  }
  // Set only once both socket and pipe exist, so a failure above leaves listener_ null and a later
  // Publish can try again.
  listener_ = listener;
  // The thread holds its own listener reference and a copy of the descriptor, because StopLocked
  // resets the members while Listen may still be using them.
  listenThread_ = std::thread([this, listener, stopFd = stopPipe_[0]] { Listen(listener, stopFd); });
  // A static initialiser runs once, so restarting the listener does not register the exit handler
  // again.
  static const bool cleanupAtExit = [] {
    // A process that ends without unregistering its classes removes its files
    // here; if it is killed instead, finders clean up after it.
    std::atexit([] {
      MessageEndpoint& self = Instance();
      std::lock_guard exitLock(self.mutex_);
      for (const auto& [name, published] : self.published_) ::unlink(published.entry.c_str());
      if (self.listener_) ::unlink(self.socketPath_.c_str());
    });
    return true;
  }();
  (void)cleanupAtExit;
  return err::Success;
}

void MessageEndpoint::StopLocked(std::unique_lock<std::mutex>& lock) {
  if (!listener_) return;
  // The file goes first, while the lock keeps a new listener from taking its name.
  ::unlink(socketPath_.c_str());
  // Nobody reads this byte, so the pipe stays readable and Listen sees it even if it was busy
  // accepting when the byte was written.
  const char stop = 1;
  (void)!::write(stopPipe_[1], &stop, 1);
  std::thread listenThread = std::move(listenThread_);
  std::vector<Connection> connections = std::move(connections_);
  connections_.clear();
  // Requests still being read, and sends still waiting for a window, end
  // now; answers already made still reach their senders (a post that
  // worked is not reported as failed because this process is ending).
  for (const Connection& c : connections) c.socket->ShutdownReading();
  // The members are cleared under the lock so that a new StartLocked can fill them. The
  // descriptors themselves are closed after the join, since Listen may still poll the read end and
  // a closed number could be reused.
  const int pipeRead = stopPipe_[0];
  const int pipeWrite = stopPipe_[1];
  stopPipe_[0] = stopPipe_[1] = -1;
  listener_.reset();
  // Joining under the lock would deadlock: Listen takes mutex_ to record a connection, and a
  // worker takes it to mark itself finished.
  lock.unlock();
  listenThread.join();
  for (Connection& c : connections) c.thread.join();
  ::close(pipeRead);
  ::close(pipeWrite);
  lock.lock();
}

void MessageEndpoint::Listen(std::shared_ptr<UnixSocket> listener, int stopFd) {
  for (;;) {
    pollfd fds[2] = {{listener->fd(), POLLIN, 0}, {stopFd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Checked before the listener, so a stop wins over a connection that is waiting.
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    ErrorCode e = err::Success;
    auto client = std::make_shared<UnixSocket>(listener->Accept(e));
    if (e != err::Success) {
      // Out of descriptors, say: do not spin on a listener that stays readable.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    std::lock_guard lock(mutex_);
    // Finished workers are removed before counting, so they do not use up places under
    // kMaxConnections.
    ReapLocked();
    if (connections_.size() >= kMaxConnections) {
      Answer(*client, Status(err::Busy));
      continue;
    }
    auto finished = std::make_shared<bool>(false);
    // A quick worker cannot mark itself finished before its Connection is recorded, because this
    // thread holds mutex_ until the end of the round.
    std::thread worker([this, client, finished] {
      Serve(*client);
      std::lock_guard doneLock(mutex_);
      *finished = true;
    });
    connections_.push_back(Connection{client, std::move(worker), finished});
  }
}

void MessageEndpoint::ReapLocked() {
  for (auto it = connections_.begin(); it != connections_.end();) {
    if (!*it->finished) {
      ++it;
      continue;
    }
    // The worker sets the flag as its last act under mutex_, which is held here, so it needs the
    // lock no more and the join is short.
    it->thread.join();
    it = connections_.erase(it);
  }
}

}  // namespace plat
