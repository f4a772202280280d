/*
 * Shortens a text from its end one character at a time, measuring each candidate with the ellipsis
 * attached, until it fits.
 */
#include "phonemanager/ui/messages/FitText.h"

#include "platform/ui/DeviceContext.h"

namespace dravinsel {

namespace {

constexpr std::string_view kFitEllipsis = "...";

// The byte where the character before `end` starts.
std::size_t PreviousCharacter(std::string_view text, std::size_t end) {
  // `end` must be above 0. Bytes of the form 10xxxxxx continue a UTF-8 character, so a two-byte
  // letter is stepped over whole.
  std::size_t at = end - 1;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

}  // namespace

std::string FitTextWithEllipsis(const plat::ui::DeviceContext& dc, std::string_view text, int width, int extra) {
  if (text.empty() || dc.GetTextExtent(text).cx + extra <= width) return std::string(text);
  std::size_t end = text.size();
  while (end > 0) {
    end = PreviousCharacter(text, end);
    std::string cut(text.substr(0, end));
    cut += kFitEllipsis;
    if (dc.GetTextExtent(cut).cx + extra <= width) return cut;
  }
  return std::string(kFitEllipsis);
}

}  // namespace dravinsel
