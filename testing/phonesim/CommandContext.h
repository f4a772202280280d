#pragma once
// What a command family (CommandFamily.h) works with while it answers one
// command: the phone's data, the settings of this line, the phone's quirks,
// the time, and a way to send unsolicited results later.
//
// Session holds the per-line settings that V.250 and 27.007 commands change
// (echo, result format, error mode, character set, message format, ...); Z
// and &F put the ones marked "reset" back to the phone's LineDefaults.
//
// ArgList reads the arguments of a set command; a malformed list reads as
// !ok() and the family answers an error.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/phonesim/AtCommandLine.h"
#include "testing/phonesim/PhoneSettings.h"
#include "testing/phonesim/PhoneState.h"

namespace nuvtest {

struct Session {
  // reset by Z and &F
  bool echo = true;
  bool verbose = true;
  bool quiet = false;
  int errorMode = 0;
  TeCharset charset = TeCharset::Gsm;
  int messageFormat = 0;
  bool messageFormatSet = false;  // +CMGF= was sent on this line
  bool showTextHeaders = false;   // +CSDH
  int registrationReport = 0;     // +CREG=<n>
  int operatorFormat = 0;         // +COPS=3,<format>
  int clip = 0;
  int clir = 0;
  int waitingReport = 0;          // +CCWA=<n>
  bool cellularRing = false;      // +CRC
  int colp = 0;                   // +COLP=<n>: the connected number before a dial's OK
  char s3 = '\r';
  char s4 = '\n';
  char s5 = '\b';
  int autoAnswerRings = 0;        // S0
  // kept across Z
  int newMessage[5] = {2, 1, 0, 0, 0};  // +CNMI <mode>,<mt>,<bm>,<ds>,<bfr>
  std::string readMemory = "SM";
  std::string writeMemory = "SM";
  std::string receiveMemory = "SM";
  std::string phoneBook = "SM";
  int textFirstOctet = 17;  // +CSMP
  int textValidity = 167;
  int textProtocol = 0;
  int textCoding = 0;
  std::uint32_t lineSpeed = 0;  // +IPR (0: the phone detects the speed)
  bool automaticRate = false;   // "+KIPR=0" was taken: any rate, whatever +IPR and the phone's fixed rate say
  bool dataModeRequested = false;  // a data call connected: the line is in data mode after this answer

  void Reset(const LineDefaults& d);
};

// Unsolicited results sent outside a command's answer.
class UnsolicitedOutput {
 public:
  virtual ~UnsolicitedOutput() = default;
  // `result` as the V1 text ("RING", "+CMTI: \"SM\",3"); formatted for the
  // line's settings when it is sent. Returns an id for Withdraw().
  virtual std::uint64_t Send(std::string_view result, std::uint64_t atTick) = 0;
  virtual void Withdraw(std::uint64_t id) = 0;
};

struct CommandContext {
  PhoneState& state;
  Session& session;
  const PhoneSettings& settings;
  UnsolicitedOutput& unsolicited;
  std::uint64_t now;        // TickCount64 when the line arrived
  std::uint64_t startTick;  // when the phone was switched on

  [[nodiscard]] const PhoneQuirks& quirks() const { return settings.quirks; }
  // Why the SIM cannot be used now, as a +CME ERROR number (nullopt: it can).
  [[nodiscard]] std::optional<int> SimProblem() const;
  // The same as a +CMS ERROR number.
  [[nodiscard]] std::optional<int> SimProblemForMessages() const;
  // A text for the host in the line's character set.
  [[nodiscard]] std::string Te(std::string_view utf8) const { return ToTe(utf8, session.charset); }
  [[nodiscard]] std::string QuotedTe(std::string_view utf8) const { return "\"" + Te(utf8) + "\""; }
};

class ArgList {
 public:
  explicit ArgList(std::string_view text);

  [[nodiscard]] bool ok() const { return ok_; }
  [[nodiscard]] std::size_t size() const { return args_.size(); }
  [[nodiscard]] bool Present(std::size_t i) const { return i < args_.size() && args_[i].present; }
  // A bare decimal number; nullopt when absent or not a number.
  [[nodiscard]] std::optional<long> Number(std::size_t i) const;
  // The number, `fallback` when absent; sets bad when present but not a number.
  [[nodiscard]] long NumberOr(std::size_t i, long fallback, bool& bad) const;
  // A quoted string (bare text is accepted too); nullopt when absent.
  [[nodiscard]] std::optional<std::string> Text(std::size_t i) const;

 private:
  std::vector<AtArgument> args_;
  bool ok_ = false;
};

// Quoted text for an answer line.
[[nodiscard]] inline std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace nuvtest
