#include "phonemanager/data/messages/GsmSeptets.h"

#include "phonemanager/access/text/GsmAlphabet.h"

namespace dravinsel::sms {

// The codec's tables are the one definition of the alphabet, so that a text
// measured here is sent in exactly the septets the codec will use.
bool IsGsmDefaultChar(char16_t c) noexcept { return gsm::UnicodeToGsm(c).has_value(); }

bool IsGsmExtensionChar(char16_t c) noexcept {
  return !IsGsmDefaultChar(c) && gsm::UnicodeToGsmExtension(c).has_value();
}

int GsmSeptetsOf(char16_t c) noexcept { return IsGsmExtensionChar(c) ? 2 : 1; }

bool FitsGsmAlphabet(std::u16string_view text) noexcept {
  for (char16_t c : text) {
    if (!IsGsmDefaultChar(c) && !IsGsmExtensionChar(c)) return false;
  }
  return true;
}

}  // namespace dravinsel::sms
