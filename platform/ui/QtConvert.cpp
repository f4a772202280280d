/*
 * Gives a menu or button text as the user sees it: "Save && E&xit" becomes "Save & Exit".
 */
#include "platform/ui/QtConvert.h"

namespace plat::ui {

QString StripMnemonic(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'&') {
      if (i + 1 < text.size() && text[i + 1] == u'&') {
        out += u'&';
        ++i;
      }
      continue;
    }
    out += text[i];
  }
  return out;
}

}  // namespace plat::ui
