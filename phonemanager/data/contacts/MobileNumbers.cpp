/*
 * Decides by leading digits alone whether a number is mobile; its length is not checked. A "+" or
 * "00" number is matched to a country in kRanges by its own code, a national one through the
 * caller's country code. Both paths end in IsMobileRest, which compares the digits left after the
 * code or the trunk zero with that country's prefixes.
 */
#include "phonemanager/data/contacts/MobileNumbers.h"

#include <initializer_list>

namespace dravinsel {
namespace {

struct MobileRange {
  std::string_view countryCode;
  // National numbers are dialled with a leading "0" (all here but Italy).
  bool trunkZero;
  std::initializer_list<std::string_view> prefixes;  // after the country code
};

const MobileRange kRanges[] = {
    {"31", true, {"6"}},                                   // Netherlands
    {"32", true, {"46", "47", "48", "49"}},                // Belgium
    {"33", true, {"6", "7"}},                              // France
    {"34", false, {"6", "71", "72", "73", "74"}},          // Spain (no trunk prefix)
    {"39", false, {"3"}},                                  // Italy
    {"41", true, {"75", "76", "77", "78", "79"}},          // Switzerland
    {"43", true, {"65", "66", "67", "68", "69"}},          // Austria
    {"44", true, {"71", "72", "73", "74", "75", "77", "78", "79"}},  // United Kingdom
    {"49", true, {"15", "16", "17"}},                      // Germany
    {"351", false, {"91", "92", "93", "96"}},              // Portugal
    {"352", false, {"6"}},                                 // Luxembourg
};

// substr stops at the end of the text, so a text shorter than the prefix simply compares unequal.
bool MobileNumbersStartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool IsMobileRest(const MobileRange& range, std::string_view rest) {
  for (const std::string_view prefix : range.prefixes) {
    if (MobileNumbersStartsWith(rest, prefix)) return true;
  }
  return false;
}

const MobileRange* RangeOf(std::string_view countryCode) {
  for (const MobileRange& range : kRanges) {
    if (range.countryCode == countryCode) return &range;
  }
  return nullptr;
}

bool IsInternationalMobile(std::string_view digits) {
  for (const MobileRange& range : kRanges) {
    // The first matching code settles the answer, which works because no code in kRanges begins
    // another.
    if (MobileNumbersStartsWith(digits, range.countryCode)) return IsMobileRest(range, digits.substr(range.countryCode.size()));
  }
  return false;
}

}  // namespace

bool IsMobileNumberFor(std::string_view countryCode, std::string_view number) {
  if (MobileNumbersStartsWith(number, "+")) return IsInternationalMobile(number.substr(1));
  // Must come before the national test, since "0033612..." also starts with a trunk zero; after
  // the cut, 33 picks France and the rest "612..." matches "6".
  if (MobileNumbersStartsWith(number, "00")) return IsInternationalMobile(number.substr(2));
  const MobileRange* range = RangeOf(countryCode);
  if (range == nullptr) return false;
  // With "39", "347..." is tested whole and matches "3".
  if (!range->trunkZero) return IsMobileRest(*range, number);
  return MobileNumbersStartsWith(number, "0") && IsMobileRest(*range, number.substr(1));
}

}  // namespace dravinsel
