#include "platform/ui/BitmapText.h"

#include <QColor>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>
#include <algorithm>

namespace plat::ui {

plat::ImageStatus DrawBitmapText(plat::Bitmap& bitmap, std::string_view text, int x, int y, const Font& font,
                                 std::uint32_t argb) {
  if (!font.valid() || bitmap.Format() == plat::PixelFormat::Indexed8) return bitmap.Fail(plat::ImageStatus::InvalidParameter);
  if (bitmap.IsLocked()) return bitmap.Fail(plat::ImageStatus::WrongState);
  if (text.empty()) return plat::ImageStatus::Ok;
  // The bitmap's rows as they are: BGRA in memory is Qt's ARGB32 on a
  // little-endian machine, BGR is BGR888.
  const QImage::Format format =
      bitmap.Format() == plat::PixelFormat::Argb32 ? QImage::Format_ARGB32 : QImage::Format_BGR888;
  // Only the rows the line can reach are handed to the painter, so a label
  // on a large canvas costs what the label costs.
  const QFontMetrics metrics(font.qfont());
  const int margin = metrics.height() / 2 + 2;  // accents and tails past the line's box
  const int first = std::clamp(y - margin, 0, int(bitmap.Height()));
  const int last = std::clamp(y + metrics.height() + margin, 0, int(bitmap.Height()));
  if (first >= last) return plat::ImageStatus::Ok;
  QImage image(bitmap.Row(std::uint32_t(first)), int(bitmap.Width()), last - first, bitmap.Stride(), format);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.setFont(font.qfont());
  painter.setPen(QColor::fromRgba(argb));
  painter.drawText(x, y - first + metrics.ascent(), QString::fromUtf8(text.data(), qsizetype(text.size())));
  painter.end();
  return plat::ImageStatus::Ok;
}

Size MeasureBitmapText(std::string_view text, const Font& font) {
  if (!font.valid() || text.empty()) return {0, 0};
  return font.TextExtent(text);
}

std::string ElideBitmapText(std::string_view text, const Font& font, int width) {
  if (!font.valid() || text.empty()) return std::string(text);
  const QFontMetrics metrics(font.qfont());
  const QString elided =
      metrics.elidedText(QString::fromUtf8(text.data(), qsizetype(text.size())), Qt::ElideRight, std::max(width, 0));
  return elided.toStdString();
}

}  // namespace plat::ui
