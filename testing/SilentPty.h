#pragma once
// A pty whose far end never answers: the serial port of a machine with
// nothing plugged in. What the port's user wrote can be read back.
// EmptyPortBesidePhone puts one in the port map beside a phone behind a
// PhonePty, as a machine's COM1 beside the phone's cable.
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/serial/ComPortMap.h"
#include "testing/phonesim/PhonePty.h"

namespace nuvtest {

class SilentPty {
 public:
  SilentPty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    // Raw from the start: the line discipline must not echo what comes
    // before the port's user sets its own mode.
    termios mode{};
    if (::tcgetattr(master_, &mode) == 0) {
      ::cfmakeraw(&mode);
      (void)::tcsetattr(master_, TCSANOW, &mode);
    }
    if (const char* name = ::ptsname(master_)) slave_ = name;
  }
  ~SilentPty() {
    if (master_ >= 0) ::close(master_);
  }
  SilentPty(const SilentPty&) = delete;
  SilentPty& operator=(const SilentPty&) = delete;
  [[nodiscard]] const std::string& slavePath() const { return slave_; }

  // Everything written to the port since the last call, without waiting.
  std::string Received() {
    std::string bytes;
    char chunk[512];
    for (ssize_t n; (n = ::read(master_, chunk, sizeof chunk)) > 0;) bytes.append(chunk, static_cast<std::size_t>(n));
    return bytes;
  }

 private:
  int master_ = -1;
  std::string slave_;
};

class EmptyPortBesidePhone {
 public:
  explicit EmptyPortBesidePhone(PhoneSim& phone) : pty_(phone) {
    plat::ComPortMap map;
    ok_ = !empty_.slavePath().empty() && map.AddDevice(empty_.slavePath(), &emptyCom_) == plat::err::Success &&
          map.AddDevice(pty_.slavePath(), &phoneCom_) == plat::err::Success;
  }
  // Whether both ports are in the map.
  [[nodiscard]] bool ok() const { return ok_; }
  [[nodiscard]] std::uint16_t emptyCom() const { return emptyCom_; }
  [[nodiscard]] std::uint16_t phoneCom() const { return phoneCom_; }
  // What the empty port was sent, without the 0xFF wake-up bytes of the
  // ports' open.
  std::string AskedOfEmptyPort() {
    std::string asked = empty_.Received();
    std::erase(asked, '\xFF');
    return asked;
  }

 private:
  SilentPty empty_;
  PhonePty pty_;
  bool ok_ = false;
  std::uint16_t emptyCom_ = 0;
  std::uint16_t phoneCom_ = 0;
};

}  // namespace nuvtest
