// CContact: its section of the export, profile and backup file.
#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/ini/IniSection.h"
#include "phonemanager/data/text/Base64.h"
#include "phonemanager/data/text/DateText.h"
#include "phonemanager/data/text/ExportText.h"
#include "platform/text/Format.h"
#include "platform/text/StringUtil.h"

namespace dravinsel {

// One key of a contact section, in the order the section is written.
struct ContactSectionKey {
  enum class Kind { Text, Number, Photo, Birthday };
  std::string_view key;
  Kind kind;
  ContactField text = ContactField::Comment;
  ContactIntField number = ContactIntField::StoredInVCard;
  // Files from before ESC=1 escaped only these texts.
  bool escapedInOldFiles = false;
};

namespace {

using F = ContactField;
using I = ContactIntField;
using K = ContactSectionKey::Kind;

constexpr std::string_view kUnnamedSection = "NULL";
constexpr std::string_view kEscapedKey = "ESC";
constexpr std::string_view kCountKey = "NB";

ContactSectionKey Text(std::string_view key, F field, bool oldEscaped = false) {
  return {key, K::Text, field, I::StoredInVCard, oldEscaped};
}
ContactSectionKey Number(std::string_view key, I field) { return {key, K::Number, F::Comment, field, false}; }
ContactSectionKey Special(std::string_view key, K kind) { return {key, kind, F::Comment, I::StoredInVCard, false}; }

const ContactSectionKey kKeys[] = {
    Text("LN", F::LastName),         Text("GN", F::FirstName),           Text("FN", F::FullName),
    Text("CN", F::Company),          Text("ML", F::Email),               Number("ADT1", I::Address1Type),
    Text("POF", F::POBox, true),     Text("EAD", F::ExtendedAddress, true), Text("AD", F::Street, true),
    Text("ZC", F::PostalCode, true), Text("CI", F::City, true),          Text("RG", F::Region, true),
    Text("CO", F::Country, true),    Number("ADT2", I::Address2Type),    Text("POF2", F::POBox2, true),
    Text("EAD2", F::ExtendedAddress2, true), Text("AD2", F::Street2, true), Text("ZC2", F::PostalCode2, true),
    Text("CI2", F::City2, true),     Text("RG2", F::Region2, true),      Text("CO2", F::Country2, true),
    Text("CM", F::Comment, true),    Text("URL", F::Url),                Text("ML2", F::Email2),
    Text("CM2", F::Comment2, true),  Number("CMT", I::CommentType),      Number("CM2T", I::Comment2Type),
    Number("ST", I::StoredInVCard),  Number("PO", I::VCardPosition),     Text("CG", F::CallerGroup),
    Text("CGS", F::CallerGroupName), Text("RT", F::Ringtone),            Text("RTS", F::RingtoneName),
    Special("PH64", K::Photo),              Number("PHT", I::PhotoType),        Text("PHLS", F::PhonePicture),
    Text("SID", F::Sid),             Text("WVID", F::WvId),              Text("RTU", F::RingtoneReference),
    Text("PHU", F::PhotoReference),  Special("BDAY", K::Birthday),
};

// A section line cannot hold these: the name would end early or add lines.
bool IsSectionName(std::string_view name) {
  return !name.empty() && name.find_first_of("]\r\n") == std::string_view::npos;
}

int Shifted(int position, int offset) { return position >= 0 ? position - offset : position; }

}  // namespace

void CContact::WriteSectionFields(std::string& out) const {
  for (const ContactSectionKey& k : kKeys) {
    std::string value;
    switch (k.kind) {
      case K::Text: value = EncodeQuotedPrintableLite(GetText(k.text)); break;
      case K::Number: value = plat::Format("%d", IntField(k.number)); break;
      case K::Photo: value = FilterBase64(GetPhoto()); break;
      case K::Birthday: value = FormatSystemTime14(birthday_); break;
    }
    out += plat::Format("%s=%s\r\n", k.key, value);
  }
}

bool CContact::WritePhonebookFile(std::string_view sectionName, std::string& file, NumberSelection selection) const {
  const bool selectedOnly = selection == NumberSelection::SelectedOnly;
  if (!IsSectionName(sectionName) || (selectedOnly && !HasSelectedNumbers())) return false;
  std::string out = plat::Format("\r\n[%s]\r\n%s=1\r\n", sectionName, kEscapedKey);
  if (!unnamedGroup_) WriteSectionFields(out);
  int written = 0;
  for (const auto& e : numbers_) {
    if (selectedOnly && !e->selected_) continue;
    out += plat::Format("%d=%d;%d;%d;%s;%s\r\n", written++, e->storage_, e->position_, e->type_,
                        EncodeQuotedPrintableLite(e->number_), EncodeQuotedPrintableLite(e->name_));
  }
  out += plat::Format("%s=%d\r\n", kCountKey, written);
  file += out;
  return true;
}

namespace {

constexpr std::size_t kKeyCount = std::size(kKeys);

// A section's values as the reading needs them, found in one pass over its
// pairs as read (upper-cased keys; see IniKeyMap.h) in place of a lookup per
// key: the contact fields by their place in kKeys, the escape mark, the
// count and the number lines "0", "1" ... by index. A key read twice takes
// its later value, as a lookup gives it. An empty value counts as none, as
// a lookup with an empty default gives.
struct SectionValues {
  std::array<std::string_view, kKeyCount> fields{};
  std::string_view escaped;
  std::string_view count;
  std::vector<std::pair<std::size_t, std::string_view>> numbered;
  // The section's keys, each counted once.
  std::size_t keys = 0;
};

// The places of the escape mark and the count beside those of kKeys.
constexpr std::size_t kEscapedPlace = kKeyCount;
constexpr std::size_t kCountPlace = kKeyCount + 1;
constexpr std::size_t kNoPlace = kKeyCount + 2;

// A key of up to four bytes as one number (every key of a contact section
// is that short), so that it is found by comparing numbers; 0 for a longer
// key or one holding a NUL byte (which no key of a file does), 0 being no key.
std::uint32_t PackedKey(std::string_view key) {
  if (key.empty() || key.size() > 4) return 0;
  std::uint32_t packed = 0;
  for (const char c : key) {
    if (c == '\0') return 0;
    packed = packed << 8 | static_cast<unsigned char>(c);
  }
  return packed;
}

// The place of an upper-cased key: in kKeys, kEscapedPlace, kCountPlace,
// or kNoPlace when it is none of them.
std::size_t KeyPlace(std::string_view key) {
  static const std::vector<std::pair<std::uint32_t, std::size_t>> sorted = [] {
    std::vector<std::pair<std::uint32_t, std::size_t>> keys;
    for (std::size_t i = 0; i < kKeyCount; ++i) keys.emplace_back(PackedKey(kKeys[i].key), i);
    keys.emplace_back(PackedKey(kEscapedKey), kEscapedPlace);
    keys.emplace_back(PackedKey(kCountKey), kCountPlace);
    std::sort(keys.begin(), keys.end());
    return keys;
  }();
  const std::uint32_t packed = PackedKey(key);
  if (packed == 0) return kNoPlace;
  const auto at = std::lower_bound(sorted.begin(), sorted.end(), packed,
                                   [](const auto& entry, std::uint32_t k) { return entry.first < k; });
  return at != sorted.end() && at->first == packed ? at->second : kNoPlace;
}

// The index a number line's key names: decimal digits as std::to_string
// writes them (no sign, no leading zero), else none.
std::optional<std::size_t> LineIndex(std::string_view key) {
  if (key.empty() || key.size() > 9 || (key.size() > 1 && key[0] == '0')) return std::nullopt;
  std::size_t index = 0;
  for (const char c : key) {
    if (c < '0' || c > '9') return std::nullopt;
    index = index * 10 + static_cast<std::size_t>(c - '0');
  }
  return index;
}

SectionValues CollectValues(const CIniSection& section) {
  SectionValues v;
  // A key that may stand twice among the pairs: any key of no known
  // place, a known one met again, a number line not after the one before.
  bool repeats = false;
  std::array<bool, kNoPlace> seen{};
  const auto see = [&](std::size_t place) { repeats = repeats || std::exchange(seen[place], true); };
  const std::vector<nuvini::IniKeyMap::Entry>& pairs = section.values().pairsAsRead();
  for (const auto& [key, value] : pairs) {
    if (key.empty()) {
      repeats = true;
    } else if (key[0] >= '0' && key[0] <= '9') {
      const std::optional<std::size_t> index = LineIndex(key);
      repeats = repeats || !index || (!v.numbered.empty() && *index <= v.numbered.back().first);
      if (index) v.numbered.emplace_back(*index, value);
    } else if (const std::size_t place = KeyPlace(key); place == kNoPlace) {
      repeats = true;
    } else {
      see(place);
      if (place == kEscapedPlace) {
        v.escaped = value;
      } else if (place == kCountPlace) {
        v.count = value;
      } else {
        v.fields[place] = value;
      }
    }
  }
  v.keys = repeats ? section.values().size() : pairs.size();
  return v;
}

int ValueInt(std::string_view value, int fallback) { return value.empty() ? fallback : ParseLenientInt(value); }

}  // namespace

void CContact::ReadPhonebookSection(const CIniSection& section, const PhonebookSectionContext& context) {
  const SectionValues values = CollectValues(section);
  const bool escaped = values.escaped == "1";
  if (plat::AsciiEqualNoCase(section.GetName(), kUnnamedSection)) {
    SetUnnamedGroup(true);
  } else {
    ReadSectionFields(values.fields, escaped, context);
  }
  // A count from the file is never trusted beyond the lines it holds.
  const int lines = static_cast<int>(values.keys);
  const auto count = static_cast<std::size_t>(std::clamp(ValueInt(values.count, 0), 0, lines));
  std::vector<std::string_view> numberLines(count);
  for (const auto& [index, line] : values.numbered) {
    if (index < count) numberLines[index] = line;
  }
  ReadSectionNumbers(numberLines, escaped, context);
}

void CContact::ReadSectionFields(std::span<const std::string_view> fields, bool escaped,
                                 const PhonebookSectionContext& context) {
  for (std::size_t i = 0; i < kKeyCount && i < fields.size(); ++i) {
    const ContactSectionKey& k = kKeys[i];
    const std::string_view value = fields[i];
    switch (k.kind) {
      case K::Text:
        // Decoding changes only a text that holds '=' (most hold none).
        if ((escaped || k.escapedInOldFiles) && value.find('=') != std::string_view::npos) {
          SetTextRaw(k.text, DecodeQuotedPrintableLite(value));
        } else {
          SetTextRaw(k.text, value);
        }
        break;
      case K::Number: IntField(k.number) = ValueInt(value, k.number == I::VCardPosition ? -1 : 0); break;
      case K::Photo: SetTextRaw(F::Photo, value); break;
      case K::Birthday: birthday_ = ParseDateText(value); break;
    }
  }
  if (GetFullName().empty()) SetFullName();
  const bool vCardMemory = context.device != nullptr && context.device->IsVCardEnabled();
  if (!vCardMemory) {
    storedInVCard_ = 0;
    vCardPosition_ = -1;
    return;
  }
  vCardPosition_ = Shifted(vCardPosition_, context.contactOffset);
}

void CContact::ReadSectionNumbers(std::span<const std::string_view> lines, bool escaped,
                                  const PhonebookSectionContext& context) {
  const bool vCardMemory = context.device != nullptr && context.device->IsVCardEnabled();
  VCardCapabilities caps;
  if (vCardMemory) context.device->GetVCardCapabilities(caps);
  int vCardNumbers = 0;
  numbers_.reserve(numbers_.size() + lines.size());
  for (const std::string_view line : lines) {
    if (line.empty()) continue;
    // The name is the rest of the line: files that wrote it raw may hold ';' in it.
    std::array<std::string_view, 4> fields;
    const std::string_view rest = SplitFields(line, fields);
    int storageCode = ParseLenientInt(fields[0]);
    int position = ParseLenientInt(fields[1]);
    const int type = ParseLenientInt(fields[2]);
    std::string numberHolder;
    std::string nameHolder;
    const std::string_view number = escaped ? DecodedView(fields[3], numberHolder) : fields[3];
    const std::string_view name = escaped ? DecodedView(rest, nameHolder) : rest;
    if (name.empty() && number.empty()) continue;
    if (storageCode == storage::kVCard) {
      if (vCardMemory && vCardNumbers < caps.vCardAllowedPerContactNb) {
        ++vCardNumbers;
        position = Shifted(position, context.vCardOffset);
      } else {
        storageCode = storage::kComputer;
        position = -1;
      }
    } else if (storageCode == storage::kSim) {
      position = Shifted(position, context.simOffset);
    } else if (storageCode == storage::kPhone) {
      position = Shifted(position, context.phoneOffset);
    }
    AddNumber(name, number, storageCode, position, type);
  }
}

}  // namespace dravinsel
