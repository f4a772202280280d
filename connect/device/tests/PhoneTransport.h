#pragma once
// A transport that is not a serial port (as the IrDA port), straight to the
// phone simulator: for the paths that must do without the serial port's
// operations. It keeps what it wrote.
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "connect/device/IPortChannel.h"
#include "testing/phonesim/PhoneSim.h"

namespace devicetest {

class PhoneTransport : public nuvgprs::IPortChannel {
 public:
  explicit PhoneTransport(nuvtest::PhoneSim& phone) : phone_(phone) {}
  int WriteString(std::string_view text) override {
    written_ += text;
    phone_.Receive(text);
    return 1;
  }
  int WriteBytes(const void* bytes, std::uint32_t length) override {
    return WriteString(std::string_view(static_cast<const char*>(bytes), length));
  }
  int Read(char* buffer, std::uint32_t size, std::uint32_t* count) override {
    if (size < 2) return 0;
    const std::size_t n = phone_.Read(buffer, size - 1, timeout_);
    if (count != nullptr) *count = static_cast<std::uint32_t>(n);
    if (count == nullptr) {
      std::replace(buffer, buffer + n, '\0', static_cast<char>(0xFF));
      buffer[n] = '\0';
    }
    return n > 0 ? 1 : 0;
  }
  void ResetDefaults() override {}
  std::uint16_t SetReadTimeout(std::uint16_t ms) override { return std::exchange(timeout_, ms); }
  int IsIrDA() override { return 1; }
  int IsSerial() override { return 0; }
  int CanChangeSpeed() override { return 1; }
  nuvgprs::CLogClient* GetLogger() override { return nullptr; }

  [[nodiscard]] const std::string& written() const noexcept { return written_; }

 private:
  nuvtest::PhoneSim& phone_;
  std::string written_;
  std::uint16_t timeout_ = 3000;
};

}  // namespace devicetest
