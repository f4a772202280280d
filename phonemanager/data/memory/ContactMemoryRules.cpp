/*
 * Decides whether a contact's numbers belong on the SIM, in the phone, in vCard memory or on the
 * computer, and moves them while keeping the slot maps in step. The decisions weigh counts of the
 * contact's entries against the limits given to Configure; attaching, detaching and transferring
 * carry them out through ChangeStorage, which updates the entry first and its maps after. The
 * object is itself the slot map of the contacts in vCard memory, apart from the three maps that
 * hold numbers. QueryTransferTarget and PlaceNewNumber also mark the slot they answer with as
 * used.
 */
#include "phonemanager/data/memory/ContactMemoryRules.h"

#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/ContactNumber.h"

namespace dravinsel {
namespace {

bool InVCardMemory(const CContact& contact) {
  // The unnamed group is never a contact of the vCard memory, whatever its
  // flag says.
  return contact.GetStoredInVCardMemory() != 0 && !contact.IsUnnamedGroup();
}

enum class Memory { None, Sim, Phone, VCard };

// The normal, over-limit and fax codes of a memory count as one memory here. kComputer is not
// among the cases and gives None.
Memory ContactMemoryRulesMemoryOf(int storageCode) {
  switch (storageCode) {
    case storage::kSim:
    case storage::kSimOverLimit:
    case storage::kSimFax:
      return Memory::Sim;
    case storage::kPhone:
    case storage::kPhoneOverLimit:
    case storage::kPhoneFax:
      return Memory::Phone;
    case storage::kVCard:
    case storage::kVCardOverLimit:
    case storage::kVCardFax:
      return Memory::VCard;
    default:
      return Memory::None;
  }
}

}  // namespace

// The maps are kept as plain pointers, so they must stay alive as long as these rules are used.
// Each may be null: that memory then has no slots to take or release.
void CContactMemoryRules::Configure(CMemorySlots* simMap, CMemorySlots* phoneMap, CMemorySlots* vCardNumberMap,
                                    int contactCapacity, bool notIndexed, const Limits& limits) {
  (void)Init(contactCapacity, notIndexed, 1);
  simMap_ = simMap;
  phoneMap_ = phoneMap;
  vCardNumberMap_ = vCardNumberMap;
  limits_ = limits;
}

// Null for a number on the computer, which makes RemoveFromMap and PlaceInMap do nothing for that
// side of a move.
CMemorySlots* CContactMemoryRules::MapForStorage(int storageCode) const {
  switch (ContactMemoryRulesMemoryOf(storageCode)) {
    case Memory::Sim:
      return simMap_;
    case Memory::Phone:
      return phoneMap_;
    case Memory::VCard:
      return vCardNumberMap_;
    case Memory::None:
      break;
  }
  return nullptr;
}

CContactMemoryRules::Counts CContactMemoryRules::CountsFor(const CContactNumber& entry, const CContact& contact) {
  Counts c;
  c.sim = contact.CountEntriesInStorage(&entry, storage::kSim);
  c.phone = contact.CountEntriesInStorage(&entry, storage::kPhone);
  c.vCard = contact.CountEntriesInStorage(&entry, storage::kVCard);
  c.type = contact.CountEntriesOfType(entry.GetNumberType(), &entry, true);
  return c;
}

// `limit` is written only when the contact is in vCard memory and the entry is in one of the three
// memories; otherwise the caller's value stays. Reaching the limit already counts as full: with a
// limit of 3, a count of 3 returns 1.
int CContactMemoryRules::IsContactStorageFull(const CContactNumber& entry, const CContact& contact,
                                              int& limit) const {
  if (!InVCardMemory(contact)) return 0;
  const Counts c = CountsFor(entry, contact);
  switch (ContactMemoryRulesMemoryOf(entry.GetStorage())) {
    case Memory::Sim:
      limit = limits_.sim;
      return c.sim >= limits_.sim ? 1 : 0;
    case Memory::Phone:
      limit = limits_.phone;
      return c.phone >= limits_.phone ? 1 : 0;
    case Memory::VCard:
      limit = limits_.vCard;
      return c.vCard >= limits_.vCard ? 1 : 0;
    case Memory::None:
      break;
  }
  return 0;
}

// A `type` of -1 stands for the entry's own number type; another value asks about a type the entry
// does not have yet.
int CContactMemoryRules::IsTypeLimitReached(int type, const CContactNumber& entry, const CContact& contact,
                                            int& limit) const {
  if (!InVCardMemory(contact)) return 0;
  const int t = type == -1 ? entry.GetNumberType() : type;
  limit = limits_.type;
  return contact.CountEntriesOfType(t, &entry, true) >= limits_.type ? 1 : 0;
}

// Without per-contact vCard the position is -1, because the number's own map assigns the slot when
// the number is placed. With it, the number shares its contact's position; a contact that has none
// gets an empty placement if positions are indexed, and -1 if not.
MemoryPlacement CContactMemoryRules::ResolveNewEntry(const CContactNumber& entry, const CContact& contact) const {
  if (!InVCardMemory(contact) || VCardFull(CountsFor(entry, contact))) return {};
  if (!limits_.perContactVCard) return {storage::kVCard, -1};
  const int position = contact.GetVCardPosition();
  if (position == -1 && IsIndexed()) return {};
  return {storage::kVCard, position};
}

int CContactMemoryRules::VCardPositionFor(const CContact& contact) const {
  return limits_.perContactVCard ? contact.GetVCardPosition() : -1;
}

// Without a prompt object the answer is a refusal. For YesNoCancel, "No" still returns true and
// only clears `preferVCard`, so callers must look at both results; for OkCancel `preferVCard` is
// left as it was.
bool CContactMemoryRules::Confirm(std::uint32_t id, const char* text, PromptButtons buttons,
                                  bool& preferVCard) const {
  if (prompt_ == nullptr) return false;
  const PromptAnswer answer = prompt_->Ask(id, text, buttons);
  if (answer == PromptAnswer::Cancel) return false;
  if (buttons == PromptButtons::OkCancel) return answer == PromptAnswer::Ok || answer == PromptAnswer::Yes;
  preferVCard = answer == PromptAnswer::Yes || answer == PromptAnswer::Ok;
  return true;
}

// The old storage and position come as parameters because the entry already carries its new ones
// when ChangeStorage calls this. An indexed map finds the slot by position, the others by the
// entry's address.
void CContactMemoryRules::RemoveFromMap(const CContactNumber& entry, int storageCode, int position) const {
  CMemorySlots* map = MapForStorage(storageCode);
  if (map == nullptr) return;
  if (map->IsIndexed()) {
    map->Release(position, &entry);
  } else {
    map->ReleaseEntry(&entry);
  }
}

// An indexed map takes the entry at the position it already has. Any other map picks the slot
// itself, and the entry must then learn that position.
void CContactMemoryRules::PlaceInMap(CContactNumber& entry) const {
  CMemorySlots* map = MapForStorage(entry.GetStorage());
  if (map == nullptr) return;
  if (map->IsIndexed()) {
    (void)map->SetOccupant(entry.GetPosition(), &entry);
    return;
  }
  const int position = map->Allocate(&entry);
  // A vCard number under per-contact vCard keeps its contact's position.
  if (!(ContactMemoryRulesMemoryOf(entry.GetStorage()) == Memory::VCard && limits_.perContactVCard)) entry.SetPosition(position);
}

// The old storage and position are read before they are overwritten, since RemoveFromMap needs
// them. Codes are compared, not memories: going from kSimOverLimit to kSim releases the slot and
// takes one again, while an unchanged code alters only the entry's position and leaves the maps
// alone.
void CContactMemoryRules::ChangeStorage(CContactNumber& entry, int newStorage, int newPosition) const {
  const int oldStorage = entry.GetStorage();
  const int oldPosition = entry.GetPosition();
  entry.SetStorage(newStorage);
  entry.SetPosition(newPosition);
  if (newStorage == oldStorage) return;
  RemoveFromMap(entry, oldStorage, oldPosition);
  PlaceInMap(entry);
}

// Returns 1 when the contact is in vCard memory afterwards, 0 when no position is free or the user
// cancels, and -1 for the unnamed group. With `noConfirmation` the numbers go to vCard memory
// wherever QueryTarget allows it.
int CContactMemoryRules::AttachToVCardMemory(CContact& contact, bool noConfirmation) {
  if (InVCardMemory(contact)) return 1;
  if (contact.IsUnnamedGroup()) return -1;
  int position = contact.GetVCardPosition();
  if (position == -1) position = FindFreePosition(true);
  if (position == -1) return 0;

  const int oldPosition = contact.GetVCardPosition();
  // The targets below are those of a contact in vCard memory.
  contact.SetStoredInVCardMemory(1);
  // Without indexing the contact carries no position; Allocate below still gives it a slot.
  contact.SetVCardPosition(IsIndexed() ? position : -1);
  bool preferVCard = true;
  bool asked = noConfirmation;
  for (int i = 0; i < contact.GetNumberCount(); ++i) {
    CContactNumber& number = contact.GetNumber(i);
    if (number.IsPlaceholder()) continue;
    if (!asked) {
      asked = true;
      if (!Confirm(memoryprompt::kPreferVCardMemoryId, memoryprompt::kPreferVCardMemory, PromptButtons::YesNoCancel,
                   preferVCard)) {
        // The question comes before the first number moves, so restoring these two fields undoes
        // everything done so far.
        contact.SetStoredInVCardMemory(0);
        contact.SetVCardPosition(oldPosition);
        return 0;
      }
    }
    // QueryTarget counts afresh for each number, so moves made earlier in this loop are taken into
    // account. A number it does not send to vCard memory stays where it is.
    if (!preferVCard || QueryTarget(contact, number, number.GetStorage()) != storage::kVCard) continue;
    ChangeStorage(number, storage::kVCard, limits_.perContactVCard ? contact.GetVCardPosition() : -1);
  }
  // The slot is taken only after the last chance to cancel, so a cancelled call has none to give
  // back.
  if (IsIndexed()) {
    (void)SetOccupant(position, &contact);
  } else {
    (void)Allocate(&contact);
  }
  return 1;
}

// The question is asked at the first number found in vCard memory, before anything changes, so a 0
// leaves the contact as it was. A contact with no such number leaves without being asked.
int CContactMemoryRules::DetachFromVCardMemory(CContact& contact, bool noConfirmation) {
  if (!InVCardMemory(contact)) return 1;
  bool asked = noConfirmation;
  bool unused = false;
  for (int i = 0; i < contact.GetNumberCount(); ++i) {
    CContactNumber& number = contact.GetNumber(i);
    if (number.GetStorage() != storage::kVCard) continue;
    if (!asked) {
      asked = true;
      if (!Confirm(memoryprompt::kLeaveVCardMemoryId, memoryprompt::kLeaveVCardMemory, PromptButtons::OkCancel,
                   unused)) {
        return 0;
      }
    }
    ChangeStorage(number, storage::kComputer, -1);
  }
  // The slot must be released before the position is reset below, as Release needs the old one.
  if (IsIndexed()) {
    Release(contact.GetVCardPosition(), &contact);
  } else {
    ReleaseEntry(&contact);
  }
  contact.SetStoredInVCardMemory(0);
  contact.SetVCardPosition(-1);
  return 1;
}

// Gives the storage a number should get in this contact, with vCard memory preferred, or -1 when
// the contact is outside vCard memory or the requested code is not one of the four handled. It
// moves nothing.
int CContactMemoryRules::QueryTarget(const CContact& contact, const CContactNumber& entry,
                                     int requestedStorage) const {
  if (!InVCardMemory(contact)) return -1;
  const Counts c = CountsFor(entry, contact);
  // Free slots matter only when numbers have vCard slots of their own; under per-contact vCard
  // they share the contact's position. A missing map counts as no room.
  const bool noVCardRoom =
      !limits_.perContactVCard && (vCardNumberMap_ == nullptr || vCardNumberMap_->FindFreePosition(true) < 0);
  const bool blocked = VCardFull(c) || noVCardRoom;
  switch (requestedStorage) {
    case storage::kSim:
      return blocked ? (SimFull(c) ? storage::kComputer : storage::kSim) : storage::kVCard;
    case storage::kPhone:
      return blocked ? (PhoneFull(c) ? storage::kComputer : storage::kPhone) : storage::kVCard;
    case storage::kComputer:
      return blocked ? storage::kPhone : storage::kVCard;
    case storage::kVCard:
      return VCardFull(c) ? storage::kComputer : storage::kVCard;
    default:
      return -1;
  }
}

// Says what moving the entry from `source` to `target` means for its storage, without changing
// either. It must run before the entry's owner changes, because the result depends on both
// contacts.
int CContactMemoryRules::TransferDecision(const CContact& source, const CContact& target,
                                          const CContactNumber& entry) const {
  if (target.IsUnnamedGroup()) return transfer::kKeep;
  const bool s = InVCardMemory(source);
  const bool t = InVCardMemory(target);
  // Kinds by source and target: 0 unnamed group to a contact outside vCard memory, 1 unnamed group
  // to one inside, 2 outside to outside, 3 inside to outside, 4 outside to inside, 5 inside to
  // inside. Kinds 0 and 2 fall through to the final kKeep.
  int kind = 0;
  if (source.IsUnnamedGroup()) {
    kind = t ? 1 : 0;
  } else if (t) {
    kind = s ? 5 : 4;
  } else {
    kind = s ? 3 : 2;
  }
  const bool inVCard = entry.GetStorage() == storage::kVCard;
  if (kind == 3) return inVCard ? transfer::kLeaveVCard : transfer::kKeep;
  if (kind == 5 && inVCard) {
    return QueryTarget(target, entry, storage::kVCard) == storage::kVCard ? transfer::kKeep : transfer::kPlaceAgain;
  }
  if (kind == 5 || kind == 4 || kind == 1) {
    return QueryTarget(target, entry, entry.GetStorage()) == storage::kVCard ? transfer::kMayEnterVCard
                                                                             : transfer::kKeep;
  }
  return transfer::kKeep;
}

// Returns 0 only for an entry without an owner; placeholders, and entries passed over because
// `allEntries` is false, count as done and return 1.
int CContactMemoryRules::ApplyTransfer(CContactNumber& entry, CContact& target, bool preferVCard, bool allEntries) {
  CContact* owner = entry.GetOwner();
  if (owner == nullptr) return 0;
  if (entry.IsPlaceholder() || (!allEntries && !owner->IsUnnamedGroup())) return 1;
  const int decision = TransferDecision(*owner, target, entry);
  int newStorage = -1;
  // For kPlaceAgain this repeats the query that did not answer kVCard, so the result is kComputer.
  // For kMayEnterVCard it is kVCard, which is applied below only if `preferVCard` is set.
  if (decision == transfer::kMayEnterVCard || decision == transfer::kPlaceAgain) {
    newStorage = QueryTarget(target, entry, entry.GetStorage());
  } else if (decision == transfer::kLeaveVCard) {
    newStorage = storage::kComputer;
  }
  int storageCode = entry.GetStorage();
  int position = entry.GetPosition();
  if (newStorage == storage::kVCard) {
    if (preferVCard) storageCode = storage::kVCard;
  } else if (newStorage >= 0) {
    storageCode = newStorage;
    if (newStorage == storage::kComputer) position = -1;
  }
  // This also applies to a number that stays in vCard memory: moved from a contact at position 4
  // to one at 9, it takes 9, and ChangeStorage then changes just the position.
  if (storageCode == storage::kVCard && limits_.perContactVCard) position = target.GetVCardPosition();
  if (storageCode != entry.GetStorage() && storageCode != storage::kVCard && storageCode != storage::kComputer) {
    position = -1;  // a position of the old memory means nothing in the new one
  }
  // A contact outside the vCard memory (the unnamed group included) keeps
  // no number there: such a number would have no position to be written to.
  if (ContactMemoryRulesMemoryOf(storageCode) == Memory::VCard && !InVCardMemory(target)) {
    storageCode = storage::kComputer;
    position = -1;
  }
  ChangeStorage(entry, storageCode, position);
  if (owner != &target) (void)entry.SetOwner(target, true);
  return 1;
}

// The first pass only counts, so each question is asked at most once for the whole list and a
// cancel returns before anything has moved. The second pass decides again per entry, since earlier
// moves can change the counts.
int CContactMemoryRules::TransferEntries(const std::vector<CContactNumber*>& entries, CContact& target,
                                         bool allEntries, bool noConfirmation) {
  int entering = 0;
  int leaving = 0;
  for (const CContactNumber* e : entries) {
    if (e == nullptr || e->IsPlaceholder() || e->GetOwner() == nullptr) continue;
    if (!allEntries && !e->GetOwner()->IsUnnamedGroup()) continue;
    const int decision = TransferDecision(*e->GetOwner(), target, *e);
    if (decision == transfer::kMayEnterVCard) ++entering;
    if (decision == transfer::kLeaveVCard) ++leaving;
  }
  // Skipping the questions counts as a "Yes" to vCard memory.
  bool preferVCard = noConfirmation;
  bool unused = false;
  if (leaving > 0 && !noConfirmation &&
      !Confirm(memoryprompt::kLeaveVCardMemoryId, memoryprompt::kLeaveVCardMemory, PromptButtons::OkCancel, unused)) {
    return 0;
  }
  if (entering > 0 && !noConfirmation &&
      !Confirm(memoryprompt::kPreferVCardMemoryId, memoryprompt::kPreferVCardMemory, PromptButtons::YesNoCancel,
               preferVCard)) {
    return 0;
  }
  int result = 1;
  for (CContactNumber* e : entries) {
    // A null or ownerless entry makes the result 0 but does not stop the loop, so the other
    // entries may have moved even when 0 is returned.
    if (e == nullptr || ApplyTransfer(*e, target, preferVCard, allEntries) == 0) result = 0;
  }
  return result;
}

// Turns a search result into the answer and reserves its slot. Not found is still an answer for
// vCard memory without indexing: the storage is returned with position -1. In other cases it
// becomes an empty placement.
MemoryPlacement CContactMemoryRules::Finish(MemoryPlacement p, bool found, const CContactNumber& entry) const {
  if (!found) {
    const bool vCardWithoutPosition = ContactMemoryRulesMemoryOf(p.storage) == Memory::VCard && !IsIndexed();
    return vCardWithoutPosition ? MemoryPlacement{p.storage, -1} : MemoryPlacement{};
  }
  CMemorySlots* map = MapForStorage(p.storage);
  // Positions a contact's vCard numbers share stay open to its other numbers.
  const bool shared = ContactMemoryRulesMemoryOf(p.storage) == Memory::VCard && limits_.perContactVCard;
  if (map == nullptr || shared) return p;
  if (map->IsIndexed()) {
    map->SetUsed(p.position, true);
  } else {
    map->MarkEntryUsed(&entry, true);
  }
  return p;
}

// For a contact in vCard memory the order is vCard, SIM, phone. With `keepPosition` only the
// memory the entry is already in can match: an entry at phone position 12 is refused by the SIM
// try and then keeps 12, unless the phone is full for this contact.
MemoryPlacement CContactMemoryRules::QueryTransferTarget(const CContactNumber& entry, const CContact& contact,
                                                         bool keepPosition) {
  if (!InVCardMemory(contact)) {
    CMemorySlots* map = nullptr;
    int storageCode = storage::kComputer;
    // A contact outside vCard memory is served by free slots alone, SIM before phone; the
    // per-contact limits and `keepPosition` play no part.
    if (simMap_ != nullptr && simMap_->HasRoom()) {
      map = simMap_;
      storageCode = storage::kSim;
    } else if (phoneMap_ != nullptr && phoneMap_->HasRoom()) {
      map = phoneMap_;
      storageCode = storage::kPhone;
    }
    const int position = map != nullptr ? map->FindFreePosition(true) : -1;
    if (position < 0) return {};
    map->SetUsed(position, true);
    return {storageCode, position};
  }

  const Counts c = CountsFor(entry, contact);
  MemoryPlacement p;
  // SIM or phone: the entry's own position when it is kept (and already
  // in that memory), else the map's first free one.
  const auto tryMemory = [&](int storageCode, bool full, CMemorySlots* map) {
    if (full || (keepPosition && entry.GetStorage() != storageCode)) return false;
    const int position = keepPosition ? entry.GetPosition() : (map != nullptr ? map->FindFreePosition(true) : -1);
    if (position < 0) return false;
    p = {storageCode, position};
    return true;
  };
  bool found = false;
  if (VCardFull(c) || (keepPosition && entry.GetStorage() != storage::kVCard)) {
    found = tryMemory(storage::kSim, SimFull(c), simMap_);
  } else {
    p = {storage::kVCard, contact.GetVCardPosition()};
    found = p.position >= 0;
    if (!found && !VCardChoiceIsFinal()) found = tryMemory(storage::kSim, SimFull(c), simMap_);
  }
  // `p` is written by tryMemory only on success, so after a failed vCard choice it still names
  // kVCard with position -1. That is what lets this test stop the phone try and Finish return the
  // vCard placement.
  const bool finalVCard = p.storage == storage::kVCard && VCardChoiceIsFinal();
  if (!found && !finalVCard) found = tryMemory(storage::kPhone, PhoneFull(c), phoneMap_);
  return Finish(p, found, entry);
}

// A full memory does not turn the number away but gives it the over-limit code: with the vCard
// limit reached and the contact at position 7, the result is kVCardOverLimit at 7. What moves the
// search on to SIM and then phone is a missing position or a limit of 0.
MemoryPlacement CContactMemoryRules::PlaceNewNumber(const CContactNumber& entry, const CContact& contact) {
  if (!InVCardMemory(contact)) return {};
  const Counts c = CountsFor(entry, contact);
  const bool finalVCard = limits_.vCard > 0 && VCardChoiceIsFinal();
  MemoryPlacement p;
  bool found = false;
  if (limits_.vCard > 0) {
    p = {VCardFull(c) ? storage::kVCardOverLimit : storage::kVCard, contact.GetVCardPosition()};
    found = p.position >= 0;
  }
  const auto tryMemory = [&](int storageCode, int overLimitCode, bool full, CMemorySlots* map) {
    const int position = map != nullptr ? map->FindFreePosition(true) : -1;
    if (position < 0) return false;
    p = {full ? overLimitCode : storageCode, position};
    return true;
  };
  if (!found && limits_.sim > 0 && !finalVCard) {
    found = tryMemory(storage::kSim, storage::kSimOverLimit, SimFull(c), simMap_);
  }
  if (!found && limits_.phone > 0 && !finalVCard) {
    found = tryMemory(storage::kPhone, storage::kPhoneOverLimit, PhoneFull(c), phoneMap_);
  }
  return Finish(p, found, entry);
}

}  // namespace dravinsel
