/*
 * Connects to a pipe server's Unix-domain socket and turns the outcomes of connect and recv into
 * Windows-style error codes. Connect yields an object only after the name has resolved, the
 * connection stands and the peer's user has been checked. From then on waiting and reading work on
 * the same non-blocking descriptor, and ReadWait is a wait followed by one Read.
 */
#include "platform/ipc/NamedPipeClient.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "platform/ipc/ObjectName.h"
#include "platform/ipc/UnixSocket.h"

namespace plat {

namespace {

std::unique_ptr<NamedPipeClient> NamedPipeClientFail(ErrorCode code) {
  SetLastError(code);
  return nullptr;
}

ErrorCode ConnectError(int e) {
  switch (e) {
    case ENOENT:
    case ECONNREFUSED: return err::FileNotFound;  // no server, or a dead one's socket
    // On a non-blocking Unix-domain socket this means the server's listen queue is full.
    case EAGAIN: return err::PipeBusy;
    default: return ErrorFromErrno(e);
  }
}

}  // namespace

// The base is initialised before socket_, so fd.get() is read while fd still owns the descriptor;
// the move follows.
NamedPipeClient::NamedPipeClient(UniqueFd fd) noexcept : DescriptorReady(fd.get(), POLLIN), socket_(std::move(fd)) {}

std::unique_ptr<NamedPipeClient> NamedPipeClient::Connect(std::string_view pipeName) {
  const ObjectLocation where = LocatePipe(ObjectKind::Pipe, pipeName);
  if (where.error) return NamedPipeClientFail(where.error);
  sockaddr_un address{};
  socklen_t length = 0;
  if (!MakeSocketAddress(where.path.native(), address, length)) return NamedPipeClientFail(err::FilenameExcedRange);
  // Non-blocking, so that a server that does not take viewers gives "busy"
  // instead of a connect that hangs.
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return NamedPipeClientFail(ErrorFromErrno(errno));
  int rc;
  do {
    rc = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), length);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return NamedPipeClientFail(ConnectError(errno));
  if (!PeerIsSameUser(fd.get())) return NamedPipeClientFail(err::AccessDenied);
  SetLastError(err::Success);
  return std::unique_ptr<NamedPipeClient>(new NamedPipeClient(std::move(fd)));
}

NamedPipeClient::ReadResult NamedPipeClient::Read(std::span<std::byte> buffer) {
  // recv with a length of zero returns 0, which is taken below as the end of the stream.
  if (buffer.empty()) return {0, err::InvalidParameter};
  for (;;) {
    const ssize_t n = ::recv(socket_.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (n > 0) return {static_cast<std::size_t>(n), err::Success};
    if (n == 0) return {0, err::BrokenPipe};
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return {0, err::NoData};
    if (errno == ECONNRESET) return {0, err::BrokenPipe};
    return {0, ErrorFromErrno(errno)};
  }
}

NamedPipeClient::ReadResult NamedPipeClient::ReadWait(std::span<std::byte> buffer, std::uint32_t timeoutMs) {
  const WaitResult waited = WaitOne(*this, timeoutMs);
  if (waited == kWaitTimeout) return {0, err::WaitTimeout};
  if (waited != kWaitObject0) return {0, LastError()};
  // A wake-up does not promise data: when the server has closed and all is read, this returns
  // err::BrokenPipe.
  return Read(buffer);
}

}  // namespace plat
