#include "phonemanager/access/channel/ATPhoneChannel.h"

namespace dravinsel {

CATPhoneChannel::CATPhoneChannel(IPortChannel* transport) : CATModemChannel(transport) {}

int CATPhoneChannel::CheckResult(std::string_view response) { return CATChannel::CheckResult(response); }
int CATPhoneChannel::Execute(std::string_view command, bool addSyntax) { return CATChannel::Execute(command, addSyntax); }
std::string& CATPhoneChannel::NormaliseNumber(std::string& number) { return number; }
int CATPhoneChannel::MapErrorCode(int code) { return PhoneErrorText(code); }
int CATPhoneChannel::Synchronise(bool) { return 0; }
int CATPhoneChannel::Identify(DeviceIdentity* identity) {
  if (identity != nullptr) identity->Clear();
  return 0;
}
std::string& CATPhoneChannel::KeepDialChars(std::string& number) { return number; }
int CATPhoneChannel::IsInternational(std::string_view) { return 0; }
int CATPhoneChannel::IsNationalMobile(std::string&) { return 0; }
void CATPhoneChannel::OnIdentified(DeviceIdentity*) {}
int CATPhoneChannel::PhoneErrorText(int) { return 22026; }
atresponse::ResultTexts CATPhoneChannel::ResultTexts() const {
  atresponse::ResultTexts texts = CATModemChannel::ResultTexts();
  texts.errorPrefix = errorPrefix_;
  return texts;
}

}  // namespace dravinsel
