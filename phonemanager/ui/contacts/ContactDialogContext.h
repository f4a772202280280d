#pragma once
// What the contact and number dialogs know of the connected phone, read
// once when a dialog is built: whether it keeps contacts as vCards, its
// contact format (masks of fields it does not keep, per-contact limits),
// which phone attributes are editable, the largest photo it takes, its call
// groups and ringtones, and the SMS-only mode. The frame fills it from the
// synchronisation manager; without a phone it stays at these defaults.
//
// Also the memory helpers the dialogs share: who holds a position of the
// SIM or phone memory, and the free positions around one.
#include <string>
#include <vector>

#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/ContactDevice.h"

namespace dravinsel {

class CGSMSyncDoc;
class CContactNumber;

struct ContactPhoneFormat {
  bool vCardContacts = false;
  bool vCardIndexed = true;
  VCardCapabilities caps;
  bool callGroupsEditable = false;
  bool ringtonesEditable = false;
  bool photosEditable = true;
  int maxPhotoWidth = 128;
  int maxPhotoHeight = 160;
  std::vector<CallerGroupEntry> callGroups;
  std::vector<std::string> ringtones;
  std::vector<std::string> ringtoneIds;  // beside the names: the phone's id of each
  bool smsOnly = false;
};

// The vCard part from the document's synchronisation manager (its device
// capabilities and contact device, the phone's caller groups and ring
// tones); the rest at the defaults.
[[nodiscard]] ContactPhoneFormat ContactPhoneFormatOf(const CGSMSyncDoc& document);

// The number dialogs' view of a SIM (1) or phone (2) memory: its range from
// the document's map, the entries of the document in it.
class PhoneMemoryView {
 public:
  PhoneMemoryView(CGSMSyncDoc& document, int storage);
  [[nodiscard]] bool Exists() const { return first_ > 0 && last_ >= first_; }
  [[nodiscard]] int First() const { return first_; }
  [[nodiscard]] int Last() const { return last_; }
  // The entry at the position other than `skip`, or none.
  [[nodiscard]] CContactNumber* Occupant(int position, const CContactNumber* skip) const;
  [[nodiscard]] bool IsUsed(int position, const CContactNumber* skip) const { return Occupant(position, skip) != nullptr; }
  // The first free position (from the start), or -1; `except` counts as used.
  [[nodiscard]] int FirstFree(const CContactNumber* skip, int except = -1) const;
  // Circularly from `from` (not included), the next (step +1) or previous
  // (step -1) position, free ones only when asked; -1 when there is none.
  [[nodiscard]] int Step(int from, int step, bool freeOnly, const CContactNumber* skip) const;
  [[nodiscard]] bool IsFull(const CContactNumber* skip) const { return FirstFree(skip) < 0; }

 private:
  CGSMSyncDoc& document_;
  int storage_;
  int first_ = 0;
  int last_ = -1;
};

}  // namespace dravinsel
