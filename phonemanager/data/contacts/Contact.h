#pragma once
// CContact: one person of the address book, shared by the PC book, the SIM,
// the phone memory and the phone's vCard contact memory: names, company,
// e-mail and web addresses, two postal addresses, birthday, two comments,
// the phone-side attributes (caller group, ringtone, photo, WV id) and the
// person's phone numbers (CContactNumber). The numbers that belong to
// nobody are gathered under one special contact, the unnamed group.
//
// The number list is never empty: a contact without numbers shows its
// placeholder entry (storage 3, type -1, empty texts) as its one entry;
// adding a number replaces it, removing the last number brings it back.
// The contact owns its entries and its placeholder.
//
// It offers the searches and comparisons used when files, clipboard data
// and phone data are merged into the book (finders, match kinds, scores,
// field-wise merge, number comparison), the reconciliation of the caller
// group with the phone's group table, the plain-text renderings (phone-book
// text file lines, text card) and its section of the export, profile and
// backup file.
//
// The file section: written by WritePhonebookFile as text for the file's
// writer, read back by ReadPhonebookSection from the section of a CIniFile.
// Every text value is escaped ("=XX" for control bytes, blanks, ';' and
// '='; ExportText.h) and the section says so with ESC=1, so that names
// with leading blanks, tabs, line breaks or ';' come back as they were and
// no value can add keys or sections to the file. Sections of older files
// (without ESC) are read as those files were written: addresses and
// comments escaped, every other text raw, a number line's name taking the
// rest of its line.
//
// Failure modes: none reported; empty texts stand for absent values, a
// birthday of all zeros for none. A section from a file never makes the
// reader allocate more number entries than the section has lines.
#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "phonemanager/data/contacts/ContactDevice.h"
#include "phonemanager/data/contacts/ContactField.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "platform/clock/SystemTime.h"

namespace dravinsel {

class CIniSection;
struct PhoneVCardContext;
struct ContactFieldRule;
struct ContactSectionKey;

// Which numbers a rendering takes. The caller chooses All when the
// document's vCard view is on, whatever the selection.
enum class NumberSelection { All, SelectedOnly };

// One group of the phone's caller-group table.
struct CallerGroupEntry {
  std::string id;    // decimal text
  std::string name;
};

// What a section reader needs of the file's header and of the phone.
struct PhonebookSectionContext {
  const IContactDevice* device = nullptr;  // none: no vCard contact memory
  // Subtracted from the positions read (file numbering minus current).
  int simOffset = 0;
  int phoneOffset = 0;
  int vCardOffset = 0;   // numbers kept in the vCard memory
  int contactOffset = 0; // the contact's own vCard position
};

// Mask bits of Matches (kind 99) and MergeFrom: a set bit leaves the field
// out.
namespace fieldmask {
inline constexpr unsigned kFullName = 0x1;
inline constexpr unsigned kFirstName = 0x2;
inline constexpr unsigned kLastName = 0x4;
inline constexpr unsigned kCompany = 0x8;
inline constexpr unsigned kEmail = 0x10;
inline constexpr unsigned kStreet = 0x20;
inline constexpr unsigned kComment = 0x40;       // with the comment type
inline constexpr unsigned kPhoto = 0x80;         // with the photo type
inline constexpr unsigned kPhonePicture = 0x100;
inline constexpr unsigned kCallerGroup = 0x200;  // with its name when merged
inline constexpr unsigned kComment2 = 0x400;     // with its type
inline constexpr unsigned kEmail2 = 0x2000;
inline constexpr unsigned kRingtone = 0x4000;    // with its name when merged
inline constexpr unsigned kUrl = 0x8000;
inline constexpr unsigned kPostalCode = 0x10000;
inline constexpr unsigned kCity = 0x20000;
inline constexpr unsigned kRegion = 0x40000;
inline constexpr unsigned kCountry = 0x80000;
inline constexpr unsigned kPOBox = 0x100000;
inline constexpr unsigned kExtendedAddress = 0x200000;
inline constexpr unsigned kWvId = 0x400000;
inline constexpr unsigned kRingtoneReference = 0x800000;
inline constexpr unsigned kPhotoReference = 0x1000000;
// Second mask word.
inline constexpr unsigned kBirthday = 0x1;
inline constexpr unsigned kStreet2 = 0x2;
inline constexpr unsigned kPostalCode2 = 0x4;
inline constexpr unsigned kCity2 = 0x8;
inline constexpr unsigned kRegion2 = 0x10;
inline constexpr unsigned kCountry2 = 0x20;
inline constexpr unsigned kPOBox2 = 0x40;
inline constexpr unsigned kExtendedAddress2 = 0x80;
}  // namespace fieldmask

// Kinds of Matches.
namespace matchkind {
inline constexpr int kPositionNamesCompanyEmail = 1;
inline constexpr int kNamesCompanyEmail = 2;
inline constexpr int kPositionNamesCompany = 3;
inline constexpr int kNamesCompany = 4;
inline constexpr int kPositionNames = 5;
inline constexpr int kNames = 6;
inline constexpr int kPositionNumbers = 7;
inline constexpr int kNamesTwoNumbers = 8;
inline constexpr int kFull = 99;
}  // namespace matchkind

class CContact {
 public:
  CContact(std::string_view lastName = {}, std::string_view firstName = {}, std::string_view company = {});
  virtual ~CContact();
  CContact(const CContact&) = delete;
  CContact& operator=(const CContact&) = delete;

  // Takes every field of the other contact (its numbers as copies), except
  // the sort name and the processed flag, which start cleared. The own
  // numbers are deleted first.
  void CopyFrom(const CContact& other);
  // Takes the other contact's fields whose mask bits are clear: all of them
  // with `overwrite`, else only its non-empty texts (the comment types
  // always); the vCard flag and position always. Sets processed. True when
  // a value changed.
  bool MergeFrom(const CContact& other, bool overwrite, unsigned mask, unsigned mask2);

  // Texts.
  [[nodiscard]] const std::string& GetText(ContactField field) const;
  // The full name goes through SetFullName.
  void SetText(ContactField field, std::string_view text);
  [[nodiscard]] const std::string& GetFirstName() const { return GetText(ContactField::FirstName); }
  [[nodiscard]] const std::string& GetLastName() const { return GetText(ContactField::LastName); }
  [[nodiscard]] const std::string& GetFullName() const { return GetText(ContactField::FullName); }
  [[nodiscard]] const std::string& GetCompany() const { return GetText(ContactField::Company); }
  [[nodiscard]] const std::string& GetEmail() const { return GetText(ContactField::Email); }
  [[nodiscard]] const std::string& GetEmail2() const { return GetText(ContactField::Email2); }
  [[nodiscard]] const std::string& GetUrl() const { return GetText(ContactField::Url); }
  [[nodiscard]] const std::string& GetComment() const { return GetText(ContactField::Comment); }
  [[nodiscard]] const std::string& GetComment2() const { return GetText(ContactField::Comment2); }
  [[nodiscard]] const std::string& GetPhoto() const { return GetText(ContactField::Photo); }

  // Nothing for the unnamed group. A given text becomes the full name;
  // without one it is "last first" (one blank) when both exist, else
  // whichever exists. Numbers kept in the vCard memory take it as name.
  void SetFullName(std::optional<std::string_view> text = std::nullopt);
  // Set: the full name becomes "<No attached user>"; cleared: computed.
  void SetUnnamedGroup(bool unnamed);
  [[nodiscard]] bool IsUnnamedGroup() const { return unnamedGroup_; }
  // A non-empty text becomes the sort name; else the first non-empty of
  // last name, company, full name and first name. Changing one of those
  // drops the sort name, which GetSortName then computes again.
  void SetSortName(std::string_view text = {});
  [[nodiscard]] const std::string& GetSortName() const;
  // The name a number gets in the phone: sort name, the type's suffix and,
  // from the second entry of a type on, the counter ("Dupont:M2"); without
  // a suffix "Dupont:1".
  [[nodiscard]] std::string GetPhoneEntryName(int type, int counter) const;

  // Other fields.
  [[nodiscard]] int GetStoredInVCardMemory() const { return storedInVCard_; }
  void SetStoredInVCardMemory(int stored) { storedInVCard_ = stored; }
  // -1 for the unnamed group.
  [[nodiscard]] int GetVCardPosition() const { return unnamedGroup_ ? -1 : vCardPosition_; }
  void SetVCardPosition(int position) { vCardPosition_ = position; }
  [[nodiscard]] int GetPhotoType() const { return photoType_; }
  void SetPhoto(std::string_view base64, int type);
  [[nodiscard]] int GetCommentType() const { return commentType_; }
  void SetCommentType(int type) { commentType_ = type; }
  [[nodiscard]] int GetComment2Type() const { return comment2Type_; }
  void SetComment2Type(int type) { comment2Type_ = type; }
  [[nodiscard]] int GetAddress1Type() const { return address1Type_; }
  void SetAddress1Type(int type) { address1Type_ = type; }
  [[nodiscard]] int GetAddress2Type() const { return address2Type_; }
  void SetAddress2Type(int type) { address2Type_ = type; }
  [[nodiscard]] const plat::SystemTime& GetBirthday() const { return birthday_; }
  void SetBirthday(const plat::SystemTime& birthday) { birthday_ = birthday; }
  [[nodiscard]] bool IsProcessed() const { return processed_; }

  // Numbers.
  // Type -1 becomes mobile or main phone by IsMobileNumber. The entry takes
  // the next free counter of its type.
  CContactNumber& AddNumber(std::string_view name, std::string_view number, int storage, int position, int type);
  CContactNumber& AddCopyOfNumber(const CContactNumber& entry);
  // Takes an entry that belongs to no contact; returns its index. An
  // entry that has an owner is left alone (-1).
  int AttachNumber(std::unique_ptr<CContactNumber> entry);
  // Takes the entry out of the list and hands it over (nullptr when it is
  // not one of this contact's numbers).
  [[nodiscard]] std::unique_ptr<CContactNumber> RemoveEntry(const CContactNumber* entry);
  void DeleteAllNumbers();
  void ResetNumbers() { DeleteAllNumbers(); }

  // The list: 1 entry (the placeholder) when the contact has no number.
  [[nodiscard]] int GetNumberCount() const;
  [[nodiscard]] CContactNumber& GetNumber(int index);
  [[nodiscard]] const CContactNumber& GetNumber(int index) const;
  [[nodiscard]] const CContactNumber& GetPlaceholder() const { return *placeholder_; }
  [[nodiscard]] bool HasOnlyPlaceholder() const { return numbers_.empty(); }
  [[nodiscard]] bool HasSelectedNumbers() const;
  void SelectAllNumbers(bool selected);
  // Every entry's selection from its saved flags.
  void RestoreSelection();
  // Every entry's processed flag; SetProcessed also the contact's own.
  void SetAllProcessed(bool processed);
  void SetProcessed(bool processed);
  void ConvertAllNumbers(int mode);

  // The smallest counter from 0 up that no entry of that type uses.
  [[nodiscard]] int NextFreeCounter(int type) const;
  // Entries of a storage (-1 any) other than `skip`; 0 for the unnamed group.
  [[nodiscard]] int CountEntriesInStorage(const CContactNumber* skip, int storage) const;
  // Entries of a type (-1 any) other than `skip`; with phoneOnly only those
  // in the SIM, the phone memory or the vCard memory.
  [[nodiscard]] int CountEntriesOfType(int type, const CContactNumber* skip, bool phoneOnly) const;
  // The number of the first entry of that type (selected, when asked), or "".
  [[nodiscard]] std::string GetNumberOfType(int type, bool selectedOnly) const;

  // Finders: the first qualifying entry or nullptr (never the placeholder).
  [[nodiscard]] CContactNumber* FindNumberEntry(std::string_view number) const;
  [[nodiscard]] CContactNumber* FindMobileEntry() const;
  [[nodiscard]] CContactNumber* FindEntryByName(std::string_view name) const;
  // Same cut name and same normalised number (Differs).
  [[nodiscard]] CContactNumber* FindMatchingEntry(const CContactNumber& entry, bool phoneOnly, bool skipProcessed,
                                                  bool vCardToo) const;
  // Same normalised number, same name without regard to case (SameAs).
  [[nodiscard]] CContactNumber* FindSameEntry(const CContactNumber& entry, bool phoneOnly, bool skipProcessed,
                                              bool vCardToo) const;
  [[nodiscard]] CContactNumber* FindEntryByNumber(const CContactNumber& entry, bool phoneOnly, bool skipProcessed,
                                                  bool vCardToo) const;
  [[nodiscard]] CContactNumber* FindCorrespondingEntry(const CContactNumber& entry, bool skipProcessed) const;
  // Pairs (other's entry, own entry) with equal numbers.
  [[nodiscard]] int CountCommonNumbers(const CContact& other) const;

  // Comparison: 0 = match, 1 = no match.
  [[nodiscard]] int Matches(const CContact& other, int kind, unsigned mask = 0, unsigned mask2 = 0) const;
  // 1 when a name, address, comment, e-mail, URL, birthday or the vCard
  // flag differs (numbers and phone attributes are not compared).
  [[nodiscard]] int DiffersFrom(const CContact& other) const;
  // 0 when both hold the same numbers in the phone's memories (the vCard
  // memory only, with vCardOnly), in any order; 1 otherwise and without
  // another contact.
  [[nodiscard]] int NumbersDiffer(const CContact* other, bool vCardOnly) const;
  // Points for the likeness of the other contact, over this contact's set fields.
  [[nodiscard]] int MatchScore(const CContact& other) const;

  // Run before the contact is written for the phone: a caller group of 7
  // or more is matched with the phone's table by name and id; a group the
  // phone no longer has is cleared.
  void ResolveCallerGroup(std::span<const CallerGroupEntry> table);

  // In place: digits, '*', '#' and a '+' before any kept character; a
  // leading "#31#" is kept in front.
  virtual void CleanNumber(std::string& text) const;
  // Whether a number is a mobile number: by its country calling code when
  // it is international, else by the country code setting
  // (MobileNumbers.h).
  [[nodiscard]] virtual bool IsMobileNumber(std::string_view text) const;
  [[nodiscard]] static bool NeedsUnicode(std::string_view text);
  [[nodiscard]] static bool NeedsUnicodeOrHighBit(std::string_view text);

  // Renderings.
  [[nodiscard]] std::string GetAddress1Text() const;
  [[nodiscard]] std::string GetAddress2Text() const;
  // The contact in the full phone-book text file (GetFullPhonebookHeader):
  // one line, and a further line under its names for each further number
  // of a type.
  [[nodiscard]] std::string GetFullPhonebookLine(NumberSelection selection) const;
  // The plain-text card.
  [[nodiscard]] std::string GetTextSummary(NumberSelection selection) const;
  // The contact's vCards (CContactVCardWriter): the portable form of .vcf
  // files and the clipboard, and the form written into the phone's vCard
  // memory (none when the context has no device or the phone keeps no
  // vCards; resolving the caller group may change the contact).
  [[nodiscard]] std::string GetVCard(NumberSelection selection) const;
  [[nodiscard]] std::optional<std::string> WriteVCard(const PhoneVCardContext& context);

  // Appends the contact's section ("\r\n[name]\r\n" and its key lines) to
  // the file text; false (nothing appended) when only selected numbers are
  // asked for and none is selected, or when the name could not stand in a
  // section line.
  bool WritePhonebookFile(std::string_view sectionName, std::string& file, NumberSelection selection) const;
  // Reads the contact from its section ("NULL": the unnamed group, numbers
  // only). The contact should be new (numbers are added to its list).
  void ReadPhonebookSection(const CIniSection& section, const PhonebookSectionContext& context);

 private:
  void SetTextRaw(ContactField field, std::string_view text);
  CContactNumber& Insert(std::unique_ptr<CContactNumber> entry);
  void ApplyFullNameToVCardNumbers();
  // The number fields by their index in the file and rule tables.
  [[nodiscard]] int& IntField(ContactIntField field);
  [[nodiscard]] int IntField(ContactIntField field) const;
  [[nodiscard]] bool MatchesField(const CContact& other, const ContactFieldRule& rule) const;
  [[nodiscard]] bool MergeField(const CContact& other, const ContactFieldRule& rule, bool overwrite);
  void WriteSectionFields(std::string& out) const;
  [[nodiscard]] bool FullFieldsMatch(const CContact& other, unsigned mask, unsigned mask2) const;
  template <typename Pred>
  [[nodiscard]] CContactNumber* FindEntry(Pred&& qualifies) const;
  template <typename Pred>
  [[nodiscard]] CContactNumber* FindPaired(bool phoneOnly, bool skipProcessed, bool vCardToo, Pred&& equal) const;
  // The section's field values, in the order of its keys; its number lines
  // by index (an empty one stands for a line the file lacks).
  void ReadSectionFields(std::span<const std::string_view> fields, bool escaped, const PhonebookSectionContext& context);
  void ReadSectionNumbers(std::span<const std::string_view> lines, bool escaped, const PhonebookSectionContext& context);

  int storedInVCard_ = 0;
  int vCardPosition_ = -1;
  bool processed_ = false;
  int photoType_ = -1;
  int commentType_ = 0;
  int comment2Type_ = 0;
  int address1Type_ = 0;
  int address2Type_ = 0;
  plat::SystemTime birthday_{};
  bool unnamedGroup_ = false;
  std::array<std::string, kContactFieldCount> texts_;
  mutable std::string sortName_;  // cache
  std::vector<std::unique_ptr<CContactNumber>> numbers_;
  std::unique_ptr<CContactNumber> placeholder_;
};

}  // namespace dravinsel
