#pragma once
// Conversions between the layer's values (UTF-8 text, Win32 rectangles and
// colours) and Qt's. Used inside the layer and by code that draws with Qt.
#include <QColor>
#include <QRect>
#include <QString>
#include <string>
#include <string_view>

#include "platform/ui/UiTypes.h"

namespace plat::ui {

[[nodiscard]] inline QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
[[nodiscard]] inline std::string ToUtf8(const QString& text) { return text.toUtf8().toStdString(); }

[[nodiscard]] inline QRect ToQRect(const Rect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }
[[nodiscard]] inline Rect ToRect(const QRect& r) { return Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

[[nodiscard]] inline QColor ToQColor(Color c) { return QColor(int(GetRValue(c)), int(GetGValue(c)), int(GetBValue(c))); }
[[nodiscard]] inline Color ToColor(const QColor& c) { return RGB(unsigned(c.red()), unsigned(c.green()), unsigned(c.blue())); }

// "Dial\tCtrl+D" keeps its tab; "&&" stands for one '&' and a single '&'
// marks the mnemonic, as in Win32 texts. Qt uses the same convention for
// buttons and labels, so texts pass unchanged; this gives the visible text.
[[nodiscard]] QString StripMnemonic(const QString& text);

// The role under which list-like controls keep an item's data.
inline constexpr int kItemDataRole = Qt::UserRole + 1;

// The first of `count` texts after `startAfter` (wrapping) that equals
// `wanted` without regard to case, -1 when none does: the search of combo
// and list boxes.
template <class TextAt>
[[nodiscard]] int FindListText(int count, int startAfter, const QString& wanted, TextAt textAt) {
  for (int n = 0; n < count; ++n) {
    const int i = (startAfter + 1 + n) % count;
    if (textAt(i).compare(wanted, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

}  // namespace plat::ui
