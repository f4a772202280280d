/*
 * Stateless helpers that turn a record's validity choice, number and progress counts into the
 * values the send and store code hands on.
 */
#include "phonemanager/access/actions/MessageActionRules.h"

#include "platform/text/Format.h"

namespace dravinsel::msgrules {

std::uint8_t ValidityOctet(int validityChoice) noexcept {
  switch (validityChoice) {
    case 1:
      return 173;
    case 2:
      return 167;
    case 3:
      return 71;
    default:
      return 255;
  }
}

std::string DestinationNumber(std::string_view number) {
  constexpr std::string_view kHideCaller = "#31#";
  // The strict size comparison leaves a number that is just "#31#" whole, so stripping the prefix
  // cannot produce an empty destination.
  if (number.size() > kHideCaller.size() && number.substr(0, kHideCaller.size()) == kHideCaller) {
    return std::string(number.substr(kHideCaller.size()));
  }
  return std::string(number);
}

std::string ProgressText(std::string_view actionText, int part, int partCount, int retry) {
  std::string text(actionText);
  if (partCount > 1) text += plat::Format(" (part %d/%d)", part, partCount);
  if (retry > 0) text += plat::Format(" (retry %d/%d)", retry, kAttempts);
  return text;
}

}  // namespace dravinsel::msgrules
