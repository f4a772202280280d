/*
 * Draws on a borrowed QPainter with drawing state in the Win32 manner. Colours, background mode
 * and font live in this object and are applied when text is drawn, with the painter's own state
 * saved and restored around it. The painter must outlive the context.
 */
#include "platform/ui/DeviceContext.h"

#include <QFontMetrics>
#include <QImage>
#include <QPixmap>

#include "platform/ui/QtConvert.h"

namespace plat::ui {
namespace {

// The visible text and the position of the mnemonic's character (-1: none).
QString PrefixFree(const QString& text, unsigned format) {
  if ((format & DT_NOPREFIX) != 0) return text;
  return StripMnemonic(text);
}

QString ExpandTabs(const QString& text, const QFontMetrics& metrics) {
  if (!text.contains(u'\t')) return text;
  const int tabWidth = 8 * metrics.averageCharWidth();
  QString out;
  int width = 0;
  for (QChar c : text) {
    if (c != u'\t') {
      out += c;
      width += metrics.horizontalAdvance(c);
      continue;
    }
    // Tab stops lie eight average characters apart. With a tab width of 56 and 60 already used,
    // the next stop is 112; spaces 7 wide are added until the width reaches 116, the first value
    // not below it.
    const int next = (width / tabWidth + 1) * tabWidth;
    // At least 1, so that the loop ends even with a font whose space has no width.
    const int spaceWidth = std::max(1, metrics.horizontalAdvance(u' '));
    while (width < next) {
      out += u' ';
      width += spaceWidth;
    }
  }
  return out;
}

}  // namespace

DeviceContext::DeviceContext(QPainter& painter) : painter_(painter), font_(painter.font()) {}

void DeviceContext::FillSolidRect(const Rect& rect, Color color) {
  painter_.fillRect(ToQRect(rect), ToQColor(color));
  bkColor_ = color;  // as CDC::FillSolidRect leaves it
}

void DeviceContext::Draw3dRect(const Rect& rect, Color topLeft, Color bottomRight) {
  const int w = rect.Width();
  const int h = rect.Height();
  if (w <= 0 || h <= 0) return;
  // The top and left edges stop one pixel short, leaving the top-right and bottom-left corners to
  // the second colour. In a rectangle 10 wide and 5 high the top edge covers 9 pixels and the
  // bottom edge 10.
  painter_.fillRect(QRect(rect.left, rect.top, w - 1, 1), ToQColor(topLeft));
  painter_.fillRect(QRect(rect.left, rect.top, 1, h - 1), ToQColor(topLeft));
  painter_.fillRect(QRect(rect.right - 1, rect.top, 1, h), ToQColor(bottomRight));
  painter_.fillRect(QRect(rect.left, rect.bottom - 1, w, 1), ToQColor(bottomRight));
}

Color DeviceContext::SetTextColor(Color color) { return std::exchange(textColor_, color); }
Color DeviceContext::SetBkColor(Color color) { return std::exchange(bkColor_, color); }
int DeviceContext::SetBkMode(int mode) { return std::exchange(bkMode_, mode); }

Font DeviceContext::SelectFont(const Font& font) {
  Font previous = font_;
  font_ = font;
  // The painter gets the font as well, so drawing that goes straight to it matches font_.
  painter_.setFont(font.qfont());
  return previous;
}

void DeviceContext::DrawText(std::string_view text, const Rect& rect, unsigned format) {
  const QFontMetrics metrics(font_.qfont());
  QString visible = PrefixFree(ToQString(text), format);
  // Tabs are expanded after the mnemonic marks are gone, so hidden characters do not shift the
  // stops.
  if ((format & DT_EXPANDTABS) != 0) visible = ExpandTabs(visible, metrics);
  int flags = 0;
  // DT_CENTER wins over DT_RIGHT when both are given. Vertical centring and bottom alignment count
  // just with DT_SINGLELINE; other text starts at the top.
  flags |= (format & DT_CENTER) != 0 ? Qt::AlignHCenter : (format & DT_RIGHT) != 0 ? Qt::AlignRight : Qt::AlignLeft;
  if ((format & DT_SINGLELINE) != 0) {
    flags |= (format & DT_VCENTER) != 0 ? Qt::AlignVCenter : (format & DT_BOTTOM) != 0 ? Qt::AlignBottom : Qt::AlignTop;
    flags |= Qt::TextSingleLine;
  } else {
    flags |= Qt::AlignTop;
    if ((format & DT_WORDBREAK) != 0) flags |= Qt::TextWordWrap;
  }
  const QRect area = ToQRect(rect);
  // Fills behind the text's own bounds, clipped to the rectangle, and must come before the text or
  // it would cover it.
  if (bkMode_ == OPAQUE) painter_.fillRect(metrics.boundingRect(area, flags, visible) & area, ToQColor(bkColor_));
  painter_.save();
  painter_.setFont(font_.qfont());
  painter_.setPen(ToQColor(textColor_));
  painter_.drawText(area, flags, visible);
  painter_.restore();
}

Size DeviceContext::GetTextExtent(std::string_view text) const { return font_.TextExtent(text); }

void DeviceContext::DrawFocusRect(const Rect& rect) {
  if (rect.IsEmpty()) return;
  painter_.save();
  QPen pen(ToQColor(textColor_));
  pen.setStyle(Qt::DotLine);
  painter_.setPen(pen);
  painter_.setBrush(Qt::NoBrush);
  // A one-pixel outline from drawRect covers one pixel more than the given size, so a width of 10
  // is passed as 9 to stay inside the rectangle.
  painter_.drawRect(QRect(rect.left, rect.top, rect.Width() - 1, rect.Height() - 1));
  painter_.restore();
}

void DeviceContext::DrawImage(int x, int y, const QImage& image) { painter_.drawImage(QPoint(x, y), image); }

void DeviceContext::DrawPixmap(int x, int y, const QPixmap& pixmap) { painter_.drawPixmap(QPoint(x, y), pixmap); }

}  // namespace plat::ui
