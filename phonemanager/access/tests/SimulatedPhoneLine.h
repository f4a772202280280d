#pragma once
// What the device-information and phone-book tests share: one simulated
// phone on COM7 behind the in-process fake serial device, the serial channel
// on it and the part under test built on that channel, with what the host
// wrote kept for the test to count.
//
//   auto line = std::make_unique<infotest::PhoneLine<CGSMInfo_Generic>>(log(), std::move(phone));
//   line->part().GetPinState();
//   line->host().Count("AT+CPIN=");     // lines written
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "phonemanager/access/tests/ATTestLine.h"
#include "phonemanager/access/transport/SerialChannel.h"
#include "testing/phonesim/PhoneSim.h"

namespace dravinsel::infotest {

inline constexpr std::uint32_t kCom = 7;

// What the host wrote to the phone, as one text.
class HostLog {
 public:
  void Attach(nuvtest::PhoneSim& phone) {
    phone.SetTrace([this](char direction, std::string_view bytes) {
      if (direction != 'H') return;
      std::lock_guard lock(mutex_);
      text_ += bytes;
    });
  }
  [[nodiscard]] std::size_t Count(std::string_view what) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (std::size_t at = text_.find(what); at != std::string::npos; at = text_.find(what, at + 1)) ++n;
    return n;
  }
  [[nodiscard]] std::string Text() const {
    std::lock_guard lock(mutex_);
    return text_;
  }

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

// One simulated phone on COM7, the serial channel on it and the part under test.
template <class Part>
class PhoneLine {
 public:
  PhoneLine(nuvgprs::CLogClient* log, std::unique_ptr<nuvtest::PhoneSim> phone)
      : phone_(std::move(phone)), line_(kCom), serial_(log, kCom) {
    host_.Attach(*phone_);
    line_.Attach(*phone_);
    part_ = std::make_unique<Part>(&serial_);
  }
  ~PhoneLine() {
    part_.reset();
    line_.Detach();
  }

  Part& part() { return *part_; }
  CSerialChannel& serial() { return serial_; }
  nuvtest::PhoneSim& phone() { return *phone_; }
  const HostLog& host() const { return host_; }
  template <class F>
  decltype(auto) State(F&& f) {
    return phone_->WithState(std::forward<F>(f));
  }

 private:
  std::unique_ptr<nuvtest::PhoneSim> phone_;
  HostLog host_;
  attest::PhoneOnCom line_;
  CSerialChannel serial_;
  std::unique_ptr<Part> part_;
};

inline nuvtest::PhoneSettings QuietPhone() {
  nuvtest::PhoneSettings settings;
  settings.line.echo = false;
  settings.line.errorMode = 1;  // numbered errors, as the device object asks
  return settings;
}

inline constexpr int Numbered(int n) { return (n << 16) + 2; }

template <class Part>
std::unique_ptr<PhoneLine<Part>> StatefulLine(nuvgprs::CLogClient* log, const nuvtest::PhoneState& state = {},
                                              const nuvtest::PhoneSettings& settings = QuietPhone()) {
  return std::make_unique<PhoneLine<Part>>(log, std::make_unique<nuvtest::PhoneSim>(state, settings));
}

// A replayed dialogue (testing/phonesim/README.md); a bad script fails the test.
template <class Part>
std::unique_ptr<PhoneLine<Part>> ScriptedLine(nuvgprs::CLogClient* log, std::string_view dialogue) {
  std::string why;
  std::optional<nuvtest::DialogueScript> script = nuvtest::DialogueScript::Parse(dialogue, &why);
  EXPECT_TRUE(script) << why;
  if (!script) script = nuvtest::DialogueScript::Parse("# empty\n> AT\n");
  return std::make_unique<PhoneLine<Part>>(log, std::make_unique<nuvtest::PhoneSim>(std::move(*script)));
}

}  // namespace dravinsel::infotest
