/*
 * Defines plain data shared by the phone book, the dial calls and the error texts; there is no
 * code to run. RASDIALPARAMSA has room for the name of an entry whose settings are a RASENTRYA,
 * and HRASCONN is the handle by which a connection is listed in RASCONNA. The larger records begin
 * with dwSize, which must be set before it can tell a callee which form or size it was given. The
 * static_asserts stop the build when a change moves a form boundary of the entry or alters the
 * size of the dial parameters.
 */
#pragma once
// The dial-up networking records and numbers in the shape the connection
// manager's dial-up wrappers use them: the phone-book entry (RASENTRYA,
// handled in zero-filled buffers of up to 4840 bytes, its form told by
// dwSize: 1768 for Windows 9x and NT 4, 2088 for Windows 2000, 2884 from
// XP on), the dial parameters, the connection list, status and statistics,
// the connection states of the "RasDialEvent" notifications, and the error
// numbers 600 to 799.
//
// The layouts are this platform's own; what callers rely on is the size of
// each form, the field names and that every field a form holds lies within
// its size.
#include <cstddef>
#include <cstdint>

namespace plat::ras {

// These sizes are both the accepted values of dwSize and the byte counts copied between a caller
// and the stored record, so they must stay equal to the offsets asserted below RASENTRYA.
inline constexpr std::uint32_t kEntrySize9x = 1768;
inline constexpr std::uint32_t kEntrySize2000 = 2088;
inline constexpr std::uint32_t kEntrySizeXp = 2884;
inline constexpr std::size_t kEntryBufferSize = 4840;

// The limits leave out the terminator; the records declare their arrays one longer. A name of 256
// characters thus fills a field of 257 bytes.
inline constexpr std::size_t kMaxEntryName = 256;
inline constexpr std::size_t kMaxPhoneNumber = 128;
inline constexpr std::size_t kMaxDeviceType = 16;
inline constexpr std::size_t kMaxDeviceName = 128;
inline constexpr std::size_t kMaxUserName = 256;
inline constexpr std::size_t kMaxPassword = 256;
inline constexpr std::size_t kMaxDomain = 15;

// Made of bytes, so it has alignment 1 and no padding; the five in RASENTRYA take exactly 20
// bytes.
struct RasIpAddr {
  std::uint8_t a, b, c, d;
};

// The phone book stores this record byte for byte, so the order and width of its fields are a
// storage format as well as an interface. Reordering or resizing a field would make entries
// already stored read wrongly, even if the total size and the asserts still held.
struct RASENTRYA {
  std::uint32_t dwSize;
  std::uint32_t dwfOptions;
  std::uint32_t dwCountryID;
  std::uint32_t dwCountryCode;
  char szAreaCode[11];
  // At offset 27, right after the 11 bytes of szAreaCode. Its 129 bytes end at 156, a multiple of
  // 4, so dwAlternateOffset follows without padding.
  char szLocalPhoneNumber[kMaxPhoneNumber + 1];
  std::uint32_t dwAlternateOffset;
  RasIpAddr ipaddr;
  RasIpAddr ipaddrDns;
  RasIpAddr ipaddrDnsAlt;
  RasIpAddr ipaddrWins;
  RasIpAddr ipaddrWinsAlt;
  std::uint32_t dwFrameSize;
  std::uint32_t dwfNetProtocols;
  std::uint32_t dwFramingProtocol;
  char szScript[260];
  char szAutodialDll[260];
  char szAutodialFunc[260];
  char szDeviceType[kMaxDeviceType + 1];
  char szDeviceName[kMaxDeviceName + 1];
  char szX25PadType[33];
  char szX25Address[201];
  char szX25Facilities[201];
  char szX25UserData[201];
  // The text before this ends at byte 1754, so the compiler adds two bytes of padding and this
  // field starts at 1756. The three numbers from here on bring the first form to 1768.
  std::uint32_t dwChannels;
  std::uint32_t dwReserved1;
  std::uint32_t dwReserved2;
  // Windows 2000 and later.
  std::uint32_t dwSubEntries;
  std::uint32_t dwDialMode;
  std::uint32_t dwDialExtraPercent;
  std::uint32_t dwDialExtraSampleSeconds;
  std::uint32_t dwHangUpExtraPercent;
  std::uint32_t dwHangUpExtraSampleSeconds;
  std::uint32_t dwIdleDisconnectSeconds;
  std::uint32_t dwType;
  std::uint32_t dwEncryptionType;
  std::uint32_t dwCustomAuthKey;
  std::uint8_t guidId[16];
  // Fills the second form to its full size: ten 4-byte numbers and the 16 bytes of guidId make 56,
  // which leaves 264 of the 320 bytes between 1768 and 2088. A new field for this form must come
  // out of this space, with the 56 raised to match.
  std::uint8_t reserved2000[kEntrySize2000 - kEntrySize9x - 56];
  // XP and later.
  std::uint32_t dwfOptions2;
  std::uint32_t dwfOptions3;
  // Takes what the two option words leave of the third form: 2884 - 2088 - 8 = 788 bytes.
  std::uint8_t reservedXp[kEntrySizeXp - kEntrySize2000 - 8];
};
// Copying a prefix of dwSize bytes is correct only while each later form starts exactly where the
// one before it ends; these checks hold that.
static_assert(offsetof(RASENTRYA, dwSubEntries) == kEntrySize9x);
static_assert(offsetof(RASENTRYA, dwfOptions2) == kEntrySize2000);
static_assert(sizeof(RASENTRYA) == kEntrySizeXp);

// dwfOptions
inline constexpr std::uint32_t RASEO_SpecificIpAddr = 0x2;
// Each option is a single bit, so options are joined with | and tested with &: 0x4 and 0x10
// together give 0x14.
inline constexpr std::uint32_t RASEO_SpecificNameServers = 0x4;
inline constexpr std::uint32_t RASEO_IpHeaderCompression = 0x8;
inline constexpr std::uint32_t RASEO_RemoteDefaultGateway = 0x10;
inline constexpr std::uint32_t RASEO_ModemLights = 0x100;
inline constexpr std::uint32_t RASEO_SwCompression = 0x200;
inline constexpr std::uint32_t RASEO_RequireEncryptedPw = 0x400;
inline constexpr std::uint32_t RASEO_RequireMsEncryptedPw = 0x800;
inline constexpr std::uint32_t RASEO_RequireDataEncryption = 0x1000;
inline constexpr std::uint32_t RASEO_RequireEAP = 0x20000;
inline constexpr std::uint32_t RASEO_RequirePAP = 0x40000;
inline constexpr std::uint32_t RASEO_RequireSPAP = 0x80000;
inline constexpr std::uint32_t RASEO_Custom = 0x100000;
inline constexpr std::uint32_t RASEO_RequireCHAP = 0x8000000;
inline constexpr std::uint32_t RASEO_RequireMsCHAP = 0x10000000;
inline constexpr std::uint32_t RASEO_RequireMsCHAP2 = 0x20000000;
inline constexpr std::uint32_t RASEO_RequireW95MSCHAP = 0x40000000;
// dwEncryptionType
inline constexpr std::uint32_t ET_None = 0;
// These are alternatives, not bits. ET_Optional (3) equals 1 | 2, so a test with & would take it
// for ET_Require; compare with ==.
inline constexpr std::uint32_t ET_Require = 1;
inline constexpr std::uint32_t ET_RequireMax = 2;
inline constexpr std::uint32_t ET_Optional = 3;
// dwfOptions2
inline constexpr std::uint32_t RASEO2_DontNegotiateMultilink = 0x4;
// The bits of dwfOptions2 are numbered apart from those of dwfOptions: 0x4 is
// RASEO2_DontNegotiateMultilink here and RASEO_SpecificNameServers there, so a constant must be
// used with its own field.
inline constexpr std::uint32_t RASEO2_Internet = 0x20;
inline constexpr std::uint32_t RASEO2_UseGlobalDeviceSettings = 0x80;
// dwfNetProtocols, dwFramingProtocol
inline constexpr std::uint32_t RASNP_Ip = 4;
inline constexpr std::uint32_t RASFP_Ppp = 1;

// The text fields are all of char arrays and end at byte 1049; the three reserved bytes round that
// up to 1052, so no hidden padding is left. The password lies here in plain text, so a copy of the
// record is a copy of the password.
struct RASDIALPARAMSA {
  std::uint32_t dwSize;
  char szEntryName[kMaxEntryName + 1];
  char szPhoneNumber[kMaxPhoneNumber + 1];
  char szCallbackNumber[kMaxPhoneNumber + 1];
  char szUserName[kMaxUserName + 1];
  char szPassword[kMaxPassword + 1];
  char szDomain[kMaxDomain + 1];
  std::uint8_t reserved[3];
};
static_assert(sizeof(RASDIALPARAMSA) == 1052);

struct RASDIALEXTENSIONS {
  std::uint32_t dwSize;
  std::uint32_t dwfOptions;
  void* hwndParent;
  std::uintptr_t reserved;
};

using HRASCONN = void*;

// The handle is a pointer, so the size depends on the build: 424 bytes with 8-byte pointers, 412
// with 4-byte ones. Step through an array of these with sizeof, not a fixed number.
struct RASCONNA {
  std::uint32_t dwSize;
  HRASCONN hrasconn;
  char szEntryName[kMaxEntryName + 1];
  char szDeviceType[kMaxDeviceType + 1];
  char szDeviceName[kMaxDeviceName + 1];
};

// Connection states (RASCONNSTATE).
inline constexpr std::uint32_t RASCS_OpenPort = 0;
// The numbers follow the order of a dial but have gaps, from 5 to 14 and from 14 to 8192, so they
// cannot serve as indexes or be counted up.
inline constexpr std::uint32_t RASCS_PortOpened = 1;
inline constexpr std::uint32_t RASCS_ConnectDevice = 2;
inline constexpr std::uint32_t RASCS_DeviceConnected = 3;
inline constexpr std::uint32_t RASCS_AllDevicesConnected = 4;
inline constexpr std::uint32_t RASCS_Authenticate = 5;
inline constexpr std::uint32_t RASCS_Authenticated = 14;
// 0x2000 is 8192 and the next value 8193. Both have the bit 0x2000, which none of the states above
// has.
inline constexpr std::uint32_t RASCS_Connected = 0x2000;
inline constexpr std::uint32_t RASCS_Disconnected = 0x2001;

struct RASCONNSTATUSA {
  std::uint32_t dwSize;
  std::uint32_t rasconnstate;
  std::uint32_t dwError;
  char szDeviceType[kMaxDeviceType + 1];
  char szDeviceName[kMaxDeviceName + 1];
};

// Fifteen 4-byte numbers, 60 bytes in all. A field holds at most 4,294,967,295, which for the
// duration in milliseconds is about 49.7 days.
struct RAS_STATS {
  std::uint32_t dwSize;
  std::uint32_t dwBytesXmited;
  std::uint32_t dwBytesRcved;
  std::uint32_t dwFramesXmited;
  std::uint32_t dwFramesRcved;
  std::uint32_t dwCrcErr;
  std::uint32_t dwTimeoutErr;
  std::uint32_t dwAlignmentErr;
  std::uint32_t dwHardwareOverrunErr;
  std::uint32_t dwFramingErr;
  std::uint32_t dwBufferOverrunErr;
  std::uint32_t dwCompressionRatioIn;
  std::uint32_t dwCompressionRatioOut;
  std::uint32_t dwBps;
  std::uint32_t dwConnectDuration;  // milliseconds
};

// The notifier of an asynchronous dial: a window that gets the registered
// message "RasDialEvent" (wParam the state, lParam the error).
inline constexpr std::uint32_t kNotifierWindow = 0xFFFFFFFFu;
inline constexpr const char* kDialEventName = "RasDialEvent";
// 52429 in decimal. It lies in the range 0xC000 to 0xFFFF that Windows uses for registered
// messages, away from the numbers of ordinary window messages.
inline constexpr std::uint32_t kDialEventFallback = 0xCCCD;

// Error numbers.
namespace raserr {
// The three numbers below 600 are general Windows system errors; ErrorText knows them only because
// its table has rows for them.
inline constexpr std::uint32_t InvalidHandle = 6;
inline constexpr std::uint32_t InvalidName = 123;
inline constexpr std::uint32_t AlreadyExists = 183;
inline constexpr std::uint32_t PortAlreadyOpen = 602;
inline constexpr std::uint32_t BufferTooSmall = 603;
inline constexpr std::uint32_t BufferInvalid = 610;
inline constexpr std::uint32_t CannotFindEntry = 623;
inline constexpr std::uint32_t InvalidSize = 632;
inline constexpr std::uint32_t DeviceInUse = 633;
inline constexpr std::uint32_t UserDisconnection = 631;
// The same number as DeviceInUse. Both names cannot be cases of one switch, and the error text for
// 633 is shared.
inline constexpr std::uint32_t PortNotAvailable = 633;
inline constexpr std::uint32_t UnrecognizedResponse = 652;
inline constexpr std::uint32_t Disconnection = 668;
inline constexpr std::uint32_t LineBusy = 676;
inline constexpr std::uint32_t NoAnswer = 678;
inline constexpr std::uint32_t NoCarrier = 679;
inline constexpr std::uint32_t NoDialTone = 680;
inline constexpr std::uint32_t DeviceNotResponding = 692;
inline constexpr std::uint32_t CannotFindDevice = 707;
// The table in RasErrors.cpp writes 691, 718, 720 and 734 as plain numbers, so a change to one of
// those constants must be made there too.
inline constexpr std::uint32_t AuthenticationFailure = 691;
inline constexpr std::uint32_t PppTimeout = 718;
inline constexpr std::uint32_t PppNoProtocols = 720;
inline constexpr std::uint32_t LinkHelperMissing = 731;
inline constexpr std::uint32_t LinkNotMade = 733;
// The machine's TUN device (/dev/net/tun) is not open to this user.
inline constexpr std::uint32_t LinkDeviceClosed = 761;
inline constexpr std::uint32_t PppLcpTerminated = 734;
inline constexpr std::uint32_t NoRequiredEncryption = 742;
}  // namespace raserr

}  // namespace plat::ras
