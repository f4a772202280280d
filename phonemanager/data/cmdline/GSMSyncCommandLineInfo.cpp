/*
 * Turns the program's start-up arguments into settings with a small state machine, in which
 * pending_ remembers the switch that still waits for a value. ParseCommandLine feeds ParseParam
 * one argument at a time, and that passes it to ParseSwitch, ParseValue or ParseStandardParam. Bad
 * input adds a line to problems_ and parsing goes on with the next argument. ParseRegLine stores a
 * root and a path, which OpenRegLineKey uses later, so the registry is not touched during parsing.
 * A second parse builds on the results of the first, as nothing is reset at the start.
 */
#include "phonemanager/data/cmdline/GSMSyncCommandLineInfo.h"

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <utility>

#include "platform/text/StringUtil.h"

namespace dravinsel {
namespace {

struct SwitchName {
  std::string_view name;
  int pending;
};

constexpr SwitchName kSwitches[] = {
    {"ProfileType", CGSMSyncCommandLineInfo::kPendingProfileType},
    {"RegLine", CGSMSyncCommandLineInfo::kPendingRegLine},
    {"View", CGSMSyncCommandLineInfo::kPendingView},
    {"NewMsg", CGSMSyncCommandLineInfo::kPendingNewMessage},
    {"Dial", CGSMSyncCommandLineInfo::kPendingDial},
    {"SMSEMSOnly", CGSMSyncCommandLineInfo::kPendingMessagesOnly},
};

struct RootName {
  std::string_view name;
  plat::HKey root;
};

// Only the roots the connection manager may name; anything else before the
// first backslash is part of a key path below HKEY_LOCAL_MACHINE.
const RootName kRoots[] = {
    {"HKEY_LOCAL_MACHINE", plat::HKeyLocalMachine}, {"HKLM", plat::HKeyLocalMachine},
    {"HKEY_CURRENT_USER", plat::HKeyCurrentUser},   {"HKCU", plat::HKeyCurrentUser},
    {"HKEY_CLASSES_ROOT", plat::HKeyClassesRoot},   {"HKCR", plat::HKeyClassesRoot},
    {"HKEY_CURRENT_CONFIG", plat::HKeyCurrentConfig}, {"HKCC", plat::HKeyCurrentConfig},
};

// Null tells ParseRegLine that the text before the backslash is no root and belongs to the path.
plat::HKey RootFromName(std::string_view name) {
  for (const RootName& r : kRoots) {
    if (plat::AsciiEqualNoCase(r.name, name)) return r.root;
  }
  return nullptr;
}

// What atoi gives: optional blanks and sign, then digits; 0 without digits.
// Clamped to the range of int instead of overflowing.
bool ParseDecimal(std::string_view text, int& value) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long n = 0;
  const std::size_t first = i;
  // Capping at 2^32 in every step keeps n * 10 + 9 far inside long long, yet still above INT_MAX,
  // so the clamp below sees that the number was too big. "99999999999" gives 2147483647.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) n = std::min(n * 10 + (text[i] - '0'), 1LL << 32);
  // Written even when there are no digits; the caller then gets 0 together with false. "-12x"
  // gives -12 and true, since text after the digits is ignored.
  value = static_cast<int>(std::clamp(negative ? -n : n, static_cast<long long>(INT_MIN), static_cast<long long>(INT_MAX)));
  return i > first;
}

// Compares the whole text, so "01" or "2x" matches nothing and gives 0.
int ChoiceOf(std::string_view value, std::initializer_list<std::pair<std::string_view, int>> choices) {
  for (const auto& [text, result] : choices) {
    if (value == text) return result;
  }
  return 0;
}

}  // namespace

void CGSMSyncCommandLineInfo::ParseCommandLine(std::span<const std::string> arguments) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view arg = arguments[i];
    const bool isSwitch = !arg.empty() && (arg.front() == '/' || arg.front() == '-');
    if (isSwitch) arg.remove_prefix(1);
    ParseParam(arg, isSwitch, i + 1 == arguments.size());
  }
}

void CGSMSyncCommandLineInfo::ParseCommandLine(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  // A null entry becomes an empty string, because a std::string must not be built from a null
  // pointer.
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
  ParseCommandLine(arguments);
}

void CGSMSyncCommandLineInfo::ParseParam(std::string_view param, bool isSwitch, bool isLast) {
  if (isSwitch) {
    ParseSwitch(param);
  } else if (pending_ != kPendingNone) {
    ParseValue(param);
  } else {
    ParseStandardParam(param, false);
  }
  // Runs after the last argument has been handled, so a file name given last still counts.
  if (isLast && shellCommand_ == ShellCommand::FileNew && !fileName_.empty()) shellCommand_ = ShellCommand::FileOpen;
}

void CGSMSyncCommandLineInfo::ParseSwitch(std::string_view name) {
  // Cleared before the search, so a switch that got no value loses its claim: in "/View /NewMsg 1"
  // the 1 goes to the new message setting.
  pending_ = kPendingNone;
  for (const SwitchName& s : kSwitches) {
    if (plat::AsciiEqualNoCase(s.name, name)) pending_ = s.pending;
  }
  // Profile type, device line and view are reset as soon as their switch is seen. The other three
  // keep their earlier value until a new one arrives.
  switch (pending_) {
    case kPendingProfileType: profileType_.clear(); break;
    case kPendingRegLine:
      lineKeyRoot_ = nullptr;
      lineKeyPath_.clear();
      break;
    case kPendingView: view_ = 0; break;
    case kPendingNone: ParseStandardParam(name, true); break;
    default: break;
  }
}

void CGSMSyncCommandLineInfo::ParseValue(std::string_view value) {
  const int pending = pending_;
  // One switch takes one value. In "/View 2 a.txt" the 2 sets the view and a.txt, with nothing
  // pending, becomes the file name.
  pending_ = kPendingNone;
  if (pending == kPendingProfileType) {
    profileType_ = value;
    return;
  }
  if (pending == kPendingRegLine) {
    ParseRegLine(value);
    return;
  }
  // The two switches handled above never reach this cut: the profile type is kept in full, and
  // ParseRegLine checks the length itself.
  value = value.substr(0, kMaxValueLength);
  switch (pending) {
    case kPendingView:
      view_ = ChoiceOf(value, {{"1", 1}, {"2", 2}, {"3", 3}, {"10", kViewEmergencyCall}});
      break;
    case kPendingNewMessage: newMessage_ = ChoiceOf(value, {{"1", 1}, {"2", 2}}); break;
    case kPendingDial: ParseDial(value); break;
    case kPendingMessagesOnly: messagesOnly_ = ChoiceOf(value, {{"1", 1}}); break;
    default: break;
  }
}

void CGSMSyncCommandLineInfo::ParseRegLine(std::string_view value) {
  // 259 characters pass and 260 are refused. ParseSwitch has already cleared root and path, so
  // returning here leaves OpenRegLineKey with nothing to open.
  if (value.size() > kMaxValueLength) {
    // A shortened path could name another key; open none.
    problems_.push_back("The /RegLine key path is longer than " + std::to_string(kMaxValueLength) +
                        " characters; no device line is taken from it.");
    return;
  }
  const std::size_t slash = value.find('\\');
  const plat::HKey root = slash == std::string_view::npos ? nullptr : RootFromName(value.substr(0, slash));
  // "HKCU\Software\Line" gives the current user root and the path "Software\Line". "Software\Line"
  // names no root, so the whole text is kept as a path below the local machine root; the same
  // holds for "HKCU" without a backslash.
  lineKeyRoot_ = root != nullptr ? root : plat::HKeyLocalMachine;
  lineKeyPath_ = root != nullptr ? value.substr(slash + 1) : value;
}

void CGSMSyncCommandLineInfo::ParseDial(std::string_view value) {
  if (!ParseDecimal(value, dial_)) problems_.push_back("The /Dial value \"" + std::string(value) + "\" is not a number.");
}

void CGSMSyncCommandLineInfo::ParseStandardParam(std::string_view param, bool isSwitch) {
  if (isSwitch) {
    problems_.push_back("Unknown command-line switch \"" + std::string(param) + "\" ignored.");
    return;
  }
  if (fileName_.empty()) fileName_ = param;
}

plat::RegKey CGSMSyncCommandLineInfo::OpenRegLineKey() const {
  // "HKLM\" sets a root but leaves the path empty, and no open is tried for it.
  if (lineKeyRoot_ == nullptr || lineKeyPath_.empty()) return plat::RegKey();
  return plat::RegKey::Open(lineKeyRoot_, lineKeyPath_, plat::regaccess::QueryValue);
}

}  // namespace dravinsel
