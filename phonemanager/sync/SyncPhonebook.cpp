// The positional phone books of CSyncManager: the SIM and the phone's own
// memory, one name and one number per position. Reading fills the
// phone-read buffer (SIM entries first, each memory in ascending position);
// the merge pairs the buffer with the document's numbers; the write-back
// makes every position of both ranges hold what the document holds there,
// and keeps the buffer equal to what the phone now holds, so the next
// synchronisation compares against the phone's last known state.
#include <algorithm>

#include "phonemanager/access/device/DeviceResults.h"
#include "phonemanager/access/device/PhoneDevice.h"
#include "phonemanager/data/contacts/NumberEntryMode.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/shell/dialogs/MainFrameServices.h"
#include "phonemanager/shell/dialogs/SyncProgressDlg.h"
#include "phonemanager/sync/SyncManager.h"
#include "platform/text/Format.h"
#include "platform/ui/UiTypes.h"

namespace dravinsel {

namespace {

// Memory information codes of the two phone books: size, used, first, last.
struct PhonebookCodes {
  int size, used, first, last;
};
constexpr PhonebookCodes kPhonebookCodes[2] = {{0, 1, 8, 9}, {2, 3, 12, 13}};

int StorageOfMemory(int memory) { return memory == 1 ? storage::kSim : storage::kPhone; }
int MemoryOfStorage(int storageCode) {
  return storageCode == storage::kSim ? 1 : storageCode == storage::kPhone ? 2 : 0;
}
bool InVCardMemory(int storageCode) {
  return storageCode == storage::kVCard || storageCode == storage::kVCardOverLimit ||
         storageCode == storage::kVCardFax;
}

// Where a read entry sorts: SIM before phone, then by position.
bool ReadEntryBefore(const CContactNumber& a, int storageCode, int position) {
  if (a.GetStorage() != storageCode) return a.GetStorage() == storage::kSim;
  return a.GetPosition() < position;
}

// What a takeover changed, for the document's change flag.
struct EntryState {
  int storage, position;
  std::string number, name;
  explicit EntryState(const CContactNumber& e)
      : storage(e.GetStorage()), position(e.GetPosition()), number(e.GetNumber()), name(e.GetName()) {}
  friend bool operator==(const EntryState&, const EntryState&) = default;
};

}  // namespace

// --- reading ---------------------------------------------------------------------------

bool CSyncManager::ReadPhonebook() {
  phonebookRead_.clear();
  phonebookReadCount_[0] = phonebookReadCount_[1] = 0;
  vCardRead_ = 0;
  if (!readPhonebook_ && !IsVirtualProfile(-1)) {
    LoadPhonebookFromProfile();
    RebuildVCardReadList();
    return true;
  }
  if (device_ == nullptr) return false;
  // Numbers keep the form the phone stored them in, so that they compare
  // equal to the phone's entries at the next synchronisation.
  ScopedRawNumberEntry asStored;
  readStopped_ = false;
  bool ok = true;
  for (int memory = 1; memory <= 2 && ok; ++memory) {
    const PhonebookCodes& codes = kPhonebookCodes[memory - 1];
    const int size = memory_[codes.size];
    const int used = memory_[codes.used];
    if (size <= 0 || used == 0) continue;
    const int first = memory_[codes.first];
    const int last = memory_[codes.last];
    if (device_->CanReadWholePhoneBook(memory) != 0) {
      ok = device_->ReadPhoneBook(memory, first, last) == 1 && !readStopped_;
      continue;
    }
    // An entry read shows its status line (OnPhonebookEntryRead); an empty
    // position only keeps the window answering, and advances the bar when
    // the count in use is not known.
    for (int position = first; position <= last && ok; ++position) {
      if (ReadPhonebookEntry(StorageOfMemory(memory), position)) {
        ok = !readStopped_;
      } else if (progress_ != nullptr) {
        ok = progress_->Step(std::nullopt, used < 0 ? PhonebookProgressBase(memory) + position - first + 1 : -1);
      }
    }
  }
  if (progress_ != nullptr) progress_->AddDetail("");
  if (ok && device_->IsVCardEnabled() != 0) ok = ReadVCardMemory();
  return ok;
}

bool CSyncManager::ReadPhonebookEntry(int storageCode, int position) {
  const int memory = MemoryOfStorage(storageCode);
  if (device_ == nullptr || memory == 0) return false;
  std::string text;
  std::string number;
  if (device_->ReadPhoneBookEntry(memory, position, text, number) != 1) return false;
  if (text.empty() && number.empty()) return false;
  if (OnPhonebookEntryRead(memory, position, text, number) == 0) readStopped_ = true;
  return true;
}

int CSyncManager::PhonebookProgressBase(int memory) const {
  return memory == 1 ? 0 : PartSize(kPhonebookCodes[0].used, kPhonebookCodes[0].size);
}

// The entries kept in the profile file stand for what the phone holds when
// the phone book is not read: the next synchronisation compares against
// them. Positions beyond a memory's last one were never on the phone.
void CSyncManager::LoadPhonebookFromProfile() {
  if (document_ == nullptr) return;
  (void)LoadPartOnce(profilepart::kContacts);
  struct Held {
    int memory, position;
    std::string name, number;
  };
  std::vector<Held> held;
  for (const auto& contact : document_->contacts()) {
    for (int i = 0; i < contact->GetNumberCount(); ++i) {
      const CContactNumber& entry = contact->GetNumber(i);
      const int memory = MemoryOfStorage(entry.GetStorage());
      if (memory == 0 || entry.GetName().empty() || entry.GetNumber().empty()) continue;
      const int last = memory_[kPhonebookCodes[memory - 1].last];
      if (entry.GetPosition() < 0 || (last >= 0 && entry.GetPosition() > last)) continue;
      held.push_back({memory, entry.GetPosition(), entry.GetName(), entry.GetNumber()});
    }
  }
  std::stable_sort(held.begin(), held.end(), [](const Held& a, const Held& b) {
    return a.memory != b.memory ? a.memory < b.memory : a.position < b.position;
  });
  ScopedRawNumberEntry asStored;
  for (const Held& entry : held) {
    phonebookRead_.emplace_back(entry.name, entry.number, StorageOfMemory(entry.memory), entry.position,
                                numtype::kNone);
    ++phonebookReadCount_[entry.memory - 1];
  }
  (void)MatchPhonebookEntries();
}

bool CSyncManager::LoadPartOnce(int part) {
  const unsigned bit = 1u << part;
  if ((loadedParts_ & bit) != 0) return true;
  loadedParts_ |= bit;
  const bool read = LoadProfileData(part);
  // A file that is not there yet is no unreadable file.
  std::error_code ec;
  if (!read && std::filesystem::exists(GetProfileFilePath(-1), ec)) fileUnreadable_ = true;
  return read;
}

// --- merging -------------------------------------------------------------------------

CContactNumber* CSyncManager::FindReadEntry(int storageCode, int position) {
  if (device_ == nullptr) return nullptr;
  for (CContactNumber& entry : phonebookRead_) {
    if (entry.GetStorage() == storageCode && entry.GetPosition() == position) return &entry;
  }
  return nullptr;
}

CContactNumber* CSyncManager::FindDocumentEntry(int storageCode, int position) const {
  if (document_ == nullptr || position < 0) return nullptr;
  for (const auto& contact : document_->contacts()) {
    if (contact->HasOnlyPlaceholder()) continue;
    for (int i = 0; i < contact->GetNumberCount(); ++i) {
      CContactNumber& entry = contact->GetNumber(i);
      if (entry.GetStorage() == storageCode && entry.GetPosition() == position) return &entry;
    }
  }
  return nullptr;
}

bool CSyncManager::TakeOver(CContactNumber& documentEntry, CContactNumber& readEntry) {
  const EntryState before(documentEntry);
  (void)documentEntry.UpdateFrom(readEntry, false);
  readEntry.SetProcessed(true);
  return !(EntryState(documentEntry) == before);
}

void CSyncManager::DetachNumber(CContactNumber& entry) {
  if (entry.IsProcessed() || MemoryOfStorage(entry.GetStorage()) == 0) return;
  entry.SetStorage(storage::kComputer);
  entry.SetPosition(-1);
  entry.SetProcessed(true);
}

// The phone's entries come into the document. What the phone holds at a
// position wins over the document's older copy; a number the phone no
// longer holds becomes a computer entry. Entries of the vCard memory are
// never taken for a SIM or phone entry: they hold a place in another
// memory of the phone, which would lose the number.
bool CSyncManager::MatchPhonebookEntries() {
  if (document_ == nullptr) return false;
  ScopedRawNumberEntry asStored;
  for (CContactNumber& entry : phonebookRead_) entry.SetProcessed(false);
  for (const auto& contact : document_->contacts()) {
    for (int i = 0; i < contact->GetNumberCount(); ++i) {
      CContactNumber& entry = contact->GetNumber(i);
      if (MemoryOfStorage(entry.GetStorage()) != 0) entry.SetProcessed(false);
    }
  }
  bool changed = false;
  std::size_t left = phonebookRead_.size();
  const auto take = [&](CContactNumber& documentEntry, CContactNumber& readEntry) {
    changed = TakeOver(documentEntry, readEntry) || changed;
    --left;
  };
  // 1. Same position, same value.
  for (CContactNumber& read : phonebookRead_) {
    if (left == 0) break;
    if (read.IsProcessed()) continue;
    CContactNumber* at = FindDocumentEntry(read.GetStorage(), read.GetPosition());
    if (at != nullptr && !at->IsProcessed() && at->Differs(read, false) == 0) take(*at, read);
  }
  // 2. Same position, the name changed on the phone; another number there
  // means the document's entry is no longer at that position.
  for (CContactNumber& read : phonebookRead_) {
    if (left == 0) break;
    if (read.IsProcessed()) continue;
    CContactNumber* at = FindDocumentEntry(read.GetStorage(), read.GetPosition());
    if (at == nullptr || at->IsProcessed()) continue;
    if (at->CompareNumber(read.GetNumber()) != 0) {
      at->SetStorage(storage::kComputer);
      at->SetPosition(-1);
      changed = true;
    } else {
      // The phone's name wins; a name the computer held otherwise (changed
      // there and not synchronised) is named to the user.
      if (at->CompareName(read) != 0 && !at->GetName().empty()) {
        replacedNames_.push_back("\"" + at->GetName() + "\" became \"" + read.GetName() + "\" (" + read.GetNumber() + ")");
      }
      take(*at, read);
    }
  }
  // 3. The same entry elsewhere: name and number, then the number with the
  // name ignoring case, then the number alone.
  using Finder = CContactNumber* (CContact::*)(const CContactNumber&, bool, bool, bool) const;
  const Finder finders[] = {&CContact::FindMatchingEntry, &CContact::FindSameEntry, &CContact::FindEntryByNumber};
  for (const Finder finder : finders) {
    for (CContactNumber& read : phonebookRead_) {
      if (left == 0) break;
      if (read.IsProcessed()) continue;
      for (const auto& contact : document_->contacts()) {
        CContactNumber* found = (contact.get()->*finder)(read, false, true, false);
        // A finder gives the first qualifying entry; one in the vCard memory
        // hides a later one of the same contact only rarely, so it is
        // enough to pass over such a contact.
        if (found == nullptr || InVCardMemory(found->GetStorage())) continue;
        take(*found, read);
        break;
      }
    }
  }
  // 4. What is left is new to the document.
  if (left > 0) {
    CContact& unnamed = document_->GetUnassignedNumbersEntry();
    for (CContactNumber& read : phonebookRead_) {
      if (read.IsProcessed()) continue;
      CContactNumber& added = unnamed.AddCopyOfNumber(read);
      (void)TakeOver(added, read);
      changed = true;
    }
  }
  // 5. The document's SIM and phone entries the phone did not give.
  for (const auto& contact : document_->contacts()) {
    for (int i = 0; i < contact->GetNumberCount(); ++i) {
      CContactNumber& entry = contact->GetNumber(i);
      if (entry.IsProcessed() || MemoryOfStorage(entry.GetStorage()) == 0) continue;
      DetachNumber(entry);
      changed = true;
    }
  }
  document_->UpdateContactMemoryStatus();
  return changed;
}

// --- writing back ----------------------------------------------------------------------

int CSyncManager::DescribePhonebookChange(int storageCode, int position, std::string& status) {
  status.clear();
  const int memory = MemoryOfStorage(storageCode);
  if (memory == 0) return phonebookchange::kNothing;
  CContactNumber* wanted = FindDocumentEntry(storageCode, position);
  const CContactNumber* held = FindReadEntry(storageCode, position);
  if (wanted != nullptr && (held == nullptr || wanted->CompareName(*held) != 0 ||
                            wanted->GetNumber() != held->GetNumber())) {
    (void)wanted->ConvertNumberFormat(0);
    status = plat::Format(LoadText(memory == 1 ? synctext::kWritingSim : synctext::kWritingPhoneMemory).c_str(),
                          position, wanted->GetName().c_str(), wanted->GetNumber().c_str());
    return phonebookchange::kWrite;
  }
  if (wanted == nullptr && held != nullptr) {
    status = plat::Format(LoadText(memory == 1 ? synctext::kDeletingSim : synctext::kDeletingPhoneMemory).c_str(),
                          position);
    return phonebookchange::kDelete;
  }
  return phonebookchange::kNothing;
}

bool CSyncManager::WritePositionalPhonebook() {
  if (device_ == nullptr || document_ == nullptr) return false;
  bool ok = true;
  for (int memory = 1; memory <= 2 && ok; ++memory) {
    const PhonebookCodes& codes = kPhonebookCodes[memory - 1];
    if (memory_[codes.size] <= 0) continue;
    const int storageCode = StorageOfMemory(memory);
    for (int position = memory_[codes.first]; position <= memory_[codes.last] && ok; ++position) {
      std::string status;
      const int action = DescribePhonebookChange(storageCode, position, status);
      ok = ProgressStep(status.empty() ? std::nullopt : std::optional<std::string_view>(status), -1, false);
      if (!ok) break;
      const CContactNumber* wanted = FindDocumentEntry(storageCode, position);
      lastEntryRefused_ = false;
      if (action == phonebookchange::kDelete) ok = DeletePhonebookEntry(storageCode, position);
      if (action == phonebookchange::kWrite) {
        const bool tooLong = wanted != nullptr && wanted->GetNameOverflow() > 0;
        ok = WritePhonebookEntry(storageCode, position);
        // The phone keeps only as much of a name as its memory holds.
        if (ok && tooLong) shortenedNames_.push_back(wanted->GetName());
      }
      if (!ok && lastEntryRefused_) {
        // The phone answered and refused this one entry: it stays pending
        // (the read copy still says what the phone holds) and the next one
        // is written.
        ok = true;
        const std::string where = LoadText(memory == 1 ? synctext::kDeletingSim : synctext::kDeletingPhoneMemory);
        std::string label = plat::Format(where.c_str(), position);
        if (action == phonebookchange::kWrite && wanted != nullptr) {
          label = wanted->GetName() + " " + wanted->GetNumber();
        }
        refusedEntries_.push_back(std::move(label));
      }
    }
  }
  document_->UpdateContactMemoryStatus();
  return ok;
}

// A list of names in one message, at most ten of them.
void CSyncManager::TellNames(std::vector<std::string>& pending, std::uint32_t textId) {
  std::vector<std::string> names;
  names.swap(pending);
  if (names.empty() || frame_ == nullptr) return;
  constexpr std::size_t kNamesShown = 10;
  std::string list;
  for (std::size_t i = 0; i < names.size() && i < kNamesShown; ++i) list += "\n" + names[i];
  if (names.size() > kNamesShown) list += "\n...";
  (void)frame_->MessageBoxStr(plat::Format(LoadText(textId).c_str(), list.c_str()),
                              plat::ui::MB_OK | plat::ui::MB_ICONINFORMATION);
}

void CSyncManager::TellReplacedNames() { TellNames(replacedNames_, synctext::kNamesReplaced); }

void CSyncManager::TellShortenedNames() { TellNames(shortenedNames_, synctext::kNamesShortened); }

void CSyncManager::TellRefusedEntries() { TellNames(refusedEntries_, synctext::kEntriesRefused); }

bool CSyncManager::DeletePhonebookEntry(int storageCode, int position) {
  if (CContactNumber* wanted = FindDocumentEntry(storageCode, position)) wanted->SetProcessed(true);
  const int memory = MemoryOfStorage(storageCode);
  if (device_ == nullptr || memory == 0) return false;
  const PhonebookCodes& codes = kPhonebookCodes[memory - 1];
  if (position < memory_[codes.first] || position > memory_[codes.last]) return false;
  const auto held = std::find_if(phonebookRead_.begin(), phonebookRead_.end(), [&](const CContactNumber& e) {
    return e.GetStorage() == storageCode && e.GetPosition() == position;
  });
  if (held == phonebookRead_.end()) return true;
  const int result = device_->DeletePhoneBookEntry(memory, position);
  if (result != devresult::kSuccess) {
    lastEntryRefused_ = result != devresult::kNoAnswer;
    return false;
  }
  phonebookReadCount_[memory - 1] = std::max(phonebookReadCount_[memory - 1] - 1, 0);
  phonebookRead_.erase(held);
  return true;
}

bool CSyncManager::WritePhonebookEntry(int storageCode, int position) {
  const int memory = MemoryOfStorage(storageCode);
  CContactNumber* wanted = FindDocumentEntry(storageCode, position);
  if (wanted == nullptr || device_ == nullptr || memory == 0) return false;
  const std::string name = wanted->GetName();
  const std::string number = wanted->GetNumber();
  const int result = device_->WritePhoneBookEntry(memory, position, &name, &number);
  if (result != devresult::kSuccess) {
    lastEntryRefused_ = result != devresult::kNoAnswer;
    return false;
  }
  wanted->SetProcessed(true);
  ScopedRawNumberEntry asStored;
  CContactNumber* held = FindReadEntry(storageCode, position);
  if (held == nullptr) {
    const auto at = std::find_if(phonebookRead_.begin(), phonebookRead_.end(), [&](const CContactNumber& e) {
      return !ReadEntryBefore(e, storageCode, position);
    });
    held = &*phonebookRead_.emplace(at, name, number, storageCode, position, numtype::kNone);
    ++phonebookReadCount_[memory - 1];
  } else {
    held->SetName(name);
    held->SetNumber(number);
  }
  held->SetProcessed(true);
  return true;
}

}  // namespace dravinsel
