#pragma once
// The rules the contact and number dialogs apply, as pure functions so that
// they are tested as tables: what a phone memory will not store of a number
// or a name, how names split into last and first name, which controls the
// phone's contact format switches off, how dialog 170 recodes the incoming
// numbers' storage, and which choices settle a position conflict.
#include <string>
#include <string_view>
#include <vector>

namespace dravinsel::contactrules {

// --- characters a phone memory will not store ---------------------------------

// The characters past the memory's maximum number length (one more allowed
// when the number begins with "+"); 0 when it fits or no maximum is known.
[[nodiscard]] int NumberCharsNotStored(std::string_view number, int maxNumber);
// What the user is told of a typed number that holds letters.
[[nodiscard]] std::string NumberNotDialledText(std::string_view typed);
// The characters of a name past the memory's maximum name length, by the
// rule the phone book writes names by (CGSMCharset::NameCharsKept): a name
// outside the phone's default alphabet on a phone that keeps names in UCS2
// takes one place of the limit for its coding and two a character; any other
// name counts its places in the phone's alphabet (two for the extension
// table's characters). The process's ANSI page decides what a character is.
[[nodiscard]] int NameCharsNotStored(std::string_view name, int maxName, bool phoneUsesUcs2);
// "%d c. not stored", or empty for 0 or less.
[[nodiscard]] std::string NotStoredText(int chars);

// --- names ----------------------------------------------------------------------

struct SplitName {
  std::string lastName;
  std::string firstName;
  friend bool operator==(const SplitName&, const SplitName&) = default;
};
// A phone-book entry's name at its first blank, "(" or ":": the last name
// before it, the first name after it (both trimmed); a name without any of
// them is the last name.
[[nodiscard]] SplitName SplitEntryName(std::string_view name);
// A full name's words: the trailing words written wholly in capitals are
// the last name, the words before them the first name; a single word is the
// last name.
[[nodiscard]] SplitName SplitFullName(std::string_view fullName);
// The full name that follows the names: last name, a blank when both exist,
// first name.
[[nodiscard]] std::string FollowingFullName(std::string_view lastName, std::string_view firstName);

// --- the phone's contact format ----------------------------------------------

// The two masks of fields the phone does not keep, with what the editor
// also needs to know of the phone.
struct ContactFormatMasks {
  unsigned a = 0;
  unsigned b = 0;
  bool callGroupsEditable = true;
  bool ringtonesEditable = true;
};
// The editor's controls (dialog 164) the masks disable, in ascending order.
[[nodiscard]] std::vector<int> MaskedEditorControls(const ContactFormatMasks& masks);
// True when neither address can keep any of its street, postcode, town,
// region and country: the address button is hidden.
[[nodiscard]] bool AddressUnsupported(unsigned a, unsigned b);
// The fields of address page 0 or 1 (dialog 373) the masks disable.
[[nodiscard]] std::vector<int> MaskedAddressFields(int page, unsigned a, unsigned b);

// --- dialog 170 ----------------------------------------------------------------

enum class IncomingChoice { PhoneOrSim, Computer, Ignore, ContactMemory };
// The storage code an incoming entry takes when the user chooses where it
// goes (codes unchanged by the choice come back as they are).
[[nodiscard]] int RecodeIncoming(int code, IncomingChoice choice);
// What applying does with a code: 0 deleted, 1 kept (the code given back in
// `storage`, computer for 5, 6, 13).
[[nodiscard]] bool KeepsIncoming(int code, int& storage);

// --- dialog 169 ----------------------------------------------------------------

enum class ConflictChoice {
  KeepOrComputer,   // edited: keep the present positions; new: the new number to the computer
  Swap,             // the occupant takes the edited number's former place
  FirstFree,        // the occupant to the first free position of its memory
  NextFree,         // ... to the next free one after the current position
  OtherMemoryFirst, // ... to the first free one of the other memory
  OccupantToComputer,
};
struct ConflictRow {
  ConflictChoice choice;
  std::string text;
};
// The rows in their order: `sim` tells the occupant's memory; a free
// position of -1 leaves its row out.
[[nodiscard]] std::vector<ConflictRow> PositionConflictRows(bool newNumber, bool sim, int firstFree, int nextFree,
                                                             int otherFirstFree);

}  // namespace dravinsel::contactrules
