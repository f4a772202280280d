#include "testing/NetNamespace.h"

#include <fcntl.h>
#include <linux/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace nuvtest {
namespace {

void BringLoopbackUp() {
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return;
  ifreq ifr{};
  std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  if (::ioctl(s, SIOCGIFFLAGS, &ifr) == 0) {
    ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP);
    (void)::ioctl(s, SIOCSIFFLAGS, &ifr);
  }
  ::close(s);
}

}  // namespace

std::unique_ptr<NetNamespace> NetNamespace::Create(std::string* why) {
  int fd = -1;
  int error = 0;
  // A thread of its own leaves for the new namespace, so the caller's stays.
  std::thread([&] {
    if (::unshare(CLONE_NEWNET) != 0) {
      error = errno;
      return;
    }
    BringLoopbackUp();
    fd = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (fd < 0) error = errno;
  }).join();
  if (fd < 0) {
    if (why != nullptr) *why = std::string("no network namespace of its own: ") + std::strerror(error);
    return nullptr;
  }
  return std::unique_ptr<NetNamespace>(new NetNamespace(fd));
}

NetNamespace::~NetNamespace() { ::close(fd_); }

void NetNamespace::Run(const std::function<void()>& body) const {
  std::thread([&] {
    if (::setns(fd_, CLONE_NEWNET) == 0) body();
  }).join();
}

NetNamespace::Entered::Entered(const NetNamespace& ns) {
  saved_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  ok_ = saved_ >= 0 && ::setns(ns.fd_, CLONE_NEWNET) == 0;
}

NetNamespace::Entered::~Entered() {
  if (saved_ < 0) return;
  if (ok_) (void)::setns(saved_, CLONE_NEWNET);
  ::close(saved_);
}

}  // namespace nuvtest
