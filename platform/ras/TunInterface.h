#pragma once
// A point-to-point network interface of the kernel's TUN driver: what the
// machine routes to it is read here as whole IPv4 packets, what is written
// here the machine receives from it. The interface lives as long as this
// object (the kernel removes it when the descriptor closes) and in the
// network namespace of the thread that creates it.
//
// Create() makes it (the name from a pattern such as "nuvppp%d", the kernel
// picks the number), sets its own and its peer's address (a /32 with the
// peer as destination, so the kernel's route is the peer's host route
// only), its MTU, turns IPv6 off on it (the link negotiates IPv4 only, so
// the kernel is not to send IPv6 there) and brings it up.
//
// `owner`: the user the device is made for (the kernel's TUNSETOWNER; -1:
// none).
//
// Failure modes: Create() gives null and the errno (ENOENT: no TUN driver,
// EPERM: not allowed to make interfaces). Read() gives 0 when nothing waits
// and -1 on errors; Write() false when the kernel refused the packet.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace plat::ras {

class TunInterface {
 public:
  [[nodiscard]] static std::unique_ptr<TunInterface> Create(std::string_view pattern, std::uint32_t localAddress,
                                                            std::uint32_t peerAddress, std::uint16_t mtu, int* error,
                                                            int owner = -1);
  // An interface made elsewhere (the link helper's), by its descriptor
  // (taken over) and name.
  [[nodiscard]] static std::unique_ptr<TunInterface> Adopt(int fd, std::string name);
  ~TunInterface();
  TunInterface(const TunInterface&) = delete;
  TunInterface& operator=(const TunInterface&) = delete;

  [[nodiscard]] const std::string& name() const noexcept { return name_; }
  // The interface's index (0 when it is gone).
  [[nodiscard]] int Index() const;
  // Non-blocking; for waits (DescriptorReady).
  [[nodiscard]] int fd() const noexcept { return fd_; }
  [[nodiscard]] long Read(char* buffer, std::size_t size);
  [[nodiscard]] bool Write(std::string_view packet);

  // "10.64.64.1" for host-order 0x0A404001.
  [[nodiscard]] static std::string AddressText(std::uint32_t address);

 private:
  TunInterface(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  int fd_;
  std::string name_;
};

}  // namespace plat::ras
