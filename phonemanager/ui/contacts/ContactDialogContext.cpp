/*
 * Gathers what the contact dialogs need to know of the phone, and answers questions about occupied
 * and free memory positions. The format is a copy taken at one moment, while PhoneMemoryView
 * copies only the range and searches the document's entries anew at each question. A view
 * therefore sees entries moved after it was built, but not a changed range.
 */
#include "phonemanager/ui/contacts/ContactDialogContext.h"

#include "phonemanager/data/document/GSMSyncDoc.h"

namespace dravinsel {

ContactPhoneFormat ContactPhoneFormatOf(const CGSMSyncDoc& document) {
  ContactPhoneFormat format;
  const IDocumentSync* sync = document.GetSyncManager();
  if (sync == nullptr) return format;
  const DocumentDeviceCaps caps = sync->GetDeviceCaps();
  format.vCardContacts = caps.vCardEnabled;
  format.vCardIndexed = caps.vCardIndexed;
  // The result is ignored: without a contact device the capabilities keep their defaults.
  if (const IContactDevice* device = sync->GetContactDevice()) (void)device->GetVCardCapabilities(format.caps);
  format.callGroups = sync->GetCallerGroupTable();
  format.callGroupsEditable = !format.callGroups.empty();
  for (const RingtoneEntry& tone : sync->GetRingtoneTable()) {
    // Name and id are added in pairs, so one index serves both lists; the editor's SaveFields
    // relies on it.
    format.ringtones.push_back(tone.name);
    format.ringtoneIds.push_back(tone.id);
  }
  format.ringtonesEditable = !format.ringtones.empty();
  return format;
}

// Without a map or slots the range stays 0 to -1, which makes Exists() false and lets FirstFree
// and Step return -1 at once.
PhoneMemoryView::PhoneMemoryView(CGSMSyncDoc& document, int storage) : document_(document), storage_(storage) {
  const CMemorySlots* map = document.GetPhonebookMap(storage);
  if (map == nullptr || map->GetSlotCount() <= 0) return;
  first_ = map->GetFirst();
  last_ = map->GetLast();
}

// Walks through every number of every contact. FirstFree and Step ask this once per position
// tried, so on a full memory the cost is positions times numbers.
CContactNumber* PhoneMemoryView::Occupant(int position, const CContactNumber* skip) const {
  for (const auto& contact : document_.contacts()) {
    for (int i = 0; i < contact->GetNumberCount(); ++i) {
      CContactNumber& entry = contact->GetNumber(i);
      if (&entry != skip && entry.GetStorage() == storage_ && entry.GetPosition() == position) return &entry;
    }
  }
  return nullptr;
}

int PhoneMemoryView::FirstFree(const CContactNumber* skip, int except) const {
  if (!Exists()) return -1;
  for (int p = first_; p <= last_; ++p) {
    if (p != except && !IsUsed(p, skip)) return p;
  }
  return -1;
}

int PhoneMemoryView::Step(int from, int step, bool freeOnly, const CContactNumber* skip) const {
  if (!Exists()) return -1;
  const int count = last_ - first_ + 1;
  // A start outside the range is moved to the end from which the first step wraps into it: with 1
  // to 100, from -1 and step +1, it starts at 100 and tries 1 first.
  int p = from < first_ || from > last_ ? (step > 0 ? last_ : first_) : from;
  // As many steps as there are positions, so the start itself is tried last: with 1 to 3, from 2
  // and step +1, the order is 3, 1, 2. The -1 below is reached only when free positions alone are
  // wanted and none is left.
  for (int i = 0; i < count; ++i) {
    p += step;
    if (p > last_) p = first_;
    if (p < first_) p = last_;
    if (!freeOnly || !IsUsed(p, skip)) return p;
  }
  return -1;
}

}  // namespace dravinsel
