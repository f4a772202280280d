/*
 * Cleans, checks and proposes the texts of a profile and keeps the remembered access point names
 * in the registry. The cleaners share one filter and differ in the characters and length they
 * allow. A cleaned access point name can still be invalid, so its labels are checked separately,
 * and both loading and saving the list apply that check.
 */
#include "connect/app/wizard/ProfileWizardRules.h"

#include "platform/registry/RegKey.h"
#include "platform/resources/ResourceTable.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Format.h"

namespace nuvgprs::profilewizard {
namespace {

constexpr std::uint32_t kPacketDataName = 1015;
constexpr std::uint32_t kGsmName = 1016;
constexpr std::uint32_t kWiFiName = 62140;

// A character beyond the limit counts as removed, like a refused one. Typing "a*b" with the caret
// at 3 gives "ab" and a count of 1, so the caret belongs at 2.
template <class Keep>
CleanedText KeepOnly(std::string_view typed, std::size_t caret, std::size_t limit, Keep keep) {
  CleanedText out;
  for (std::size_t i = 0; i < typed.size(); ++i) {
    if (keep(typed[i]) && out.text.size() < limit) {
      out.text.push_back(typed[i]);
    } else if (i < caret) {
      ++out.removedBeforeCaret;
    }
  }
  return out;
}

bool ApnCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

}  // namespace

CleanedText CleanProfileName(std::string_view typed, std::size_t caret) {
  constexpr std::string_view kRefused = "\\/:*?\"<>|";
  // Control characters (a pasted line break) go too: the name is also a file name.
  return KeepOnly(typed, caret, std::string_view::npos, [&](char c) {
    return kRefused.find(c) == std::string_view::npos && static_cast<unsigned char>(c) >= 0x20;
  });
}

bool IsNameTaken(const std::vector<std::string>& names, std::string_view name, int ownIndex) {
  for (std::size_t i = names.size(); i-- > 0;) {
    if (static_cast<int>(i) == ownIndex) continue;
    if (plat::AnsiEqualNoCase(names[i], name)) return true;
  }
  return false;
}

std::string ProposeProfileName(std::uint32_t type, const std::vector<std::string>& names) {
  const std::uint32_t id = type == 0 ? kPacketDataName : (type == 3 ? kWiFiName : kGsmName);
  // If the text cannot be loaded, the proposals are plain numbers. The number must appear in the
  // text, since it is what makes each try differ and lets the loop end.
  const std::string format = plat::LoadResourceString(id).value_or("%u");
  for (unsigned n = 1;; ++n) {
    std::string proposal = plat::Format(format, n);
    if (!IsNameTaken(names, proposal)) return proposal;
  }
}

bool IsValidApn(std::string_view apn) {
  if (apn.empty() || apn.size() > kMaxApnChars) return false;
  std::size_t start = 0;
  // Runs once more when start equals the size, so "abc." yields an empty last label and is
  // refused.
  while (start <= apn.size()) {
    const std::size_t dot = apn.find('.', start);
    const std::string_view label = apn.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (label.empty() || label.front() == '-' || label.back() == '-') return false;
    for (char c : label) {
      if (!ApnCharacter(c) || c == '.') return false;
    }
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return true;
}

CleanedText CleanApn(std::string_view typed, std::size_t caret) { return KeepOnly(typed, caret, kMaxApnChars, ApnCharacter); }

CleanedText CleanPhoneNumber(std::string_view typed, std::size_t caret) {
  return KeepOnly(typed, caret, kMaxPhoneNumberChars, [](char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '*' || c == '#' || c == 'p' || c == 'P' || c == 'w' ||
           c == 'W' || c == ',';
  });
}

std::vector<std::string> LoadApnList() {
  std::vector<std::string> out;
  const plat::RegKey key = plat::RegKey::Open(plat::HKeyCurrentUser, kMruKey);
  std::vector<std::string> stored;
  // A missing or unreadable value gives an empty list, not an error.
  if (key.QueryMultiString(kApnListValue, &stored) != 0) return out;
  for (const std::string& name : stored) {
    if (name.empty()) break;
    if (IsValidApn(name)) out.push_back(name);
  }
  return out;
}

bool SaveApnList(const std::vector<std::string>& names) {
  std::vector<std::string> kept;
  for (const std::string& name : names) {
    // The first spelling wins: of "Internet" and "internet" only the first is stored.
    if (!IsValidApn(name) || IsNameTaken(kept, name)) continue;
    kept.push_back(name);
  }
  plat::RegKey key = plat::RegKey::Create(plat::HKeyCurrentUser, kMruKey);
  return key.SetMultiString(kApnListValue, kept) == 0;
}

}  // namespace nuvgprs::profilewizard
