/*
 * Decides whether Paste is enabled from the flags and text of one offer alone, keeping no state
 * and changing nothing.
 */
#include "phonemanager/data/exchange/ExchangeFormats.h"

namespace dravinsel {

bool CanPaste(bool hasDocument, int tab, const PasteOffer& offer) {
  if (!hasDocument || tab == exchangetab::kReceived) return false;
  if (offer.text) {
    for (const char* begin : {"BEGIN:VCARD", "BEGIN:VEVENT", "BEGIN:VTODO", "BEGIN:VCALENDAR"}) {
      // The search finds the marker anywhere in the text, so words before it do not matter, but
      // its case does.
      if (offer.versitText.find(begin) != std::string::npos) return true;
    }
  }
  if (tab == exchangetab::kAddressBook || tab == exchangetab::kEvents || tab == exchangetab::kTasks) {
    return offer.files || offer.vCard || (offer.fileContents && offer.fileGroup);
  }
  return false;
}

}  // namespace dravinsel
