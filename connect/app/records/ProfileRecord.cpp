/*
 * Fills, converts, copies and orders the profile and shortcut records, and carries a profile's
 * security settings into a phone-book entry. Conversion starts from InitProfile, so whatever an
 * older record lacks keeps its default. Texts set one by one go through SetProfileText, which ends
 * them and zeroes the rest of the field, because ProfileBytes and ShortCutBytes expose whole
 * records as raw bytes.
 */
#include "connect/app/records/ProfileRecord.h"

#include <algorithm>
#include <cstring>

#include "platform/text/CaseMapping.h"

namespace nuvgprs {
namespace {

// Offsets of the older stored layouts (the record grew at its end, but the
// first versions kept the access point name and QoS words near the start).
constexpr std::size_t kOldKindField = 516;  // APN text[32] (kind 0) or data call type (kind 1)
constexpr std::size_t kOldQos = 548;
// The ten QoS words from 548 end here, and so does the shortest stored record, of 588 bytes.
constexpr std::size_t kOldInit = 588;
constexpr std::size_t kOldReadOnly = 844;
constexpr std::size_t kOldFallback = 848;
// A 912-byte record ends here; the fields from this offset on need at least 2212 bytes.
constexpr std::size_t kOldProxy = 912;
constexpr std::size_t kOldProxyPort = 1168;
constexpr std::size_t kOldReserved2 = 1172;
constexpr std::size_t kOldReservedWord3 = 1428;
constexpr std::size_t kOldReserved3 = 1432;
constexpr std::size_t kOldReservedWord4 = 1688;
constexpr std::size_t kOldReserved4 = 1692;
constexpr std::size_t kOldAskCredentials = 1948;
constexpr std::size_t kOldReserved5 = 1952;
constexpr std::size_t kOldReservedWord6 = 2208;
// Only in records of 2220 bytes; one of 2212 ends just before this word.
constexpr std::size_t kOldReservedWord5 = 2212;
constexpr std::size_t kOldModemAuth = 2216;

template <std::size_t N>
void ReadStoredText(std::span<const std::uint8_t> stored, std::size_t offset, char (&field)[N]) {
  // Reads N bytes without a check, so the caller must have tested the record's length. A text that
  // fills all N bytes loses its last character to the NUL.
  SetProfileText(field, std::string_view(reinterpret_cast<const char*>(stored.data() + offset), N));
}

template <std::size_t N>
void CopyProfileText(char (&destination)[N], const char (&source)[N]) {
  // Set anew instead of copied as bytes, so leftovers behind the NUL don't travel along.
  SetProfileText(destination, ProfileText(source));
}

}  // namespace

bool IsStoredProfileLength(std::size_t length) noexcept {
  return std::find(std::begin(kStoredProfileLengths), std::end(kStoredProfileLengths), length) !=
         std::end(kStoredProfileLengths);
}

void SetProfileText(char* field, std::size_t size, std::string_view text) noexcept {
  if (size == 0) return;
  // A text from a stored record may run to the field's end without a NUL.
  const std::size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  // One byte is kept for the NUL: a field of 4 takes "abcdef" as "abc". The memset that follows
  // therefore has at least one byte to clear. `text` must not overlap the field.
  const std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(field, text.data(), n);
  std::memset(field + n, 0, size - n);
}

void InitProfile(CONNPROFILE& p) noexcept {
  // Clears padding as well, then sets just the defaults that aren't zero.
  std::memset(&p, 0, sizeof p);
  p.dwEncryptionType = 3;
  p.bRequirePAP = p.bRequireSPAP = p.bRequireCHAP = p.bRequireMsCHAP = p.bRequireMsCHAP2 = 1;
  p.umts.dwTrafficClass[0] = 3;
  p.umts.dwTrafficClass[1] = 4;
  p.umts.dwDeliveryOrder[1] = 2;
  p.umts.dwDeliveryErroneousSdu[0] = 2;
  p.umts.dwDeliveryErroneousSdu[1] = 3;
  for (int i = 0; i < 2; ++i) {
    SetProfileText(p.umts.szSduErrorRatio[i], "0E0");
    SetProfileText(p.umts.szResidualBer[i], "0E0");
  }
}

void CopyProfile(CONNPROFILE& d, const CONNPROFILE& s) noexcept {
  // The two records must be different objects, since this would wipe the source. Fields of the
  // kinds a profile doesn't have stay zero.
  std::memset(&d, 0, sizeof d);
  d.dwType = s.dwType;
  d.dwReserved1 = s.dwReserved1;
  CopyProfileText(d.szName, s.szName);
  CopyProfileText(d.szComment, s.szComment);
  CopyProfileText(d.szUserName, s.szUserName);
  CopyProfileText(d.szPassword, s.szPassword);
  CopyProfileText(d.szDomain, s.szDomain);
  CopyProfileText(d.szFallback, s.szFallback);
  CopyProfileText(d.szInitCommands, s.szInitCommands);
  CopyProfileText(d.szProxyAddress, s.szProxyAddress);
  CopyProfileText(d.szReserved2, s.szReserved2);
  CopyProfileText(d.szReserved3, s.szReserved3);
  CopyProfileText(d.szReserved4, s.szReserved4);
  CopyProfileText(d.szReserved5, s.szReserved5);
  d.bReadOnly = s.bReadOnly;
  d.dwProxyPort = s.dwProxyPort;
  d.dwReserved3 = s.dwReserved3;
  d.dwReserved4 = s.dwReserved4;
  d.dwReserved5 = s.dwReserved5;
  d.dwReserved6 = s.dwReserved6;
  d.bAskCredentials = s.bAskCredentials;
  d.dwModemAuth = s.dwModemAuth;
  // Copies everything from bCustomAuth to the record's end in one piece. A field added behind it
  // is carried over by itself; one added before it needs its own line above.
  std::memcpy(&d.bCustomAuth, &s.bCustomAuth, kProfileSize - offsetof(CONNPROFILE, bCustomAuth));
  switch (s.dwType) {
    case kProfileGprs:
      CopyProfileText(d.szAPN, s.szAPN);
      d.qos = s.qos;
      d.umts = s.umts;
      break;
    case kProfileGsmData:
      d.dwDataCallType = s.dwDataCallType;
      break;
    case kProfileWlan:
      CopyProfileText(d.szSSID, s.szSSID);
      // The other wlan members aren't copied here, which is why FormatProfileFile takes the keys
      // and the IP block from its own `original`.
      d.wlan.dwNetAttr1 = s.wlan.dwNetAttr1;
      d.wlan.dwNetAttr2 = s.wlan.dwNetAttr2;
      d.wlan.dwLinkSpeed = s.wlan.dwLinkSpeed;
      d.wlan.dwChannel = s.wlan.dwChannel;
      d.wlan.bWepEnabled = s.wlan.bWepEnabled;
      break;
    default:
      break;
  }
}

bool ConvertProfile(std::span<const std::uint8_t> stored, CONNPROFILE& p) noexcept {
  const std::size_t length = stored.size();
  // Refused before `p` is touched. The offsets read below rely on the length being one of the
  // known ones.
  if (!IsStoredProfileLength(length)) return false;
  InitProfile(p);
  // A 4480-byte file, for example, holds a record of 4480 - 284 = 4196 bytes. The copy is bounded
  // by the list of accepted lengths alone, so that list must not name one longer than CONNPROFILE.
  if (length >= 4196) {
    // The current layout, whole or without its last blocks: those keep the
    // new record's defaults.
    std::memcpy(&p, stored.data(), length);
    return true;
  }
  // These first fields lie where they lie today, hence offsetof; the later ones have moved and use
  // the kOld offsets. The kind is needed before the field at 516 can be read.
  p.dwType = StoredWord(stored, offsetof(CONNPROFILE, dwType));
  ReadStoredText(stored, offsetof(CONNPROFILE, szName), p.szName);
  ReadStoredText(stored, offsetof(CONNPROFILE, szComment), p.szComment);
  p.dwReserved1 = StoredWord(stored, offsetof(CONNPROFILE, dwReserved1));
  ReadStoredText(stored, offsetof(CONNPROFILE, szUserName), p.szUserName);
  ReadStoredText(stored, offsetof(CONNPROFILE, szPassword), p.szPassword);
  ReadStoredText(stored, offsetof(CONNPROFILE, szDomain), p.szDomain);
  if (p.dwType == kProfileGprs) {
    // The bytes at 516 mean different things by kind: access point name here, data call type
    // below. Other kinds leave both at their defaults.
    ReadStoredText(stored, kOldKindField, p.szAPN);
    std::uint32_t words[10];
    for (std::size_t i = 0; i < 10; ++i) words[i] = StoredWord(stored, kOldQos + 4 * i);
    // Copies 40 bytes, so p.qos must stay at least ten words long.
    std::memcpy(&p.qos, words, sizeof words);
  } else if (p.dwType == kProfileGsmData) {
    p.dwDataCallType = StoredWord(stored, kOldKindField);
  }
  // The length tests build on each other: a 588-byte record skips all three and keeps the
  // defaults, a 912-byte one takes this block only.
  if (length >= 912) {
    ReadStoredText(stored, kOldInit, p.szInitCommands);
    p.bReadOnly = StoredWord(stored, kOldReadOnly);
    ReadStoredText(stored, kOldFallback, p.szFallback);
  }
  if (length >= 2212) {
    ReadStoredText(stored, kOldProxy, p.szProxyAddress);
    p.dwProxyPort = StoredWord(stored, kOldProxyPort);
    ReadStoredText(stored, kOldReserved2, p.szReserved2);
    p.dwReserved3 = StoredWord(stored, kOldReservedWord3);
    ReadStoredText(stored, kOldReserved3, p.szReserved3);
    p.dwReserved4 = StoredWord(stored, kOldReservedWord4);
    ReadStoredText(stored, kOldReserved4, p.szReserved4);
    p.bAskCredentials = StoredWord(stored, kOldAskCredentials);
    ReadStoredText(stored, kOldReserved5, p.szReserved5);
    p.dwReserved6 = StoredWord(stored, kOldReservedWord6);
  }
  if (length >= 2220) {
    p.dwReserved5 = StoredWord(stored, kOldReservedWord5);
    p.dwModemAuth = StoredWord(stored, kOldModemAuth);
  }
  return true;
}

int ProfileNameCompare(std::string_view a, std::string_view b) noexcept {
  // Case matters only between names that are otherwise equal.
  const int folded = plat::AnsiCompareNoCase(a, b);
  if (folded != 0) return folded;
  // Equal but for case: the first letter that differs decides, lower case
  // first, as the system's word sort lists "office" before "Office".
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] == b[i]) continue;
    // For "Office" against "office" the first letters differ and "O" isn't its own lower case, so
    // the result is 1 and "Office" comes second.
    const bool aLower = plat::AnsiCharLower(a[i]) == a[i];
    return aLower ? -1 : 1;
  }
  return 0;
}

int CompareProfilesForList(const CONNPROFILE& a, const CONNPROFILE& b) noexcept {
  const bool aGprs = a.dwType == kProfileGprs;
  const bool bGprs = b.dwType == kProfileGprs;
  // The kind goes before the name: a GPRS profile "Zeta" is listed ahead of a GSM data profile
  // "Alpha".
  if (aGprs != bGprs) return aGprs ? -1 : 1;
  return ProfileNameCompare(ProfileText(a.szName), ProfileText(b.szName));
}

int CompareShortCuts(const SHORTCUTINFO& a, const SHORTCUTINFO& b) noexcept {
  // Compared, not subtracted, so that far-apart keys can't overflow.
  if (a.nSortKey != b.nSortKey) return a.nSortKey < b.nSortKey ? -1 : 1;
  return ProfileNameCompare(ProfileText(a.szName), ProfileText(b.szName));
}

void ApplySecurityFlags(const CONNPROFILE& p, EntrySecurity& entry) noexcept {
  const struct {
    std::uint32_t value;
    std::uint32_t bit;
  } flags[] = {
      {p.bCustomAuth, kRaseoCustom},         {p.bRequireDataEncryption, kRaseoRequireDataEncryption},
      {p.bRequireEAP, kRaseoRequireEAP},     {p.bRequirePAP, kRaseoRequirePAP},
      {p.bRequireSPAP, kRaseoRequireSPAP},   {p.bRequireCHAP, kRaseoRequireCHAP},
      {p.bRequireMsCHAP, kRaseoRequireMsCHAP}, {p.bRequireMsCHAP2, kRaseoRequireMsCHAP2},
      {p.bRequireW95MSCHAP, kRaseoRequireW95MSCHAP},
  };
  // Each listed bit is set or cleared, so nothing stale remains from the entry's earlier state;
  // option bits outside the table are left as they are.
  for (const auto& flag : flags) {
    if (flag.value != 0) {
      entry.dwfOptions |= flag.bit;
    } else {
      entry.dwfOptions &= ~flag.bit;
    }
  }
  // 0, 1 and 2 pass unchanged and anything larger becomes 3, the value InitProfile sets.
  entry.dwEncryptionType = p.dwEncryptionType <= 2 ? p.dwEncryptionType : 3;
}

void ApplyMultilinkFlag(const CONNPROFILE& p, EntrySecurity& entry) noexcept {
  // The sense is reversed: the entry's bit says "don't negotiate", so a zero in the profile sets
  // it.
  if (p.bNegotiateMultilink == 0) {
    entry.dwfOptions2 |= kRaseo2DontNegotiateMultilink;
  } else {
    entry.dwfOptions2 &= ~kRaseo2DontNegotiateMultilink;
  }
}

std::span<const std::uint8_t> ProfileBytes(const CONNPROFILE& profile) noexcept {
  // A view into the caller's record, not a copy: the record must outlive the span, and a change to
  // it shows through.
  return {reinterpret_cast<const std::uint8_t*>(&profile), sizeof profile};
}

std::span<const std::uint8_t> ShortCutBytes(const SHORTCUTINFO& shortcut) noexcept {
  return {reinterpret_cast<const std::uint8_t*>(&shortcut), sizeof shortcut};
}

}  // namespace nuvgprs
