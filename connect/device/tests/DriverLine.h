#pragma once
// What the driver tests share: a driver part (the GSM part, the packet-data
// part or the whole driver) on the serial channel of COM5, whose far end is
// the phone simulator on the in-process fake port, on virtual time.
//
//   class SignalTest : public devicetest::DriverLine<CGSMInfo_Generic> {};
//   Phone(state);                   // the simulated phone, attached
//   driver().GetSignal(&bars, &flag);
//   Written();                      // what the port wrote since the last call
#include <memory>
#include <string>

#include "connect/device/SerialChannel.h"
#include "connect/device/tests/DeviceFixture.h"
#include "phonemanager/access/tests/ATTestLine.h"
#include "testing/phonesim/PhoneSim.h"

namespace devicetest {

template <class Driver>
class DriverLine : public DeviceFixture {
 protected:
  static constexpr std::uint32_t kCom = 5;

  void SetUp() override {
    DeviceFixture::SetUp();
    line_ = std::make_unique<attest::PhoneOnCom>(kCom);
    serial_ = std::make_unique<nuvgprs::CSerialChannel>(log(), kCom);
    ASSERT_EQ(serial_->CanChangeSpeed(), 1);
    driver_ = std::make_unique<Driver>(serial_.get());
    (void)line_->device().TakeWritten();
  }
  void TearDown() override {
    driver_.reset();
    line_->Detach();
    serial_.reset();
    phone_.reset();
    line_.reset();
    DeviceFixture::TearDown();
  }

  // A quiet phone (no echo) unless the settings say otherwise.
  nuvtest::PhoneSim& Phone(nuvtest::PhoneState state = {}, nuvtest::PhoneSettings settings = attest::QuietLine()) {
    line_->Detach();
    phone_ = std::make_unique<nuvtest::PhoneSim>(std::move(state), std::move(settings));
    line_->Attach(*phone_);
    return *phone_;
  }
  nuvtest::PhoneSim& Scripted(std::string_view script) {
    line_->Detach();
    phone_ = std::make_unique<nuvtest::PhoneSim>(attest::Script(script));
    line_->Attach(*phone_);
    return *phone_;
  }

  [[nodiscard]] Driver& driver() { return *driver_; }
  [[nodiscard]] nuvgprs::CSerialChannel& serial() { return *serial_; }
  [[nodiscard]] plat::FakeSerialDevice& device() { return line_->device(); }
  [[nodiscard]] nuvtest::PhoneSim& phone() { return *phone_; }
  std::string Written() { return device().TakeWritten(); }

 private:
  std::unique_ptr<attest::PhoneOnCom> line_;
  std::unique_ptr<nuvtest::PhoneSim> phone_;
  std::unique_ptr<nuvgprs::CSerialChannel> serial_;
  std::unique_ptr<Driver> driver_;
};

}  // namespace devicetest
