#pragma once
// A font, as the window code creates and measures it (CFont): a face, a
// height and a weight. Widths are measured in pixels on the screen, trailing
// blanks included, which is how column widths are worked out from texts.
#include <QFont>
#include <string>
#include <string_view>

#include "platform/ui/UiTypes.h"

namespace plat::ui {

class Font {
 public:
  Font() = default;
  explicit Font(const QFont& font) : font_(font), valid_(true) {}

  // Height in tenths of a point ("MS Sans Serif" 80 = 8 points).
  bool CreatePointFont(int tenthsOfPoint, std::string_view face);
  // Height in pixels (negative: character height, as LOGFONT), weight FW_*.
  bool CreateFont(int heightPixels, int weight, bool italic, std::string_view face);

  [[nodiscard]] bool valid() const { return valid_; }
  [[nodiscard]] const QFont& qfont() const { return font_; }
  [[nodiscard]] int weight() const;  // FW_NORMAL 400, FW_BOLD 700
  [[nodiscard]] std::string face() const;

  // A copy with another weight (the bold copy of a menu's font).
  [[nodiscard]] Font WithWeight(int weight) const;

  [[nodiscard]] int TextWidth(std::string_view text) const;
  [[nodiscard]] Size TextExtent(std::string_view text) const;
  [[nodiscard]] int LineHeight() const;

 private:
  QFont font_;
  bool valid_ = false;
};

// The font dialogs and controls use unless told otherwise.
[[nodiscard]] Font DefaultGuiFont();

}  // namespace plat::ui
