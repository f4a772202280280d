#include "phonemanager/access/channel/ATCommandText.h"

#include <algorithm>

#include "phonemanager/access/channel/ATDialNumber.h"
#include "phonemanager/access/channel/ATResponse.h"

namespace dravinsel::atcommand {
namespace {

bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// The commands whose parameters hold a code or a password.
bool IsSecretCommand(std::string_view command) {
  static constexpr std::string_view kAlways[] = {"+CPIN=", "+CPIN2=", "+CPWD="};
  for (const std::string_view name : kAlways)
    if (atresponse::StartsWithNoCase(command, name)) return true;
  // +CLCK=<fac>,<mode>[,<passwd>...]: a third parameter is the password.
  if (atresponse::StartsWithNoCase(command, "+CLCK=")) return std::count(command.begin(), command.end(), ',') >= 2;
  return false;
}

}  // namespace

std::string DialNumber(std::string_view number) {
  // Blanks, brackets and dashes are how people write numbers; a command
  // separator, a quote or a control byte is no part of any number, and a
  // number holding one is refused whole rather than dialled in pieces.
  if (std::any_of(number.begin(), number.end(), [](char c) { return c == ';' || c == '"' || IsControl(c); })) return {};
  std::string dial = atdial::NormalisePhone(number);
  // A lone "#31#" or "+" has nothing to dial.
  std::string_view rest = dial;
  if (rest.starts_with(atdial::kHideIdentity)) rest.remove_prefix(atdial::kHideIdentity.size());
  if (rest.starts_with('+')) rest.remove_prefix(1);
  if (rest.empty()) dial.clear();
  return dial;
}

bool DialCommand(std::string_view number, bool voice, std::string* out) {
  if (out == nullptr) return false;
  out->clear();
  const std::string dial = DialNumber(number);
  if (dial.empty()) return false;
  *out = "D" + dial + (voice ? ";" : "");
  return true;
}

std::string QuoteText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '"') {
      out += '\'';
    } else if (!IsControl(c)) {
      out += c;
    }
  }
  return out;
}

bool IsQuoteSafe(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) { return c == '"' || IsControl(c); });
}

std::string HexText(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out;
}

bool IsValidCode(std::string_view code) {
  return code.size() >= 4 && code.size() <= 8 &&
         std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool CarriesSecret(std::string_view command) {
  // Every command of a line counts: "AT+CPIN=..." and "E0;+CPIN=..." alike.
  std::size_t at = 0;
  while (at <= command.size()) {
    std::size_t end = command.find(';', at);
    if (end == std::string_view::npos) end = command.size();
    std::string_view part = command.substr(at, end - at);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    if (atresponse::StartsWithNoCase(part, "AT")) part.remove_prefix(2);
    if (IsSecretCommand(part)) return true;
    at = end + 1;
  }
  return false;
}

}  // namespace dravinsel::atcommand
