#pragma once
// What the model-class and identification tests share: a simulated phone on
// COM7 behind the in-process fake serial device, the serial channel on it
// (for any number of parts built on it in turn), what the host wrote, and
// the trace lines of the model objects' constructors.
//
//   auto line = modeltest::NewLine(log(), state);
//   GSMInfo_Samsung info(&line->serial);
//   line->host.Count("AT+CSQ");
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "phonemanager/access/tests/SimulatedPhoneLine.h"
#include "phonemanager/access/tests/TransportFixture.h"
#include "platform/resources/ResourceTable.h"
#include "testing/phonesim/CommandFamily.h"

namespace dravinsel::modeltest {

// Commands of the makers that the standard phone does not know, answered
// from a table (a command line's name and form -> its information lines);
// every command of the table answers OK.
class MakerCommands : public nuvtest::CommandFamily {
 public:
  explicit MakerCommands(std::map<std::string, std::vector<std::string>> answers) : answers_(std::move(answers)) {}
  bool Execute(const nuvtest::AtCommand& command, nuvtest::CommandContext& /*context*/, nuvtest::Reply& reply) override {
    const char* form = command.form == nuvtest::AtForm::Read ? "?" : command.form == nuvtest::AtForm::Test ? "=?" : "";
    auto it = answers_.find(command.name + form);
    if (it == answers_.end()) it = answers_.find(command.name);
    if (it == answers_.end()) return false;
    for (const std::string& line : it->second) reply.Line(line);
    reply.Ok();
    return true;
  }

 private:
  std::map<std::string, std::vector<std::string>> answers_;
};


struct Line {
  Line(nuvgprs::CLogClient* log, const nuvtest::PhoneState& state, const nuvtest::PhoneSettings& settings)
      : phone(state, settings), com(infotest::kCom), serial(log, infotest::kCom) {
    host.Attach(phone);
    com.Attach(phone);
  }
  explicit Line(nuvgprs::CLogClient* log, std::unique_ptr<nuvtest::PhoneSim> scripted)
      : script(std::move(scripted)), com(infotest::kCom), serial(log, infotest::kCom) {
    host.Attach(*script);
    com.Attach(*script);
  }
  ~Line() { com.Detach(); }
  nuvtest::PhoneSim& sim() { return script ? *script : phone; }

  nuvtest::PhoneSim phone;
  std::unique_ptr<nuvtest::PhoneSim> script;
  infotest::HostLog host;
  attest::PhoneOnCom com;
  CSerialChannel serial;
};

inline std::unique_ptr<Line> NewLine(nuvgprs::CLogClient* log, const nuvtest::PhoneState& state = {},
                                     const nuvtest::PhoneSettings& settings = infotest::QuietPhone()) {
  return std::make_unique<Line>(log, state, settings);
}

// A replayed dialogue on the line (testing/phonesim/README.md).
inline std::unique_ptr<Line> ScriptLine(nuvgprs::CLogClient* log, std::string_view dialogue) {
  return std::make_unique<Line>(log, std::make_unique<nuvtest::PhoneSim>(attest::Script(dialogue)));
}

// The instantiation text, for a test program built before the string table
// of the information part was linked in.
inline constexpr char kInstantiationText[] = "Instantiation of GSM functions: %s";
inline constexpr plat::ResourceEntry kInstantiationEntry[] = {
    {plat::ResourceKind::String, CGSMInfo_Generic::kTraceInstantiation, kInstantiationText, sizeof kInstantiationText - 1}};

class ModelFixture : public transporttest::TransportFixture {
 protected:
  void SetUp() override {
    TransportFixture::SetUp();
    if (!plat::LoadResourceString(CGSMInfo_Generic::kTraceInstantiation)) {
      strings_ = std::make_unique<plat::ResourceTable>("model tests", kInstantiationEntry);
    }
  }
  void TearDown() override {
    strings_.reset();
    TransportFixture::TearDown();
  }

  // The instantiation lines traced from line `from` on, as "<level> <name>".
  std::vector<std::string> Instantiations(std::size_t from = 0) {
    std::vector<std::string> names;
    const std::vector<std::string> lines = trace().Lines();
    static constexpr std::string_view kText = "Instantiation of GSM functions: ";
    for (std::size_t i = from; i < lines.size(); ++i) {
      const std::size_t at = lines[i].find(kText);
      if (at != std::string::npos) names.push_back(lines[i].substr(0, 1) + " " + lines[i].substr(at + kText.size()));
    }
    return names;
  }

 private:
  std::unique_ptr<plat::ResourceTable> strings_;
};

}  // namespace dravinsel::modeltest
