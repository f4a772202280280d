#pragma once
// The simulated phone's own SMS PDU encoder and decoder (3GPP TS 23.040):
// SMS-DELIVER, SMS-SUBMIT and SMS-STATUS-REPORT, in the GSM 7-bit default
// alphabet, 8-bit data or UCS-2, with the concatenation header of long
// messages (8- and 16-bit references). It is deliberately separate from the
// product's codec: the simulator is the peer the product is tested against,
// so it must not share the product's mistakes.
//
// A PDU as it travels in the AT PDU mode (TS 27.005) is hexadecimal text: the
// service-centre address part (its first octet gives its length; "00" for
// none), then the TPDU. EncodePdu gives both the text and the TPDU length
// that +CMGL, +CMGR, +CMGS and +CMGW count.
//
// Addresses are written as text: "+4917012345" for an international number
// (type 145), "017012345" otherwise (129); a text holding a letter is an
// alphanumeric address (type 208, packed GSM). Numbers may hold '*', '#',
// 'a', 'b', 'c' (the extra BCD digits).
//
// Failure modes: EncodePdu gives nullopt when the text has no form in the
// chosen coding (GSM 7-bit) or does not fit one PDU (160 septets, 140 octets
// less the header), or an address has characters it cannot carry.
// DecodePdu gives nullopt, and the reason in *error when asked, for any PDU
// that is not well formed: odd or non-hexadecimal text, a length field
// running past the end, an unknown message type, a user data length beyond
// what the PDU holds. Nothing here throws.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nuvtest {

enum class SmsType { Deliver, Submit, StatusReport };
enum class SmsCoding { Gsm7, EightBit, Ucs2 };

// A service-centre time stamp: local time with its zone in quarter hours.
struct SmsTime {
  int year = 2000;  // 2000..2099 on the wire (two digits)
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int zoneQuarters = 0;  // -48..+56

  friend bool operator==(const SmsTime&, const SmsTime&) = default;
};

struct SmsConcat {
  unsigned reference = 0;  // 0..255, or 0..65535 with wideReference
  unsigned total = 1;
  unsigned sequence = 1;  // 1-based
  bool wideReference = false;

  friend bool operator==(const SmsConcat&, const SmsConcat&) = default;
};

struct SmsMessage {
  SmsType type = SmsType::Deliver;
  std::string smsc;     // "" = no service-centre address in the PDU
  std::string address;  // originator (deliver), destination (submit), recipient (status report)
  SmsCoding coding = SmsCoding::Gsm7;
  std::string text;  // UTF-8, for Gsm7 and Ucs2
  std::string data;  // octets, for EightBit
  std::optional<SmsConcat> concat;
  std::string otherHeader;  // further header elements, raw octets, kept as they came
  int messageClass = -1;    // -1 none, 0..3
  int protocolId = 0;
  SmsTime timestamp;      // deliver and status report: TP-SCTS
  SmsTime discharge;      // status report: TP-DT
  int reportStatus = 0;   // status report: TP-ST
  int reference = 0;      // submit and status report: TP-MR
  int validity = -1;      // submit: relative TP-VP octet, -1 none
  bool reportRequest = false;  // TP-SRR (submit), TP-SRI (deliver), TP-SRQ (status report)
  bool replyPath = false;
  bool moreMessages = false;   // deliver and status report: TP-MMS clear

  friend bool operator==(const SmsMessage&, const SmsMessage&) = default;
};

// Fields of a decoded TPDU that the AT text mode shows besides the message.
struct PduFields {
  unsigned firstOctet = 0;
  unsigned dataCoding = 0;
  unsigned userDataLength = 0;  // TP-UDL: septets or octets
  std::string userData;         // TP-UD octets, header included
};

struct EncodedPdu {
  std::string hex;          // service-centre part and TPDU
  std::size_t tpduLength;   // octets of the TPDU alone
};

[[nodiscard]] std::optional<EncodedPdu> EncodePdu(const SmsMessage& message);

// `withSmsc` false for a PDU that starts with the TPDU (some phones list so).
[[nodiscard]] std::optional<SmsMessage> DecodePdu(std::string_view hex, bool withSmsc = true,
                                                  std::string* error = nullptr, PduFields* fields = nullptr);

// The octets of the TPDU alone (the PDU less its service-centre part), or
// nullopt when the text is not hexadecimal or the part runs past the end.
[[nodiscard]] std::optional<std::string> TpduOctets(std::string_view hex);

// Cuts a message whose text does not fit one PDU into concatenated parts
// (153 septets, 67 UCS-2 characters or 134 octets each, never splitting an
// escape or a surrogate pair) with the given reference; a message that fits
// comes back alone, unchanged.
[[nodiscard]] std::vector<SmsMessage> SplitLongMessage(const SmsMessage& message, unsigned reference);

// The time text of 27.005 and 27.007 (+CMGL, +CCLK): "yy/MM/dd,hh:mm:ss+zz"
// with the zone in quarter hours; ParseAtTime also takes it without the zone
// (zone 0) and gives nullopt for anything else or an impossible date.
[[nodiscard]] std::string FormatAtTime(const SmsTime& time);
[[nodiscard]] std::optional<SmsTime> ParseAtTime(std::string_view text, bool* hadZone = nullptr);

// The address as the PDU types it: 145 international, 129 other, 208 alphanumeric.
[[nodiscard]] int AddressType(std::string_view address) noexcept;

}  // namespace nuvtest
