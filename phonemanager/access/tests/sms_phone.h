#pragma once
// What the short-message tests share: a model object of the SMS part on the
// real serial channel, over an in-process fake port, with the phone
// simulator on the far side (stateful, or a dialogue script), on virtual
// time; the lines the host sent, as the phone heard them; a few messages.
//
//   SmsLine<GSMSMS_Generic> line(log(), state, settings);
//   line.model.ListAllMessages(records, 4, &sim, &phone);
//   line.Sent("+CMGL")      // how often the host sent a line with that text
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "phonemanager/access/tests/ATTestLine.h"
#include "phonemanager/access/text/RawMessageRecord.h"
#include "phonemanager/access/transport/SerialChannel.h"
#include "testing/phonesim/PhoneSim.h"

namespace smstest {

inline constexpr std::uint32_t kCom = 6;

inline nuvtest::DialogueScript Script(std::string_view text) {
  std::string error;
  std::optional<nuvtest::DialogueScript> script = nuvtest::DialogueScript::Parse(text, &error);
  if (!script) ADD_FAILURE() << "bad script: " << error << "\n" << text;
  return script.value_or(nuvtest::DialogueScript{});
}

// The trace texts the tests read back, as the string table holds them (the
// tests run without the program's tables).
inline void UseSmsTraceTexts(nuvgprs::CLogClient* log) {
  log->SetStringLoader([](std::uint32_t id) -> std::optional<std::string> {
    switch (id) {
      case 10034: return std::string("Instantiation of GSM functions: %s");
      case 10037: return std::string("Unknown memory type:  %s");
      case 10050: return std::string("Bad PDU or not complete");
      default: return std::nullopt;
    }
  });
}

// A stateful phone with echo off (as after identification) and the given memories.
inline nuvtest::PhoneSettings QuietPhone() {
  nuvtest::PhoneSettings settings;
  settings.line.echo = false;
  return settings;
}

inline nuvtest::SmsMessage Deliver(std::string from, std::string text, int day = 5) {
  nuvtest::SmsMessage m;
  m.type = nuvtest::SmsType::Deliver;
  m.smsc = "+491710760000";
  m.address = std::move(from);
  m.text = std::move(text);
  m.timestamp = nuvtest::SmsTime{2024, 3, day, 10, 20, 30, 4};
  return m;
}

inline nuvtest::SmsMessage Submit(std::string to, std::string text) {
  nuvtest::SmsMessage m;
  m.type = nuvtest::SmsType::Submit;
  m.address = std::move(to);
  m.text = std::move(text);
  m.validity = 167;
  return m;
}

inline nuvtest::StoredMessage Stored(const nuvtest::SmsMessage& m, nuvtest::MessageStatus status) {
  return nuvtest::StoredMessage{status, nuvtest::EncodePdu(m).value().hex};
}

// What ListAllMessages gave.
struct Listing {
  int result = -1;
  std::vector<dravinsel::RawMessageRecord> records;
  int sim = 0;
  int phone = 0;
};
template <class Model>
Listing ListAll(Model& model, int stat = 4) {
  Listing out;
  out.result = model.ListAllMessages(out.records, stat, &out.sim, &out.phone);
  return out;
}

template <class Model>
class SmsLine {
 public:
  SmsLine(nuvgprs::CLogClient* log, nuvtest::PhoneState state, nuvtest::PhoneSettings settings = QuietPhone())
      : phone(std::move(state), std::move(settings)), com_(kCom), serial_(log, kCom), model(&serial_) {
    Watch();
    com_.Attach(phone);
  }
  SmsLine(nuvgprs::CLogClient* log, nuvtest::DialogueScript script)
      : phone(std::move(script)), com_(kCom), serial_(log, kCom), model(&serial_) {
    Watch();
    com_.Attach(phone);
  }
  ~SmsLine() { com_.Detach(); }
  SmsLine(const SmsLine&) = delete;
  SmsLine& operator=(const SmsLine&) = delete;

  // How many lines the host sent that hold `text`.
  [[nodiscard]] std::size_t Sent(std::string_view text) const {
    std::size_t n = 0;
    for (const std::string& line : lines_) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
  }
  [[nodiscard]] const std::vector<std::string>& lines() const { return lines_; }
  [[nodiscard]] const std::string& bytes() const { return bytes_; }

  nuvtest::PhoneSim phone;

 private:
  void Watch() {
    phone.SetTrace([this](char direction, std::string_view bytes) {
      if (direction != 'H') return;
      for (const char c : bytes) {
        bytes_.push_back(c);
        if (c == '\r' || c == '\x1A' || c == '\x1B') {
          lines_.push_back(current_ + c);
          current_.clear();
        } else {
          current_.push_back(c);
        }
      }
    });
  }

  attest::PhoneOnCom com_;
  dravinsel::CSerialChannel serial_;
  std::string current_;
  std::vector<std::string> lines_;
  std::string bytes_;

 public:
  Model model;
};

}  // namespace smstest
