/*
 * Draws a text in two passes, red first and then the part that fits the memory over it in the
 * row's colour. Lengths are counted in UTF-8 characters, not bytes.
 */
#include "phonemanager/ui/lists/OverflowText.h"

#include <algorithm>

#include "phonemanager/ui/lists/ReportList.h"

namespace dravinsel {
namespace {

std::size_t OverflowCharCount(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

std::string OverflowFirstChars(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t n = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      // Stops at the lead byte of the next character, so the last one kept has all its bytes.
      if (n == count) break;
      ++n;
    }
  }
  return std::string(text.substr(0, i));
}

}  // namespace

void DrawOverflowText(plat::ui::DeviceContext& dc, const std::string& text, const plat::ui::Rect& rect,
                      unsigned format, int margin, int overflow) {
  const std::string fitted = FitTextToWidth(dc, text, rect.Width(), margin);
  if (overflow <= 0) {
    dc.DrawText(fitted, rect, format);
    return;
  }
  const std::size_t total = OverflowCharCount(text);
  const auto excess = static_cast<std::size_t>(overflow);
  std::size_t keep = total > excess ? total - excess : 0;
  if (fitted.size() != text.size()) {
    const std::size_t shown = OverflowCharCount(fitted);
    // Keeps the dots red: of 12 characters shown, at most 9 are redrawn.
    keep = std::min(keep, shown >= 3 ? shown - 3 : 0);
  }
  const plat::ui::Color normal = dc.SetTextColor(kOverflowTextRed);
  dc.DrawText(fitted, rect, format);
  (void)dc.SetTextColor(normal);
  // The prefix covers its red copy only if `format` aligns left.
  if (keep > 0) dc.DrawText(OverflowFirstChars(fitted, keep), rect, format);
}

}  // namespace dravinsel
