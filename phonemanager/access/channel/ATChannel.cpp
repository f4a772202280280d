#include "phonemanager/access/channel/ATChannel.h"

namespace dravinsel {

CATChannel::CATChannel(IPortChannel* transport) : transport_(transport) {}

int CATChannel::Send(std::string_view, bool) { return 0; }
int CATChannel::ReadResponse(char* buffer, std::uint32_t size, bool, bool) {
  if (buffer != nullptr && size > 0) buffer[0] = '\0';
  return 0;
}
int CATChannel::ReadRaw(char*, std::uint32_t, std::uint32_t* count) {
  if (count != nullptr) *count = 0;
  return 0;
}
int CATChannel::CheckResult(std::string_view) { return 0; }
int CATChannel::Execute(std::string_view, bool) { return 0; }
int CATChannel::ExecuteCollect(std::string_view, char*, std::uint32_t, bool) { return 0; }
int CATChannel::QueryLine(std::string_view, char*, std::uint32_t, bool) { return 0; }
int CATChannel::WriteBytes(const void*, std::uint32_t) { return 0; }
std::uint32_t CATChannel::SetTimeout(std::uint32_t) { return 0; }
std::string& CATChannel::NormaliseNumber(std::string& number) { return number; }
int CATChannel::MapErrorCode(int) { return kTextNoAnswer; }
void CATChannel::SetSyntax(const ATSyntax& syntax) { syntax_ = syntax; }
int CATChannel::QueryValue(std::string_view, char*, std::uint32_t) { return 0; }
int CATChannel::ReadUntilResult(char*, std::uint32_t, int) { return 0; }
int CATChannel::ExecuteBinary(std::string_view, bool) { return 0; }
int CATChannel::SendBinary(std::string_view, bool) { return 0; }
int CATChannel::StartsWithPrefix(std::string_view) const { return 0; }
int CATChannel::EndsWithTerminator(std::string_view) const { return 0; }
int CATChannel::CountLineEnds(std::string_view) const { return 0; }
std::string CATChannel::Frame(std::string_view command, bool) const { return std::string(command); }
char* CATChannel::StripValue(char* text) { return text; }
char* CATChannel::Unquote(char* text) { return text; }
int CATChannel::InternationalPrefix(std::string_view, std::string*) { return 0; }
atresponse::ResultTexts CATChannel::ResultTexts() const { return {}; }
std::uint16_t CATChannel::SendsFor(std::string_view) const { return 1; }
std::uint32_t CATChannel::ReadMore(char*, std::uint32_t, std::uint32_t) { return 0; }
void CATChannel::StripEcho(char*) const {}

}  // namespace dravinsel
