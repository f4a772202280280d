/*
 * Works the contact memory of a phone with an object store over its AT channel. Construction sets
 * default field limits, then lets the phone's capability text overwrite them through the vcardcaps
 * functions, which work on plain text and send nothing. Later calls take one of two routes: the
 * indexed ones list, read or write phone-book positions, while the object ones are handed to
 * CObjectStoreCommands. The range in firstIndex_ and lastIndex_ is shared: GetVCardLimits
 * refreshes it and ReadVCards falls back on it, so a read of the whole memory needs a limits query
 * first.
 */
#include "phonemanager/access/models/VCardContactMemory.h"

#include <algorithm>
#include <cstdlib>

#include "phonemanager/access/channel/ATResponse.h"
#include "phonemanager/access/device/DeviceResults.h"
#include "phonemanager/access/device/PhoneProfile.h"
#include "phonemanager/access/info/ChannelTimeoutScope.h"
#include "phonemanager/access/models/GSMGeneric.h"
#include "phonemanager/access/phonebook/PhoneBookAnswers.h"
#include "platform/registry/RegKey.h"
#include "platform/resources/ResourceTable.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Format.h"

namespace dravinsel {
namespace {

constexpr int kNoPlace = 0;
constexpr std::uint32_t kVCardContactMemoryPiece = 1026;
constexpr std::uint32_t kNumberTypeNames[] = {17001, 17002, 17003, 17004, 17005};  // "None" ... "Mobile"

// One row of the capability table.
struct CapabilityRow {
  std::string_view property;
  // A row with 2 stands for a second entry of the same property; its bit is cleared only when the
  // reported count reaches 2.
  int occurrence;
  // Counted from 0 among the semicolon-separated lengths of the line.
  int element;
  int place;  // of the limits record, from 1; kNoPlace: none
  int set;    // 1 or 2; 0: no bit
  int bit;
};

// Every row whose property matches is applied to a line, so one ADR line can fill fourteen
// lengths. The rows use bits 1 to 24 of set 1 and bits 0 to 7 of set 2, each once; a new row needs
// a bit of its own, or two fields would share one flag.
constexpr CapabilityRow kRows[] = {
    {"N", 1, 0, 2, 1, 2},
    {"N", 1, 1, 1, 1, 1},
    {"TEL", 1, 0, 5, 0, 0},
    {"EMAIL", 1, 0, 3, 1, 4},
    {"EMAIL", 2, 0, 14, 1, 13},
    {"ORG", 1, 0, 4, 1, 3},
    {"NOTE", 1, 0, 6, 1, 6},
    {"NOTE", 2, 0, 11, 1, 10},
    {"X-MARVO-CG", 1, 0, kNoPlace, 1, 9},
    {"X-MARVO-PRIVATE-NOTE", 1, 0, 12, 1, 11},
    {"X-MARVO-PRIVATE-NOTE", 2, 0, 13, 1, 12},
    {"X-MARVO-IMG", 1, 0, kNoPlace, 1, 8},
    {"PHOTO", 1, 0, kNoPlace, 1, 7},
    {"X-MARVO-RINGTONE", 1, 0, kNoPlace, 1, 14},
    {"URL", 1, 0, kNoPlace, 1, 15},
    {"ADR", 1, 0, 15, 1, 20},
    {"ADR", 1, 1, 16, 1, 21},
    {"ADR", 1, 2, 17, 1, 5},
    {"ADR", 1, 3, 18, 1, 17},
    {"ADR", 1, 4, 19, 1, 18},
    {"ADR", 1, 5, 20, 1, 16},
    {"ADR", 1, 6, 21, 1, 19},
    {"X-WV-ID", 1, 0, kNoPlace, 1, 22},
    {"X-MARVO-URI-RINGTONE", 1, 0, kNoPlace, 1, 23},
    {"X-MARVO-URI-PHOTO", 1, 0, kNoPlace, 1, 24},
    {"BDAY", 1, 0, kNoPlace, 2, 0},
    {"ADR", 2, 0, 22, 2, 6},
    {"ADR", 2, 1, 23, 2, 7},
    {"ADR", 2, 2, 24, 2, 1},
    {"ADR", 2, 3, 25, 2, 3},
    {"ADR", 2, 4, 26, 2, 4},
    {"ADR", 2, 5, 27, 2, 2},
    {"ADR", 2, 6, 28, 2, 5},
};
constexpr int kTelCountPlace = 9;

// Place 1..31 of the limits record.
std::int32_t& Place(ContactFieldLimits& l, int place) {
  switch (place) {
    case 1: return l.firstNameLength;
    case 2: return l.lastNameLength;
    case 3: return l.emailLength;
    case 4: return l.companyLength;
    case 5: return l.phoneLength;
    case 6: return l.commentLength;
    case 7: return l.simEntriesPerContact;
    case 8: return l.telEntriesPerContact;
    case 9: return l.vCardsPerContact;
    case 10: return l.sameTypeEntriesPerContact;
    case 11: return l.secondNoteLength;
    case 12: return l.privateNoteLength;
    case 13: return l.secondPrivateNoteLength;
    case 14: return l.secondEmailLength;
    case 15: return l.poBoxLength;
    case 16: return l.extendedAddressLength;
    case 17: return l.streetLength;
    case 18: return l.localityLength;
    case 19: return l.regionLength;
    case 20: return l.postalCodeLength;
    case 21: return l.countryLength;
    case 29: return l.shareItemMemory;
    case 30: return l.unsupportedContactFields;
    case 31: return l.unsupportedContactFields2;
    // Places 22 to 28 are the seven parts of the second address, so place 24 is element 2. The
    // clamp keeps a stray place number inside the array.
    default: return l.secondAddressLengths[std::clamp(place - 22, 0, 6)];
  }
}

// Gives one part more than there are separators, so even an empty text yields one empty part.
// ApplyLine relies on this when it subtracts 1 from the number of parts. The parts are views into
// `text` and must not outlive it.
std::vector<std::string_view> VCardContactMemorySplit(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t from = 0;
  for (std::size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, from)) {
    parts.push_back(text.substr(from, at - from));
    from = at + 1;
  }
  parts.push_back(text.substr(from));
  return parts;
}

int Decimal(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    // Capping after each digit keeps the next multiplication within an int, however long the run
    // of digits is.
    value = std::min(value * 10 + (c - '0'), 1'000'000);
  }
  return value;
}

void ClearBit(ContactFieldLimits& limits, int set, int bit) {
  std::int32_t& mask = set == 1 ? limits.unsupportedContactFields : limits.unsupportedContactFields2;
  mask = static_cast<std::int32_t>(static_cast<std::uint32_t>(mask) & ~(1u << bit));
}

// The character after the name must be a colon or semicolon, which keeps the "N" rows from
// matching a "NOTE:" line.
bool RowMatches(std::string_view line, std::string_view property) {
  return line.size() > property.size() && line.substr(0, property.size()) == property &&
         (line[property.size()] == ':' || line[property.size()] == ';');
}

// A line reads as name, lengths and count, split at the colons. "EMAIL:60:2" sets emailLength and
// secondEmailLength to 60 and clears bits 4 and 13 of the first set. "EMAIL:60" sets both lengths
// too, but leaves bit 13 set, because no count vouches for a second address.
void ApplyLine(std::string_view line, ContactFieldLimits& limits, bool& cgKept) {
  for (const CapabilityRow& row : kRows) {
    if (!RowMatches(line, row.property)) continue;
    const std::vector<std::string_view> parts = VCardContactMemorySplit(line, ':');
    if (parts.size() >= 2 && row.place != kNoPlace) {
      const std::vector<std::string_view> lengths = VCardContactMemorySplit(parts[1], ';');
      // When the line gives fewer lengths than the property has elements, the last one serves for
      // the rest: "N:30" sets both the last and the first name to 30.
      const std::size_t e = std::min<std::size_t>(static_cast<std::size_t>(row.element), lengths.size() - 1);
      // A missing, unreadable or zero length leaves the limit as it was.
      if (const int value = Decimal(lengths[e]); value >= 1) Place(limits, row.place) = value;
    }
    if (parts.size() >= 3) {
      const int count = Decimal(parts[2]);
      if (row.property == "TEL") {
        Place(limits, kTelCountPlace) = count;
      } else if (row.set != 0 && (row.occurrence == 1 || count >= row.occurrence)) {
        ClearBit(limits, row.set, row.bit);
      }
    }
    if (row.set != 0 && row.occurrence == 1) ClearBit(limits, row.set, row.bit);
    if (row.set != 0 && row.property == "ADR" && Place(limits, row.place) == 0) ClearBit(limits, row.set, row.bit);
    if (row.property == "X-MARVO-CG") cgKept = true;
  }
}

}  // namespace

namespace vcardcaps {

// Both masks start with all bits set, and a line can only clear bits, so a property the text
// doesn't name stays unsupported. Lengths are not reset: those the text leaves out keep the values
// the caller put in `limits`.
void ParseVCardCapabilities(std::string_view text, ContactFieldLimits& limits, bool* cgKept) {
  limits.unsupportedContactFields = -1;
  limits.unsupportedContactFields2 = -1;
  bool cg = false;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = text.find("\r\n", from);
    std::string_view line = text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
    // A last line without its line end may still hold half of one.
    if (end == std::string_view::npos && !line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    if (!line.empty()) ApplyLine(line, limits, cg);
    if (end == std::string_view::npos) break;
    from = end + 2;
  }
  if (cgKept != nullptr) *cgKept = cg;
}

void PhotoSizeOfModel(std::string_view model, int& width, int& height) {
  struct Group {
    std::initializer_list<std::string_view> models;
    int width;
    int height;
  };
  // The last group that names the model decides (MX-380 is in two).
  const Group groups[] = {{{"MX-390"}, 240, 320}, {{"MX-360", "MX-370", "MX-380"}, 176, 220}, {{"MX-380", "MX-350"}, 320, 240}};
  // These values stand when no group names the model, an empty model name included.
  width = 128;
  height = 160;
  for (const Group& g : groups) {
    for (std::string_view name : g.models) {
      if (plat::AnsiCompareNoCase(model, name) == 0) {
        width = g.width;
        height = g.height;
      }
    }
  }
}

// The result is an index into the phone's number types. Type 1 gives 4 at every version, while
// type 0 gives 0 below version 3 and 1 from 3 on. Types outside 0 to 6 give -1, which also guards
// the array access.
int MapNumberType(float version, int documentType) {
  static constexpr int kBelow3[7] = {0, 4, 3, -1, 1, 2, -1};
  static constexpr int kFrom3[7] = {1, 4, 3, -1, -1, 2, -1};
  if (documentType < 0 || documentType > 6) return -1;
  return version >= 3.0f ? kFrom3[documentType] : kBelow3[documentType];
}

}  // namespace vcardcaps

// The initialisers of the virtual bases run only when this class is the most derived one; inside a
// CPhoneObjectStore that class's own initialisers count. The defaults must be in place before
// ReadVCardCapabilities, which overwrites only what the phone reports.
CVCardContactMemory::CVCardContactMemory(float version, int profileNumber, IPortChannel* transport, GSM_Generic* model)
    : CATPhoneChannel(transport),
      CObjectStore(model),
      CVCardContacts(),
      CObjectStoreCommands(version, profileNumber, transport, model) {
  lastIndex_ = 10;
  firstIndex_ = 1;
  ContactFieldLimits& l = limits_;
  l.firstNameLength = l.lastNameLength = 100;
  l.emailLength = l.companyLength = 165;
  l.phoneLength = 20;
  l.commentLength = 165;
  l.simEntriesPerContact = 99;
  l.telEntriesPerContact = 0;
  l.vCardsPerContact = 3;
  l.sameTypeEntriesPerContact = 99;
  l.streetLength = l.localityLength = l.regionLength = 50;
  l.postalCodeLength = l.countryLength = 20;
  l.shareItemMemory = 1;
  // Sets bits 0 and 5 and the fifteen bits 10 to 24; the second mask below sets all eight bits
  // that the table uses there.
  l.unsupportedContactFields = static_cast<std::int32_t>(1u | (1u << 5) | (((1u << 15) - 1u) << 10));
  l.unsupportedContactFields2 = 0xFF;
  // Copied before the phone is asked, so these two don't follow its reported lengths until
  // GetVCardLimits copies them again.
  textLength_ = l.firstNameLength;
  numberLength_ = l.phoneLength;
  ReadVCardCapabilities();
  for (std::uint32_t id : kNumberTypeNames) numberTypeNames_.push_back(plat::LoadResourceString(id).value_or(""));
}

void CVCardContactMemory::ReadVCardCapabilities() {
  cgEditable_ = version() >= 2.0f ? 1 : 0;
  // The small allowance absorbs float rounding, so that a version read as 2.04 is not taken for a
  // lower one; 2.0 is exact in binary and needs none.
  rtEditable_ = version() >= 2.04f - 1e-5f ? 1 : 0;
  photoEditable_ = 1;
  if (version() < 2.03f - 1e-5f) return;
  std::string text;
  // On failure the lengths, the edit flags, the photo size and the second mask stay as set so far;
  // only the first mask is replaced.
  if (ReadCapabilities(text, kCategoryVCards) != 1) {
    limits_.unsupportedContactFields = vcardcaps::kFallbackUnsupported;
    return;
  }
  bool cgKept = false;
  vcardcaps::ParseVCardCapabilities(text, limits_, &cgKept);
  if (!cgKept) cgEditable_ = 0;
  const std::string model = modelObject() != nullptr ? modelObject()->GetModel() : std::string();
  vcardcaps::PhotoSizeOfModel(model, photoMaxWidth_, photoMaxHeight_);
}

int CVCardContactMemory::ReadVCardObjects(const ObjectCallback& callback, bool full, int maximum) {
  return ReadObjects(callback, kCategoryVCards, full, maximum);
}

// An empty vCard is the delete request: WriteVCard announces a size of 0 and sends no data.
int CVCardContactMemory::DeleteVCard(int index) { return WriteVCard({}, index); }

int CVCardContactMemory::DeleteVCardObject(std::string_view identifier) { return DeleteObject(identifier); }

int CVCardContactMemory::WriteVCardObject(std::string_view vcard, std::string& name, int outputSize) {
  return WriteObject(vcard, kFormatVCard, name, outputSize);
}

int CVCardContactMemory::MapNumberType(int documentType) { return vcardcaps::MapNumberType(version(), documentType); }

int CVCardContactMemory::IsPSContactCompatible() { return version() >= 2.0f ? 1 : 0; }

// Resets the members to defaults before the query, so a failed query hands out 1 to 10 and the
// capability lengths with result 0, not values of an earlier call. A store that is not indexed
// gives -1 everywhere and leaves the members alone.
int CVCardContactMemory::GetVCardLimits(int* first, int* last, int* textLength, int* numberLength) {
  const auto give = [&](int f, int l, int t, int n) {
    if (first != nullptr) *first = f;
    if (last != nullptr) *last = l;
    if (textLength != nullptr) *textLength = t;
    if (numberLength != nullptr) *numberLength = n;
  };
  if (IsIndexedStore() == 0) {
    give(-1, -1, -1, -1);
    return 0;
  }
  firstIndex_ = 1;
  lastIndex_ = 10;
  textLength_ = limits_.firstNameLength;
  numberLength_ = limits_.phoneLength;
  const bool ucs2 = modelObject() != nullptr && modelObject()->GetCharSetCode() == 1;
  char value[1024] = {};
  const int result = QueryValue("+KPBW=?", value, sizeof value);
  if (result == 1) {
    // The range, the number length, then behind the next group the text length.
    const std::vector<ResponseListItem> items = atresponse::ParseList(value);
    bool range = false;
    bool number = false;
    bool group = false;
    // The flags make the order count: items 1-500, 40, a group and 62 give positions 1 to 500, a
    // number length of 40 and a text length of 62, or 61 when the model's character set code is 1.
    // Values of 0 or less leave the defaults.
    for (const ResponseListItem& item : items) {
      if (!range && item.type == ResponseListItem::kRange) {
        range = true;
        if (item.low > 0) firstIndex_ = item.low;
        if (item.high > 0) lastIndex_ = item.high;
      } else if (range && !number && item.IsNumber()) {
        number = true;
        if (item.number() > 0) numberLength_ = item.number();
      } else if (number && !group && item.type == ResponseListItem::kGroup) {
        group = true;
      } else if (group && item.IsNumber()) {
        if (item.number() > 0) textLength_ = item.number() - (ucs2 ? 1 : 0);
        break;
      }
    }
  }
  give(firstIndex_, lastIndex_, textLength_, numberLength_);
  return result == 1 ? 1 : 0;
}

int CVCardContactMemory::GetVCardCount(int* used, int* total) {
  if (used != nullptr) *used = -1;
  if (total != nullptr) *total = -1;
  if (IsIndexedStore() == 0) {
    int capacity = -1;
    const int count = CountObjects(kCategoryVCards, capacity);
    if (used != nullptr) *used = count;
    if (total != nullptr) *total = capacity;
    return 1;
  }
  // An indexed store is asked only for its range, so `used` stays -1 here; a range of 1 to 500
  // gives a total of 500.
  if (total == nullptr) return 1;
  int first = 0;
  int last = 0;
  if (GetVCardLimits(&first, &last, nullptr, nullptr) == 0) return 0;
  *total = last - first + 1;
  return 1;
}

// Keeps the positions in the order the phone lists them and passes over lines that don't parse,
// lie outside the range or repeat a position, so that ReadVCards reads each one once.
int CVCardContactMemory::ListedPositions(int first, int last, std::vector<int>& positions) {
  const std::size_t n = static_cast<std::size_t>(last - first + 1);
  return ReadListing(plat::Format("+CPBR=%u,%u", static_cast<unsigned>(first), static_cast<unsigned>(last)), "+CPBR:",
                     [&](std::string_view values) {
                       const std::optional<phonebook::EntryFields> entry = phonebook::EntryFromValue(values, true);
                       if (entry && positions.size() < n && entry->index >= first && entry->index <= last &&
                           std::find(positions.begin(), positions.end(), entry->index) == positions.end()) {
                         positions.push_back(entry->index);
                       }
                     });
}

// The listing is finished before the first vCard is asked for, since both use the same channel. A
// failed position doesn't end the read: the rest is still delivered and the last failure is
// returned. A callback that returns 0 ends the read at once with 0.
int CVCardContactMemory::ReadVCards(const VCardCallback& callback, int first, int last) {
  if (first < 0) first = firstIndex_;
  if (last < 0) last = lastIndex_;
  if (first > last) std::swap(first, last);
  const std::uint32_t n = static_cast<std::uint32_t>(last - first + 1);
  std::vector<int> positions;
  int result = 0;
  {
    // The listing gets 250 ms per position, 2500 ms for ten, with 65535 ms as the most. The
    // enclosing block ends this scope before the one for the single reads begins.
    ChannelTimeoutScope timeout(*this, std::min<std::uint32_t>(n * 250u, 65535u));
    result = ListedPositions(first, last, positions);
  }
  if (result != 1) return result;
  ChannelTimeoutScope timeout(*this, kReadTimeoutMs);
  int failed = 0;
  for (int index : positions) {
    std::string vcard;
    std::uint64_t size = 0;
    const int read = ReadTransfer(plat::Format("+KPBR=%u", static_cast<unsigned>(index)), "+KPBR:", 1, vcard, &size);
    if (read == 2 && size == 0) continue;  // an empty position: nothing to hand on
    if (read != 1) {
      // A result of 0 is noted as 2, because 0 in `failed` means that nothing failed.
      failed = read == 0 ? 2 : read;
      continue;
    }
    if (callback(vcard, index) == 0) return 0;
  }
  return failed != 0 ? failed : 1;
}

// The per-user registry setting wins over the default of 40 seconds; either way the result is held
// to 65535 ms.
std::uint32_t CVCardContactMemory::VCardWriteTimeout() const {
  const plat::RegKey settings =
      plat::RegKey::Open(plat::HKeyCurrentUser, std::string(CPhoneProfile::kApplicationKey) + "\\Settings");
  const std::uint32_t ms = settings ? settings.GetDword("KPBWTimeOut", kDefaultVCardWriteTimeoutMs) : kDefaultVCardWriteTimeoutMs;
  return std::min<std::uint32_t>(ms, 65535);
}

// Runs in three steps: announce position and byte count, wait for "CONNECT", then send the bytes
// and wait for the final result. The announced count and the bytes sent both come from
// vcard.size() and must stay equal. A negative index returns 2 before anything is sent.
int CVCardContactMemory::WriteVCard(std::string_view vcard, int index) {
  if (index < 0) return 2;
  ChannelTimeoutScope timeout(*this, VCardWriteTimeout());
  if (Send(plat::Format("+KPBW=%u,%u", static_cast<unsigned>(index), static_cast<unsigned>(vcard.size())), true) == 0) {
    return 0;
  }
  std::string answer;
  char piece[kVCardContactMemoryPiece + 1];
  for (int reads = 0; reads < 5 && answer.find("CONNECT\r\n") == std::string::npos; ++reads) {
    std::uint32_t got = 0;
    if (ReadRaw(piece, sizeof piece, &got) == 0 || got == 0) break;
    answer.append(piece, got);
    // A final result ends the wait, but not once "CONNECT" has begun to arrive: its line end may
    // still be in the next read.
    if (answer.find("CONNECT") == std::string::npos && CheckResult(answer) != 0) break;
  }
  const std::size_t connect = answer.find("CONNECT\r\n");
  if (connect == std::string::npos) {
    // Without the go-ahead nothing was written or deleted, even when the
    // phone said OK: only its refusal is passed on.
    const int refused = CheckResult(answer);
    return refused == 1 ? 0 : refused;
  }
  if (!vcard.empty() && WriteBytes(vcard.data(), static_cast<std::uint32_t>(vcard.size())) == 0) return 0;
  // The 9 characters of "CONNECT" and its line end are skipped; what came behind them in the same
  // read may already be part of the confirmation.
  std::string confirmation = answer.substr(connect + 9);
  for (;;) {
    // A deletion is confirmed by "NO CARRIER", a write by a final result.
    if (vcard.empty() && confirmation.find("NO CARRIER") != std::string::npos) return 1;
    if (!vcard.empty()) {
      if (const int final = CheckResult(confirmation); final != 0) return final;
    }
    // Bounds the wait on a phone that keeps sending without ever confirming.
    if (confirmation.size() > 4096) return 2;
    std::uint32_t got = 0;
    if (ReadRaw(piece, sizeof piece, &got) == 0 || got == 0) return 0;
    confirmation.append(piece, got);
  }
}

}  // namespace dravinsel
