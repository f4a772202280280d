#pragma once
// A drawing surface as owner-draw and paint handlers use it (the framework's
// CDC): solid fills, 3D frames, text in a rectangle with the Win32 format
// flags, text extents, the selected font, text and background colours and
// the background mode, and pictures. It draws with a QPainter that the
// caller owns for the length of the paint; it never outlives it.
//
// The drawing and measuring calls are virtual, so that a test can put a
// recording surface with fixed text metrics in its place and check what an
// owner-drawn row draws where, whatever fonts the machine has.
#include <QPainter>
#include <string>
#include <string_view>

#include "platform/ui/Font.h"
#include "platform/ui/UiTypes.h"

class QImage;
class QPixmap;

namespace plat::ui {

class DeviceContext {
 public:
  explicit DeviceContext(QPainter& painter);
  virtual ~DeviceContext() = default;
  DeviceContext(const DeviceContext&) = delete;
  DeviceContext& operator=(const DeviceContext&) = delete;

  [[nodiscard]] QPainter& painter() { return painter_; }

  virtual void FillSolidRect(const Rect& rect, Color color);
  // A one-pixel frame: top and left in `topLeft`, bottom and right in `bottomRight`.
  virtual void Draw3dRect(const Rect& rect, Color topLeft, Color bottomRight);

  Color SetTextColor(Color color);
  Color SetBkColor(Color color);
  int SetBkMode(int mode);  // TRANSPARENT or OPAQUE; returns the previous
  [[nodiscard]] Color GetTextColor() const { return textColor_; }
  [[nodiscard]] Color GetBkColor() const { return bkColor_; }
  [[nodiscard]] int GetBkMode() const { return bkMode_; }

  Font SelectFont(const Font& font);  // returns the previous font
  [[nodiscard]] Font GetCurrentFont() const { return font_; }

  // DT_LEFT/CENTER/RIGHT, DT_VCENTER/BOTTOM, DT_SINGLELINE, DT_WORDBREAK,
  // DT_EXPANDTABS (a tab moves on to the next multiple of eight average
  // characters), DT_NOPREFIX ('&' marks a mnemonic unless it is given).
  // Opaque mode fills the text's cell with the background colour first.
  virtual void DrawText(std::string_view text, const Rect& rect, unsigned format);
  [[nodiscard]] virtual Size GetTextExtent(std::string_view text) const;
  // The dotted frame of the row or control that has the keyboard focus.
  virtual void DrawFocusRect(const Rect& rect);

  virtual void DrawImage(int x, int y, const QImage& image);
  virtual void DrawPixmap(int x, int y, const QPixmap& pixmap);

 private:
  QPainter& painter_;
  Font font_;
  Color textColor_ = RGB(0, 0, 0);
  Color bkColor_ = RGB(255, 255, 255);
  int bkMode_ = OPAQUE;
};

}  // namespace plat::ui
