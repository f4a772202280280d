/*
 * Makes a TUN interface through the kernel's ioctl calls and moves whole IP packets across its
 * descriptor. Create opens the device, names it, configures it and brings it up last; Adopt wraps
 * a descriptor without configuring its interface. Either way the object owns the descriptor until
 * its destructor closes it, and Read and Write work on it directly.
 */
#include "platform/ras/TunInterface.h"

#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace plat::ras {
namespace {

// The address comes in host order and is turned to network order here. The name is cut to 15
// characters, and the zeroed record supplies the terminator.
bool SetInterfaceAddress(int socketFd, const std::string& name, unsigned long request, std::uint32_t address) {
  ifreq ifr{};
  std::strncpy(ifr.ifr_name, name.c_str(), IFNAMSIZ - 1);
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_addr.s_addr = htonl(address);
  std::memcpy(&ifr.ifr_addr, &in, sizeof in);
  return ::ioctl(socketFd, request, &ifr) == 0;
}

}  // namespace

std::string TunInterface::AddressText(std::uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

std::unique_ptr<TunInterface> TunInterface::Create(std::string_view pattern, std::uint32_t localAddress,
                                                   std::uint32_t peerAddress, std::uint16_t mtu, int* error,
                                                   int owner) {
  auto fail = [error](int e) -> std::unique_ptr<TunInterface> {
    if (error != nullptr) *error = e;
    return nullptr;
  };
  const int fd = ::open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(errno);
  ifreq ifr{};
  // Without IFF_NO_PI the kernel puts a 4-byte header before each packet, and Read and Write would
  // no longer deal in bare IP packets.
  ifr.ifr_flags = IFF_TUN | IFF_NO_PI;
  std::strncpy(ifr.ifr_name, std::string(pattern).c_str(), IFNAMSIZ - 1);
  if (::ioctl(fd, TUNSETIFF, &ifr) != 0) {
    // Saved first because close may change errno.
    const int e = errno;
    ::close(fd);
    return fail(e);
  }
  // User 0 is a real owner, so only negative values mean none.
  if (owner >= 0 && ::ioctl(fd, TUNSETOWNER, static_cast<unsigned long>(owner)) != 0) {
    const int e = errno;
    ::close(fd);
    return fail(e);
  }
  // The kernel has written the real name over the pattern, for example "nuvppp0" for "nuvppp%d".
  // From here the object owns the descriptor, so the later failure returns need no close of their
  // own.
  std::unique_ptr<TunInterface> tun(new TunInterface(fd, std::string(ifr.ifr_name, strnlen(ifr.ifr_name, IFNAMSIZ))));
  {
    // Best effort: a kernel without IPv6 has no such file.
    std::ofstream ipv6("/proc/sys/net/ipv6/conf/" + tun->name_ + "/disable_ipv6");
    if (ipv6) ipv6 << "1\n";
  }
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return fail(errno);
  // The local address goes first, as the peer address and mask are set on an address the interface
  // already has. The chain stops at the first failure, which leaves errno for that step.
  bool ok = SetInterfaceAddress(s, tun->name_, SIOCSIFADDR, localAddress) &&
            SetInterfaceAddress(s, tun->name_, SIOCSIFDSTADDR, peerAddress) &&
            SetInterfaceAddress(s, tun->name_, SIOCSIFNETMASK, 0xFFFFFFFF);
  ifreq flags{};
  std::strncpy(flags.ifr_name, tun->name_.c_str(), IFNAMSIZ - 1);
  flags.ifr_mtu = mtu;
  ok = ok && ::ioctl(s, SIOCSIFMTU, &flags) == 0;
  // The MTU and the flags share a union inside ifreq, so the MTU must be set before this call
  // overwrites it. Reading the flags first keeps those the driver set.
  ok = ok && ::ioctl(s, SIOCGIFFLAGS, &flags) == 0;
  flags.ifr_flags = static_cast<short>(flags.ifr_flags | IFF_UP | IFF_RUNNING);
  ok = ok && ::ioctl(s, SIOCSIFFLAGS, &flags) == 0;
  const int e = errno;
  ::close(s);
  if (!ok) return fail(e);
  return tun;
}

// A negative descriptor gives null. Non-blocking mode is set because a blocking descriptor would
// make Read wait instead of returning 0.
std::unique_ptr<TunInterface> TunInterface::Adopt(int fd, std::string name) {
  if (fd < 0) return nullptr;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  return std::unique_ptr<TunInterface>(new TunInterface(fd, std::move(name)));
}

// Asks the kernel each time; the socket serves only to carry the request. A failure to open it
// gives 0 as well.
int TunInterface::Index() const {
  ifreq ifr{};
  std::strncpy(ifr.ifr_name, name_.c_str(), IFNAMSIZ - 1);
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const bool ok = s >= 0 && ::ioctl(s, SIOCGIFINDEX, &ifr) == 0;
  if (s >= 0) ::close(s);
  return ok ? ifr.ifr_ifindex : 0;
}

TunInterface::~TunInterface() { ::close(fd_); }

// One call takes one packet. The buffer must hold the largest packet, since the driver drops what
// does not fit.
long TunInterface::Read(char* buffer, std::size_t size) {
  const ssize_t n = ::read(fd_, buffer, size);
  if (n >= 0) return static_cast<long>(n);
  return errno == EAGAIN || errno == EINTR ? 0 : -1;
}

// One call hands over one packet, so it must not be split; a partial write counts as failure.
bool TunInterface::Write(std::string_view packet) {
  return ::write(fd_, packet.data(), packet.size()) == static_cast<ssize_t>(packet.size());
}

}  // namespace plat::ras
