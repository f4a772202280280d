// The phone's vCard contact memory in CSyncManager: whole contacts (several
// numbers, names, addresses, the maker's extension properties), addressed
// by position or by the identifier the phone gives each object. The
// contact's identifier is its SID text, which the profile file keeps, so a
// change-only read finds the document's contact again after a reopening.
//
// Reading fills the vCard read list (and, in a change-only read, the change
// map); the merge brings it into the document; the write-back makes the
// phone hold the document's vCard contacts and keeps the read list equal to
// what the phone now holds.
#include <algorithm>

#include "phonemanager/access/device/PhoneDevice.h"
#include "phonemanager/data/contacts/NumberEntryMode.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/data/versit/ContactVCardWriter.h"
#include "phonemanager/data/versit/PhoneVersitObject.h"
#include "phonemanager/shell/dialogs/SyncProgressDlg.h"
#include "phonemanager/sync/SyncDeviceAdapters.h"
#include "phonemanager/sync/SyncManager.h"
#include "phonemanager/sync/SyncMemoryIndex.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Format.h"

namespace dravinsel {

namespace {

constexpr int kChangeNew = 1, kChangeDeleted = 2, kChangeModified = 3;

bool InVCardStorage(int storageCode) { return storageCode == storage::kVCard; }
bool InPhoneMemories(int storageCode) {
  return storageCode == storage::kSim || storageCode == storage::kPhone || storageCode == storage::kVCard;
}

// The name a contact read in a change-only read is shown with: last and
// first name, else its last number as shown, else its e-mail address.
void NameFromRead(CContact& contact, const CContact& read) {
  std::string name = read.GetLastName();
  if (!name.empty() && !read.GetFirstName().empty()) name += ' ';
  name += read.GetFirstName();
  if (name.empty() && !read.HasOnlyPlaceholder()) name = read.GetNumber(read.GetNumberCount() - 1).GetDisplayNumber();
  if (name.empty()) name = read.GetEmail();
  contact.SetText(ContactField::FirstName, read.GetFirstName());
  contact.SetText(ContactField::LastName, read.GetLastName());
  contact.SetFullName(name);
}

}  // namespace

const std::string& CSyncManager::IdentifierOf(const CContact& contact) { return contact.GetText(ContactField::Sid); }

// --- reading -----------------------------------------------------------------------------

bool CSyncManager::ReadVCardMemory() {
  if (device_ == nullptr) return false;
  vCardRead_ = 0;
  vCardContactsRead_.clear();
  vCardChanges_.clear();
  vCardDeletedStubs_.clear();
  const bool indexed = device_->IsVCardIndexed() != 0;
  if (indexed && (memory_[kVCardSize] <= 0 || memory_[kVCardUsed] == 0)) return true;
  if (GetProfileInt("PSContactEnabled", -1, device_->IsPSContactCompatible()) != 0) {
    int valid = 0, added = 0, modified = 0, deleted = 0;
    if (device_->GetObjectChanges(4, valid, added, modified, deleted) != 0 && progress_ != nullptr) {
      progress_->AddSyncReport(0, valid != 0, added, modified, deleted);
    }
  }
  ProgressStep(LoadText(synctext::kReadingContactList), -1, false);
  readStopped_ = false;
  return device_->ReadContactObjects(memory_[kVCardFirst], memory_[kVCardLast]) == 1 && !readStopped_;
}

int CSyncManager::OnVCardContactRead(int position, const std::string* vcard, std::string_view identifier,
                                     int change) {
  if (device_ == nullptr || device_->IsVCardEnabled() == 0) return 1;
  if (vcard != nullptr) {
    NumberTypeMap types;
    std::copy(std::begin(numberTypeMap_), std::end(numberTypeMap_), types.begin());
    std::unique_ptr<CVersitObject> reader;
    if (device_->IsVObjectMarvo() != 0) {
      reader = std::make_unique<CPhoneVersitObject>(types, *vcard);
    } else {
      reader = std::make_unique<CVersitObject>(*vcard);
    }
    ScopedRawNumberEntry asStored;
    while (!reader->AtEnd()) {
      if (reader->Parse() != versitobject::kContact) continue;
      std::unique_ptr<CContact> contact = reader->TakeContact();
      if (contact == nullptr) continue;
      contact->SetStoredInVCardMemory(1);
      if (position < 0) {
        contact->SetText(ContactField::Sid, identifier);
      } else {
        contact->SetVCardPosition(position);
      }
      const bool lone = contact->GetNumberCount() == 1 && !contact->HasOnlyPlaceholder() &&
                        contact->GetNumber(0).GetNumber().empty();
      for (int i = 0; i < contact->GetNumberCount() && !contact->HasOnlyPlaceholder(); ++i) {
        CContactNumber& number = contact->GetNumber(i);
        number.SetName(contact->GetFullName());
        number.SetStorage(lone ? storage::kPlaceholder : storage::kVCard);
        number.SetPosition(lone ? -1 : contact->GetVCardPosition());
      }
      if (change > 0) vCardChanges_.emplace_back(contact.get(), change);
      vCardContactsRead_.push_back(std::move(contact));
    }
  } else if (change == kChangeDeleted) {
    auto stub = std::make_unique<CContact>();
    stub->SetText(ContactField::Sid, identifier);
    vCardChanges_.emplace_back(stub.get(), kChangeDeleted);
    vCardDeletedStubs_.push_back(std::move(stub));
  }
  const int count = ++vCardRead_;
  const int before = PartSize(1, 0) + PartSize(3, 2);
  const int at = memory_[kVCardUsed] >= 0 || position < 0 ? before + count
                                                          : before + position - std::max(memory_[kVCardFirst], 1) + 1;
  const bool go = ProgressStep(position >= 0 ? plat::Format(LoadText(synctext::kReadingContacts).c_str(), position)
                                             : LoadText(synctext::kReadingContactsNoPosition),
                               at, false);
  return go ? 1 : Stop();
}

CContact* CSyncManager::FindReadVCardContact(int position) {
  if (device_ == nullptr) return nullptr;
  for (const auto& contact : vCardContactsRead_) {
    if (contact->GetVCardPosition() == position) return contact.get();
  }
  return nullptr;
}

CContact* CSyncManager::FindReadVCardContactById(std::string_view identifier) {
  if (device_ == nullptr || identifier.empty()) return nullptr;
  for (const auto& contact : vCardContactsRead_) {
    if (plat::AnsiEqualNoCase(IdentifierOf(*contact), identifier)) return contact.get();
  }
  return nullptr;
}

CContact* CSyncManager::FindDocumentContactById(std::string_view identifier) const {
  if (document_ == nullptr || identifier.empty()) return nullptr;
  for (const auto& contact : document_->contacts()) {
    if (!contact->IsUnnamedGroup() && plat::AnsiEqualNoCase(IdentifierOf(*contact), identifier)) return contact.get();
  }
  return nullptr;
}

CContact* CSyncManager::FindDocumentContactAt(int position) const {
  if (document_ == nullptr || position < 0) return nullptr;
  for (const auto& contact : document_->contacts()) {
    if (!contact->IsUnnamedGroup() && contact->GetStoredInVCardMemory() != 0 && contact->GetVCardPosition() == position) {
      return contact.get();
    }
  }
  return nullptr;
}

// The document's vCard contacts stand for what the phone holds when the
// phone book is not read.
void CSyncManager::RebuildVCardReadList() {
  vCardContactsRead_.clear();
  vCardChanges_.clear();
  vCardDeletedStubs_.clear();
  if (document_ == nullptr || device_ == nullptr || device_->IsVCardEnabled() == 0) return;
  for (const auto& contact : document_->contacts()) {
    if (contact->IsUnnamedGroup() || contact->GetStoredInVCardMemory() == 0) continue;
    auto copy = std::make_unique<CContact>();
    copy->CopyFrom(*contact);
    vCardContactsRead_.push_back(std::move(copy));
  }
  (void)MergeVCardContacts();
}

// --- merging -----------------------------------------------------------------------------

void CSyncManager::MatchContactNumbers(CContact& read, CContact& held, bool vCardOnly) {
  if (!read.HasOnlyPlaceholder()) {
    using Finder = CContactNumber* (CContact::*)(const CContactNumber&, bool, bool, bool) const;
    struct Pass {
      Finder finder;
      bool phoneOnly;
    };
    const Pass passes[] = {{&CContact::FindMatchingEntry, true}, {&CContact::FindSameEntry, true},
                           {&CContact::FindMatchingEntry, false}, {&CContact::FindSameEntry, false},
                           {&CContact::FindEntryByNumber, false}, {&CContact::FindEntryByNumber, true}};
    for (const Pass& pass : passes) {
      for (int i = 0; i < read.GetNumberCount(); ++i) {
        CContactNumber& number = read.GetNumber(i);
        if (number.IsProcessed() || number.IsPlaceholder()) continue;
        CContactNumber* found = (held.*pass.finder)(number, pass.phoneOnly, true, pass.phoneOnly);
        if (found == nullptr || (pass.phoneOnly && !InPhoneMemories(found->GetStorage()))) continue;
        if (vCardOnly && found->GetStorage() != storage::kVCard && found->GetStorage() != storage::kComputer) continue;
        (void)found->UpdateFrom(number, true);
        number.SetProcessed(true);
      }
    }
    for (int i = 0; i < read.GetNumberCount(); ++i) {
      CContactNumber& number = read.GetNumber(i);
      if (number.IsProcessed() || number.IsPlaceholder()) continue;
      held.AddCopyOfNumber(number).SetProcessed(true);
      number.SetProcessed(true);
    }
  }
  for (int i = 0; i < held.GetNumberCount(); ++i) {
    CContactNumber& number = held.GetNumber(i);
    if (number.IsProcessed() || number.IsPlaceholder()) continue;
    if (vCardOnly && !InVCardStorage(number.GetStorage())) continue;
    number.SetStorage(storage::kComputer);
    number.SetPosition(-1);
    number.SetProcessed(true);
  }
}

bool CSyncManager::MergeVCardContacts() {
  if (document_ == nullptr || device_ == nullptr || device_->IsVCardEnabled() == 0) return false;
  ScopedRawNumberEntry asStored;
  const bool byIdentifier = device_->IsVCardIndexed() == 0;
  ContactFieldLimits limits{};
  (void)device_->GetContactFieldLimits(limits);
  const unsigned mask = byIdentifier ? static_cast<unsigned>(limits.unsupportedContactFields) : 0;
  const unsigned mask2 = byIdentifier ? static_cast<unsigned>(limits.unsupportedContactFields2) : 0;
  for (const auto& contact : document_->contacts()) contact->SetAllProcessed(false);
  for (const auto& contact : vCardContactsRead_) contact->SetAllProcessed(false);
  CContactMemoryRules& rules = document_->GetContactMemoryRules();
  bool changed = false;
  const auto leave = [&](CContact& contact) {
    if (contact.GetStoredInVCardMemory() == 0 && contact.GetVCardPosition() < 0) return;
    (void)rules.DetachFromVCardMemory(contact, true);
    contact.SetStoredInVCardMemory(0);
    contact.SetVCardPosition(-1);
    changed = true;
  };
  const auto addNew = [&](const CContact& read, bool named) {
    auto copy = std::make_unique<CContact>();
    copy->CopyFrom(read);
    if (named) NameFromRead(*copy, read);
    copy->SetProcessed(true);
    (void)document_->AddUser(std::move(copy));
    changed = true;
  };
  if (device_->WasContactReadIncremental() == 0) {
    for (int level = matchkind::kPositionNamesCompanyEmail; level <= matchkind::kNamesTwoNumbers; ++level) {
      for (const auto& read : vCardContactsRead_) {
        if (read->IsProcessed()) continue;
        CContact* held = byIdentifier ? FindDocumentContactById(IdentifierOf(*read)) : nullptr;
        if (held == nullptr) {
          for (const auto& candidate : document_->contacts()) {
            if (candidate->IsUnnamedGroup() || candidate->Matches(*read, level) != 0) continue;
            held = candidate.get();
            break;
          }
        }
        if (held == nullptr || held->IsProcessed()) continue;
        changed = held->MergeFrom(*read, byIdentifier, mask, mask2) || changed;
        if (byIdentifier) held->SetText(ContactField::Sid, IdentifierOf(*read));
        MatchContactNumbers(*read, *held, true);
        read->SetProcessed(true);
      }
    }
    for (const auto& held : document_->contacts()) {
      if (!held->IsUnnamedGroup() && !held->IsProcessed() && held->GetStoredInVCardMemory() != 0) leave(*held);
    }
    for (const auto& read : vCardContactsRead_) {
      if (!read->IsProcessed()) addNew(*read, false);
    }
  } else {
    for (const auto& [read, change] : vCardChanges_) {
      CContact* held = FindDocumentContactById(IdentifierOf(*read));
      if (change == kChangeModified && held != nullptr) {
        NameFromRead(*held, *read);
        (void)held->MergeFrom(*read, true, mask, mask2);
        MatchContactNumbers(*read, *held, true);
        changed = true;
      } else if (change == kChangeNew || (change == kChangeModified && held == nullptr)) {
        addNew(*read, true);
      } else if (change == kChangeDeleted && held != nullptr) {
        leave(*held);
      }
    }
    vCardChanges_.clear();
    vCardDeletedStubs_.clear();
    vCardContactsRead_.clear();
    for (const auto& held : document_->contacts()) {
      if (held->IsUnnamedGroup() || held->GetStoredInVCardMemory() == 0) continue;
      auto copy = std::make_unique<CContact>();
      copy->CopyFrom(*held);
      vCardContactsRead_.push_back(std::move(copy));
    }
  }
  document_->UpdateContactMemoryStatus();
  return changed;
}

// --- writing back --------------------------------------------------------------------------

std::vector<CallerGroupEntry> CSyncManager::GetCallerGroupTable() const {
  std::vector<CallerGroupEntry> table;
  for (const auto& [id, name] : callerGroups_) table.push_back({id, name});
  return table;
}

std::vector<RingtoneEntry> CSyncManager::GetRingtoneTable() const {
  std::vector<RingtoneEntry> table;
  for (const auto& [id, tone] : ringTones_) table.push_back({id, tone.label, tone.identifier});
  return table;
}

// The writer checks a caller group against the phone's groups and writes a
// ring tone chosen by its id from the phone's tones.
PhoneVCardContext CSyncManager::VCardContext() const {
  PhoneVCardContext context;
  context.device = contactDevice_.get();
  context.vObjectMarvo = device_ != nullptr && device_->IsVObjectMarvo() != 0;
  std::copy(std::begin(numberTypeMap_), std::end(numberTypeMap_), context.numberTypes.begin());
  writerGroups_ = GetCallerGroupTable();
  writerTones_ = GetRingtoneTable();
  context.callerGroups = writerGroups_;
  context.ringtones = writerTones_;
  return context;
}

bool CSyncManager::ContactDiffers(const CContact& held, const CContact& read) const {
  ContactFieldLimits limits{};
  if (device_ != nullptr) (void)device_->GetContactFieldLimits(limits);
  return held.Matches(read, matchkind::kFull, static_cast<unsigned>(limits.unsupportedContactFields),
                      static_cast<unsigned>(limits.unsupportedContactFields2)) != 0;
}

void CSyncManager::KeepReadCopy(CContact& held, CContact* read) {
  if (read == nullptr) {
    vCardContactsRead_.push_back(std::make_unique<CContact>());
    read = vCardContactsRead_.back().get();
    ++vCardRead_;
  }
  read->CopyFrom(held);
  read->SetAllProcessed(true);
}

bool CSyncManager::WriteVCardContactById(std::string_view identifier) {
  if (device_ == nullptr || device_->IsVCardEnabled() == 0) return false;
  CContact* held = FindDocumentContactById(identifier);
  if (held == nullptr) return false;
  const std::optional<std::string> vcard = held->WriteVCard(VCardContext());
  if (!vcard) return false;
  std::string name(identifier);
  if (device_->WriteContactObject(name, 0, *vcard) != 1) return false;
  KeepReadCopy(*held, FindReadVCardContactById(identifier));
  return true;
}

bool CSyncManager::WriteNewVCardContact(CContact& held) {
  if (device_ == nullptr || device_->IsVCardEnabled() == 0) return false;
  const std::optional<std::string> vcard = held.WriteVCard(VCardContext());
  if (!vcard) return false;
  std::string identifier;
  if (device_->WriteContactObject(identifier, 30, *vcard) != 1) return false;
  if (!identifier.empty()) held.SetText(ContactField::Sid, identifier);
  KeepReadCopy(held, identifier.empty() ? nullptr : FindReadVCardContactById(identifier));
  return true;
}

bool CSyncManager::DeleteVCardContactById(std::string_view identifier) {
  if (device_ == nullptr || device_->IsVCardEnabled() == 0) return false;
  const auto read = std::find_if(vCardContactsRead_.begin(), vCardContactsRead_.end(), [&](const auto& c) {
    return plat::AnsiEqualNoCase(IdentifierOf(*c), identifier);
  });
  if (read == vCardContactsRead_.end()) return true;
  if (device_->DeleteContactObject(identifier) != 1) return false;
  vCardContactsRead_.erase(read);
  vCardRead_ = std::max(vCardRead_ - 1, 0);
  return true;
}

bool CSyncManager::WriteVCardContact(int position) {
  if (device_ == nullptr || device_->IsVCardEnabled() == 0) return false;
  CContact* held = FindDocumentContactAt(position);
  if (held == nullptr) return false;
  const std::optional<std::string> vcard = held->WriteVCard(VCardContext());
  if (!vcard) return false;
  if (device_->WriteVCardAt(position, *vcard) != 1) return false;
  KeepReadCopy(*held, FindReadVCardContact(position));
  return true;
}

bool CSyncManager::DeleteVCardContact(int position) {
  if (device_ == nullptr || device_->IsVCardEnabled() == 0) return false;
  if (CContact* held = FindDocumentContactAt(position)) held->SetAllProcessed(true);
  const auto read = std::find_if(vCardContactsRead_.begin(), vCardContactsRead_.end(),
                                 [&](const auto& c) { return c->GetVCardPosition() == position; });
  if (read == vCardContactsRead_.end()) return true;
  if (device_->DeleteVCardAt(position) != 1) return false;
  vCardContactsRead_.erase(read);
  vCardRead_ = std::max(vCardRead_ - 1, 0);
  return true;
}

int CSyncManager::DescribeVCardChange(int position, std::string& status) {
  status.clear();
  CContact* held = FindDocumentContactAt(position);
  const CContact* read = FindReadVCardContact(position);
  if (held != nullptr && (read == nullptr || ContactDiffers(*held, *read))) {
    held->ConvertAllNumbers(0);
    status = plat::Format(LoadText(synctext::kWritingContactAt).c_str(), position, held->GetFullName().c_str());
    return phonebookchange::kWrite;
  }
  if (held == nullptr && read != nullptr) {
    status = plat::Format(LoadText(synctext::kDeletingContactAt).c_str(), position);
    return phonebookchange::kDelete;
  }
  return phonebookchange::kNothing;
}

int CSyncManager::DescribeVCardChangeById(std::string_view identifier, std::string& status, bool readSide) {
  status.clear();
  if (identifier.empty()) return objectchange::kNothing;
  CContact* held = FindDocumentContactById(identifier);
  const CContact* read = FindReadVCardContactById(identifier);
  if (readSide) {
    // A contact taken off the vCard memory keeps its identifier; the phone's
    // copy goes all the same, as an event or task no longer kept does.
    if (read == nullptr || (held != nullptr && held->GetStoredInVCardMemory() != 0)) return objectchange::kNothing;
    status = plat::Format(LoadText(synctext::kDeletingContact).c_str(), std::string(identifier).c_str());
    return objectchange::kDelete;
  }
  if (held == nullptr || held->GetStoredInVCardMemory() == 0) {
    return read != nullptr ? objectchange::kDelete : objectchange::kNothing;
  }
  if (read != nullptr && !ContactDiffers(*held, *read)) return objectchange::kNothing;
  status = plat::Format(LoadText(synctext::kWritingContact).c_str(), held->GetFullName().c_str());
  return read != nullptr ? objectchange::kUpdate : objectchange::kNew;
}

bool CSyncManager::WriteVCardContacts(bool& anyInVCard, bool perform) {
  anyInVCard = false;
  if (document_ == nullptr || device_ == nullptr) return false;
  if (device_->IsVCardEnabled() == 0) return true;
  pendingVCardChanges_ = 0;
  bool ok = true;
  if (device_->IsVCardIndexed() == 0) {
    std::vector<std::string> gone;
    for (const auto& read : vCardContactsRead_) {
      if (read->GetStoredInVCardMemory() == 0 || IdentifierOf(*read).empty()) continue;
      gone.push_back(IdentifierOf(*read));
    }
    for (const std::string& identifier : gone) {
      if (!ok) break;
      std::string status;
      if (DescribeVCardChangeById(identifier, status, true) != objectchange::kDelete) continue;
      ++pendingVCardChanges_;
      if (perform) ok = ProgressStep(status, -1, false) && DeleteVCardContactById(identifier);
    }
    std::vector<CContact*> held;
    for (const auto& contact : document_->contacts()) {
      if (!contact->IsUnnamedGroup() && contact->GetStoredInVCardMemory() != 0) held.push_back(contact.get());
    }
    for (CContact* contact : held) {
      if (!ok) break;
      anyInVCard = true;
      const std::string identifier = IdentifierOf(*contact);
      std::string status;
      const int action = identifier.empty() ? objectchange::kNew : DescribeVCardChangeById(identifier, status, false);
      if (action != objectchange::kUpdate && action != objectchange::kNew) continue;
      ++pendingVCardChanges_;
      if (!perform) continue;
      contact->ConvertAllNumbers(0);
      ok = ProgressStep(plat::Format(LoadText(synctext::kWritingContact).c_str(), contact->GetFullName().c_str()), -1,
                        false);
      if (!ok) break;
      ok = action == objectchange::kUpdate ? WriteVCardContactById(identifier) : WriteNewVCardContact(*contact);
    }
  } else if (perform) {
    for (int position = memory_[kVCardFirst]; position <= memory_[kVCardLast] && ok; ++position) {
      if (FindDocumentContactAt(position) != nullptr) anyInVCard = true;
      std::string status;
      const int action = DescribeVCardChange(position, status);
      ok = ProgressStep(status.empty() ? std::nullopt : std::optional<std::string_view>(status), -1, false);
      if (!ok) break;
      if (action == phonebookchange::kDelete) ok = DeleteVCardContact(position);
      if (action == phonebookchange::kWrite) ok = WriteVCardContact(position);
    }
  }
  document_->UpdateContactMemoryStatus();
  return ok;
}

bool CSyncManager::CountVCardChanges() {
  bool any = false;
  (void)WriteVCardContacts(any, false);
  return pendingVCardChanges_ > 0;
}

bool CSyncManager::WriteVCardContactsPass() {
  bool any = false;
  return WriteVCardContacts(any, true);
}

}  // namespace dravinsel
