/*
 * Orders two rows of the address book by the chosen column and builds the text that typing ahead
 * is matched against. CompareAddressEntries picks the comparison of the column; equal rows pass
 * from company to name and from name to position, so the position order is the last word for every
 * column. The view mode in the keys decides whether a row stands for a whole contact or for one
 * number, and so which text and group it is compared by. Nothing is kept between calls.
 */
#include "phonemanager/ui/lists/AddressListSort.h"

#include <algorithm>
#include <cstring>

#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Conversion.h"

namespace dravinsel {
namespace {

constexpr std::size_t kTypeAheadLength = 5;

// Brings comparison results down to -1, 0 or 1, so that callers can reverse an order by plain
// negation.
int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }
int Bytes(const std::string& a, const std::string& b) { return Sign(a.compare(b)); }
int NoCase(const std::string& a, const std::string& b) { return Sign(plat::AnsiCompareNoCase(a, b)); }
int Ints(int a, int b) { return a < b ? -1 : a > b ? 1 : 0; }

// The three groups of the numbers and mixed views: the computer (with the
// placeholders and the computer's fax numbers), the SIM, the phone.
int GroupOf(const CContactNumber& e) {
  switch (e.GetStorage()) {
    case storage::kComputer:
    case storage::kPlaceholder:
    case storage::kComputerFax: return 0;
    case storage::kSim:
    case storage::kSimOverLimit:
    case storage::kSimFax: return 1;
    default: return 2;
  }
}

bool IsVCardNumber(const CContactNumber& e) { return e.GetStorage() == storage::kVCard; }

// Mode 3 reverses only the order of the groups; inside a group positions and names still ascend.
// With SIM and phone rows the phone then comes first, yet SIM position 1 stays ahead of SIM
// position 2.
int ComparePosition(const CContactNumber& a, const CContactNumber& b, const AddressSortKeys& keys) {
  const bool reverse = keys.modes[sortcol::kPosition] == 3;
  const auto byPositionOrName = [](const CContactNumber& x, const CContactNumber& y, int group) {
    if (group == 0) return Bytes(x.GetFullName(), y.GetFullName());
    return Ints(x.GetPosition(), y.GetPosition());
  };
  if (keys.viewMode == viewmode::kClassic) {
    // Classic view compares the storage codes themselves instead of the three groups; a
    // placeholder takes the computer's code so that it sorts among the computer's entries by name.
    const auto code = [](const CContactNumber& e) {
      return e.GetStorage() == storage::kPlaceholder ? storage::kComputer : e.GetStorage();
    };
    if (code(a) != code(b)) return reverse ? Ints(code(b), code(a)) : Ints(code(a), code(b));
    return byPositionOrName(a, b, code(a) == storage::kComputer ? 0 : 1);
  }
  if (keys.viewMode == viewmode::kContacts) {
    const bool contactA = IsContactRow(a, keys.viewMode);
    const bool contactB = IsContactRow(b, keys.viewMode);
    // A contact row joins the phone group wherever its entry is stored, so GroupOf is asked only
    // for unassigned numbers.
    const int ga = contactA ? 2 : GroupOf(a);
    const int gb = contactB ? 2 : GroupOf(b);
    if (ga != gb) return reverse ? Ints(gb, ga) : Ints(ga, gb);
    if (ga == 2) {
      // Phone-memory numbers, then the contacts of the phone's contact
      // memory, then the computer's contacts.
      const auto rank = [](const CContactNumber& e, bool contact) {
        if (!contact) return e.GetStorage() == storage::kPhone ? 0 : 3;
        // The owner can be used unchecked, since a contact row has one by definition of
        // IsContactRow.
        return e.GetOwner()->GetStoredInVCardMemory() != 0 ? 1 : 2;
      };
      const int ra = rank(a, contactA);
      const int rb = rank(b, contactB);
      if (ra != rb) return Ints(ra, rb);
      if (ra == 1) return Ints(a.GetOwner()->GetVCardPosition(), b.GetOwner()->GetVCardPosition());
      if (ra == 2) return Bytes(a.GetFullName(), b.GetFullName());
      return Ints(a.GetPosition(), b.GetPosition());
    }
    return byPositionOrName(a, b, ga);
  }
  // Numbers and mixed views.
  const int ga = GroupOf(a);
  const int gb = GroupOf(b);
  if (ga != gb) return reverse ? Ints(gb, ga) : Ints(ga, gb);
  // Within the phone group vCard numbers lead in both directions, as this test ignores the
  // reversal.
  if (ga == 2 && IsVCardNumber(a) != IsVCardNumber(b)) return IsVCardNumber(a) ? -1 : 1;
  return byPositionOrName(a, b, ga);
}

int CompareName(const CContactNumber& a, const CContactNumber& b, const AddressSortKeys& keys) {
  const int byName = NoCase(DisplayedName(a, keys.viewMode), DisplayedName(b, keys.viewMode));
  if (byName != 0) return keys.modes[sortcol::kName] == 1 ? -byName : byName;
  // The tie-break is not negated: equal names keep the position order even when names descend.
  return ComparePosition(a, b, keys);
}

int CompareNumber(const CContactNumber& a, const CContactNumber& b, const AddressSortKeys& keys) {
  const bool descending = keys.modes[sortcol::kNumber] == 1;
  if (keys.viewMode == viewmode::kContacts) {
    const auto several = [&](const CContactNumber& e) {
      return IsContactRow(e, keys.viewMode) && e.GetOwner()->GetNumberCount() > 1;
    };
    const bool sa = several(a);
    const bool sb = several(b);
    // Contacts with more than one number form a block of their own, after the single numbers when
    // ascending and before them when descending. Inside the block they are ordered by full name.
    if (sa != sb) return (sa != descending) ? 1 : -1;
    if (sa) {
      const int byName = Bytes(a.GetFullName(), b.GetFullName());
      if (byName != 0) return descending ? -byName : byName;
      return ComparePosition(a, b, keys);
    }
  }
  // Numbers compare as text, not by value: "10" comes before "9", and "+33" before "06".
  const int byNumber = Bytes(a.GetDisplayNumber(), b.GetDisplayNumber());
  if (byNumber != 0) return descending ? -byNumber : byNumber;
  return ComparePosition(a, b, keys);
}

int CompareFullName(const CContactNumber& a, const CContactNumber& b, const AddressSortKeys& keys) {
  const int mode = keys.modes[sortcol::kFullName];
  const bool ua = IsUnassignedEntry(a);
  const bool ub = IsUnassignedEntry(b);
  // Modes 0 and 1 put unassigned entries first, the other modes put them last. The names
  // themselves ascend in every mode: 0 and 2 start with the last name, the others with the first
  // name.
  if (ua != ub) return (ua == (mode <= 1)) ? -1 : 1;
  const auto vCardFirst = [&]() { return IsVCardNumber(a) != IsVCardNumber(b) ? (IsVCardNumber(a) ? -1 : 1) : 0; };
  if (ua) {
    if (const int v = vCardFirst(); v != 0) return v;
    return ComparePosition(a, b, keys);
  }
  const bool byLast = mode == 0 || mode == 2;
  int r = byLast ? NoCase(a.GetLastName(), b.GetLastName()) : NoCase(a.GetFirstName(), b.GetFirstName());
  if (r == 0) r = NoCase(a.GetFullName(), b.GetFullName());
  if (r == 0) r = vCardFirst();
  if (r == 0 && !keys.vCardEnabled) r = NoCase(a.GetName(), b.GetName());
  if (r == 0) r = ComparePosition(a, b, keys);
  return r;
}

int CompareCompany(const CContactNumber& a, const CContactNumber& b, const AddressSortKeys& keys) {
  const int byCompany = NoCase(a.GetCompany(), b.GetCompany());
  if (byCompany != 0) return keys.modes[sortcol::kCompany] == 1 ? -byCompany : byCompany;
  // Within one company the name column's own mode applies, so names may descend while companies
  // ascend.
  return CompareName(a, b, keys);
}

// The first `count` characters of UTF-8 or single-byte text; a multi-byte
// character is kept whole.
std::string FirstCharacters(const std::string& text, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < count && i < text.size(); ++n) {
    const auto lead = static_cast<unsigned char>(text[i]);
    ++i;
    // A lead byte takes its continuation bytes along: C3 A9 counts as one character, not two.
    if (lead >= 0xC0) {
      while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    }
  }
  return text.substr(0, i);
}

}  // namespace

// The null test must stay first. Callers rely on a false result to mean that the owner exists and
// may be dereferenced.
bool IsUnassignedEntry(const CContactNumber& entry) {
  return entry.GetOwner() == nullptr || entry.GetOwner()->IsUnnamedGroup();
}

bool IsContactRow(const CContactNumber& entry, int viewMode) {
  return viewMode == viewmode::kContacts && !IsUnassignedEntry(entry);
}

std::string DisplayedName(const CContactNumber& entry, int viewMode) {
  if (!IsContactRow(entry, viewMode)) return entry.GetName();
  const CContact& c = *entry.GetOwner();
  if (!c.GetFullName().empty()) return c.GetFullName();
  if (!c.GetCompany().empty()) return c.GetCompany();
  return c.GetEmail();
}

int CompareAddressEntries(const CContactNumber& a, const CContactNumber& b, const AddressSortKeys& keys) {
  switch (keys.column) {
    case sortcol::kName: return CompareName(a, b, keys);
    case sortcol::kNumber: return CompareNumber(a, b, keys);
    case sortcol::kFullName: return CompareFullName(a, b, keys);
    case sortcol::kCompany: return CompareCompany(a, b, keys);
    // Takes the position column and any column value not listed above.
    default: return ComparePosition(a, b, keys);
  }
}

std::string TypeAheadKey(const CContactNumber& entry, const AddressSortKeys& keys) {
  std::string key;
  if (keys.column == sortcol::kNumber) {
    key = entry.GetDisplayNumber();
  } else if (keys.manageUsers && !IsUnassignedEntry(entry) && keys.column == sortcol::kFullName) {
    key = entry.GetFullName();
  } else if (keys.manageUsers && !IsUnassignedEntry(entry) && keys.column == sortcol::kCompany) {
    key = entry.GetCompany();
  }
  // Also covers an assigned entry whose full name or company is empty.
  if (key.empty()) key = entry.GetName();
  // ASCII reads the same in every code page: its first characters are its
  // first bytes (the usual case, kept from a conversion per row).
  const std::size_t head = std::min(key.size(), kTypeAheadLength);
  if (std::all_of(key.begin(), key.begin() + static_cast<std::ptrdiff_t>(head),
                  [](char ch) { return static_cast<unsigned char>(ch) < 0x80; })) {
    key.resize(head);
    return key;
  }
  // Conversion comes before the cut, so that the limit counts characters: "Müller" gives "Mülle",
  // which is six bytes long.
  return FirstCharacters(plat::AnsiToUtf8(key), kTypeAheadLength);
}

}  // namespace dravinsel
