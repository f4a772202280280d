#pragma once
// Where a contact's numbers may be stored (computer, SIM, phone memory,
// the phone's vCard memory) when the user moves numbers between contacts,
// attaches a contact to the phone's vCard contact memory or detaches it,
// and when contacts are imported. The rules are themselves the slot map of
// the vCard contact memory (one position per whole contact) and know the
// document's SIM, phone and vCard-number maps and the per-contact limits of
// the connected phone.
//
// Counts are those of the contact that receives a number, the number itself
// left out: SIM, phone and vCard counts (storages 1, 2, 9) and the type
// count (numbers of the number's type in SIM, phone or vCard memory).
// "Full" for a memory means its count has reached the memory's per-contact
// limit or the type count the type limit.
//
// Confirmations go through IMemoryRulesPrompt; without a prompt object a
// question that has to be asked counts as cancelled, so nothing moves.
//
// Failure modes: refusals are return values: 0 when the user cancels or no
// vCard position is free, -1 for a missing contact or an undecidable
// request. The maps are not owned and must outlive the rules (a map that is
// not configured is simply never used).
#include <vector>

#include "phonemanager/data/memory/MemoryRulesPrompt.h"
#include "phonemanager/data/memory/MemorySlots.h"

namespace dravinsel {

class CContact;
class CContactNumber;

struct MemoryPlacement {
  int storage = 0;
  int position = -1;
  friend bool operator==(const MemoryPlacement&, const MemoryPlacement&) = default;
};

// TransferDecision results.
namespace transfer {
inline constexpr int kKeep = 0;
inline constexpr int kMayEnterVCard = 1;
inline constexpr int kLeaveVCard = 2;
inline constexpr int kPlaceAgain = 3;
}  // namespace transfer

class CContactMemoryRules : public virtual CMemorySlots {
 public:
  struct Limits {
    bool perContactVCard = true;  // a contact's vCard numbers share its vCard position
    int sim = 0;
    int phone = 0;
    int vCard = 0;
    int type = 0;
  };

  CContactMemoryRules() = default;

  // Init of the own map (contactCapacity, notIndexed, 1 entry a position),
  // then keeps the maps and limits. Without a device: per-contact vCard,
  // all limits 0.
  void Configure(CMemorySlots* simMap, CMemorySlots* phoneMap, CMemorySlots* vCardNumberMap, int contactCapacity,
                 bool notIndexed, const Limits& limits);
  void SetPrompt(IMemoryRulesPrompt* prompt) { prompt_ = prompt; }
  [[nodiscard]] const Limits& GetLimits() const { return limits_; }

  // 1 when the contact is in vCard memory and the memory of the entry's
  // storage has reached its per-contact limit (given in `limit`); else 0.
  [[nodiscard]] int IsContactStorageFull(const CContactNumber& entry, const CContact& contact, int& limit) const;
  // 1 when the contact is in vCard memory and its numbers of that type
  // (-1: the entry's type) reached the type limit (given in `limit`).
  [[nodiscard]] int IsTypeLimitReached(int type, const CContactNumber& entry, const CContact& contact,
                                       int& limit) const;
  // Storage and position of a number added to the contact.
  [[nodiscard]] MemoryPlacement ResolveNewEntry(const CContactNumber& entry, const CContact& contact) const;

  int AttachToVCardMemory(CContact& contact, bool noConfirmation);
  int DetachFromVCardMemory(CContact& contact, bool noConfirmation);

  // Target storage for the entry, asked for `requestedStorage`, in the
  // contact; -1 when the contact is not in vCard memory or the storage is
  // none of 0, 1, 2, 9.
  [[nodiscard]] int QueryTarget(const CContact& contact, const CContactNumber& entry, int requestedStorage) const;
  // What moving the entry from `source` to `target` does (transfer::).
  [[nodiscard]] int TransferDecision(const CContact& source, const CContact& target,
                                     const CContactNumber& entry) const;
  // Moves the entry to the target contact with its storage decided; 1 done
  // (or left alone), 0 refused (the entry has no owner).
  int ApplyTransfer(CContactNumber& entry, CContact& target, bool preferVCard, bool allEntries);
  // Asks what the moves need, then ApplyTransfer for each; 1 when all
  // succeeded, 0 when cancelled or one failed.
  int TransferEntries(const std::vector<CContactNumber*>& entries, CContact& target, bool allEntries,
                      bool noConfirmation);

  // Placement of one number being moved, and of one imported number; the
  // chosen position is marked used in its map.
  [[nodiscard]] MemoryPlacement QueryTransferTarget(const CContactNumber& entry, const CContact& contact,
                                                    bool keepPosition);
  [[nodiscard]] MemoryPlacement PlaceNewNumber(const CContactNumber& entry, const CContact& contact);

  // The contact's vCard position when per-contact vCard is set, else -1.
  [[nodiscard]] int VCardPositionFor(const CContact& contact) const;

  // The map of a storage code's memory (1, 5, 7 SIM; 2, 6, 8 phone;
  // 9, 13, 15 vCard numbers); nullptr for the computer and the rest.
  [[nodiscard]] CMemorySlots* MapForStorage(int storage) const;

 private:
  struct Counts {
    int sim = 0, phone = 0, vCard = 0, type = 0;
  };
  [[nodiscard]] static Counts CountsFor(const CContactNumber& entry, const CContact& contact);
  [[nodiscard]] bool VCardFull(const Counts& c) const { return c.vCard >= limits_.vCard || c.type >= limits_.type; }
  [[nodiscard]] bool SimFull(const Counts& c) const { return c.sim >= limits_.sim || c.type >= limits_.type; }
  [[nodiscard]] bool PhoneFull(const Counts& c) const { return c.phone >= limits_.phone || c.type >= limits_.type; }
  // Per-contact vCard positions that this map cannot give (not indexed):
  // a vCard choice then never falls back to SIM or phone.
  [[nodiscard]] bool VCardChoiceIsFinal() const { return limits_.perContactVCard && !IsIndexed(); }
  [[nodiscard]] bool Confirm(std::uint32_t id, const char* text, PromptButtons buttons, bool& preferVCard) const;
  // A number's storage and position; when the storage changes it leaves the
  // old memory's map and enters the new one's (by its position in an indexed
  // map, else through the entry map, which then gives its position).
  void ChangeStorage(CContactNumber& entry, int newStorage, int newPosition) const;
  void RemoveFromMap(const CContactNumber& entry, int storageCode, int position) const;
  void PlaceInMap(CContactNumber& entry) const;
  // The last step of a placement: the chosen position is marked used in its
  // map; nothing found gives the computer (a vCard choice that this map
  // cannot position stays vCard without position).
  [[nodiscard]] MemoryPlacement Finish(MemoryPlacement p, bool found, const CContactNumber& entry) const;

  CMemorySlots* simMap_ = nullptr;
  CMemorySlots* phoneMap_ = nullptr;
  CMemorySlots* vCardNumberMap_ = nullptr;
  Limits limits_;
  IMemoryRulesPrompt* prompt_ = nullptr;
};

}  // namespace dravinsel
