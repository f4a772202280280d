/*
 * Adapts the modem AT channel to phones, mostly by giving the inherited procedures other inputs.
 * Execute and CheckResult forward to the base; what changes their results is the error prefix that
 * ResultTexts adds. A numbered error then comes back with its number in the upper half of the
 * code, which PhoneErrorText splits again to choose a message id. The number helpers rewrite the
 * caller's string in place.
 */
#include "phonemanager/access/channel/ATPhoneChannel.h"

#include "phonemanager/access/channel/ATDialNumber.h"

namespace dravinsel {
namespace {

constexpr std::uint32_t kValueBufferSize = 256;

// String-table ids of the 27.007 error numbers 0 to 31 (0: no id of its own).
constexpr int kPhoneErrorIds[32] = {
    0,     22002, 22003, 22004, 22005, 22006, 0,     0,     0,     0,     22007, 22008, 22009, 22010, 22011, 22012,
    22013, 22014, 22015, 0,     22016, 22017, 22018, 22019, 22020, 22021, 22022, 22023, 0,     0,     22024, 22025,
};
constexpr int kUnknownError = 22026;

}  // namespace

CATPhoneChannel::CATPhoneChannel(IPortChannel* transport) : CATModemChannel(transport) {}

atresponse::ResultTexts CATPhoneChannel::ResultTexts() const {
  // Only the prefix is replaced, so OK, ERROR and line-end texts stay those of the base. With an
  // empty prefix no numbered error would be recognised.
  atresponse::ResultTexts texts = CATModemChannel::ResultTexts();
  texts.errorPrefix = errorPrefix_;
  return texts;
}

int CATPhoneChannel::CheckResult(std::string_view response) { return CATModemChannel::CheckResult(response); }

int CATPhoneChannel::Execute(std::string_view command, bool addSyntax) {
  return CATModemChannel::Execute(command, addSyntax);
}

std::string& CATPhoneChannel::NormaliseNumber(std::string& number) {
  number = atdial::NormalisePhone(number);
  return number;
}

std::string& CATPhoneChannel::KeepDialChars(std::string& number) {
  number = atdial::KeepDialChars(number);
  return number;
}

int CATPhoneChannel::IsInternational(std::string_view number) { return atdial::IsInternational(number) ? 1 : 0; }

int CATPhoneChannel::IsNationalMobile(std::string& number) {
  if (number.empty()) return 0;
  // Must come before normalising, which keeps a leading "#31#" and would hide the "06" or "+336"
  // looked for at the start.
  if (number.starts_with(atdial::kHideIdentity)) number.erase(0, atdial::kHideIdentity.size());
  NormaliseNumber(number);
  return atdial::IsNationalMobileNormalised(number) ? 1 : 0;
}

int CATPhoneChannel::PhoneErrorText(int code) {
  // Shifted as unsigned because numbers from 32768 up make code negative: 65511 would otherwise
  // come out as -25.
  const int n = static_cast<int>(static_cast<std::uint32_t>(code) >> 16);
  if (n == 100) return kUnknownError;
  // Error 10 arrives as (10 << 16) + 2 and gives 22007; error 6 has a 0 entry and falls through to
  // the plain ERROR text.
  if (n >= 1 && n < 32 && kPhoneErrorIds[n] != 0) return kPhoneErrorIds[n];
  // No answer, OK, a plain ERROR and the number 0 keep the channel's texts:
  // a time-out is not a "modem failure".
  const int channel = (code & 0xFFFF) == 1 ? kTextCommandOk : (code & 0xFFFF) == 2 ? kTextCommandError : kTextNoAnswer;
  if (n == 0) return channel;
  return channel == kTextNoAnswer ? kUnknownError : channel;
}

int CATPhoneChannel::MapErrorCode(int code) { return PhoneErrorText(code); }

int CATPhoneChannel::Synchronise(bool keepSpeed) {
  return RunSynchronise(keepSpeed, SyncPlan{kPhoneSpeeds, kPhoneLastPhaseSpeed, true, true});
}

int CATPhoneChannel::Identify(DeviceIdentity* identity) {
  if (identity == nullptr) return 0;
  identity->Clear();
  (void)Execute("E0", true);
  DeviceIdentity& id = *identity;
  char fax[kValueBufferSize];
  if (QueryValue("+FCLASS=?", fax, sizeof fax) == 1) id.faxClasses = FaxClassFlags(fax);
  QueryPhoneIdentity(&id);
  OnIdentified(identity);
  // Read after the hook, so OnIdentified can still change the result; fax classes alone do not set
  // it here.
  return id.identified;
}

void CATPhoneChannel::OnIdentified(DeviceIdentity*) {}

}  // namespace dravinsel
