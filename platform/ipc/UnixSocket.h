#pragma once
// Small helpers shared by both ends of a named pipe.
#include <sys/socket.h>
#include <sys/un.h>

#include <string_view>

namespace plat {

// The address of a socket file; false when the path does not fit.
[[nodiscard]] bool MakeSocketAddress(std::string_view path, sockaddr_un& address, socklen_t& length) noexcept;

// Whether the process at the other end of a connected socket runs as our
// effective user (by the credentials the kernel recorded at connect time).
[[nodiscard]] bool PeerIsSameUser(int fd) noexcept;

}  // namespace plat
