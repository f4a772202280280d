#pragma once
// The phone simulator behind a real terminal, opened by its COM number as
// the connection manager opens a port: the phone, its pseudo-terminal and
// the serial channel on it, in the order they must go away.
//
//   devicetest::PtyPhone line(log(), state, settings);
//   ASSERT_EQ(line.OpenError(), "");
//   CATPhoneChannel at(&line.serial());
#include <cstdint>
#include <memory>
#include <string>

#include "connect/device/SerialChannel.h"
#include "platform/serial/ComPortMap.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneSim.h"

namespace devicetest {

class PtyPhone {
 public:
  PtyPhone(nuvgprs::CLogClient* log, const nuvtest::PhoneState& state, const nuvtest::PhoneSettings& settings)
      : phone_(state, settings), pty_(phone_) {
    plat::ComPortMap map;
    std::uint16_t number = 0;
    if (map.AddDevice(pty_.slavePath(), &number) != plat::err::Success) return;
    serial_ = std::make_unique<nuvgprs::CSerialChannel>(log, number);
  }

  // Empty once the port is open, else why not.
  [[nodiscard]] std::string OpenError() const {
    if (!serial_) return "the terminal is not in the port map";
    if (serial_->CanChangeSpeed() == 0) return "the port did not open: " + std::to_string(serial_->openError());
    return {};
  }
  [[nodiscard]] nuvgprs::CSerialChannel& serial() { return *serial_; }
  [[nodiscard]] nuvtest::PhoneSim& phone() { return phone_; }

 private:
  nuvtest::PhoneSim phone_;
  nuvtest::PhonePty pty_;
  std::unique_ptr<nuvgprs::CSerialChannel> serial_;
};

}  // namespace devicetest
