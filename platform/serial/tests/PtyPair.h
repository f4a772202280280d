#pragma once
// A pseudo-terminal as a real peer of a serial port: the code under test
// opens the slave side by its path, the test plays the device on the master
// side.
//
// The pair also keeps an "observer" descriptor of the slave, opened before
// the port is: through it the test reads the slave's terminal settings as
// the port left them (speed, flow control), the way a device would see them.
// It never reads data through it.
//
// Master reads wait at most a generous guard time in real time, so that a
// broken port fails the test instead of hanging it; no test measures it.
#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>  // posix_openpt, grantpt, unlockpt, ptsname_r
#include <stdexcept>
#include <string>
#include <string_view>

namespace serialtest {

class PtyPair {
 public:
  static constexpr int kGuardMs = 5000;

  PtyPair() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128] = {};
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
        ::ptsname_r(master_, name, sizeof name) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    path_ = name;
    observer_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (observer_ < 0) throw std::runtime_error("cannot open the pty's slave");
  }
  ~PtyPair() {
    CloseMaster();
    if (observer_ >= 0) ::close(observer_);
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  [[nodiscard]] const std::string& path() const { return path_; }

  // The device sends.
  void Send(std::string_view bytes) const {
    if (::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      throw std::runtime_error("pty write failed");
    }
  }

  // What the port sent: waits for the first byte (guard time), then takes
  // what follows within `quietMs` of real time.
  [[nodiscard]] std::string Receive(int quietMs = 20) const { return Drain(kGuardMs, quietMs); }

  // The device goes away (as an unplugged adapter does).
  void CloseMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

  // The slave's settings as the port left them.
  [[nodiscard]] termios2 SlaveSettings() const {
    termios2 tio{};
    if (::ioctl(observer_, TCGETS2, &tio) != 0) throw std::runtime_error("TCGETS2 failed");
    return tio;
  }

 private:
  [[nodiscard]] std::string Drain(int firstMs, int quietMs) const {
    std::string got;
    for (int wait = firstMs;; wait = quietMs) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, wait) != 1 || (p.revents & POLLIN) == 0) return got;
      char buffer[512];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) return got;
      got.append(buffer, static_cast<std::size_t>(n));
    }
  }

  int master_ = -1;
  int observer_ = -1;
  std::string path_;
};

}  // namespace serialtest
