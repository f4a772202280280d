/*
 * Cleans phone numbers and rewrites them for one country code. Both conversions follow the same
 * path: cut the input to its maximum length, set a leading "#31#" aside, clean the rest, rewrite
 * its prefix and put "#31#" back. Cleaning comes first because the prefix tests expect no blanks
 * or brackets. CompareNumbers brings both sides to international form, so different spellings of a
 * number meet there.
 */
#include "phonemanager/data/text/PhoneNumbers.h"

#include <algorithm>

namespace dravinsel {
namespace {

constexpr std::string_view kPhoneNumbersHideCaller = "#31#";

// substr shortens the count to what is there, so a text shorter than the prefix simply compares
// unequal.
bool PhoneNumbersStartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The number without a leading "#31#", and whether it had one.
std::string_view SetAsideHideCaller(std::string_view number, bool& hidden) {
  hidden = PhoneNumbersStartsWith(number, kPhoneNumbersHideCaller);
  return hidden ? number.substr(kPhoneNumbersHideCaller.size()) : number;
}

std::string WithHideCaller(bool hidden, std::string number) {
  return hidden ? std::string(kPhoneNumbersHideCaller) + number : number;
}

// "0" followed by the rest, unless the rest already starts with "0".
std::string NationalZero(std::string_view rest) {
  if (PhoneNumbersStartsWith(rest, "0")) return std::string(rest);
  return "0" + std::string(rest);
}

}  // namespace

bool IsDialChar(char c) { return (c >= '0' && c <= '9') || c == '#' || c == '*'; }

std::string CleanNumber(std::string_view number, bool leadingPlusOnly) {
  // Most numbers are dial characters only, which stay as they are.
  if (std::all_of(number.begin(), number.end(), IsDialChar)) return std::string(number);
  std::string out;
  out.reserve(number.size());
  bool afterBracket = false;
  bool bracketZeroDone = false;
  for (const char c : number) {
    if (c == '(') {
      afterBracket = true;
      continue;
    }
    if (c == '+') {
      if (!leadingPlusOnly || out.empty()) out += c;
      continue;
    }
    if (!IsDialChar(c)) continue;
    const bool international = !out.empty() && out.front() == '+';
    // In "+33 (0)6 12" the "0" follows a bracket in a number starting with "+", so the result is
    // "+33612". In "(01) 23" there is no "+" and the "0" stays.
    const bool bracketZero = afterBracket && c == '0' && international && !bracketZeroDone;
    // Any dial character uses up the bracket, so the "0" in "(10)" is not taken for an optional
    // one.
    afterBracket = false;
    if (bracketZero) {
      bracketZeroDone = true;
      continue;
    }
    out += c;
  }
  return out;
}

std::string ToInternationalForm(std::string_view countryCode, std::string_view number) {
  bool hidden = false;
  // The cut comes before "#31#" is set aside, so those four characters count towards the limit.
  number = SetAsideHideCaller(number.substr(0, kMaxNumberInput), hidden);
  std::string result = CleanNumber(number);
  if (countryCode.empty()) return WithHideCaller(hidden, result);
  if (!PhoneNumbersStartsWith(result, "+") && result.size() >= 6) {
    if (PhoneNumbersStartsWith(result, "00")) {
      result = "+" + result.substr(2);
    } else {
      // `national` is a view into `result`; the next line copies it into a new string before
      // `result` is replaced.
      const std::string_view national = PhoneNumbersStartsWith(result, "0") ? std::string_view(result).substr(1) : result;
      result = "+" + std::string(countryCode) + std::string(national);
    }
  }
  const std::string prefix = "+" + std::string(countryCode);
  // Handles a national "0" left behind the country code: "+330612345678" becomes "+33612345678".
  // The size test makes sure at least one character remains after the code.
  if (PhoneNumbersStartsWith(result, prefix) && result.size() > prefix.size() + 1 && result[prefix.size()] == '0') {
    result.erase(prefix.size(), 1);
  }
  return WithHideCaller(hidden, result);
}

std::string ToNationalForm(std::string_view countryCode, std::string_view number) {
  bool hidden = false;
  number = SetAsideHideCaller(number.substr(0, kMaxNumberInput), hidden);
  const std::string clean = CleanNumber(number);
  if (countryCode.empty() || clean.size() < 6) return WithHideCaller(hidden, clean);
  const std::string code(countryCode);
  const std::string_view n = clean;
  // The two explicit international prefixes are tried before the looser matches below. With "33",
  // "0033612345678" leaves "612345678", and NationalZero makes it "0612345678".
  for (const std::string& prefix : {"00" + code, "+" + code}) {
    if (PhoneNumbersStartsWith(n, prefix)) return WithHideCaller(hidden, NationalZero(n.substr(prefix.size())));
  }
  if (PhoneNumbersStartsWith(n, "0" + code) && !PhoneNumbersStartsWith(n, "00")) {
    return WithHideCaller(hidden, NationalZero(n.substr(code.size() + 1)));
  }
  if (PhoneNumbersStartsWith(n, code)) return WithHideCaller(hidden, NationalZero(n.substr(code.size())));
  return WithHideCaller(hidden, clean);
}

int CompareNumbers(std::string_view countryCode, std::string_view a, std::string_view b) {
  bool hiddenA = false, hiddenB = false;
  // With "33", "0612345678" and "+33 6 12 34 56 78" both become "+33612345678" and compare equal.
  // Here "#31#" is removed before the length cut, so it takes no room from the number.
  const std::string ia = ToInternationalForm(countryCode, SetAsideHideCaller(a, hiddenA));
  const std::string ib = ToInternationalForm(countryCode, SetAsideHideCaller(b, hiddenB));
  const int c = ia.compare(ib);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace dravinsel
