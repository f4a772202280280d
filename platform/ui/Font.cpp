/*
 * Wraps a QFont so it can be created from point or pixel heights and measured in pixels. The
 * create methods replace the held font and mark it valid; measuring builds fresh metrics from it
 * on each call.
 */
#include "platform/ui/Font.h"

#include <QApplication>
#include <QFontMetrics>
#include <cstdlib>

#include "platform/ui/QtConvert.h"

namespace plat::ui {

bool Font::CreatePointFont(int tenthsOfPoint, std::string_view face) {
  // A refused size leaves the earlier font and its validity as they were.
  if (tenthsOfPoint <= 0) return false;
  font_ = QFont(ToQString(face));
  // Dividing by 10.0 keeps fractions: 85 gives 8.5 points.
  font_.setPointSizeF(tenthsOfPoint / 10.0);
  valid_ = true;
  return true;
}

bool Font::CreateFont(int heightPixels, int weight, bool italic, std::string_view face) {
  font_ = QFont(ToQString(face));
  // The sign is dropped, so -13 and 13 both give 13 pixels; 0 leaves Qt's default size.
  if (heightPixels != 0) font_.setPixelSize(std::abs(heightPixels));
  font_.setWeight(static_cast<QFont::Weight>(weight <= 0 ? FW_NORMAL : weight));
  font_.setItalic(italic);
  valid_ = true;
  return true;
}

int Font::weight() const { return static_cast<int>(font_.weight()); }

std::string Font::face() const { return ToUtf8(font_.family()); }

Font Font::WithWeight(int weight) const {
  QFont copy = font_;
  copy.setWeight(static_cast<QFont::Weight>(weight));
  return Font(copy);
}

int Font::TextWidth(std::string_view text) const { return QFontMetrics(font_).horizontalAdvance(ToQString(text)); }

Size Font::TextExtent(std::string_view text) const {
  const QFontMetrics metrics(font_);
  return Size{metrics.horizontalAdvance(ToQString(text)), metrics.height()};
}

int Font::LineHeight() const { return QFontMetrics(font_).height(); }

Font DefaultGuiFont() { return Font(QApplication::font()); }

}  // namespace plat::ui
