/*
 * Maps Win32 system color indexes to roles of the application's palette. The palette is fetched on
 * each call, so a changed theme shows at the next query; callers that keep a color must ask again.
 */
#include "platform/ui/SystemColors.h"

#include <QApplication>
#include <QPalette>

#include "platform/ui/QtConvert.h"

namespace plat::ui {

Color GetSysColor(int index) {
  const QPalette palette = QApplication::palette();
  switch (index) {
    case COLOR_MENU: return ToColor(palette.color(QPalette::Window));
    case COLOR_WINDOW: return ToColor(palette.color(QPalette::Base));
    // The three kinds of text share one role.
    case COLOR_MENUTEXT:
    case COLOR_WINDOWTEXT:
    case COLOR_BTNTEXT: return ToColor(palette.color(QPalette::WindowText));
    case COLOR_HIGHLIGHT: return ToColor(palette.color(QPalette::Highlight));
    case COLOR_HIGHLIGHTTEXT: return ToColor(palette.color(QPalette::HighlightedText));
    case COLOR_3DFACE: return ToColor(palette.color(QPalette::Button));
    case COLOR_3DSHADOW: return ToColor(palette.color(QPalette::Mid));
    // The only entry taken from the disabled group: gray text is window text as a disabled widget
    // shows it.
    case COLOR_GRAYTEXT: return ToColor(palette.color(QPalette::Disabled, QPalette::WindowText));
    case COLOR_3DHIGHLIGHT: return ToColor(palette.color(QPalette::Light));
    case COLOR_3DDKSHADOW: return ToColor(palette.color(QPalette::Shadow));
    case COLOR_3DLIGHT: return ToColor(palette.color(QPalette::Midlight));
    // An index not listed gives black, which cannot be told from a real black.
    default: return RGB(0, 0, 0);
  }
}

}  // namespace plat::ui
