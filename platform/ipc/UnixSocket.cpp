/*
 * Fills a socket address from a path and checks the user of a connected peer; both report failure
 * as false.
 */
#include "platform/ipc/UnixSocket.h"

#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace plat {

bool MakeSocketAddress(std::string_view path, sockaddr_un& address, socklen_t& length) noexcept {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // 107 bytes pass and 108 fail, since the cleared array must keep a zero byte as terminator.
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  return true;
}

bool PeerIsSameUser(int fd) noexcept {
  ucred cred{};
  socklen_t size = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || size != sizeof cred) return false;
  return cred.uid == ::geteuid();
}

}  // namespace plat
