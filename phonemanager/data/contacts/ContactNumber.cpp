/*
 * Fills, compares, measures and renders one address-book number. Entered text goes through SetName
 * and SetNumber, which store cleaned forms that the comparisons, overflow counts and text
 * renderings then read. The number entry mode, country code, display form and phone-book limits
 * come from shared settings, looked up at the time of each call, so the same entry can give
 * another result once a setting changes. The link to the owning contact is only read here: joining
 * and leaving a contact go through that contact's own list methods. Default names and the address
 * and note fields are fetched from the owner, with fallbacks for an entry that has none.
 */
#include "phonemanager/data/contacts/ContactNumber.h"

#include <algorithm>
#include <optional>

#include "phonemanager/access/text/GSMCharset.h"
#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/ContactStrings.h"
#include "phonemanager/data/contacts/ContactText.h"
#include "phonemanager/data/contacts/NumberEntryMode.h"
#include "phonemanager/data/contacts/NumberTypeSuffixes.h"
#include "phonemanager/data/contacts/PhonebookLimits.h"
#include "phonemanager/data/contacts/TextConv.h"
#include "phonemanager/data/contacts/VersitText.h"
#include "phonemanager/data/text/NumberConversionParams.h"
#include "phonemanager/data/text/PhoneNumbers.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/AnsiLimits.h"
#include "platform/text/Format.h"

namespace dravinsel {
namespace {

// ConvertForm skips this prefix by its literal length of 4, so the two have to change together.
constexpr std::string_view kContactNumberHideCaller = "#31#";
// SetName overwrites the last character of this text, so it must end with the colon that is to
// disappear.
constexpr std::string_view kPhoneAnswer = "+CPBR:";

// substr stops at the end of the text, so a text shorter than the prefix, or an empty one, simply
// compares unequal.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool IsPhoneBookStorage(int storage) { return storage == storage::kSim || storage == storage::kPhone; }

// Computer entries are measured too, against the phone memory's limits. The placeholder, vCard,
// over-limit and fax codes are left out, and their overflow is reported as 0.
bool IsMeasuredStorage(int storage) { return storage == storage::kComputer || IsPhoneBookStorage(storage); }

// One static object, because the owner getters return references that have to outlive the call.
const std::string& EmptyText() {
  static const std::string empty;
  return empty;
}

std::string CountryCode() { return GetNumberConversionParams().internationalCode; }

// The number in international or national form. A number too long for the
// conversions (they work on 31 characters) keeps its cleaned form rather
// than losing its tail.
std::string ConvertForm(NumberDisplay mode, std::string_view number) {
  const std::string clean = CleanNumber(number);
  const std::string_view digits = StartsWith(clean, kContactNumberHideCaller) ? std::string_view(clean).substr(4) : clean;
  // The hide-caller prefix is not counted: "#31#" followed by exactly kMaxNumberInput characters
  // is still converted.
  if (digits.size() > kMaxNumberInput) return clean;
  if (mode == NumberDisplay::International) return ToInternationalForm(CountryCode(), number);
  if (mode == NumberDisplay::National) return ToNationalForm(CountryCode(), number);
  return clean;
}

// The raw text after its leading "#31#" (the fourth kept dial character),
// or nothing when it has none.
std::optional<std::string_view> AfterHideCaller(std::string_view text) {
  // Counts how many characters of the prefix have matched. Separators are skipped, so "#31# 0612"
  // and "# 31 # 0612" both match and leave " 0612", while "0#31#" fails at its first character.
  // The view returned points into the caller's text.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!IsDialChar(text[i]) && text[i] != '+') continue;
    if (text[i] != kContactNumberHideCaller[kept]) return std::nullopt;
    if (++kept == kContactNumberHideCaller.size()) return text.substr(i + 1);
  }
  return std::nullopt;
}

// Numbers as typed: cleaned, and an international number written with '+'
// or "00" put into the one international form.
std::string NormaliseAsTyped(std::string_view text) {
  // The prefix is set aside first, because a '+' or "00" behind it would otherwise not stand at
  // the start and the number would pass as a national one. It is put back in front of the result
  // at the end.
  const std::optional<std::string_view> afterHide = AfterHideCaller(text);
  const std::string_view rest = afterHide.value_or(text);
  std::string number = CleanNumber(rest);
  // Any other number, such as "06 12 34", is only cleaned and stays in the form it was typed in.
  if (StartsWith(number, "+") || (number.size() > 1 && StartsWith(number, "00"))) {
    number = ConvertForm(NumberDisplay::International, number);
  }
  return afterHide ? std::string(kContactNumberHideCaller) + number : number;
}

std::string Cut(std::string_view text, std::size_t n) { return std::string(text.substr(0, n)); }

// Both views point to string literals, so they stay valid after TelPartsOf returns. Each part
// carries its own closing ';' or ':', which lets the caller join them without adding separators.
struct TelParts {
  std::string_view place;
  std::string_view kind;
};

// Main, assistant, switchboard and typeless numbers all come out as a work voice number, so the
// TEL line alone does not tell them apart.
TelParts TelPartsOf(int type) {
  switch (type) {
    case numtype::kMobile: return {"CELL;", "VOICE:"};
    case numtype::kMainFax: return {"WORK;", "FAX:"};
    case numtype::kHome: return {"HOME;", "VOICE:"};
    case numtype::kHomeFax: return {"HOME;", "FAX:"};
    default: return {"WORK;", "VOICE:"};
  }
}

}  // namespace

CContactNumber::CContactNumber() = default;

CContactNumber::CContactNumber(std::string_view name, std::string_view number, int storage, int position, int type,
                               int extra1, int extra2) {
  Init(name, number, storage, position, type, extra1, extra2);
}

// owner_ keeps its null initial value, as Assign does not touch it. Declaring the copy operations
// also means there is no implicit move: moving an entry by value copies it and drops the owner,
// which is why lists pass entries by unique_ptr.
CContactNumber::CContactNumber(const CContactNumber& other) { Assign(other); }

CContactNumber& CContactNumber::operator=(const CContactNumber& other) {
  // Assigning an entry to itself would otherwise wipe its marks, counter and TEL line.
  if (this != &other) Assign(other);
  return *this;
}

CContactNumber::~CContactNumber() = default;

int CContactNumber::Init(std::string_view name, std::string_view number, int storage, int position, int type,
                         int extra1, int extra2) {
  storage_ = storage;
  position_ = position;
  type_ = type;
  extra1_ = extra1;
  extra2_ = extra2;
  matchMark_ = 0;
  savedFlags_ = 0;
  // With the counter back at 0, HasDefaultName compares against the name for counter 0 until the
  // entry is given a new one.
  typeCounter_ = 0;
  selected_ = false;
  focusMark_ = false;
  processed_ = false;
  SetName(name);
  SetNumber(number);
  // Needs storage_ and position_ already set, and may replace both.
  return ValidatePosition();
}

void CContactNumber::Assign(const CContactNumber& other) {
  // Init checks the position against the current limits, so a copy can end up on the computer
  // although its source still claims a place in the SIM or phone. Init would also normalise the
  // number and take it as the raw text, hence the two assignments that follow.
  Init(other.name_, other.number_, other.storage_, other.position_, other.type_, other.extra1_, other.extra2_);
  // A copy holds the same number, whatever the entry mode is now.
  number_ = other.number_;
  rawNumber_ = other.rawNumber_;
}

void CContactNumber::SetName(std::string_view name) {
  name_.assign(name);
  std::replace(name_.begin(), name_.end(), '"', '\'');
  // Only the first occurrence is changed, in place: "+CPBR: 1" becomes "+CPBR; 1" and the length
  // stays the same.
  const std::size_t answer = name_.find(kPhoneAnswer);
  if (answer != std::string::npos) name_[answer + kPhoneAnswer.size() - 1] = ';';
}

void CContactNumber::SetNumber(std::string_view number) {
  // The TEL line was built from the previous number.
  vCardTelLine_.clear();
  rawNumber_.assign(number);
  if (number.empty()) {
    number_.clear();
    return;
  }
  const NumberDisplay mode = GetNumberEntryMode();
  // As-stored mode converts only numbers written with '+' or "00"; the other modes pass every
  // number to ConvertForm.
  number_ = mode == NumberDisplay::AsStored ? NormaliseAsTyped(number) : ConvertForm(mode, number);
}

int CContactNumber::ValidatePosition() {
  if (!IsPhoneBookStorage(storage_)) return 1;
  const PhonebookLimits limits = GetPhonebookLimits();
  const int first = storage_ == storage::kSim ? limits.simFirst : limits.phoneFirst;
  const int last = storage_ == storage::kSim ? limits.simLast : limits.phoneLast;
  // One missing end is enough to skip the check, so entries are not thrown out of a memory whose
  // range is unknown.
  if (first == PhonebookLimits::kNotSet || last == PhonebookLimits::kNotSet) return 1;
  // With a range of 1 to 250, position 251 is outside. A range of 0 to 0 rejects even position 0.
  const bool outside = position_ < first || position_ > last || (first == 0 && last == 0);
  if (!outside) return 1;
  storage_ = storage::kComputer;
  position_ = -1;
  return 0;
}

int CContactNumber::SetNumberType(int type) {
  if (type_ == type) return 0;
  // A type counts within its contact: an entry of none keeps its type.
  if (owner_ == nullptr) return 1;
  // Has to be asked before the counter and type change, because the default name is built from
  // both; afterwards the old name would no longer be recognised and would keep the suffix of the
  // old type.
  const bool hadDefaultName = HasDefaultName() != 0;
  typeCounter_ = owner_->NextFreeCounter(type);
  type_ = type;
  if (hadDefaultName) ApplyPhoneEntryName();
  return 1;
}

int CContactNumber::HasDefaultName() const {
  return owner_ != nullptr && name_ == owner_->GetPhoneEntryName(type_, typeCounter_) ? 1 : 0;
}

void CContactNumber::ApplyPhoneEntryName() {
  if (owner_ != nullptr) SetName(owner_->GetPhoneEntryName(type_, typeCounter_));
}

int CContactNumber::SetOwner(CContact& contact, bool keepStorage) {
  if (owner_ == &contact || owner_ == nullptr) return 0;
  // From here the local pointer owns the entry and keeps this object alive until AttachNumber
  // takes it over.
  std::unique_ptr<CContactNumber> self = owner_->RemoveEntry(this);
  if (!self) return 0;  // the placeholder stays with its contact
  // The unnamed group is never a contact of the vCard memory, whatever its
  // flag says: its numbers must not all be named "<No attached user>".
  const bool toVCard = contact.GetStoredInVCardMemory() != 0 && !contact.IsUnnamedGroup();
  if (!keepStorage && storage_ == storage::kVCard && !toVCard) {
    storage_ = storage::kComputer;
  }
  // SIM and phone entries, with their over-limit and fax codes, keep the name they have. The
  // storage is read after the possible change above, and a computer entry that joins a vCard
  // contact gets the full name but stays at storage 0 here.
  const bool takesFullName = storage_ == storage::kComputer || storage_ == storage::kVCard ||
                             storage_ == storage::kVCardOverLimit || storage_ == storage::kVCardFax;
  if (takesFullName && toVCard) SetName(contact.GetFullName());
  contact.AttachNumber(std::move(self));
  return 1;
}

std::unique_ptr<CContactNumber> CContactNumber::Detach() {
  if (owner_ == nullptr) return nullptr;
  // Also nullptr for the placeholder, which its contact does not release, so callers must test the
  // result even when the entry has an owner.
  return owner_->RemoveEntry(this);
}

int CContactNumber::UpdateFrom(const CContactNumber& other, bool withType) {
  processed_ = true;
  // Set before the names are compared, because CompareName cuts both names to the limit of this
  // entry's own storage.
  storage_ = other.storage_;
  position_ = other.position_;
  if (withType) type_ = other.type_;
  // The other entry's number becomes the raw text here, so the result tells whether the current
  // entry mode rewrote it.
  SetNumber(other.number_);
  // The length test catches names that are equal only after the cut: if the memory keeps five
  // characters, "Dupon" and "Dupont" compare equal, and the longer one is taken. A longer own name
  // is kept in that case, so an update from the phone does not shorten it.
  if (CompareName(other) != 0 || name_.size() < other.name_.size()) name_ = other.name_;
  return number_ != rawNumber_ ? 1 : 0;
}

int CContactNumber::CompareNumber(std::string_view number) const {
  // The limit and the allowance for '+' both come from this entry, not from the argument, so
  // swapping the two sides can change the result.
  int limit = GetPhonebookLimits().MaxNumberFor(storage_);
  std::string own = Cut(number_, kCompareLength);
  std::string theirs = Cut(number, kCompareLength);
  if (limit > 0) {
    // A limit of 20 becomes 21 for both texts when the own number starts with '+'.
    if (StartsWith(own, "+")) ++limit;
    // From 64 on the limit has no effect, as both texts are already cut to 63 characters.
    if (limit < 64) {
      own = Cut(own, static_cast<std::size_t>(limit));
      theirs = Cut(theirs, static_cast<std::size_t>(limit));
    }
  }
  return CompareNumbers(CountryCode(), own, theirs) == 0 ? 0 : 1;
}

int CContactNumber::NameCompare(const CContactNumber& other, bool noCase) const {
  const PhonebookLimits limits = GetPhonebookLimits();
  std::string_view own = name_;
  std::string_view theirs = other.name_;
  // Declared outside the block below because the views are pointed at them and are still read
  // after it ends.
  std::string ownCut;
  std::string theirsCut;
  const int limit = limits.MaxNameFor(storage_);
  if (limit > 0) {
    // Each name as far as the phone keeps it, by the rule the phone book
    // writes names by: a name compared otherwise would differ from its own
    // copy on the phone, and be written again at every synchronisation.
    ownCut = plat::CutAnsiChars(own, CGSMCharset::NameCharsKept(own, limit, limits.UsesUcs2()));
    theirsCut = plat::CutAnsiChars(theirs, CGSMCharset::NameCharsKept(theirs, limit, limits.UsesUcs2()));
    own = ownCut;
    theirs = theirsCut;
  }
  // Without a positive limit the views still cover the whole names.
  const bool equal = noCase ? plat::AnsiEqualNoCase(own, theirs) : own == theirs;
  return equal ? 0 : 1;
}

int CContactNumber::CompareName(const CContactNumber& other) const { return NameCompare(other, false); }

int CContactNumber::CompareNameNoCase(const CContactNumber& other) const { return NameCompare(other, true); }

int CContactNumber::Differs(const CContactNumber& other, bool exactNumber) const {
  if (CompareName(other) != 0) return 1;
  // Exact means the stored text, uncut and unconverted: "+33612345678" and "0612345678" differ
  // here, though CompareNumber may find them equal under the matching country code.
  if (exactNumber) return number_ == other.number_ ? 0 : 1;
  return CompareNumber(other.number_);
}

// Despite the name, 0 means the same and 1 means different, as in the other comparisons. Unlike
// Differs, it ignores upper and lower case in the names.
int CContactNumber::SameAs(const CContactNumber& other) const {
  return CompareNumber(other.number_) != 0 || CompareNameNoCase(other) != 0 ? 1 : 0;
}

int CContactNumber::GetNumberOverflow() const {
  if (!IsMeasuredStorage(storage_) || number_.empty()) return 0;
  const PhonebookLimits limits = GetPhonebookLimits();
  const int limit = storage_ == storage::kSim ? limits.simMaxNumber : limits.phoneMaxNumber;
  // Only a negative limit switches the measurement off; with a limit of 0 every character except a
  // leading '+' counts as too many.
  if (limit < 0) return 0;
  const int allowed = limit + (StartsWith(number_, "+") ? 1 : 0);
  // With a limit of 20, a number of 23 characters starting with '+' is allowed 21 and exceeds by
  // 2. The size is made an int first, since an unsigned subtraction would wrap round for a number
  // that fits.
  return std::max(0, static_cast<int>(number_.size()) - allowed);
}

int CContactNumber::GetNameOverflow() const {
  if (!IsMeasuredStorage(storage_) || name_.empty()) return 0;
  const PhonebookLimits limits = GetPhonebookLimits();
  const int limit = storage_ == storage::kSim ? limits.simMaxName : limits.phoneMaxName;
  if (limit < 0) return 0;
  // What the phone lacks of the name, by the rule the phone book writes
  // names by.
  const int chars = static_cast<int>(plat::AnsiCharCount(name_));
  // A name of 18 characters of which 14 are kept gives 4.
  return std::max(0, chars - static_cast<int>(CGSMCharset::NameCharsKept(name_, limit, limits.UsesUcs2())));
}

bool CContactNumber::ConvertNumberFormat(int mode) {
  NumberDisplay form = static_cast<NumberDisplay>(mode);
  if (mode == 0) form = GetNumberConversionParams().display;
  // Reached with an as-stored display setting or an unknown mode; the number is then left alone.
  if (form != NumberDisplay::International && form != NumberDisplay::National) return false;
  std::string converted = ConvertForm(form, number_);
  if (converted == number_) return false;
  // Only the stored form changes. The raw text stays as it was entered, so the two may differ from
  // now on.
  number_ = std::move(converted);
  vCardTelLine_.clear();
  return true;
}

std::string CContactNumber::GetDisplayNumber() const {
  const NumberDisplay form = GetNumberConversionParams().display;
  if (form != NumberDisplay::International && form != NumberDisplay::National) return number_;
  // Works on a copy for display; ConvertNumberFormat is the method that changes the entry.
  return ConvertForm(form, number_);
}

// Built afresh on each call, so it follows the current type and number. GetVCardTelLine only hands
// back what the last call left, and is empty when nothing was built since the number was set.
const std::string& CContactNumber::BuildVCardTelLine() {
  vCardTelLine_.clear();
  if (number_.empty()) return vCardTelLine_;
  const TelParts parts = TelPartsOf(type_);
  vCardTelLine_ = "TEL;";
  vCardTelLine_ += parts.place;
  vCardTelLine_ += parts.kind;
  vCardTelLine_ += EncodeVersitPlainText(number_, false);
  return vCardTelLine_;
}

std::string CContactNumber::GetVCardText() {
  // A nameless entry shows its number as the name, so that FN and N are not left empty.
  const std::string& shown = name_.empty() ? number_ : name_;
  const std::string text = EncodeVersitPlainText(shown, false);
  // Taken from the unencoded text, and used for both properties because they carry the same value;
  // the name is not split into family and given name.
  const std::string label = PortableCharsetParameter(shown);
  return plat::Format("BEGIN:VCARD\r\nVERSION:2.1\r\nFN%s:%s\r\nN%s:%s\r\n%s\r\nEND:VCARD\r\n", label, text, label,
                      text, BuildVCardTelLine());
}

std::string CContactNumber::GetPhonebookLine() const {
  // A mobile number at SIM position 5 gives "Dupont;+33612345678;1;5;1" when nothing needs
  // quoting.
  return QuoteIfNeeded(name_) + ";" + QuoteIfNeeded(number_) +
         plat::Format(";%d;%d;%d\r\n", storage_, position_, type_);
}

std::string CContactNumber::GetUnnamedPhonebookLine() const {
  // Nine separators after the name leave eight empty columns before the first number column.
  std::string line = QuoteIfNeeded(name_) + std::string(9, kPhonebookSeparator);
  for (int type = 0; type < kNumberTypeCount; ++type) {
    if (type > 0) line += kPhonebookSeparator;
    // For a mobile number, type 1, column 0 stays empty and the number follows the tenth
    // separator. Columns after it are still written, so the column count does not depend on the
    // type; type -1 fills none.
    if (type == type_) line += QuoteIfNeeded(number_);
  }
  return line + "\r\n";
}

std::string CContactNumber::GetTypeLabelLine() const { return NumberTypeLabel(type_) + " : " + number_; }

std::string CContactNumber::GetUnnamedTextLine() const { return name_ + "\t" + GetTypeLabelLine() + "\r\n"; }

// Decided by address, not by storage code: a default-constructed entry without owner has storage 3
// but is not a placeholder.
bool CContactNumber::IsPlaceholder() const { return owner_ != nullptr && &owner_->GetPlaceholder() == this; }

bool CContactNumber::IsUnassigned() const { return owner_ == nullptr || owner_->IsUnnamedGroup(); }

// -1 keeps numbers without a person apart from those whose contact has a real flag. IsUnassigned
// also covers the null owner, so it must be tested before the owner is used.
int CContactNumber::GetOwnerStorageFlag() const { return IsUnassigned() ? -1 : owner_->GetStoredInVCardMemory(); }

// The fallback 0 is also a real value, public note or automatic address, so these four getters
// cannot show that the owner is missing.
int CContactNumber::GetOwnerCommentType() const { return owner_ ? owner_->GetCommentType() : 0; }
int CContactNumber::GetOwnerComment2Type() const { return owner_ ? owner_->GetComment2Type() : 0; }
int CContactNumber::GetOwnerAddress1Type() const { return owner_ ? owner_->GetAddress1Type() : 0; }
int CContactNumber::GetOwnerAddress2Type() const { return owner_ ? owner_->GetAddress2Type() : 0; }

const std::string& CContactNumber::OwnerText(ContactField field) const {
  return owner_ ? owner_->GetText(field) : EmptyText();
}

const std::string& CContactNumber::GetFirstName() const { return OwnerText(ContactField::FirstName); }
const std::string& CContactNumber::GetLastName() const { return OwnerText(ContactField::LastName); }
const std::string& CContactNumber::GetFullName() const { return OwnerText(ContactField::FullName); }
const std::string& CContactNumber::GetCompany() const { return OwnerText(ContactField::Company); }
const std::string& CContactNumber::GetEmail() const { return OwnerText(ContactField::Email); }
const std::string& CContactNumber::GetEmail2() const { return OwnerText(ContactField::Email2); }
const std::string& CContactNumber::GetUrl() const { return OwnerText(ContactField::Url); }
const std::string& CContactNumber::GetComment() const { return OwnerText(ContactField::Comment); }
const std::string& CContactNumber::GetComment2() const { return OwnerText(ContactField::Comment2); }
const std::string& CContactNumber::GetPOBox() const { return OwnerText(ContactField::POBox); }
const std::string& CContactNumber::GetExtendedAddress() const { return OwnerText(ContactField::ExtendedAddress); }
const std::string& CContactNumber::GetStreet() const { return OwnerText(ContactField::Street); }
const std::string& CContactNumber::GetPostalCode() const { return OwnerText(ContactField::PostalCode); }
const std::string& CContactNumber::GetCity() const { return OwnerText(ContactField::City); }
const std::string& CContactNumber::GetRegion() const { return OwnerText(ContactField::Region); }
const std::string& CContactNumber::GetCountry() const { return OwnerText(ContactField::Country); }
const std::string& CContactNumber::GetPOBox2() const { return OwnerText(ContactField::POBox2); }
const std::string& CContactNumber::GetExtendedAddress2() const { return OwnerText(ContactField::ExtendedAddress2); }
const std::string& CContactNumber::GetStreet2() const { return OwnerText(ContactField::Street2); }
const std::string& CContactNumber::GetPostalCode2() const { return OwnerText(ContactField::PostalCode2); }
const std::string& CContactNumber::GetCity2() const { return OwnerText(ContactField::City2); }
const std::string& CContactNumber::GetRegion2() const { return OwnerText(ContactField::Region2); }
const std::string& CContactNumber::GetCountry2() const { return OwnerText(ContactField::Country2); }

std::string CContactNumber::GetAddress1Text() const { return owner_ ? owner_->GetAddress1Text() : std::string(); }
std::string CContactNumber::GetAddress2Text() const { return owner_ ? owner_->GetAddress2Text() : std::string(); }

bool FilterDialChars(std::string& text) {
  std::string kept;
  for (const char c : text) {
    // A '+' counts only while nothing has been kept: "(+33) 6-12" becomes "+33612" and "06+12"
    // becomes "0612". A lone "+" is kept and gives true.
    if (IsDialChar(c) || (c == '+' && kept.empty())) kept += c;
  }
  if (kept.empty()) return false;
  text = std::move(kept);
  return true;
}

bool HoldsCharactersNotDialled(std::string_view typed) {
  for (const char c : typed) {
    // Looser than FilterDialChars, as a '+' is accepted at any place. "0800 CALL" gives true,
    // since filtering would leave just "0800"; an empty text gives false.
    if (IsDialChar(c) || c == '+' || c == ' ' || c == '-' || c == '.' || c == '/' || c == '(' || c == ')') continue;
    return true;
  }
  return false;
}

bool CleanDialString(std::string& text) {
  if (FilterDialChars(text)) return true;
  // FilterDialChars leaves a text without dial characters untouched, so it is emptied here and a
  // caller that ignores the result does not go on with letters.
  text.clear();
  return false;
}

}  // namespace dravinsel
