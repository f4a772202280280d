// CContact: comparisons, match kinds, scores, the field-wise merge and the
// caller-group reconciliation.
#include <algorithm>
#include <optional>

#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/text/Base64.h"
#include "platform/text/CaseMapping.h"

namespace dravinsel {

// One field of the full comparison and of the merge, with its mask bit.
struct ContactFieldRule {
  // The two mask words reuse bit values: 0x1 is the full name in mask but the birthday in mask2.
  // The flag must therefore always go with the right word's bit.
  bool secondMask;  // the bit is in mask2
  unsigned bit;
  ContactField field;
  bool ignoreCase;
  bool photo;                            // compared as filtered Base64
  // MatchesField does not look at the companion, so a changed group or ringtone name alone does
  // not break a full match.
  std::optional<ContactField> companion; // merged together with the field
  std::optional<ContactIntField> type;   // compared, and merged with the field
  bool typeAlwaysMerged;                 // merged even when the text is not taken
};

namespace {

using F = ContactField;
using I = ContactIntField;
namespace m = fieldmask;

ContactFieldRule Rule(unsigned bit, F field, bool ignoreCase = false) {
  return {false, bit, field, ignoreCase, false, std::nullopt, std::nullopt, false};
}
ContactFieldRule Rule2(unsigned bit, F field) { return {true, bit, field, false, false, std::nullopt, std::nullopt, false}; }
// A text with its phone name, merged together.
ContactFieldRule Named(unsigned bit, F field, F name) {
  return {false, bit, field, true, false, name, std::nullopt, false};
}
// A comment with its type, which is merged even when the text is not.
ContactFieldRule Comment(unsigned bit, F field, I type) {
  return {false, bit, field, false, false, std::nullopt, type, true};
}

// FullFieldsMatch and MergeFrom both walk this table, so a row added here takes part in both. The
// birthday is no text and has its own code in each of them. DiffersFrom keeps a separate list.
const ContactFieldRule kRules[] = {
    Rule(m::kFullName, F::FullName),
    Rule(m::kFirstName, F::FirstName),
    Rule(m::kLastName, F::LastName),
    Rule(m::kCompany, F::Company),
    Rule(m::kEmail, F::Email),
    Rule(m::kStreet, F::Street),
    Comment(m::kComment, F::Comment, I::CommentType),
    {false, m::kPhoto, F::Photo, false, true, std::nullopt, I::PhotoType, false},
    Rule(m::kPhonePicture, F::PhonePicture),
    Named(m::kCallerGroup, F::CallerGroup, F::CallerGroupName),
    Comment(m::kComment2, F::Comment2, I::Comment2Type),
    Rule(m::kEmail2, F::Email2),
    Named(m::kRingtone, F::Ringtone, F::RingtoneName),
    Rule(m::kUrl, F::Url),
    Rule(m::kPostalCode, F::PostalCode),
    Rule(m::kCity, F::City),
    Rule(m::kRegion, F::Region),
    Rule(m::kCountry, F::Country),
    Rule(m::kPOBox, F::POBox),
    Rule(m::kExtendedAddress, F::ExtendedAddress),
    Rule(m::kWvId, F::WvId, true),
    Rule(m::kRingtoneReference, F::RingtoneReference),
    Rule(m::kPhotoReference, F::PhotoReference),
    Rule2(m::kStreet2, F::Street2),
    Rule2(m::kPostalCode2, F::PostalCode2),
    Rule2(m::kCity2, F::City2),
    Rule2(m::kRegion2, F::Region2),
    Rule2(m::kCountry2, F::Country2),
    Rule2(m::kPOBox2, F::POBox2),
    Rule2(m::kExtendedAddress2, F::ExtendedAddress2),
};

bool RuleApplies(const ContactFieldRule& rule, unsigned mask, unsigned mask2) {
  return ((rule.secondMask ? mask2 : mask) & rule.bit) == 0;
}

bool ContactCompareEqualNoCase(std::string_view a, std::string_view b) { return plat::AnsiEqualNoCase(a, b); }

bool SameDateTime(const plat::SystemTime& a, const plat::SystemTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
         a.second == b.second;
}

// A date with any of the three parts at zero counts as absent, so a day and month without a year
// are not merged unless overwriting.
bool HasDate(const plat::SystemTime& t) { return t.year != 0 && t.month != 0 && t.day != 0; }

// A caller-group id of the phone's own fixed groups (0..6), or not a number.
bool IsUserGroup(std::string_view id) {
  // True when the text starts with a number of 7 or more: "7" and "12abc" qualify, while "6",
  // "abc" and an empty text do not.
  int value = 0;
  std::size_t digits = 0;
  while (digits < id.size() && id[digits] >= '0' && id[digits] <= '9') {
    // The cap keeps the next step, at most 1000000 * 10 + 9, within int however many digits
    // follow, and a capped value still passes the test for 7.
    value = std::min(value * 10 + (id[digits] - '0'), 1000000);
    ++digits;
  }
  return digits > 0 && value >= 7;
}

// The result tells whether the value changed. Callers collect it with |=, which still runs the
// call when something has changed already; with || the later fields would not be merged.
template <typename T>
bool Take(T& own, const T& theirs) {
  if (own == theirs) return false;
  own = theirs;
  return true;
}

}  // namespace

bool CContact::MatchesField(const CContact& other, const ContactFieldRule& rule) const {
  const std::string& own = GetText(rule.field);
  const std::string& theirs = other.GetText(rule.field);
  bool equal = false;
  if (rule.photo) {
    // Both photos are filtered before the comparison, whereas MergeField compares the stored
    // texts. A photo can thus match here and still count as changed in a merge.
    equal = FilterBase64(own) == FilterBase64(theirs);
  } else {
    equal = rule.ignoreCase ? ContactCompareEqualNoCase(own, theirs) : own == theirs;
  }
  if (rule.type) equal = equal && IntField(*rule.type) == other.IntField(*rule.type);
  return equal;
}

bool CContact::FullFieldsMatch(const CContact& other, unsigned mask, unsigned mask2) const {
  for (const ContactFieldRule& rule : kRules) {
    if (RuleApplies(rule, mask, mask2) && !MatchesField(other, rule)) return false;
  }
  if ((mask2 & m::kBirthday) == 0 && !SameDateTime(birthday_, other.birthday_)) return false;
  // These values have no mask bit, so no mask can leave them out of a full match. The getter gives
  // -1 for an unnamed group, which hides its stored position.
  return GetVCardPosition() == other.GetVCardPosition() && address1Type_ == other.address1Type_ &&
         address2Type_ == other.address2Type_;
}

// The switch judges texts and numbers, and the position is added afterwards for the kinds that
// need it. Only the full kind uses the masks.
int CContact::Matches(const CContact& other, int kind, unsigned mask, unsigned mask2) const {
  const bool samePosition = GetVCardPosition() == other.GetVCardPosition();
  const auto same = [&](ContactField field) { return ContactCompareEqualNoCase(GetText(field), other.GetText(field)); };
  const bool names = same(F::FirstName) && same(F::LastName);
  bool match = false;
  switch (kind) {
    case matchkind::kPositionNamesCompanyEmail:
    case matchkind::kNamesCompanyEmail:
      match = names && same(F::Company) && same(F::Email);
      break;
    case matchkind::kPositionNamesCompany:
    case matchkind::kNamesCompany:
      match = names && same(F::Company);
      break;
    case matchkind::kPositionNames:
    case matchkind::kNames:
      match = names;
      break;
    case matchkind::kPositionNumbers: {
      // An empty name on either side is no contradiction here; only two different non-empty names
      // rule the match out.
      const auto compatible = [&](ContactField field) {
        return GetText(field).empty() || other.GetText(field).empty() || same(field);
      };
      const int common = CountCommonNumbers(other);
      const int own = HasOnlyPlaceholder() ? 0 : static_cast<int>(numbers_.size());
      // Either all own numbers are shared or at least two are. With three own numbers, two common
      // ones are enough and one is not; with a single own number, that one must be shared.
      match = samePosition && compatible(F::FirstName) && compatible(F::LastName) && (common == own || common > 1);
      break;
    }
    case matchkind::kNamesTwoNumbers: {
      // Only the other contact's names may be missing. If it has a first name and this one has
      // none, the match fails, so swapping the two contacts can change the result.
      const auto covered = [&](ContactField field) { return other.GetText(field).empty() || same(field); };
      match = covered(F::FirstName) && covered(F::LastName) && CountCommonNumbers(other) >= 2;
      break;
    }
    case matchkind::kFull:
      // Only numbers in the vCard memory are compared, so differing SIM or phone memory entries do
      // not prevent a full match.
      match = FullFieldsMatch(other, mask, mask2) && NumbersDiffer(&other, true) == 0;
      break;
    default:
      return 1;
  }
  const bool needsPosition = kind == matchkind::kPositionNamesCompanyEmail ||
                             kind == matchkind::kPositionNamesCompany || kind == matchkind::kPositionNames;
  if (needsPosition) match = match && samePosition;
  return match ? 0 : 1;
}

int CContact::DiffersFrom(const CContact& other) const {
  // Texts are compared exactly, so a change of case alone is a difference, unlike in the name
  // kinds of Matches.
  static constexpr ContactField kCompared[] = {
      F::FullName, F::LastName, F::FirstName, F::Company,    F::Email,       F::Email2,   F::Url,
      F::Comment,  F::Comment2, F::POBox,     F::ExtendedAddress, F::Street, F::PostalCode, F::City,
      F::Region,   F::Country,  F::POBox2,    F::ExtendedAddress2, F::Street2, F::PostalCode2, F::City2,
      F::Region2,  F::Country2};
  for (const ContactField field : kCompared) {
    if (GetText(field) != other.GetText(field)) return 1;
  }
  const bool sameInts = storedInVCard_ == other.storedInVCard_ && commentType_ == other.commentType_ &&
                        comment2Type_ == other.comment2Type_ && address1Type_ == other.address1Type_ &&
                        address2Type_ == other.address2Type_;
  return sameInts && SameDateTime(birthday_, other.birthday_) ? 0 : 1;
}

int CContact::NumbersDiffer(const CContact* other, bool vCardOnly) const {
  if (other == nullptr) return 1;
  const auto counted = [vCardOnly](const CContactNumber& e) {
    return e.storage_ == storage::kVCard || (!vCardOnly && (e.storage_ == storage::kSim || e.storage_ == storage::kPhone));
  };
  const auto countOf = [&](const CContact& c) {
    return std::count_if(c.numbers_.begin(), c.numbers_.end(), [&](const auto& e) { return counted(*e); });
  };
  const auto count = countOf(*this);
  // The loop below only proves that each own number has a partner. Equal counts are needed as
  // well, or extra numbers of the other contact would go unnoticed.
  if (count != countOf(*other)) return 1;
  // Pairs are marked on local lists, so that comparing a contact with
  // itself, or two comparisons in a row, never see stale marks.
  std::vector<bool> theirsPaired(other->numbers_.size(), false);
  long pairs = 0;
  for (const auto& own : numbers_) {
    if (!counted(*own)) continue;
    bool found = false;
    for (std::size_t j = 0; j < other->numbers_.size() && !found; ++j) {
      const CContactNumber& theirs = *other->numbers_[j];
      // An entry can be paired once only: two equal own numbers need two equal numbers on the
      // other side. Partners must also lie in the same storage.
      if (theirsPaired[j] || theirs.storage_ != own->storage_) continue;
      if (vCardOnly && theirs.type_ != own->type_) continue;
      // In the vCard memory an identical number text is enough, whatever the entry names;
      // otherwise Differs decides.
      const bool sameText = own->storage_ == storage::kVCard && own->number_ == theirs.number_;
      found = sameText || own->Differs(theirs, true) == 0;
      if (found) theirsPaired[j] = true;
    }
    if (!found) break;
    ++pairs;
  }
  // An own number without a partner ended the loop early and leaves pairs below count. Two
  // contacts without counted numbers give 0 == 0 and so do not differ.
  return pairs == count ? 0 : 1;
}

int CContact::MatchScore(const CContact& other) const {
  struct Points {
    ContactField field;
    int points;
  };
  static constexpr Points kPoints[] = {{F::FullName, 5}, {F::LastName, 3}, {F::FirstName, 1}, {F::Company, 2},
                                       {F::Email, 3},    {F::Email2, 3},   {F::Comment2, 1},  {F::Url, 2},
                                       {F::Comment, 1}};
  int score = storedInVCard_ == other.storedInVCard_ ? 1 : 0;
  const auto add = [&score](const std::string& own, const std::string& theirs, int points) {
    // Fields empty on this side give no points even if the other side is empty too, so the score
    // depends on which contact is asked.
    if (own.empty() || !ContactCompareEqualNoCase(own, theirs)) return;
    // Equal spelling earns one point more: last name "Dupont" scores 4 against "Dupont" and 3
    // against "DUPONT". The highest total is 34.
    score += points + (own == theirs ? 1 : 0);
  };
  for (const Points& p : kPoints) add(GetText(p.field), other.GetText(p.field), p.points);
  add(GetAddress1Text(), other.GetAddress1Text(), 2);
  return score;
}

bool CContact::MergeField(const CContact& other, const ContactFieldRule& rule, bool overwrite) {
  bool changed = false;
  const std::string& theirs = other.GetText(rule.field);
  // Without overwriting, an empty text of the other contact keeps the own one. With it, the empty
  // text is taken and clears the field.
  if (overwrite || !theirs.empty()) {
    if (GetText(rule.field) != theirs) {
      SetText(rule.field, theirs);
      changed = true;
    }
    // The companion follows the main text's condition, not its own: once the other's group id is
    // taken, its group name is taken too, even if empty, so that id and name stay a pair.
    if (rule.companion && GetText(*rule.companion) != other.GetText(*rule.companion)) {
      SetTextRaw(*rule.companion, other.GetText(*rule.companion));
      changed = true;
    }
    if (rule.type && !rule.typeAlwaysMerged) changed |= Take(IntField(*rule.type), other.IntField(*rule.type));
  }
  if (rule.type && rule.typeAlwaysMerged) changed |= Take(IntField(*rule.type), other.IntField(*rule.type));
  return changed;
}

bool CContact::MergeFrom(const CContact& other, bool overwrite, unsigned mask, unsigned mask2) {
  processed_ = true;
  bool changed = Take(storedInVCard_, other.storedInVCard_);
  changed |= Take(vCardPosition_, other.vCardPosition_);
  for (const ContactFieldRule& rule : kRules) {
    if (RuleApplies(rule, mask, mask2)) changed |= MergeField(other, rule, overwrite);
  }
  // When overwriting, an absent birthday is taken as well and erases the own one.
  if ((mask2 & m::kBirthday) == 0 && (overwrite || HasDate(other.birthday_))) {
    changed |= Take(birthday_, other.birthday_);
  }
  return changed;
}

void CContact::ResolveCallerGroup(std::span<const CallerGroupEntry> table) {
  const std::string id = GetText(F::CallerGroup);
  const std::string name = GetText(F::CallerGroupName);
  // Ids below 7 and texts without a leading number stay as they are. An empty table also changes
  // nothing, rather than clearing every group.
  if (!IsUserGroup(id) || table.empty()) return;
  std::optional<std::string> nameMatch;
  bool idMatch = false;
  bool idMatchUnnamed = false;
  for (const CallerGroupEntry& group : table) {
    // The name outranks the id, because a group may have another id in this phone. With id 8
    // "Friends" and a table of 8 "Work" and 9 "Friends", the contact gets id 9. Among groups of
    // the same name, the one with the contact's own id ends the search; failing that, the last one
    // wins.
    if (ContactCompareEqualNoCase(group.name, name)) {
      nameMatch = group.id;
      if (group.id == id) break;
    }
    if (group.id == id) {
      idMatch = true;
      idMatchUnnamed = group.name.empty();
    }
  }
  const auto clear = [this] {
    SetTextRaw(F::CallerGroup, {});
    SetTextRaw(F::CallerGroupName, {});
  };
  if (nameMatch) {
    if (name.empty()) {
      clear();
    } else {
      SetTextRaw(F::CallerGroup, *nameMatch);
    }
    return;
  }
  // No group has the contact's name. The id alone is trusted only if the contact or the table
  // entry lacks a name: id 8 "Friends" against 8 "Work" is cleared, but id 8 without a name is
  // kept.
  if (!(idMatch && (name.empty() || idMatchUnnamed))) clear();
}

}  // namespace dravinsel
