#pragma once
// CContactNumber: one phone number of the address book. It carries a name
// (the name stored in the phone), the number, the memory that holds it and
// its position there, its number type and its owner contact (CContact).
//
// Numbers are normalised when they are entered (SetNumber, by the number
// entry mode of NumberEntryMode.h); numbers and names are compared the way
// the phone stores them, cut at the memory's maximum lengths of the
// phone-book limits (PhonebookLimits.h); the entry measures how far its
// name or number exceeds those limits, names itself for the phone (the
// owner's sort name and the suffix of its type, "Dupont:M") and renders
// itself as a vCard TEL line, a minimal vCard and the lines of the
// phone-book text files.
//
// Ownership: a contact owns the entries in its list; an entry that belongs
// to no contact is owned by whoever holds its std::unique_ptr. An entry
// joins a contact through CContact::AttachNumber (or is made there by
// CContact::AddNumber), leaves it through Detach (which hands ownership to
// the caller) and moves to another contact through SetOwner. The owner is
// never dangling: a contact clears the owner of every entry it gives up.
//
// Failure modes: none reported. Limits that are not set switch their cuts
// and checks off; texts longer than the comparison buffers (63 characters)
// are cut for the comparison only.
#include <memory>
#include <string>
#include <string_view>

#include "phonemanager/data/contacts/ContactField.h"

namespace dravinsel {

class CContact;

// Storage codes of a number.
namespace storage {
inline constexpr int kComputer = 0;
inline constexpr int kSim = 1;
inline constexpr int kPhone = 2;
inline constexpr int kPlaceholder = 3;
inline constexpr int kComputerFax = 4;  // fax numbers kept out of synchronisation
inline constexpr int kSimOverLimit = 5;
inline constexpr int kPhoneOverLimit = 6;
inline constexpr int kSimFax = 7;
inline constexpr int kPhoneFax = 8;
inline constexpr int kVCard = 9;
inline constexpr int kVCardOverLimit = 13;
inline constexpr int kVCardFax = 15;
}  // namespace storage

// Number types; labels are the resource strings 32802 + type.
namespace numtype {
inline constexpr int kNone = -1;  // the placeholder
inline constexpr int kMain = 0;
inline constexpr int kMobile = 1;
inline constexpr int kMainFax = 2;
inline constexpr int kAssistant = 3;
inline constexpr int kSwitchboard = 4;
inline constexpr int kHome = 5;
inline constexpr int kHomeFax = 6;
}  // namespace numtype

class CContactNumber {
 public:
  // Bit of the saved flags that holds a saved selection.
  static constexpr int kSavedSelection = 2;
  // Comparison copies of numbers are cut to this many characters.
  static constexpr std::size_t kCompareLength = 63;

  // The placeholder entry: storage 3, position -1, type -1, empty texts.
  CContactNumber();
  CContactNumber(std::string_view name, std::string_view number, int storage, int position, int type,
                 int extra1 = 0, int extra2 = 0);
  // A copy without owner (Assign): the same texts, number included (not
  // normalised again), storage, position, type and extras.
  CContactNumber(const CContactNumber& other);
  CContactNumber& operator=(const CContactNumber& other);
  virtual ~CContactNumber();

  // Stores storage, position, type and the extras; clears the match mark,
  // saved flags, type counter, selected and processed; sets name and
  // number; then ValidatePosition, whose result it returns. The owner link
  // is left alone: only the contact's list operations change it, so an
  // entry in a list never loses its owner.
  int Init(std::string_view name, std::string_view number, int storage, int position, int type, int extra1 = 0,
           int extra2 = 0);
  // Init from the other entry's name, number, storage, position, type and
  // extras; the number and raw number are copied as they are.
  void Assign(const CContactNumber& other);

  // Double quotes become apostrophes (the phone keeps names between double
  // quotes); in a text holding "+CPBR:" that colon becomes ';', so that a
  // pasted phone answer stays one name.
  void SetName(std::string_view name);
  // Keeps the text as the raw number and stores its normalised form (see
  // the number entry mode). An empty text empties both.
  void SetNumber(std::string_view number);
  // A SIM or phone-memory entry whose position lies outside that memory's
  // range (when the range is set; a range 0..0 counts as outside) moves to
  // the computer (storage 0, position -1) and the result is 0; else 1.
  int ValidatePosition();
  // 0 when the type is already that; 1 and nothing changed for an entry
  // without owner; else sets it, takes the owner's next free counter for
  // the type and, when the entry had its default phone name, gives it the
  // default name of the new type; 1.
  int SetNumberType(int type);
  // 1 when the entry has an owner and its name is the owner's phone entry
  // name for its type and counter.
  [[nodiscard]] int HasDefaultName() const;
  // With an owner: the name becomes the owner's phone entry name.
  void ApplyPhoneEntryName();

  // Moves an entry that a contact holds to `contact`: 0 when that is its
  // owner already (or the entry has no owner to move from; such an entry
  // joins a contact through CContact::AttachNumber). Without keepStorage an
  // entry of the vCard memory moves to the computer when the new owner is
  // the unnamed group or is not kept in the vCard memory; an entry of
  // storage 0, 9, 13 or 15 whose new owner is kept in the vCard memory
  // takes the owner's full name. 1 when moved.
  int SetOwner(CContact& contact, bool keepStorage);
  // Leaves the owner's list (the owner gets its placeholder back when the
  // list becomes empty) and hands ownership to the caller; nullptr when the
  // entry had no owner.
  [[nodiscard]] std::unique_ptr<CContactNumber> Detach();

  // Takes storage and position (and the type with `withType`), the number
  // and, when CompareName finds a difference or the own name is shorter,
  // the name of the other entry; sets processed. Nonzero when the stored
  // number now differs from the raw text it was given (normalisation
  // rewrote it).
  int UpdateFrom(const CContactNumber& other, bool withType);

  // Comparisons: 0 = equal.
  // The numbers as the entry's memory stores them: both cut to 63
  // characters, and to the memory's maximum number length when that is set
  // (one more when the own number begins with '+'); then compared in
  // international form ("#31#" set aside) with the country code setting.
  [[nodiscard]] int CompareNumber(std::string_view number) const;
  // The names, each cut to what the entry's memory (SIM or phone) keeps of
  // it when its maximum name length is set, by the rule the phone book
  // writes names by (CGSMCharset::NameCharsKept).
  [[nodiscard]] int CompareName(const CContactNumber& other) const;
  [[nodiscard]] int CompareNameNoCase(const CContactNumber& other) const;
  // 1 when the names differ (CompareName); else the numbers compared as
  // text with `exactNumber`, else by CompareNumber.
  [[nodiscard]] int Differs(const CContactNumber& other, bool exactNumber) const;
  // 1 when CompareNumber or CompareNameNoCase finds a difference.
  [[nodiscard]] int SameAs(const CContactNumber& other) const;
  // How many characters the number / name exceeds the phone's limit of the
  // entry's memory (the phone memory's for the computer); 0 when it fits or
  // no limit is set. A leading '+' is free; a name is measured as the phone
  // book writes it (CGSMCharset::NameCharsKept).
  [[nodiscard]] int GetNumberOverflow() const;
  [[nodiscard]] int GetNameOverflow() const;

  // Mode 1 international form, 2 national form, 0 the display setting;
  // true when the number was rewritten.
  bool ConvertNumberFormat(int mode);
  // The number in the form the display setting chooses.
  [[nodiscard]] std::string GetDisplayNumber() const;

  // Renderings.
  // Fills and returns the vCard TEL line ("TEL;CELL;VOICE:+33612345678"),
  // empty for an empty number.
  const std::string& BuildVCardTelLine();
  [[nodiscard]] const std::string& GetVCardTelLine() const { return vCardTelLine_; }
  // A vCard 2.1 of this one number.
  [[nodiscard]] std::string GetVCardText();
  // "name;number;storage;position;type\r\n" of the simple phone-book file.
  [[nodiscard]] std::string GetPhonebookLine() const;
  // A line of the full phone-book file for a number without a person: the
  // name under "Full name" and the number in the column of its type.
  [[nodiscard]] std::string GetUnnamedPhonebookLine() const;
  // "<type label> : <number>".
  [[nodiscard]] std::string GetTypeLabelLine() const;
  // "name\t<type label> : <number>\r\n".
  [[nodiscard]] std::string GetUnnamedTextLine() const;

  // Fields.
  [[nodiscard]] const std::string& GetName() const { return name_; }
  [[nodiscard]] const std::string& GetNumber() const { return number_; }
  [[nodiscard]] const std::string& GetRawNumber() const { return rawNumber_; }
  [[nodiscard]] int GetStorage() const { return storage_; }
  void SetStorage(int storage) { storage_ = storage; }
  [[nodiscard]] int GetPosition() const { return position_; }
  void SetPosition(int position) { position_ = position; }
  [[nodiscard]] int GetNumberType() const { return type_; }
  [[nodiscard]] int GetTypeCounter() const { return typeCounter_; }
  void SetTypeCounter(int counter) { typeCounter_ = counter; }
  // The selected mark (the numbers an export of the selection takes, and
  // the list's selection kept across a refill) and the focused mark (the
  // list's focused row kept the same way).
  [[nodiscard]] bool IsSelected() const { return selected_; }
  void SetSelected(bool selected) { selected_ = selected; }
  [[nodiscard]] bool HasFocusMark() const { return focusMark_; }
  void SetFocusMark(bool focused) { focusMark_ = focused; }
  [[nodiscard]] bool IsProcessed() const { return processed_; }
  void SetProcessed(bool processed) { processed_ = processed; }
  [[nodiscard]] int GetMatchMark() const { return matchMark_; }
  void SetMatchMark(int mark) { matchMark_ = mark; }
  // The list row's last state (LVIS_SELECTED 2, LVIS_FOCUSED 1), which a
  // refill gives the new row.
  [[nodiscard]] int GetSavedFlags() const { return savedFlags_; }
  void SetSavedFlags(int flags) { savedFlags_ = flags; }
  [[nodiscard]] int GetExtra1() const { return extra1_; }
  [[nodiscard]] int GetExtra2() const { return extra2_; }
  [[nodiscard]] CContact* GetOwner() const { return owner_; }
  [[nodiscard]] bool IsPlaceholder() const;

  // The owner's fields (a shared empty text, or the stated value, without
  // an owner).
  [[nodiscard]] bool IsUnassigned() const;
  [[nodiscard]] int GetOwnerStorageFlag() const;
  [[nodiscard]] int GetOwnerCommentType() const;
  [[nodiscard]] int GetOwnerComment2Type() const;
  [[nodiscard]] int GetOwnerAddress1Type() const;
  [[nodiscard]] int GetOwnerAddress2Type() const;
  [[nodiscard]] const std::string& GetFirstName() const;
  [[nodiscard]] const std::string& GetLastName() const;
  [[nodiscard]] const std::string& GetFullName() const;
  [[nodiscard]] const std::string& GetCompany() const;
  [[nodiscard]] const std::string& GetEmail() const;
  [[nodiscard]] const std::string& GetEmail2() const;
  [[nodiscard]] const std::string& GetUrl() const;
  [[nodiscard]] const std::string& GetComment() const;
  [[nodiscard]] const std::string& GetComment2() const;
  [[nodiscard]] const std::string& GetPOBox() const;
  [[nodiscard]] const std::string& GetExtendedAddress() const;
  [[nodiscard]] const std::string& GetStreet() const;
  [[nodiscard]] const std::string& GetPostalCode() const;
  [[nodiscard]] const std::string& GetCity() const;
  [[nodiscard]] const std::string& GetRegion() const;
  [[nodiscard]] const std::string& GetCountry() const;
  [[nodiscard]] const std::string& GetPOBox2() const;
  [[nodiscard]] const std::string& GetExtendedAddress2() const;
  [[nodiscard]] const std::string& GetStreet2() const;
  [[nodiscard]] const std::string& GetPostalCode2() const;
  [[nodiscard]] const std::string& GetCity2() const;
  [[nodiscard]] const std::string& GetRegion2() const;
  [[nodiscard]] const std::string& GetCountry2() const;
  [[nodiscard]] std::string GetAddress1Text() const;
  [[nodiscard]] std::string GetAddress2Text() const;

 private:
  friend class CContact;
  [[nodiscard]] const std::string& OwnerText(ContactField field) const;
  [[nodiscard]] int NameCompare(const CContactNumber& other, bool noCase) const;

  int matchMark_ = 0;
  int extra1_ = 0;
  int extra2_ = 0;
  int storage_ = storage::kPlaceholder;
  int position_ = -1;
  int type_ = numtype::kNone;
  int typeCounter_ = 0;
  bool selected_ = false;
  bool focusMark_ = false;
  bool processed_ = false;
  std::string name_;
  std::string number_;
  std::string vCardTelLine_;
  std::string rawNumber_;
  CContact* owner_ = nullptr;  // not owned
  int savedFlags_ = 0;
};

// Keeps only digits, '#', '*' and a '+' that comes before any kept
// character; true when anything was kept. When nothing qualifies the text
// stays as it was.
bool FilterDialChars(std::string& text);
// FilterDialChars, and the text emptied when nothing was kept.
bool CleanDialString(std::string& text);
// Whether a typed number holds letters (or any other character besides the
// dial characters and the separators people write between digits: blanks,
// '-', '.', '/', brackets): such a number would be stored as another one.
[[nodiscard]] bool HoldsCharactersNotDialled(std::string_view typed);

}  // namespace dravinsel
