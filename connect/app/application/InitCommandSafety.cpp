#include "connect/app/application/InitCommandSafety.h"

#include <cctype>
#include <string>
#include <vector>

#include "platform/text/StringUtil.h"

namespace nuvgprs {
namespace {

// Extended commands that only set up (or ask about) the data connection.
constexpr std::string_view kSafeExtendedCommands[] = {
    "CGDCONT", "CGQREQ", "CGQMIN", "CGEQREQ", "CGEQMIN", "CGATT", "CGCLASS", "CGREG", "CREG",
    "CBST",    "CRLP",   "CMEE",   "CRC",     "IFC",     "CGMI",  "CGMM",    "CGMR",  "CSQ"};

std::vector<std::string> SplitInitCommands(std::string_view text) {
  std::vector<std::string> commands;
  std::string current;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size() && (text[i + 1] == 'r' || text[i + 1] == 'R')) {
      commands.push_back(current);
      current.clear();
      ++i;
    } else if (c == '\r' || c == '\n') {
      commands.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  commands.push_back(current);
  return commands;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The basic settings of one command line after "AT": E, V, Q, X, Z with a
// digit, &C, &D, &F, &K, &S with digits, and S-registers (Sn=v or Sn?).
bool IsSafeBasicRun(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = plat::AsciiUpper(s[i]);
    if (c == ' ') {
      ++i;
    } else if (c == 'E' || c == 'V' || c == 'Q' || c == 'X' || c == 'Z') {
      ++i;
      while (i < s.size() && IsDigit(s[i])) ++i;
    } else if (c == '&' && i + 1 < s.size()) {
      const char what = plat::AsciiUpper(s[i + 1]);
      if (what != 'C' && what != 'D' && what != 'F' && what != 'K' && what != 'S') return false;
      i += 2;
      while (i < s.size() && IsDigit(s[i])) ++i;
    } else if (c == 'S') {
      ++i;
      if (i >= s.size() || !IsDigit(s[i])) return false;
      while (i < s.size() && IsDigit(s[i])) ++i;
      if (i < s.size() && s[i] == '?') {
        ++i;
      } else if (i < s.size() && s[i] == '=') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) ++i;
      } else {
        return false;
      }
    } else {
      return false;
    }
  }
  return true;
}

// "+NAME", "+NAME?", "+NAME=?" or "+NAME=values", values being digits,
// commas, dots, letters of an access point or a quoted text without quotes
// or semicolons inside.
bool IsSafeExtended(std::string_view s) {
  std::size_t end = 1;
  while (end < s.size() && (std::isalpha(static_cast<unsigned char>(s[end])) != 0)) ++end;
  const std::string name = plat::AsciiUpper(s.substr(1, end - 1));
  bool known = false;
  for (const std::string_view safe : kSafeExtendedCommands) known = known || name == safe;
  if (!known) return false;
  const std::string_view rest = s.substr(end);
  if (rest.empty() || rest == "?" || rest == "=?") return true;
  if (rest[0] != '=') return false;
  for (const char c : rest.substr(1)) {
    if (c == ';' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

bool IsSafeInitCommand(std::string command) {
  command = plat::Trim(command);
  if (command.empty()) return true;
  if (command.size() < 2 || plat::AsciiUpper(command.substr(0, 2)) != "AT") return false;
  const std::string body = command.substr(2);
  if (body.empty()) return true;
  // One extended command per line, or a run of basic settings.
  if (body[0] == '+') return IsSafeExtended(body);
  return IsSafeBasicRun(body);
}

}  // namespace

bool IsSafeInitCommandList(std::string_view commands) {
  for (const std::string& command : SplitInitCommands(commands)) {
    if (!IsSafeInitCommand(command)) return false;
  }
  return true;
}

}  // namespace nuvgprs
