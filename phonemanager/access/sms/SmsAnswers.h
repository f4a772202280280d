#pragma once
// The answers of the short-message commands (3GPP TS 27.005), read as pure
// text in, values out, so that the answers of real phones can be tested as
// tables: storage names and masks, the "+CMGL:"/"+CMGR:" entry header and
// its PDU line, the raw user data of a listed PDU, the "+CMGS:"/"+CMSS:"/
// "+CMGW:" answers, the "+CMTI:"/"+CDSI:" indications, the "+CDS:" status
// report (PDU and text form), the text-mode listing of the CDMA modules and
// the "+CMS ERROR" texts. The guard for text-mode message bodies is here too.
//
// Everything read here comes from the phone, and a received message from
// anyone: every number is bounded, every offset into a PDU is checked
// against the octets present, and nothing is read past the text given. A
// malformed answer gives nullopt (or an empty capture), never a partial
// value that looks whole.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "phonemanager/access/text/EmsUserData.h"
#include "platform/clock/SystemTime.h"

namespace dravinsel::sms {

// Storage names by bit: bit 0 (mask 1) is the SIM memory "SM", bit 1 (mask 2)
// the phone memory "ME". An empty name is a bit the table does not know.
using StorageTable = std::array<std::string_view, 10>;
inline constexpr StorageTable kStorageNames = {"SM", "ME", "MT", "FD", "DC", "ON", "LD", "MC", "RC", "SR"};
// A phone whose phone memory is called "MT" (bits 1 and 2 both name it).
inline constexpr StorageTable kStorageNamesMt = {"SM", "MT", "MT", "FD", "DC", "ON", "LD", "MC", "RC", "SR"};
// The nine names without the status-report memory.
inline constexpr StorageTable kStorageNamesNine = {"SM", "ME", "MT", "FD", "DC", "ON", "LD", "MC", "RC", ""};

inline constexpr int kSimStorage = 1;
inline constexpr int kPhoneStorage = 2;

// The mask of a storage name (one pair of surrounding quotes removed,
// compared case-insensitively); the first bit that has the name. 0 when the
// table does not know it.
[[nodiscard]] int StorageMask(std::string_view name, const StorageTable& table = kStorageNames);
// The name of a mask: the name of its highest set bit; "SM" for a mask of 0,
// a negative mask, a bit above 9 or a bit the table leaves empty.
[[nodiscard]] std::string_view StorageName(int mask, const StorageTable& table = kStorageNames);

// The header of one "+CMGL:" entry ("<index>,<stat>,[<alpha>],<length>") or
// "+CMGR:" entry ("<stat>,[<alpha>],<length>"), with its PDU line.
struct EntryHeader {
  int index = -1;        // -1 when the text carries none ("+CMGR:")
  int status = 0;        // <stat> as the phone gave it
  int length = -1;       // <length>: TPDU octets in PDU mode; -1 when absent
  std::string_view pdu;  // the line behind the header, up to CR, LF or the end
};

// `text` starts behind the "+CMGL:" or "+CMGR:" prefix. withIndex: the
// first number is the index. Nothing when the numbers are missing or the
// header line has no line end behind it (the PDU has not arrived).
[[nodiscard]] std::optional<EntryHeader> ParseEntryHeader(std::string_view text, bool withIndex);

// The raw user data of a listed or read PDU, as the SMS/EMS codec takes it.
struct UserDataCapture {
  bool hasHeader = false;       // TP-UDHI of the first octet
  bool lengthMatches = false;   // <length> equals the TPDU octets present: the entry is whole
  bool hasBlock = false;        // the PDU reached its TP-UDL (a status report has none)
  EmsUserData block;            // TP-UDL and the octets behind it (at most 140, never more than present)
};

// Reads the TPDU of the entry, behind its service-centre part unless the
// phone lists the TPDU alone (serviceCentrePart false). The TP-UDL position
// follows the TPDU type and the address lengths; a PDU too short for it
// gives a capture without a block.
[[nodiscard]] UserDataCapture CaptureUserData(const EntryHeader& entry, bool serviceCentrePart = true);

// The decimal number behind the first "+CMGS:" (else "+CMSS:"), blanks
// skipped; nothing when neither prefix or no number is there.
[[nodiscard]] std::optional<int> ParseSendReference(std::string_view response);
// The decimal number behind "+CMGW:"; nothing when absent.
[[nodiscard]] std::optional<int> ParseWriteIndex(std::string_view response);

// "+CMTI: <mem>,<index>" (a new message) or "+CDSI: <mem>,<index>" (a new
// status report) anywhere in the text.
struct StoredIndication {
  std::string memory;      // without its quotes
  int index = 0;
  bool statusReport = false;
};
[[nodiscard]] std::optional<StoredIndication> ParseStoredIndication(std::string_view text);

// The PDU of a "+CDS:" status report in PDU mode: the line behind the first
// line end after the prefix, up to its end. Nothing without "+CDS:" or
// without a line behind it.
[[nodiscard]] std::optional<std::string_view> StatusReportPdu(std::string_view response);
// The last item of a text-mode "+CDS" line that ends with a line end
// ("+CDS: <fo>,<mr>,...,<st>"), as a number; nothing when there is no
// whole line or its last item is not a number.
[[nodiscard]] std::optional<long> TextStatusReportStatus(std::string_view response);

// Text-mode status words: "REC UNREAD"/"UREAD"/"UNREAD" 0, "REC READ"/"READ"
// 1, "STO UNSENT"/"USENT"/"UNSENT" 2, "STO SENT"/"SENT" 3, "ALL" 4; -1 for
// any other word.
[[nodiscard]] int TextModeStatus(std::string_view word);

// One entry of a text-mode "+CMGL:" listing of the CDMA modules:
// <index>,"<stat>","<number>",<skipped>,<coding>,<length> and the data on
// the next line.
struct TextModeEntry {
  int index = 0;
  int status = -1;
  std::string number;     // at most 32 characters
  int coding = 0;         // 4: big-endian UTF-16
  std::string data;       // <length> bytes of the next line (at most the bytes present, at most 320), 0xFF read as 0
};
[[nodiscard]] std::optional<TextModeEntry> ParseTextModeEntry(std::string_view textBehindPrefix);

// The bytes such an entry takes behind its prefix: the header line, its line
// end and <length> bytes of data; npos while they have not all arrived.
[[nodiscard]] std::size_t TextModeEntrySize(std::string_view textBehindPrefix);

// The time of a text-mode "+CMGR:" line: behind its second comma
// "yy/MM/dd,hh:mm:ss" (quotes allowed); years below 38 are 20yy, others
// 19yy. Nothing when the fields are not there or the date is not a date.
[[nodiscard]] std::optional<plat::SystemTime> ParseTextModeTime(std::string_view textBehindPrefix);

// The string-table id of a "+CMS ERROR" number n (23001-23022), 0 when the
// number has no text of its own.
[[nodiscard]] std::uint32_t CmsErrorTextId(int n) noexcept;

// A message body for text mode, made safe to write after the prompt: a
// Ctrl-Z would end the message early and an ESC cancel it, leaving the rest
// for the command interpreter. ESC and its follower become one '?', a lone
// ESC, a Ctrl-Z and every other control character except CR and LF become
// '?'; the program's stand-in 0xFF for the code 0 ('@' of the default
// alphabet) becomes the zero byte it stands for.
[[nodiscard]] std::string NeutraliseTextBody(std::string_view body);

// A UTF-16 (most significant byte first) body for text mode: the units
// U+001A and U+001B become '?'; the bytes 0x1A/0x1B inside other characters
// are data, counted by the length the command announces.
[[nodiscard]] std::string NeutraliseUtf16Body(std::string_view body);

}  // namespace dravinsel::sms
