#pragma once
// CATPhoneChannel: the GSM 07.07 AT channel of phones, the virtual base that
// every model class, the identification object and the packet-data class
// share. Beyond CATModemChannel it knows numbered error results
// ("+CME ERROR: n", "+CMS ERROR: n" as (n << 16) + 2), maps them to the
// phone manager's message texts, keeps dial numbers to dial characters and
// identifies phones by +CGMI, +CGMM, +CGMR, +CGSN.
//
//   class CGSMInfo_Generic : public virtual CATPhoneChannel { ... };
//   CGSMInfo_Generic(IPortChannel* t) : CATPhoneChannel(t) {}   // the most derived class builds the base
//
// Result codes are those of ATChannel.h. The numbered form is recognised
// only as the whole last line of a response, with the number right behind
// the colon: a phone-book name or message body that holds "ERROR: 22" is
// data.
//
// MapErrorCode: n = code >> 16; n = 100 gives 22026; n from 1 to 31 as the
// 27.007 table (22002 .. 22025); every other code by the channel rule on its
// low half, with 21001 turned into 22026 for a numbered error. No answer (0)
// gives 21001 "No answer or unknown error after a command", a plain ERROR
// (and the number 0) 21003, OK 21002: a time-out is never shown as "modem
// failure".
//
// Failure modes: those of CATChannel and CATModemChannel.
#include <string>
#include <string_view>

#include "phonemanager/access/channel/ATModemChannel.h"

namespace dravinsel {

class CATPhoneChannel : public CATModemChannel {
 public:
  static constexpr std::array<std::uint32_t, 5> kPhoneSpeeds{115200, 57600, 19200, 38400, 9600};
  static constexpr std::uint32_t kPhoneLastPhaseSpeed = 19200;
  static constexpr std::string_view kDefaultErrorPrefix = "ERROR:";

  explicit CATPhoneChannel(IPortChannel* transport = nullptr);

  // 3: the channel's check, then the numbered "ERROR:" form of the last line.
  int CheckResult(std::string_view response) override;
  // 4: as CATChannel::Execute (slot kept so model classes can override it).
  int Execute(std::string_view command, bool addSyntax = true) override;
  // 9: phone form: digits, '*', '#' and a leading '+'; "#31#" kept in front.
  std::string& NormaliseNumber(std::string& number) override;
  // 10: see the top of this file.
  int MapErrorCode(int code) override;
  // 11: the phone variant (speeds 115200, 57600, 19200, 38400, 9600; flow
  // control software/none at the start, hardware at the end; 19200 in the
  // last phase; 250 ms settle after a success).
  int Synchronise(bool keepSpeed) override;
  // 13: clears *identity; "E0"; +FCLASS=? flags; +CGMI, +CGMM, +CGMR, +CGSN
  // (each behind its first colon); OnIdentified; the identified flag.
  int Identify(DeviceIdentity* identity) override;

  // 15: digits, '*' and '#' only. Changes number; gives it back.
  virtual std::string& KeepDialChars(std::string& number);
  // 16: 1 when a '+' comes before any digit, '*' or '#', or the number
  // starts with "#31#+"; else 0.
  virtual int IsInternational(std::string_view number);
  // 17: "#31#" is taken off the caller's text; the rest is normalised in
  // place; 1 when it starts with "+336" or "06". 0 for an empty number.
  virtual int IsNationalMobile(std::string& number);
  // 18: called at the end of Identify; nothing here, a hook for model classes.
  virtual void OnIdentified(DeviceIdentity* identity);

  [[nodiscard]] const std::string& errorPrefix() const noexcept { return errorPrefix_; }

  // Pure: the phone rule of MapErrorCode.
  [[nodiscard]] static int PhoneErrorText(int code);

 protected:
  [[nodiscard]] atresponse::ResultTexts ResultTexts() const override;

 private:
  std::string errorPrefix_{kDefaultErrorPrefix};
};

}  // namespace dravinsel
