/*
 * Gives the exchange code one shared set of clipboard format numbers.
 */
#include "phonemanager/data/exchangeui/ExchangeFormatIds.h"

#include "phonemanager/data/exchange/ExchangeFormats.h"

namespace dravinsel {

const ExchangeFormatIds& ExchangeFormats() {
  // The static's initializer runs once, even if first calls overlap, so later callers get the same
  // numbers without registering again.
  static const ExchangeFormatIds ids = [] {
    ExchangeFormatIds f;
    f.vCard = plat::ui::RegisterClipboardFormat(kVCardFormatName);
    f.vCalendar = plat::ui::RegisterClipboardFormat(kVCalendarFormatName);
    f.privateDrag = plat::ui::RegisterClipboardFormat(kPrivateFormatName);
    f.fileGroup = plat::ui::RegisterClipboardFormat(kFileGroupFormatName);
    f.fileContents = plat::ui::RegisterClipboardFormat(kFileContentsFormatName);
    return f;
  }();
  return ids;
}

}  // namespace dravinsel
