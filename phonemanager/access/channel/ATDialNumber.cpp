/*
 * Reduces a dial number to the characters a phone or a modem can dial and answers questions about
 * its form, keeping no state between calls. Both normalisations run their filter through
 * KeepingHidePrefix, so the leading-character rules apply behind "#31#"; the other functions look
 * at the text directly.
 */
#include "phonemanager/access/channel/ATDialNumber.h"

#include <algorithm>

#include "phonemanager/access/channel/ATResponse.h"

namespace dravinsel::atdial {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsPhoneDialChar(char c) { return IsDigit(c) || c == '*' || c == '#'; }

bool HasHidePrefix(std::string_view number) { return number.starts_with(kHideIdentity); }

// Runs `keep` over the number with "#31#" taken off first and put back after.
template <class Keep>
std::string KeepingHidePrefix(std::string_view number, Keep keep) {
  const bool hidden = HasHidePrefix(number);
  if (hidden) number.remove_prefix(kHideIdentity.size());
  std::string kept = keep(number);
  return hidden ? std::string(kHideIdentity) + kept : kept;
}

}  // namespace

std::string NormalisePhone(std::string_view number) {
  return KeepingHidePrefix(number, [](std::string_view rest) {
    std::string out;
    for (const char c : rest) {
      // A plus counts as leading while nothing has been kept yet: "(+49)" gives "+49", and the
      // second plus of "++49" is dropped.
      if (IsPhoneDialChar(c) || (c == '+' && out.empty())) out += c;
    }
    return out;
  });
}

std::string NormaliseModem(std::string_view number) {
  std::string upper(number);
  // Upper casing comes before the filter, which would otherwise drop "a" to "d".
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; });
  return KeepingHidePrefix(upper, [](std::string_view rest) {
    static constexpr std::string_view kModifiers = "!#$&*,@^";
    std::string out;
    for (const char c : rest) {
      if (IsDigit(c) || (c >= 'A' && c <= 'D') || kModifiers.find(c) != std::string_view::npos) out += c;
    }
    return out;
  });
}

std::string KeepDialChars(std::string_view number) {
  std::string out;
  std::copy_if(number.begin(), number.end(), std::back_inserter(out), IsPhoneDialChar);
  return out;
}

bool IsInternational(std::string_view number) {
  // Tested first because the loop below would stop at the "#" of the prefix and answer false.
  if (number.starts_with("#31#+")) return true;
  for (const char c : number) {
    if (c == '+') return true;
    if (IsPhoneDialChar(c)) return false;
  }
  return false;
}

bool IsNationalMobileNormalised(std::string_view normalised) {
  return normalised.starts_with("+336") || normalised.starts_with("06");
}

int InternationalPrefix(std::string_view number, std::string* out) {
  // The bare prefix, exactly four characters, does not count as hidden and gives "+" and 0.
  const bool hidden = number.size() > kHideIdentity.size() && HasHidePrefix(number);
  if (out != nullptr) *out = hidden ? "#31#+" : "+";
  return hidden ? 4 : 0;
}

}  // namespace dravinsel::atdial
