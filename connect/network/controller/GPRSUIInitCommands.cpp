// A profile's supplementary init commands: sent to the phone one by one
// ("\r" as typed separates them), and a single one also appended to the
// modem's init string when the model chains commands.
#include <string>
#include <vector>

#include "connect/app/tracelog/LogClient.h"
#include "connect/device/ATPhoneChannel.h"
#include "connect/network/controller/GPRSUI.h"

namespace nuvgprs {
namespace {

constexpr std::size_t kInitCommandChars = 255;
// The init string's buffer, and what Windows 2000 keeps of one.
constexpr std::size_t kInitStringChars = 767;

// An extended command (V.250): another command may follow it only after ';'.
bool IsExtendedInitCommand(std::string_view command) {
  if (command.empty()) return false;
  switch (command.front()) {
    case '+':
    case '%':
    case '^':
    case '$':
    case '*':
      return true;
    default:
      return false;
  }
}

// Whether the last command of the string (after its prefix or its last ';')
// is an extended one.
bool EndsWithExtendedCommand(std::string_view initString, std::size_t prefixLength) {
  const std::size_t semicolon = initString.rfind(';');
  const std::size_t start = semicolon == std::string_view::npos ? prefixLength : semicolon + 1;
  return start < initString.size() && IsExtendedInitCommand(initString.substr(start));
}

}  // namespace

std::uint32_t CGPRSUI::SendInitCommands(IPortChannel* transport, std::string_view commands, std::string* initString) {
  std::string copy(commands.substr(0, kInitCommandChars));
  std::size_t separators = 0;
  for (std::size_t at = copy.find("\\r"); at != std::string::npos; at = copy.find("\\r", at + 1)) {
    copy.replace(at, 2, "\r");
    ++separators;
  }
  CATPhoneChannel at(transport);
  ATSyntax syntax = at.GetSyntax();
  syntax.readCount = 1;
  at.SetSyntax(syntax);

  if (separators == 0) {
    if (initString != nullptr && at.HasPrefix(copy) == 0) {
      const std::size_t prefixLength = at.prefixLength();
      // Beside an extended command the phone needs the separator, or it
      // refuses the whole init string and the dial fails.
      const bool separate = initString->size() > prefixLength && initString->back() != ';' &&
                            (IsExtendedInitCommand(copy) || EndsWithExtendedCommand(*initString, prefixLength));
      std::string appended = *initString + (separate ? ";" : "") + copy;
      const std::size_t limit = shortInitString_ ? CGPRSUI::kShortInitStringChars : kInitStringChars;
      if (appended.size() > limit) {
        // The context definition already in the string matters more.
        LogTrace(log_, 'W', 1,
                 "CGPRSUI::SendInitCommands : \"%s\" not added to the init string, which would exceed %u characters",
                 copy, static_cast<unsigned>(limit));
      } else {
        *initString = std::move(appended);
      }
    }
    return static_cast<std::uint32_t>(at.Execute(copy, true));
  }

  copy.push_back('\r');
  bool allOk = true;
  std::size_t start = 0;
  for (std::size_t end = copy.find('\r'); end != std::string::npos; end = copy.find('\r', start)) {
    const std::string piece = copy.substr(start, end - start);
    if (at.Execute(piece, true) != 1) allOk = false;
    start = end + 1;
  }
  return allOk ? 1 : 0;
}

}  // namespace nuvgprs
