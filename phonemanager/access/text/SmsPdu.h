#pragma once
// SMS PDUs in the PDU mode of the short-message commands: the SMS-SUBMIT that
// "+CMGS" and "+CMGW" carry, and the SMS-DELIVER, stored SMS-SUBMIT and
// SMS-STATUS-REPORT that "+CMGL", "+CMGR" and "+CDS" deliver. A PDU is a
// service-centre address part followed by the TPDU, written as hexadecimal
// text (see HexText.h for how it is read).
//
// The user-data header is not built here: prepared user data (concatenation
// and EMS elements, from the SMS/EMS codec) goes out unchanged.
//
// Decoding reads a PDU that anyone could have sent to the phone. Every
// length (service-centre part, address, TP-UDL, user-data header) is checked
// against the octets present; a PDU that ends early is incomplete (false),
// and nothing is ever read past its end or written past a record's limits.
// Decoded records hold UTC: time stamps are corrected by their time zone
// (sign in bit 3 of the zone's first semi-octet), years 00-99 are 2000-2099
// (a year before 2003, which only a phone with an unset clock sends, is
// replaced by the current local year), and an invalid date gives the current
// time. The alphabet follows the data coding groups: default alphabet, 8-bit
// data (copied as bytes) and UCS-2 (converted to the ANSI page, '?' for what
// it lacks). The header of a message with TP-UDHI is not part of its text.
//
// Status reports are "received" only for a TP-ST of 0x00-0x1F (transaction
// completed); every other status gives the "not delivered" sentence.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "phonemanager/access/text/RawMessageRecord.h"

namespace dravinsel {

struct SubmitPduRequest {
  std::string_view destination;    // as given: the dial characters are kept, "+" makes it international
  std::string_view serviceCentre;  // empty: the phone's own centre
  // Default-alphabet codes (one per byte; 0xFF stands for code 0), ANSI text
  // to go as UCS-2, or prepared user data.
  std::string_view payload;
  bool prepared = false;
  std::uint8_t preparedUdl = 0;    // TP-UDL of prepared user data
  bool unicode = false;            // UCS-2 data coding (also with prepared data)
  std::uint8_t validity = 0xFF;    // TP-VP, relative format
  bool reportRequested = false;
  int messageClass = -1;           // -1 none, 0-3
  std::size_t maxSeptets = 160;    // the single-message limits
  std::size_t maxOctets = 140;
};

struct SubmitPdu {
  std::string hex;               // the whole PDU, upper-case
  unsigned tpduLength = 0;       // octets without the service-centre part (for "+CMGS=%u")
};

// Builds an SMS-SUBMIT. Nothing for a destination or service centre of more
// than 20 dial characters, which no address can hold. A 7-bit text is cut to
// maxSeptets (never between an escape and its follower), a Unicode text to
// maxOctets / 2 characters, prepared data to 140 octets.
[[nodiscard]] std::optional<SubmitPdu> BuildSubmitPdu(const SubmitPduRequest& request);

// Decodes the PDU line behind a "+CMGL:" or "+CMGR:" header (up to the first
// CR, LF or end) into the record. True when the message was decoded
// completely. A DELIVER whose address runs past the PDU, and a status report
// that does not decode, set the record's status to RawMessageRecord::kDropped.
[[nodiscard]] bool DecodePdu(std::string_view pduText, RawMessageRecord& record);

// Decodes an SMS-STATUS-REPORT PDU; `clear` empties the record first. True
// when it was complete (TP-ST present). The record's text becomes the report
// sentence.
[[nodiscard]] bool DecodeStatusReport(std::string_view pduText, RawMessageRecord& record, bool clear);

// The report sentences, with the service-centre date and time, the recipient
// and the discharge date and time.
inline constexpr std::uint32_t kStatusReportReceivedId = 32887;
inline constexpr std::uint32_t kStatusReportNotDeliveredId = 32888;
inline constexpr std::string_view kStatusReportReceived = "Message dated %s %s\rSent to %s\r\rRECEIVED on %s %s";
inline constexpr std::string_view kStatusReportNotDelivered =
    "Message dated %s %s\rSent to %s\r\rNOT DELIVERED on %s %s";

// Semi-octets of a number: digits, '*' (0xA) and '#' (0xB), low nibble
// first, an odd count padded with 0xF. Other characters are skipped.
[[nodiscard]] std::vector<std::uint8_t> EncodeSemiOctets(std::string_view digits);

// The two characters at the cursor as a swapped decimal pair (units first),
// the cursor moved behind them; a non-digit counts 0.
[[nodiscard]] int ReadSwappedDecimal(std::string_view& cursor);

// The date (long form, the process's locale) and time (24 hours) of a UTC
// file time, as the report sentences show them.
[[nodiscard]] std::string FormatReportDate(plat::FileTime time);
[[nodiscard]] std::string FormatReportTime(plat::FileTime time);

}  // namespace dravinsel
