#include "phonemanager/data/messages/GsmSeptets.h"

namespace dravinsel::sms {
namespace {

// The non-ASCII characters of the default alphabet, and the ASCII characters
// it lacks (they are in the extension table or not at all).
constexpr std::u16string_view kDefaultNonAscii =
    u"\u00A3\u00A5\u00E8\u00E9\u00F9\u00EC\u00F2\u00C7\u00D8\u00F8\u00C5\u00E5"
    u"\u0394\u03A6\u0393\u039B\u03A9\u03A0\u03A8\u03A3\u0398\u039E"
    u"\u00C6\u00E6\u00DF\u00C9\u00A4\u00A1\u00C4\u00D6\u00D1\u00DC\u00A7"
    u"\u00BF\u00E4\u00F6\u00F1\u00FC\u00E0";
constexpr std::u16string_view kAsciiNotDefault = u"`[]{}\\^~|";
constexpr std::u16string_view kExtension = u"\f^{}\\[~]|\u20AC";

}  // namespace

bool IsGsmDefaultChar(char16_t c) noexcept {
  if (c == u'\n' || c == u'\r') return true;
  if (c >= 0x20 && c < 0x7F) return kAsciiNotDefault.find(c) == std::u16string_view::npos;
  return kDefaultNonAscii.find(c) != std::u16string_view::npos;
}

bool IsGsmExtensionChar(char16_t c) noexcept { return kExtension.find(c) != std::u16string_view::npos; }

int GsmSeptetsOf(char16_t c) noexcept { return IsGsmExtensionChar(c) ? 2 : 1; }

bool FitsGsmAlphabet(std::u16string_view text) noexcept {
  for (char16_t c : text) {
    if (!IsGsmDefaultChar(c) && !IsGsmExtensionChar(c)) return false;
  }
  return true;
}

}  // namespace dravinsel::sms
