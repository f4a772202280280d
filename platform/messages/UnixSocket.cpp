/*
 * Wraps blocking stream sockets named by file system paths and moves whole frames over them.
 * Connect and Listen produce the two ends, Accept gives one socket per client, and WriteAll and
 * ReadFrame carry the bytes. Connected sockets get a time-out for each direction; the listener is
 * given none, so Accept can wait indefinitely.
 */
#include "platform/messages/UnixSocket.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace plat {

namespace {

bool FillAddress(const std::filesystem::path& path, sockaddr_un& address) {
  const std::string& text = path.native();
  // An equal length is refused too: the terminating zero needs a byte.
  if (text.size() >= sizeof(address.sun_path)) return false;
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return true;
}

void BoundIo(int fd) {
  timeval tv{};
  tv.tv_sec = UnixSocket::kIoTimeoutMs / 1000;
  tv.tv_usec = (UnixSocket::kIoTimeoutMs % 1000) * 1000;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

UniqueFd NewSocket(ErrorCode& error) {
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) error = ErrorFromErrno(errno);
  return fd;
}

ErrorCode ConnectError(int e) {
  switch (e) {
    case ENOENT: case ENOTDIR: return err::FileNotFound;
    // RemoteWindows::Exchange takes this code to mean a leftover socket file and unlinks it, so no
    // error of a live listener may map to it.
    case ECONNREFUSED: return err::PipeNotConnected;
    case EAGAIN: return err::PipeBusy;  // the listener's backlog is full
    default: return ErrorFromErrno(e);
  }
}

}  // namespace

UnixSocket UnixSocket::Connect(const std::filesystem::path& path, ErrorCode& error) {
  error = err::Success;
  sockaddr_un address{};
  if (!FillAddress(path, address)) {
    error = err::FilenameExcedRange;
    return {};
  }
  UniqueFd fd = NewSocket(error);
  if (!fd) return {};
  // Set before connecting, so that waiting for room in the backlog is bounded as well.
  BoundIo(fd.get());
  int rc;
  do {
    rc = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    error = ConnectError(errno);
    return {};
  }
  return UnixSocket(std::move(fd));
}

UnixSocket UnixSocket::Listen(const std::filesystem::path& path, ErrorCode& error) {
  error = err::Success;
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, ".%08x", std::random_device{}());
  // In the same folder, as rename cannot cross file systems. This name is 10 characters longer
  // than the final one, so with Linux's 108-byte sun_path the final path can have at most 97.
  const std::filesystem::path temporary = path.parent_path() / ("." + path.filename().string() + suffix);
  sockaddr_un address{};
  sockaddr_un finalAddress{};
  if (!FillAddress(temporary, address) || !FillAddress(path, finalAddress)) {
    error = err::FilenameExcedRange;
    return {};
  }
  UniqueFd fd = NewSocket(error);
  if (!fd) return {};
  // The final name appears only once the socket is listening, and the rename replaces a leftover
  // socket in one step.
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd.get(), 16) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
    // Read before unlink, which may change errno.
    error = ErrorFromErrno(errno);
    ::unlink(temporary.c_str());
    return {};
  }
  return UnixSocket(std::move(fd));
}

UnixSocket UnixSocket::Accept(ErrorCode& error) const {
  error = err::Success;
  int client;
  do {
    client = ::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC);
  } while (client < 0 && errno == EINTR);
  if (client < 0) {
    error = ErrorFromErrno(errno);
    return {};
  }
  BoundIo(client);
  return UnixSocket(UniqueFd(client));
}

void UnixSocket::ShutdownReading() const {
  // A recv blocked in another thread returns 0, while the descriptor stays open and its number
  // cannot be reused under that thread.
  if (fd_) ::shutdown(fd_.get(), SHUT_RD);
}

std::optional<PeerIdentity> UnixSocket::Peer() const {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  // The kernel recorded these at the peer's connect or listen call; they are not data the peer
  // sends.
  if (::getsockopt(fd_.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials) {
    return std::nullopt;
  }
  return PeerIdentity{credentials.pid, credentials.uid};
}

ErrorCode UnixSocket::WriteAll(std::span<const std::uint8_t> bytes) const {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // With MSG_NOSIGNAL a closed peer gives an error here instead of a SIGPIPE that would end the
    // process.
    const ssize_t n = ::send(fd_.get(), bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? err::Timeout : ErrorFromErrno(errno);
    done += static_cast<std::size_t>(n);
  }
  return err::Success;
}

ErrorCode UnixSocket::ReadExact(std::span<std::uint8_t> out) const {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::recv(fd_.get(), out.data() + done, out.size() - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? err::Timeout : ErrorFromErrno(errno);
    // The peer closed early, even if part of the bytes had arrived.
    if (n == 0) return err::BrokenPipe;
    done += static_cast<std::size_t>(n);
  }
  return err::Success;
}

ErrorCode UnixSocket::ReadFrame(WireHeader& header, std::vector<std::uint8_t>& body) const {
  std::uint8_t raw[WireFormat::kHeaderSize];
  if (const ErrorCode e = ReadExact(raw); e != err::Success) return e;
  const auto decoded = WireFormat::DecodeHeader(raw);
  if (!decoded) return err::InvalidData;
  // Both outputs change before the body is read, so after a failure they may hold a new header
  // with an incomplete body.
  header = *decoded;
  body.assign(header.bodyLength, 0);
  return ReadExact(body);
}

}  // namespace plat
