/*
 * Keeps one contact's texts and its list of number entries, and holds the values derived from them
 * in step. Text changes pass through SetTextRaw, which drops the cached sort name, while
 * SetFullName also hands the name on to the vCard entries. Entries join through Insert, which sets
 * their owner and keeps each pair of type and counter unique, and they leave through RemoveEntry
 * or DeleteAllNumbers, which clear the owner. While the list is empty, placeholder_ stands in as
 * entry 0. The searches return pointers to entries the contact still owns, and the last methods
 * write the contact out as text.
 */
#include "phonemanager/data/contacts/Contact.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <set>
#include <stdexcept>
#include <vector>

#include "phonemanager/access/text/GSMCharset.h"
#include "phonemanager/data/contacts/ContactStrings.h"
#include "phonemanager/data/contacts/ContactText.h"
#include "phonemanager/data/contacts/MobileNumbers.h"
#include "phonemanager/data/contacts/NumberTypeSuffixes.h"
#include "phonemanager/data/text/NumberConversionParams.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Format.h"

namespace dravinsel {
namespace {

constexpr std::string_view kHideCaller = "#31#";

// Must name the same fields as the list in SetSortName. A field used there but absent here would
// leave an outdated sort name in the cache after a change.
bool IsSortSource(ContactField field) {
  return field == ContactField::LastName || field == ContactField::Company || field == ContactField::FullName ||
         field == ContactField::FirstName;
}

bool IsPhoneMemory(int storage) {
  return storage == storage::kSim || storage == storage::kPhone || storage == storage::kVCard;
}

}  // namespace

CContact::CContact(std::string_view lastName, std::string_view firstName, std::string_view company)
    : placeholder_(std::make_unique<CContactNumber>()) {
  placeholder_->owner_ = this;
  texts_[static_cast<int>(ContactField::LastName)] = lastName;
  texts_[static_cast<int>(ContactField::FirstName)] = firstName;
  texts_[static_cast<int>(ContactField::Company)] = company;
  // Comes last because it builds the full name from the two names stored above: "Meier" and "Anna"
  // give "Meier Anna".
  SetFullName();
}

CContact::~CContact() { DeleteAllNumbers(); }

void CContact::CopyFrom(const CContact& other) {
  // Copying a contact onto itself would otherwise delete the very numbers it is about to copy.
  if (this == &other) return;
  DeleteAllNumbers();
  storedInVCard_ = other.storedInVCard_;
  vCardPosition_ = other.vCardPosition_;
  photoType_ = other.photoType_;
  commentType_ = other.commentType_;
  comment2Type_ = other.comment2Type_;
  address1Type_ = other.address1Type_;
  address2Type_ = other.address2Type_;
  birthday_ = other.birthday_;
  unnamedGroup_ = other.unnamedGroup_;
  // The full name is copied as it stands and not rebuilt, so a name that was set by hand survives
  // the copy.
  texts_ = other.texts_;
  sortName_.clear();
  processed_ = false;
  // The placeholder is made anew, so a selection held by the other contact's placeholder is not
  // carried over.
  placeholder_ = std::make_unique<CContactNumber>();
  placeholder_->owner_ = this;
  for (const auto& entry : other.numbers_) AddCopyOfNumber(*entry);
}

const std::string& CContact::GetText(ContactField field) const { return texts_[static_cast<int>(field)]; }

void CContact::SetText(ContactField field, std::string_view text) {
  // The full name takes its own path so that the unnamed-group lock and the vCard entries are
  // respected. Setting the first or last name does not rebuild the full name; that needs a call of
  // SetFullName without text.
  if (field == ContactField::FullName) {
    SetFullName(text);
    return;
  }
  SetTextRaw(field, text);
}

void CContact::SetTextRaw(ContactField field, std::string_view text) {
  // Most fields of a contact read from a file are empty, as they were.
  std::string& stored = texts_[static_cast<int>(field)];
  if (stored != text) stored = text;
  // Happens even when the text did not change, and it also discards a sort name that was set
  // explicitly.
  if (IsSortSource(field)) sortName_.clear();
}

// Returns a reference so that one switch serves reading and writing. The const overload below
// casts to reach it and hands back a copy, so it changes nothing.
int& CContact::IntField(ContactIntField field) {
  switch (field) {
    case ContactIntField::StoredInVCard: return storedInVCard_;
    case ContactIntField::VCardPosition: return vCardPosition_;
    case ContactIntField::PhotoType: return photoType_;
    case ContactIntField::CommentType: return commentType_;
    case ContactIntField::Comment2Type: return comment2Type_;
    case ContactIntField::Address1Type: return address1Type_;
    case ContactIntField::Address2Type: return address2Type_;
  }
  throw std::invalid_argument("unknown contact number field");
}

int CContact::IntField(ContactIntField field) const { return const_cast<CContact*>(this)->IntField(field); }

void CContact::SetFullName(std::optional<std::string_view> text) {
  // While the contact stands for an unnamed group its full name is locked, and calls to change it
  // do nothing.
  if (unnamedGroup_) return;
  std::string full;
  // No text and an empty text differ: without text the name is built from last and first name,
  // with an empty one it becomes empty.
  if (text) {
    full = *text;
  } else {
    const std::string& last = GetLastName();
    const std::string& first = GetFirstName();
    full = !last.empty() && !first.empty() ? last + " " + first : (!last.empty() ? last : first);
  }
  SetTextRaw(ContactField::FullName, full);
  ApplyFullNameToVCardNumbers();
}

void CContact::ApplyFullNameToVCardNumbers() {
  for (const auto& entry : numbers_) {
    // Only vCard entries take over the contact's full name; entries in other storages keep the
    // names they have.
    if (entry->storage_ == storage::kVCard) entry->SetName(GetFullName());
  }
}

void CContact::SetUnnamedGroup(bool unnamed) {
  // Cleared first in both cases, since SetFullName would return at once while the flag is set.
  // Leaving the unnamed state rebuilds the name from last and first name, so a full name set by
  // hand before does not come back.
  unnamedGroup_ = false;
  if (!unnamed) {
    SetFullName();
    return;
  }
  // Written past SetFullName, so the vCard entries are not renamed to this label.
  SetTextRaw(ContactField::FullName, LoadContactString(ids::kNoAttachedUser));
  unnamedGroup_ = true;
}

void CContact::SetSortName(std::string_view text) {
  if (!text.empty()) {
    sortName_ = text;
    return;
  }
  // The first field that is not empty wins, and the company ranks before the full name. A contact
  // with the first name "Anna", no last name and the company "Bakery" sorts under "Bakery".
  for (const ContactField field :
       {ContactField::LastName, ContactField::Company, ContactField::FullName, ContactField::FirstName}) {
    if (!GetText(field).empty()) {
      sortName_ = GetText(field);
      return;
    }
  }
  sortName_.clear();
}

const std::string& CContact::GetSortName() const {
  // Filled on first use after a change, so this const method does write to the object. The
  // returned reference shows the cache itself: a later change to a name field empties it, and a
  // caller that needs the text longer must copy it.
  if (sortName_.empty()) const_cast<CContact*>(this)->SetSortName();
  return sortName_;
}

std::string CContact::GetPhoneEntryName(int type, int counter) const {
  const std::string& sort = GetSortName();
  const std::string suffix = GetNumberTypeSuffix(type);
  // With the sort name "Meier", a suffix "/x" and counter 2 the result is "Meier/x2"; without a
  // suffix it is "Meier:2". Counter 0 adds no number in either case.
  if (!suffix.empty()) return counter != 0 ? plat::Format("%s%s%d", sort, suffix, counter) : sort + suffix;
  return counter != 0 ? plat::Format("%s:%d", sort, counter) : sort;
}

void CContact::SetPhoto(std::string_view base64, int type) {
  SetTextRaw(ContactField::Photo, base64);
  photoType_ = type;
}

CContactNumber& CContact::Insert(std::unique_ptr<CContactNumber> entry) {
  const int type = entry->type_;
  const int counter = entry->typeCounter_;
  // A free counter is kept even if lower ones are unused. If it is taken, the entry gets the
  // lowest free one: with 0, 1 and 3 in use, a new entry with counter 1 becomes 2. The new entry
  // is not in the list yet, so it does not block itself.
  const bool taken = std::any_of(numbers_.begin(), numbers_.end(), [&](const auto& e) {
    return e->type_ == type && e->typeCounter_ == counter;
  });
  if (taken) entry->typeCounter_ = NextFreeCounter(type);
  entry->owner_ = this;
  // The list holds pointers, so an entry stays at its address when the list grows, and references
  // to it last until the entry is deleted.
  numbers_.push_back(std::move(entry));
  return *numbers_.back();
}

CContactNumber& CContact::AddNumber(std::string_view name, std::string_view number, int storage, int position,
                                    int type) {
  // The number decides between mobile and main only when the caller gives no type; a given type is
  // kept unchecked.
  if (type == numtype::kNone) type = IsMobileNumber(number) ? numtype::kMobile : numtype::kMain;
  return Insert(std::make_unique<CContactNumber>(name, number, storage, position, type));
}

CContactNumber& CContact::AddCopyOfNumber(const CContactNumber& entry) {
  // Insert sets the owner of the copy to this contact, and it may change the counter, so the copy
  // can differ from its source there.
  return Insert(std::make_unique<CContactNumber>(entry));
}

int CContact::AttachNumber(std::unique_ptr<CContactNumber> entry) {
  if (!entry) return -1;
  // An entry that has an owner, be it this contact or another, must first be taken out with
  // RemoveEntry, which clears the owner.
  if (entry->owner_ != nullptr) {
    // Still in its owner's list, which owns it: this pointer must not
    // delete it.
    (void)entry.release();
    return -1;
  }
  Insert(std::move(entry));
  // Insert appends, so the new entry is the last one.
  return static_cast<int>(numbers_.size()) - 1;
}

// Finds the entry by address, not by content, and passes ownership to the caller; null means it
// was not in this list. The counters of the remaining entries stay as they are, and a gap is
// filled by a later Insert that needs a new counter.
std::unique_ptr<CContactNumber> CContact::RemoveEntry(const CContactNumber* entry) {
  const auto it = std::find_if(numbers_.begin(), numbers_.end(), [entry](const auto& e) { return e.get() == entry; });
  if (it == numbers_.end()) return nullptr;
  std::unique_ptr<CContactNumber> out = std::move(*it);
  numbers_.erase(it);
  out->owner_ = nullptr;
  return out;
}

void CContact::DeleteAllNumbers() {
  while (!numbers_.empty()) {
    // The entry is unlinked first, so it no longer points to this contact when it is destroyed.
    numbers_.back()->owner_ = nullptr;
    numbers_.pop_back();
  }
}

// An empty list counts as 1 for the placeholder, which lets a loop from 0 to the count use
// GetNumber. The result therefore cannot tell whether the contact has a number.
int CContact::GetNumberCount() const { return numbers_.empty() ? 1 : static_cast<int>(numbers_.size()); }

CContactNumber& CContact::GetNumber(int index) {
  if (numbers_.empty() && index == 0) return *placeholder_;
  // An index outside the list throws std::out_of_range. A negative one does too, as the cast turns
  // it into a huge value.
  return *numbers_.at(static_cast<std::size_t>(index));
}

const CContactNumber& CContact::GetNumber(int index) const { return const_cast<CContact*>(this)->GetNumber(index); }

// A contact without a number is selected through its placeholder, which
// stands for it in the lists.
bool CContact::HasSelectedNumbers() const {
  if (numbers_.empty()) return placeholder_->selected_;
  return std::any_of(numbers_.begin(), numbers_.end(), [](const auto& e) { return e->selected_; });
}

void CContact::SelectAllNumbers(bool selected) {
  for (const auto& e : numbers_) e->selected_ = selected;
}

void CContact::RestoreSelection() {
  // Overwrites the present selection with the saved bit; the other saved flags are not looked at.
  for (const auto& e : numbers_) e->selected_ = (e->savedFlags_ & CContactNumber::kSavedSelection) != 0;
}

void CContact::SetAllProcessed(bool processed) {
  for (const auto& e : numbers_) e->processed_ = processed;
}

void CContact::SetProcessed(bool processed) {
  // The contact has a flag of its own beside those of its entries. SetAllProcessed changes the
  // entries alone, this method both.
  processed_ = processed;
  SetAllProcessed(processed);
}

void CContact::ConvertAllNumbers(int mode) {
  for (const auto& e : numbers_) e->ConvertNumberFormat(mode);
}

int CContact::NextFreeCounter(int type) const {
  // Gathers the counters of this type and counts up to the first gap: 0, 1 and 3 give 2, and a
  // type not yet present gives 0.
  std::set<int> used;
  for (const auto& e : numbers_) {
    if (e->type_ == type) used.insert(e->typeCounter_);
  }
  int counter = 0;
  while (used.count(counter) != 0) ++counter;
  return counter;
}

int CContact::CountEntriesInStorage(const CContactNumber* skip, int storage) const {
  // An unnamed group reports no entries whatever its list holds; CountEntriesOfType makes no such
  // exception.
  if (unnamedGroup_) return 0;
  return static_cast<int>(std::count_if(numbers_.begin(), numbers_.end(), [&](const auto& e) {
    // The skipped entry is told by its address, so a null pointer skips none. Storage -1 counts
    // entries in any storage.
    return e.get() != skip && (storage == -1 || e->storage_ == storage);
  }));
}

int CContact::CountEntriesOfType(int type, const CContactNumber* skip, bool phoneOnly) const {
  return static_cast<int>(std::count_if(numbers_.begin(), numbers_.end(), [&](const auto& e) {
    return e.get() != skip && (type == -1 || e->type_ == type) && (!phoneOnly || IsPhoneMemory(e->storage_));
  }));
}

std::string CContact::GetNumberOfType(int type, bool selectedOnly) const {
  for (const auto& e : numbers_) {
    // The first entry that fits ends the search even if its number is empty, so an empty result
    // does not prove that the type is absent.
    if (e->type_ == type && (!selectedOnly || e->selected_)) return e->number_;
  }
  return {};
}

// Returns the first match in list order. The contact keeps ownership, so the pointer is good until
// that entry is removed or deleted.
template <typename Pred>
CContactNumber* CContact::FindEntry(Pred&& qualifies) const {
  for (const auto& e : numbers_) {
    if (qualifies(*e)) return e.get();
  }
  return nullptr;
}

template <typename Pred>
CContactNumber* CContact::FindPaired(bool phoneOnly, bool skipProcessed, bool vCardToo, Pred&& equal) const {
  return FindEntry([&](const CContactNumber& e) {
    // Lets a caller that marks each entry it has paired find the next equal one, instead of
    // getting the same entry again.
    if (skipProcessed && e.processed_) return false;
    if (phoneOnly && vCardToo && !IsPhoneMemory(e.storage_)) return false;
    return equal(e);
  });
}

CContactNumber* CContact::FindNumberEntry(std::string_view number) const {
  // A text of 64 characters is still searched for; an empty or longer one finds nothing.
  if (number.empty() || number.size() > 64) return nullptr;
  return FindEntry([&](const CContactNumber& e) { return e.CompareNumber(number) == 0; });
}

CContactNumber* CContact::FindMobileEntry() const {
  return FindEntry([](const CContactNumber& e) { return e.type_ == numtype::kMobile; });
}

CContactNumber* CContact::FindEntryByName(std::string_view name) const {
  // Without this check an empty name could match an entry that has no name.
  if (name.empty()) return nullptr;
  return FindEntry([&](const CContactNumber& e) { return plat::AnsiEqualNoCase(name, e.name_); });
}

CContactNumber* CContact::FindMatchingEntry(const CContactNumber& entry, bool phoneOnly, bool skipProcessed,
                                            bool vCardToo) const {
  return FindPaired(phoneOnly, skipProcessed, vCardToo,
                    [&](const CContactNumber& e) { return e.Differs(entry, false) == 0; });
}

CContactNumber* CContact::FindSameEntry(const CContactNumber& entry, bool phoneOnly, bool skipProcessed,
                                        bool vCardToo) const {
  // A result of 0 from SameAs counts as a match here, as it does with Differs and CompareNumber.
  return FindPaired(phoneOnly, skipProcessed, vCardToo, [&](const CContactNumber& e) { return e.SameAs(entry) == 0; });
}

CContactNumber* CContact::FindEntryByNumber(const CContactNumber& entry, bool phoneOnly, bool skipProcessed,
                                            bool vCardToo) const {
  return FindPaired(phoneOnly, skipProcessed, vCardToo,
                    [&](const CContactNumber& e) { return e.CompareNumber(entry.number_) == 0; });
}

CContactNumber* CContact::FindCorrespondingEntry(const CContactNumber& entry, bool skipProcessed) const {
  // Each test runs over the whole list before the next one is tried. An entry that passes the
  // first test is therefore preferred to one further up the list that shares nothing but the
  // number.
  if (CContactNumber* found = FindMatchingEntry(entry, false, skipProcessed, false)) return found;
  if (CContactNumber* found = FindSameEntry(entry, false, skipProcessed, false)) return found;
  return FindEntryByNumber(entry, false, skipProcessed, false);
}

int CContact::CountCommonNumbers(const CContact& other) const {
  int pairs = 0;
  for (const auto& theirs : other.numbers_) {
    // Entries without a number are passed over, so that blanks are not counted as common numbers.
    if (theirs->number_.empty()) continue;
    // Counts pairs, not distinct numbers: a number held twice here and twice by the other contact
    // adds 4.
    pairs += static_cast<int>(std::count_if(numbers_.begin(), numbers_.end(), [&](const auto& own) {
      return own->CompareNumber(theirs->number_) == 0;
    }));
  }
  return pairs;
}

void CContact::CleanNumber(std::string& text) const {
  // The caller-hiding prefix is set aside so that only the digits after it go through
  // CleanDialString, and it is put back unchanged. A text shorter than the prefix is simply not a
  // match.
  const bool hidden = text.substr(0, kHideCaller.size()) == kHideCaller;
  std::string rest = hidden ? text.substr(kHideCaller.size()) : text;
  CleanDialString(rest);
  text = hidden ? std::string(kHideCaller) + rest : rest;
}

bool CContact::IsMobileNumber(std::string_view text) const {
  if (text.empty()) return false;
  std::string number(text);
  CleanNumber(number);
  // CleanNumber has put the prefix back, so it is taken off here before the number is judged. The
  // answer also depends on the international code in the current conversion settings.
  if (number.substr(0, kHideCaller.size()) == kHideCaller) number.erase(0, kHideCaller.size());
  return IsMobileNumberFor(GetNumberConversionParams().internationalCode, number);
}

bool CContact::NeedsUnicode(std::string_view text) { return CGSMCharset::NeedsUnicode(text, false); }

bool CContact::NeedsUnicodeOrHighBit(std::string_view text) {
  return NeedsUnicode(text) ||
         std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

std::string CContact::GetAddress1Text() const {
  return FormatPostalAddress(GetText(ContactField::POBox), GetText(ContactField::ExtendedAddress),
                             GetText(ContactField::Street), GetText(ContactField::PostalCode),
                             GetText(ContactField::City), GetText(ContactField::Region), GetText(ContactField::Country));
}

std::string CContact::GetAddress2Text() const {
  return FormatPostalAddress(GetText(ContactField::POBox2), GetText(ContactField::ExtendedAddress2),
                             GetText(ContactField::Street2), GetText(ContactField::PostalCode2),
                             GetText(ContactField::City2), GetText(ContactField::Region2),
                             GetText(ContactField::Country2));
}

// The file has one column per number type: a contact's further numbers of
// a type follow on lines of their own under its names, so that the file
// loses none of them and each column still holds one number.
std::string CContact::GetFullPhonebookLine(NumberSelection selection) const {
  // Holds pointers to the entries' own texts, which is sound because the list does not change
  // while the lines are built.
  std::array<std::vector<const std::string*>, kNumberTypeCount> byType;
  for (const auto& e : numbers_) {
    if (selection == NumberSelection::SelectedOnly && !e->selected_) continue;
    // The type serves as an index into byType, so entries with a type outside the table are left
    // out of the file.
    if (e->type_ < 0 || e->type_ >= kNumberTypeCount) continue;
    // The first entry of a type fills its column even when empty, as
    // GetNumberOfType reads it; a further one needs a number to be written.
    if (!byType[static_cast<std::size_t>(e->type_)].empty() && e->number_.empty()) continue;
    byType[static_cast<std::size_t>(e->type_)].push_back(&e->number_);
  }
  // Starts at 1 so that a contact without numbers still gets its line. Two mobile numbers and one
  // main number give two lines, the second holding only the second mobile number.
  std::size_t lines = 1;
  for (const auto& numbers : byType) lines = std::max(lines, numbers.size());
  // The first three must stay the names, because the loop below repeats exactly those on further
  // lines.
  const std::string fields[] = {GetFullName(), GetLastName(), GetFirstName(), GetCompany(),  GetEmail(),
                                GetEmail2(),   GetAddress1Text(), GetComment(), GetComment2()};
  std::string text;
  for (std::size_t line = 0; line < lines; ++line) {
    // A further line names its contact and leaves the other texts out.
    for (std::size_t f = 0; f < std::size(fields); ++f) {
      if (line == 0 || f < 3) text += QuoteIfNeeded(fields[f]);
      // Written for omitted texts as well, and after the last text too, so each number type stays
      // in the same column on every line.
      text += kPhonebookSeparator;
    }
    for (std::size_t type = 0; type < byType.size(); ++type) {
      if (type > 0) text += kPhonebookSeparator;
      if (line < byType[type].size()) text += QuoteIfNeeded(*byType[type][line]);
    }
    text += "\r\n";
  }
  return text;
}

std::string CContact::GetTextSummary(NumberSelection selection) const {
  std::string card = FormatIfSet(GetFullName(), ids::kCardFullName) + FormatIfSet(GetFirstName(), ids::kCardFirstName) +
                     FormatIfSet(GetLastName(), ids::kCardLastName) + FormatIfSet(GetEmail(), ids::kCardEmail) +
                     FormatIfSet(GetCompany(), ids::kCardCompany);
  // Goes through the real list, so a contact without numbers gets no number line for its
  // placeholder.
  for (const auto& e : numbers_) {
    if (selection == NumberSelection::SelectedOnly && !e->selected_) continue;
    card += e->GetTypeLabelLine() + "\r\n";
  }
  card += FormatIfSet(GetAddress1Text(), ids::kCardAddress) + FormatIfSet(GetComment(), ids::kCardComments);
  // The rule closes every card, which keeps cards apart when several are joined.
  return card + "=======================\r\n";
}

}  // namespace dravinsel
