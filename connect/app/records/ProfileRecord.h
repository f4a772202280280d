#pragma once
// The connection profile record (CONNPROFILE, 4752 bytes) and the application
// shortcut record (SHORTCUTINFO, 604 bytes): fixed byte images of 32-bit
// little-endian integers and NUL-terminated ANSI texts. The image is the
// stored format (registry values, ".nuvgprs" and ".nuvlnk" files, the
// deployer's and the uninstaller's reads), so every offset below is part of
// the format and is checked at compile time; reserved fields are kept as
// they are by every copy, conversion and store.
//
// Older programs stored shorter profiles; a stored profile is recognised by
// its length alone (IsStoredProfileLength) and ConvertProfile turns every
// such length into a current record. Any other length is no profile.
//
// The texts are fixed arrays that a stored record may fill to the last byte
// without a terminator: read them through ProfileText(), never as C strings.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace nuvgprs {

// Connection kinds (CONNPROFILE::dwType).
inline constexpr std::uint32_t kProfileGprs = 0;
inline constexpr std::uint32_t kProfileGsmData = 1;
inline constexpr std::uint32_t kProfileCdma = 2;
inline constexpr std::uint32_t kProfileWlan = 3;

struct CONNPROFILE {
  // Packet-data quality of service (release 97), kind 0, offset 2180.
  struct GprsQos {
    std::uint32_t dwQosMinMean;
    std::uint32_t dwQosMinDelay;
    std::uint32_t dwQosReqMean;
    std::uint32_t dwQosReqDelay;
    std::uint32_t dwQosMinPrecedence;
    std::uint32_t dwQosMinReliability;
    std::uint32_t dwQosReqPrecedence;
    std::uint32_t dwQosReqReliability;
    std::uint32_t dwQosMinPeak;
    std::uint32_t dwQosReqPeak;
  };
  // The wireless LAN block, kind 3, offset 2180.
  struct Wlan {
    std::uint32_t dwNetAttr1;
    std::uint32_t dwNetAttr2;
    std::uint32_t dwLinkSpeed;  // units of 100 bit/s
    std::uint32_t dwChannel;
    std::uint32_t bWepEnabled;
    std::uint32_t dwWepKeyLength;  // 5 or 13
    char szWepKey1[32];            // the four keys are secrets
    char szWepKey2[32];
    char szWepKey3[32];
    char szWepKey4[32];
    std::uint32_t dwWepKeyIndex;
    std::uint32_t bIpSettings;
    std::uint32_t bDhcp;
    char szIpAddress[32];
    char szSubnetMask[32];
    char szDns[36];
    char szGateway[36];
    std::uint32_t bUserDefined;
  };
  // UMTS quality of service (release 99): each pair is minimum, requested.
  struct UmtsQos {
    std::uint32_t dwTrafficClass[2];
    std::uint32_t dwMaxBitrateUl[2];
    std::uint32_t dwMaxBitrateDl[2];
    std::uint32_t dwGuaranteedBitrateUl[2];
    std::uint32_t dwGuaranteedBitrateDl[2];
    std::uint32_t dwDeliveryOrder[2];
    std::uint32_t dwMaxSduSize[2];
    char szSduErrorRatio[2][10];
    char szResidualBer[2][10];
    std::uint32_t dwDeliveryErroneousSdu[2];
    std::uint32_t dwTransferDelay[2];
    std::uint32_t dwTrafficHandlingPriority[2];
  };

  std::uint32_t dwType;
  char szName[64];
  char szComment[252];
  std::uint32_t dwReserved1;
  char szUserName[64];
  char szPassword[64];  // a secret
  char szDomain[64];
  char szInitCommands[256];
  std::uint32_t bReadOnly;
  char szFallback[64];
  char szProxyAddress[256];
  std::uint32_t dwProxyPort;
  char szReserved2[256];
  std::uint32_t dwReserved3;
  char szReserved3[256];
  std::uint32_t dwReserved4;
  char szReserved4[256];
  std::uint32_t dwReserved5;
  char szReserved5[256];
  std::uint32_t dwReserved6;
  std::uint32_t bAskCredentials;
  std::uint32_t dwModemAuth;
  union {
    char szAPN[32];               // kind 0
    std::uint32_t dwDataCallType;  // kind 1: 0 analogue, 1 digital
    char szSSID[32];              // kind 3
  };
  union {
    GprsQos qos;  // kind 0
    Wlan wlan;    // kind 3
  };
  std::uint8_t unused1[4196 - 2484];
  UmtsQos umts;
  std::uint8_t unused2[4708 - 4316];
  // Security block of the phone-book entry (kinds 0, 1, 2).
  std::uint32_t bCustomAuth;
  std::uint32_t bRequireDataEncryption;
  std::uint32_t dwEncryptionType;
  std::uint32_t bRequireEAP;
  std::uint32_t bRequirePAP;
  std::uint32_t bRequireSPAP;
  std::uint32_t bRequireCHAP;
  std::uint32_t bRequireMsCHAP;
  std::uint32_t bRequireMsCHAP2;
  std::uint32_t bRequireW95MSCHAP;
  std::uint32_t bNegotiateMultilink;
};

struct SHORTCUTINFO {
  std::uint32_t dwType;  // 0 program, 1 browser, 2 mail, 3 help; above 3 a companion program
  char szName[260];
  char szTarget[260];
  char szProfile[64];  // "<default_nuv>": the default profile
  std::uint32_t bUseProfile;
  std::int32_t nIconId;
  std::uint32_t bBuiltIn;
  std::int32_t nSortKey;
};

inline constexpr std::size_t kProfileSize = 4752;
inline constexpr std::size_t kShortCutSize = 604;
inline constexpr std::string_view kDefaultProfileToken = "<default_nuv>";

static_assert(sizeof(CONNPROFILE) == kProfileSize);
static_assert(sizeof(SHORTCUTINFO) == kShortCutSize);
static_assert(offsetof(CONNPROFILE, szComment) == 68 && offsetof(CONNPROFILE, dwReserved1) == 320);
static_assert(offsetof(CONNPROFILE, szPassword) == 388 && offsetof(CONNPROFILE, szInitCommands) == 516);
static_assert(offsetof(CONNPROFILE, bReadOnly) == 772 && offsetof(CONNPROFILE, szProxyAddress) == 840);
static_assert(offsetof(CONNPROFILE, dwProxyPort) == 1096 && offsetof(CONNPROFILE, dwReserved6) == 2136);
static_assert(offsetof(CONNPROFILE, bAskCredentials) == 2140 && offsetof(CONNPROFILE, szAPN) == 2148);
static_assert(offsetof(CONNPROFILE, qos) == 2180 && offsetof(CONNPROFILE, umts) == 4196);
static_assert(offsetof(CONNPROFILE, bCustomAuth) == 4708 && offsetof(CONNPROFILE, bNegotiateMultilink) == 4748);
static_assert(offsetof(CONNPROFILE::Wlan, dwWepKeyLength) == 20 && offsetof(CONNPROFILE::Wlan, dwWepKeyIndex) == 152);
static_assert(offsetof(CONNPROFILE::Wlan, bIpSettings) == 156 && offsetof(CONNPROFILE::Wlan, bUserDefined) == 300);
static_assert(offsetof(CONNPROFILE::UmtsQos, szSduErrorRatio) == 56 && offsetof(CONNPROFILE::UmtsQos, dwDeliveryErroneousSdu) == 96);
static_assert(offsetof(SHORTCUTINFO, szProfile) == 524 && offsetof(SHORTCUTINFO, nSortKey) == 600);

// Offsets of the wireless blocks that a profile file carries in its trailer.
inline constexpr std::size_t kWlanKeysOffset = 2200;  // key length .. key index, 136 bytes
inline constexpr std::size_t kWlanKeysSize = 136;
inline constexpr std::size_t kWlanIpOffset = 2336;  // IP flags .. DNS server, 144 bytes
inline constexpr std::size_t kWlanIpSize = 144;

// The lengths a stored profile may have, shortest first.
inline constexpr std::size_t kStoredProfileLengths[] = {588, 912, 2212, 2220, 4196, 4708, 4752};
[[nodiscard]] bool IsStoredProfileLength(std::size_t length) noexcept;

// A text field up to its NUL, or all of it when it has none.
template <std::size_t N>
[[nodiscard]] std::string_view ProfileText(const char (&field)[N]) noexcept {
  std::size_t n = 0;
  while (n < N && field[n] != '\0') ++n;
  return {field, n};
}
// Fills the field with `text` cut to N-1 bytes and zeroes the rest.
void SetProfileText(char* field, std::size_t size, std::string_view text) noexcept;
template <std::size_t N>
void SetProfileText(char (&field)[N], std::string_view text) noexcept {
  SetProfileText(field, N, text);
}

// A new record: zero, then the security and UMTS QoS defaults.
void InitProfile(CONNPROFILE& profile) noexcept;
// The fields of the source's kind into a zeroed destination (the wireless
// keys, IP settings and bUserDefined travel in the file trailer instead).
void CopyProfile(CONNPROFILE& destination, const CONNPROFILE& source) noexcept;
// False when the length is not one of kStoredProfileLengths; the record is
// then left untouched.
[[nodiscard]] bool ConvertProfile(std::span<const std::uint8_t> stored, CONNPROFILE& profile) noexcept;

// The list order: kind 0 first, then by name (ProfileNameCompare).
[[nodiscard]] int CompareProfilesForList(const CONNPROFILE& a, const CONNPROFILE& b) noexcept;
// By sort key (signed), then by name.
[[nodiscard]] int CompareShortCuts(const SHORTCUTINFO& a, const SHORTCUTINFO& b) noexcept;
// The names' order as the Windows programs listed them: letters compared
// without regard to case first, a lower-case letter before its capital
// when that is the only difference.
[[nodiscard]] int ProfileNameCompare(std::string_view a, std::string_view b) noexcept;

// The phone-book entry's option words and encryption type that a profile's
// security block sets.
inline constexpr std::uint32_t kRaseoRequireDataEncryption = 0x00001000;
inline constexpr std::uint32_t kRaseoCustom = 0x00100000;
inline constexpr std::uint32_t kRaseoRequireEAP = 0x00020000;
inline constexpr std::uint32_t kRaseoRequirePAP = 0x00040000;
inline constexpr std::uint32_t kRaseoRequireSPAP = 0x00080000;
inline constexpr std::uint32_t kRaseoRequireCHAP = 0x08000000;
inline constexpr std::uint32_t kRaseoRequireMsCHAP = 0x10000000;
inline constexpr std::uint32_t kRaseoRequireMsCHAP2 = 0x20000000;
inline constexpr std::uint32_t kRaseoRequireW95MSCHAP = 0x40000000;
inline constexpr std::uint32_t kRaseo2DontNegotiateMultilink = 0x00000004;

struct EntrySecurity {
  std::uint32_t dwfOptions = 0;
  std::uint32_t dwfOptions2 = 0;
  std::uint32_t dwEncryptionType = 0;
};
void ApplySecurityFlags(const CONNPROFILE& profile, EntrySecurity& entry) noexcept;
void ApplyMultilinkFlag(const CONNPROFILE& profile, EntrySecurity& entry) noexcept;

// The 32-bit little-endian word at `offset` of a stored image (which must
// hold it).
[[nodiscard]] inline std::uint32_t StoredWord(std::span<const std::uint8_t> bytes, std::size_t offset) noexcept {
  return static_cast<std::uint32_t>(bytes[offset]) | static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[offset + 2]) << 16 | static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

// The record's byte image (the stored form).
[[nodiscard]] std::span<const std::uint8_t> ProfileBytes(const CONNPROFILE& profile) noexcept;
[[nodiscard]] std::span<const std::uint8_t> ShortCutBytes(const SHORTCUTINFO& shortcut) noexcept;

}  // namespace nuvgprs
