/*
 * Computes the contact dialogs' decisions from plain values, without touching a control or the
 * document. Lengths, names, masks and storage codes come in as arguments, and texts, control ids
 * or new codes go back for the dialogs to apply. The mask tables are the one place that ties a
 * phone's field bits to control ids of the dialogs, so a renumbered control must be changed here
 * too.
 */
#include "phonemanager/ui/contacts/ContactDialogRules.h"

#include <algorithm>

#include "phonemanager/access/text/GSMCharset.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "platform/text/AnsiLimits.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/CodePage.h"
#include "platform/text/Format.h"
#include "platform/text/StringUtil.h"

namespace dravinsel::contactrules {
namespace {

// Removes blanks only; tabs and line ends stay. A text of nothing but blanks becomes empty.
std::string TrimmedRulesText(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

// A word written wholly in capitals: a letter at least, and no letter that
// upper case would change.
bool IsCapitalsWord(std::string_view word) {
  // Letters are what the case mappings change.
  return plat::AnsiUpper(word) == word && plat::AnsiLower(word) != word;
}

// A row applies when mask A holds one of the bits in `a` or mask B one of those in `b`; a 0 leaves
// that mask out of the test.
struct MaskRow {
  unsigned a;
  unsigned b;
  std::vector<int> controls;
};

// Dialog 164's controls per mask bit.
const std::vector<MaskRow>& EditorMaskRows() {
  // Built on the first call and shared afterwards. A control may stand in several rows, as 1203
  // does under 0x40 and 0x800, so the reader of the table has to remove duplicates.
  static const std::vector<MaskRow> rows = {
      {0x8, 0, {1035, 1007}},      // company
      {0x40, 0, {1039, 1021, 1203}},  // comment and its first privacy button
      {0x80, 0, {1255}},           // photo button
      {0x400, 0, {1041, 1022, 1205}},  // second comment and its first privacy button
      {0x800, 0, {1203, 1204}},    // privacy of the comment
      {0x1000, 0, {1205, 1206}},   // privacy of the second comment
      {0x2000, 0, {1040, 1010}},   // second e-mail
      {0x8000, 0, {1262, 1011}},   // URL
      {0, 0x1, {1319, 1318}},      // birthday
  };
  return rows;
}

// Street, postcode, town, region and country of the two addresses. Post office and extended
// address are not among them, so a phone that keeps only those two still counts as having no
// address.
constexpr unsigned kAddressBitsA = 0x20 | 0x10000 | 0x20000 | 0x40000 | 0x80000;
constexpr unsigned kAddressBitsB = 0x2 | 0x4 | 0x8 | 0x10 | 0x20;

}  // namespace

std::string NumberNotDialledText(std::string_view typed) {
  return "The number \"" + std::string(typed) +
         "\" holds letters or other characters a phone cannot dial, which would be left out. Type it in digits.";
}

// With a maximum of 7, "12345678" gives 1 and "+1234567" gives 0, because the leading "+" raises
// the room to 8.
int NumberCharsNotStored(std::string_view number, int maxNumber) {
  if (maxNumber <= 0) return 0;
  const int room = maxNumber + (!number.empty() && number.front() == '+' ? 1 : 0);
  return std::max(0, static_cast<int>(number.size()) - room);
}

int NameCharsNotStored(std::string_view name, int maxName, bool phoneUsesUcs2) {
  if (maxName <= 0 || name.empty()) return 0;
  // The rule the phone book writes the name by, so that the count told is
  // what the phone will lack.
  const std::size_t kept = CGSMCharset::NameCharsKept(name, maxName, phoneUsesUcs2);
  // Both counts are in characters, not bytes, since one character may take two bytes in some ANSI
  // pages.
  return std::max(0, static_cast<int>(plat::AnsiCharCount(name)) - static_cast<int>(kept));
}

std::string NotStoredText(int chars) {
  if (chars <= 0) return {};
  return plat::Format("%d c. not stored", chars);
}

// Cuts at whichever separator comes first and drops only that one: "Smith:Anna" gives "Smith" and
// "Anna", but "Smith (home)" is cut at the blank and gives "Smith" and "(home)". The search runs
// before the trimming, so a name that begins with a blank gets an empty last name.
SplitName SplitEntryName(std::string_view name) {
  const auto at = name.find_first_of(" (:");
  if (at == std::string_view::npos) return {TrimmedRulesText(name), {}};
  return {TrimmedRulesText(name.substr(0, at)), TrimmedRulesText(name.substr(at + 1))};
}

// Walks back from the last word while the words are in capitals: "Anna Maria VAN DYK" gives last
// name "VAN DYK" and first name "Anna Maria". When the final word is not in capitals, all words go
// to the first name and the last name is empty.
SplitName SplitFullName(std::string_view fullName) {
  std::vector<std::string> words;
  // A run of blanks yields empty pieces, which are dropped so that they neither count as words nor
  // end the search for capitals.
  for (const std::string& w : plat::Split(fullName, ' ')) {
    if (!w.empty()) words.push_back(w);
  }
  if (words.empty()) return {};
  if (words.size() == 1) return {words.front(), {}};
  std::size_t firstOfLast = words.size();
  while (firstOfLast > 0 && IsCapitalsWord(words[firstOfLast - 1])) --firstOfLast;
  auto join = [&](std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) {
      if (!out.empty()) out += ' ';
      out += words[i];
    }
    return out;
  };
  return {join(firstOfLast, words.size()), join(0, firstOfLast)};
}

std::string FollowingFullName(std::string_view lastName, std::string_view firstName) {
  std::string out(lastName);
  if (!lastName.empty() && !firstName.empty()) out += ' ';
  out += firstName;
  return out;
}

std::vector<int> MaskedEditorControls(const ContactFormatMasks& masks) {
  std::vector<int> out;
  for (const MaskRow& row : EditorMaskRows()) {
    if ((masks.a & row.a) != 0 || (masks.b & row.b) != 0) out.insert(out.end(), row.controls.begin(), row.controls.end());
  }
  // The group controls are off for either of two reasons: the phone's mask says so, or it has no
  // groups to choose from. The ring tone controls below follow the same pattern.
  if ((masks.a & 0x200) != 0 || !masks.callGroupsEditable) out.insert(out.end(), {1259, 1258});
  if ((masks.a & 0x4000) != 0 || !masks.ringtonesEditable) out.insert(out.end(), {1260, 1261});
  // std::unique removes only equal neighbours, so the sort must come first. With 0x40 and 0x800
  // both set, 1203 is then returned once.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Every one of the bits must be set in both masks; a single field that one address can keep makes
// this false.
bool AddressUnsupported(unsigned a, unsigned b) {
  return (a & kAddressBitsA) == kAddressBitsA && (b & kAddressBitsB) == kAddressBitsB;
}

// Page 0 reads mask A and any other page mask B, while the control ids are the same for both. On
// page 1 a mask B of 0x6 gives 1315 and 1316.
std::vector<int> MaskedAddressFields(int page, unsigned a, unsigned b) {
  struct FieldBits {
    int control;
    unsigned first;   // in mask A
    unsigned second;  // in mask B
  };
  static constexpr FieldBits kFields[] = {
      {1323, 0x100000, 0x40},  // post office
      {1321, 0x200000, 0x80},  // extended address
      {1315, 0x20, 0x2},       // street
      {1316, 0x10000, 0x4},    // postcode
      {1318, 0x20000, 0x8},    // town
      {1319, 0x40000, 0x10},   // county/region
      {1320, 0x80000, 0x20},   // country
  };
  std::vector<int> out;
  for (const FieldBits& f : kFields) {
    if (page == 0 ? (a & f.first) != 0 : (b & f.second) != 0) out.push_back(f.control);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Each memory has a plain code, an over-limit code and a fax code, and a choice moves an entry
// between these without losing its memory. A SIM entry set to Ignore becomes kSimFax, and
// PhoneOrSim turns that back into kSim, so the user can change his mind. KeepsIncoming gives the
// codes their effect.
int RecodeIncoming(int code, IncomingChoice choice) {
  using namespace storage;
  switch (choice) {
    case IncomingChoice::PhoneOrSim:
      if (code == kSimOverLimit || code == kSimFax) return kSim;
      if (code == kPhoneOverLimit || code == kPhoneFax) return kPhone;
      if (code == kComputerFax) return kComputer;
      return code;
    case IncomingChoice::Computer:
      if (code == kSim || code == kSimFax) return kSimOverLimit;
      if (code == kPhone || code == kPhoneFax) return kPhoneOverLimit;
      if (code == kVCard || code == kVCardFax) return kVCardOverLimit;
      if (code == kComputerFax) return kComputer;
      return code;
    case IncomingChoice::Ignore:
      if (code == kComputer) return kComputerFax;
      if (code == kSim || code == kSimOverLimit) return kSimFax;
      if (code == kPhone || code == kPhoneOverLimit) return kPhoneFax;
      if (code == kVCard || code == kVCardOverLimit) return kVCardFax;
      return code;
    case IncomingChoice::ContactMemory:
      if (code == kSimOverLimit || code == kSimFax) return kSim;
      if (code == kPhoneOverLimit || code == kPhoneFax) return kPhone;
      if (code == kVCardOverLimit || code == kVCardFax) return kVCard;
      return code;
  }
  return code;
}

// `storage` is written only when the result is true; for the codes that are dropped it keeps the
// caller's value.
bool KeepsIncoming(int code, int& storage) {
  using namespace storage;
  if (code == kComputerFax || code == kSimFax || code == kPhoneFax || code == kVCardFax) return false;
  storage = code == kSimOverLimit || code == kPhoneOverLimit || code == kVCardOverLimit ? kComputer : code;
  return true;
}

// The first and last rows are present whatever is free, so the list is never empty. A new number
// on an occupied SIM position with 3 and 9 free and nothing free in the phone gives four rows:
// computer, first (3), next (9) and remove.
std::vector<ConflictRow> PositionConflictRows(bool newNumber, bool sim, int firstFree, int nextFree,
                                              int otherFirstFree) {
  const char* own = sim ? "SIM card" : "phone";
  const char* other = sim ? "phone" : "SIM card";
  std::vector<ConflictRow> rows;
  rows.push_back({ConflictChoice::KeepOrComputer,
                  newNumber ? "Store the new number on the computer" : "Keep present positions"});
  // A new number has no former place to give the occupant, so there is nothing to swap.
  if (!newNumber) rows.push_back({ConflictChoice::Swap, "Swap the positions"});
  if (firstFree >= 0)
    rows.push_back({ConflictChoice::FirstFree, plat::Format("First available position in the %s (%d)", own, firstFree)});
  if (nextFree >= 0)
    rows.push_back({ConflictChoice::NextFree, plat::Format("Next available position in the %s (%d)", own, nextFree)});
  if (otherFirstFree >= 0)
    rows.push_back({ConflictChoice::OtherMemoryFirst,
                    plat::Format("First available position in the %s (%d)", other, otherFirstFree)});
  rows.push_back({ConflictChoice::OccupantToComputer,
                  sim ? "Remove from the SIM card and store on the computer"
                      : "Remove from the phone and store on the computer"});
  return rows;
}

}  // namespace dravinsel::contactrules
