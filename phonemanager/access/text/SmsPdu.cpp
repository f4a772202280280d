/*
 * Builds the hexadecimal text of an SMS-SUBMIT PDU from a request, and reads PDU text from the
 * phone into a RawMessageRecord. Decoding turns the text into octets and passes one Reader through
 * the fields in wire order, so the helpers must run in that sequence. The first octet picks the
 * branch; a status report goes to DecodeStatusReport, which parses the same text again from its
 * start. The header flag and the data coding must be known before ReadUserData, as they decide how
 * the length and body are read. A decode that fails can leave the record partly filled.
 */
#include "phonemanager/access/text/SmsPdu.h"

#include <algorithm>
#include <ctime>
#include <span>

#include "phonemanager/access/text/AnsiText.h"
#include "phonemanager/access/text/GSMCharset.h"
#include "phonemanager/access/text/GsmAlphabet.h"
#include "phonemanager/access/text/HexText.h"
#include "phonemanager/access/text/SeptetPacking.h"
#include "platform/clock/Clock.h"
#include "platform/clock/LocaleDates.h"
#include "platform/text/Conversion.h"

namespace dravinsel {
namespace {

constexpr std::size_t kMaxAddressDigits = 20;
// With a leading '+' this makes 30 characters, within RawMessageRecord::kMaxNumber.
constexpr std::size_t kMaxDecodedDigits = 29;
constexpr std::uint8_t kTypeInternational = 0x91;
constexpr std::uint8_t kTypeUnknown = 0x81;
constexpr plat::FileTime kQuarterHour = 15ull * 60 * plat::kFileTimeTicksPerSecond;

// The dial characters of a number: digits, '*' and '#'.
std::string KeepDialChars(std::string_view number) {
  // A '+' is dropped here; it survives only as the type octet that IsInternational selects from
  // the unfiltered number.
  std::string out;
  for (const char c : number) {
    if ((c >= '0' && c <= '9') || c == '*' || c == '#') out.push_back(c);
  }
  return out;
}

// A '+' before any dial character, or the caller-identity prefix "#31#+".
bool IsInternational(std::string_view number) {
  // Tested first, because the loop below would stop at the leading '#' and answer false.
  if (number.substr(0, 5) == "#31#+") return true;
  for (const char c : number) {
    if (c == '+') return true;
    if ((c >= '0' && c <= '9') || c == '*' || c == '#') return false;
  }
  return false;
}

// Reads octets front to back; every read is checked against what is left.
class Reader {
 public:
  // Keeps a view only, so the octets must outlive the reader.
  explicit Reader(std::span<const std::uint8_t> octets) : octets_(octets) {}
  // pos_ never passes the end, so the subtraction cannot wrap.
  [[nodiscard]] std::size_t Remaining() const { return octets_.size() - pos_; }
  [[nodiscard]] bool Byte(std::uint8_t& out) {
    if (Remaining() < 1) return false;
    out = octets_[pos_++];
    return true;
  }
  [[nodiscard]] bool Skip(std::size_t n) {
    if (Remaining() < n) return false;
    pos_ += n;
    return true;
  }
  void SkipAtMost(std::size_t n) { pos_ += std::min(n, Remaining()); }
  // Gives fewer than n octets when the PDU is short; a caller that indexes the result must check
  // Remaining first.
  [[nodiscard]] std::span<const std::uint8_t> Take(std::size_t n) {
    n = std::min(n, Remaining());
    const auto out = octets_.subspan(pos_, n);
    pos_ += n;
    return out;
  }

 private:
  std::span<const std::uint8_t> octets_;
  std::size_t pos_ = 0;
};

std::vector<std::uint8_t> PduOctets(std::string_view text) {
  // The text ends at the first line end or zero byte; when there is none, find_first_of gives npos
  // and substr takes the whole text.
  const std::size_t end = text.find_first_of(std::string_view("\r\n\0", 3));
  return hex::ToOctets(text.substr(0, end));
}

// Valid for 0 to 14. The value 15 is the filler, at which DecodeAddressDigits stops before calling
// this.
char DigitOfNibble(unsigned nibble) {
  static constexpr char kDigits[] = "0123456789*#abc";
  return kDigits[nibble];
}

// `digits` counts semi-octets, and `octets` must hold (digits + 1) / 2 of them, since the loop
// indexes without a check. A count of 0 or above kMaxDecodedDigits gives an empty number.
std::string DecodeAddressDigits(std::uint8_t type, std::span<const std::uint8_t> octets, std::size_t digits) {
  if (digits == 0 || digits > kMaxDecodedDigits) return {};
  if (((type >> 4) & 7) == 5) {  // alphanumeric: default-alphabet septets
    // Semi-octets are four bits each, so a count of 20 means 80 bits, or 11 whole septets.
    const std::vector<std::uint8_t> codes = Unpack7BitAt(octets, 0, digits * 4 / 7);
    return CGSMCharset(CGSMCharset::kModeGsm)
        .DecodeToAnsi(std::string_view(reinterpret_cast<const char*>(codes.data()), codes.size()),
                      RawMessageRecord::kMaxNumber, false);
  }
  std::string number;
  if (((type >> 4) & 7) == 1) number.push_back('+');
  for (std::size_t i = 0; i < digits; ++i) {
    const std::uint8_t octet = octets[i / 2];
    const unsigned nibble = i % 2 == 0 ? octet & 0x0F : octet >> 4;
    // The filler ends the number even when the announced count is larger.
    if (nibble == 0x0F) break;
    number.push_back(DigitOfNibble(nibble));
  }
  return number;
}

// An address: digit count, type of address, semi-octets. False when it runs
// past the PDU.
bool ReadAddress(Reader& r, std::string& number) {
  std::uint8_t digits = 0;
  std::uint8_t type = 0;
  // The count is in digits, not octets: 11 digits need the type octet and six more. Checking this
  // before anything else is taken guarantees that DecodeAddressDigits gets its full span.
  if (!r.Byte(digits) || r.Remaining() < 1u + (digits + 1u) / 2) return false;
  (void)r.Byte(type);
  number = DecodeAddressDigits(type, r.Take((digits + 1u) / 2), digits);
  return true;
}

// The low nibble holds the tens, so 0x42 reads as 24. A nibble above 9 counts as 0.
int SwappedDecimal(std::uint8_t octet) {
  const unsigned units = octet >> 4;
  const unsigned tens = octet & 0x0F;
  return static_cast<int>((units <= 9 ? units : 0) + 10 * (tens <= 9 ? tens : 0));
}

// The zone of a time stamp in quarters of an hour, east positive.
int ZoneQuarters(std::uint8_t octet) {
  const unsigned units = octet >> 4;
  const int quarters = static_cast<int>((octet & 0x07) * 10 + (units <= 9 ? units : 0));
  return (octet & 0x08) != 0 ? -quarters : quarters;
}

// A 7-octet time stamp as a UTC file time; nothing for an invalid date.
// With `replaceEarlyYear` (a received message) the two digits of the year
// are 2000-2037 or 1938-1999, and a year before 2003 (a phone or network
// whose clock was never set) reads as this year.
std::optional<plat::FileTime> TimeStamp(std::span<const std::uint8_t> ts, bool replaceEarlyYear) {
  // Reads ts[0] to ts[6] unchecked, so callers make sure that seven octets remain.
  plat::SystemTime t;
  const int yy = SwappedDecimal(ts[0]);
  t.year = static_cast<std::uint16_t>(!replaceEarlyYear || yy < 38 ? 2000 + yy : 1900 + yy);
  // With the flag set, 05 stays 2005, while 02 and 99 both become the current year.
  if (replaceEarlyYear && t.year < 2003) t.year = plat::LocalNow().year;
  t.month = static_cast<std::uint16_t>(SwappedDecimal(ts[1]));
  t.day = static_cast<std::uint16_t>(SwappedDecimal(ts[2]));
  t.hour = static_cast<std::uint16_t>(SwappedDecimal(ts[3]));
  t.minute = static_cast<std::uint16_t>(SwappedDecimal(ts[4]));
  t.second = static_cast<std::uint16_t>(SwappedDecimal(ts[5]));
  const std::optional<plat::FileTime> local = plat::ToFileTime(t);
  if (!local) return std::nullopt;
  const int zone = ZoneQuarters(ts[6]);
  const plat::FileTime shift = static_cast<plat::FileTime>(zone < 0 ? -zone : zone) * kQuarterHour;
  // The stamp is local to its zone, so an eastern offset is taken off to reach UTC and a western
  // one added.
  return zone >= 0 ? *local - shift : *local + shift;
}

// Below 0x80, bits 2 and 3 choose the alphabet. In the 0xF0 group bit 2 alone separates eight-bit
// from seven-bit data, and the 0xE0 group is UCS2. The remaining groups read as seven-bit text.
EmsCoding CodingOfDcs(std::uint8_t dcs) {
  if ((dcs & 0x80) == 0) {  // general data coding, with or without automatic deletion
    if ((dcs & 0x20) != 0) return EmsCoding::EightBit;  // compressed: not text we can read
    switch ((dcs >> 2) & 0x03) {
      case 1:
        return EmsCoding::EightBit;
      case 2:
        return EmsCoding::Ucs2;
      default:
        return EmsCoding::SevenBit;
    }
  }
  if ((dcs & 0xF0) == 0xE0) return EmsCoding::Ucs2;
  if ((dcs & 0xF0) == 0xF0) return (dcs & 0x04) != 0 ? EmsCoding::EightBit : EmsCoding::SevenBit;
  return EmsCoding::SevenBit;
}

// The bits between a header and the next septet boundary. A header of six octets has 48 bits, so
// one fill bit makes 49 and the text starts at the eighth septet.
unsigned FillBits(std::size_t headerOctets) {
  return headerOctets == 0 ? 0u : static_cast<unsigned>((7 - (8 * headerOctets) % 7) % 7);
}

// TP-UDL and TP-UD: the text into the record. A TP-UDL that announces more
// than the PDU carries (phones that list the length of the whole stored
// message with a shorter PDU) reads what is there, as the other readers of
// such PDUs do; the record's TP-UDL then counts what was read. False when
// the header does not fit the user data.
bool ReadUserData(Reader& r, std::uint8_t dcs, RawMessageRecord& record) {
  std::uint8_t udl = 0;
  if (!r.Byte(udl)) return false;
  // Takes at most kMaxUserData octets, so the copy into the record's fixed buffer stays bounded
  // whatever the length octet says.
  const std::span<const std::uint8_t> ud = r.Take(kMaxUserData);
  record.coding = CodingOfDcs(dcs);
  record.textLossy = false;
  record.userData = EmsUserData{};
  record.userData.udl = udl;
  record.userData.octetsInUse = static_cast<std::uint8_t>(ud.size());
  std::copy(ud.begin(), ud.end(), record.userData.data.begin());

  std::size_t header = 0;
  if (record.hasHeader) {
    // The first octet counts the header octets after itself, hence the + 1 here and in the header
    // size.
    if (ud.empty() || ud[0] + 1u > ud.size()) return false;
    header = ud[0] + 1u;
  }
  if (record.coding == EmsCoding::SevenBit) {
    const unsigned fill = FillBits(header);
    const std::size_t headerSeptets = (8 * header + fill) / 7;
    // For seven-bit data the length counts septets, header and fill included. Ten octets hold 11
    // whole septets, so an announced 20 becomes 11.
    if (ud.size() * 8 / 7 < udl) udl = static_cast<std::uint8_t>(ud.size() * 8 / 7);
    record.userData.udl = udl;
    // Without this check the subtraction in the next call would wrap to a huge count.
    if (udl < headerSeptets) return false;
    const std::vector<std::uint8_t> codes = Unpack7BitAt(ud.subspan(header), fill, udl - headerSeptets);
    record.text = CGSMCharset(CGSMCharset::kModeGsm)
                      .DecodeToAnsi(std::string_view(reinterpret_cast<const char*>(codes.data()), codes.size()),
                                    RawMessageRecord::kMaxText, false, &record.textLossy);
  } else {
    // For the other codings the length counts octets, so it compares directly with what was taken.
    if (ud.size() < udl) udl = static_cast<std::uint8_t>(ud.size());
    record.userData.udl = udl;
    if (udl < header) return false;
    const std::span<const std::uint8_t> body = ud.subspan(header, udl - header);
    if (record.coding == EmsCoding::Ucs2) {
      record.text = ansi::FromWide(ansi::WideFromBigEndian(body), RawMessageRecord::kMaxText, &record.textLossy);
    } else {
      // Eight-bit data has no character set to convert from; its bytes go into the text unchanged.
      record.text.assign(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(
                                                          std::min(body.size(), RawMessageRecord::kMaxText)));
    }
  }
  // Counts the bytes of the converted ANSI text, which can differ from the announced length.
  record.textLength = static_cast<std::uint16_t>(record.text.size());
  return true;
}

// Skips the service-centre part (at most to the end) and reads the first
// octet of the TPDU.
bool OpenTpdu(Reader& r, std::uint8_t& first) {
  // The service-centre length counts octets, type octet included, unlike the digit count of the
  // other addresses.
  std::uint8_t centre = 0;
  if (!r.Byte(centre)) return false;
  r.SkipAtMost(centre);
  return r.Byte(first);
}

// Puts the arguments in for "%s" strictly in order, so the order of `args` must follow the
// sentence. Inserted text is not scanned again, and a '%' in any other place is copied as it is.
std::string FormatSentence(std::string_view format, const std::string (&args)[5]) {
  std::string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' && next < 5) {
      out += args[next++];
      ++i;
    } else {
      out.push_back(format[i]);
    }
  }
  return out;
}

std::string FormatUtc(plat::FileTime time, const char* pattern) {
  const std::int64_t seconds = plat::FileTimeToUnix(time);
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (gmtime_r(&t, &tm) == nullptr) return {};
  char buffer[128];
  // strftime returns 0 when the result does not fit the buffer, which gives an empty text.
  const std::size_t n = std::strftime(buffer, sizeof buffer, pattern, &tm);
  return std::string(buffer, n);
}

// The length octet has two meanings: for 11 digits a destination says 11, while a service centre
// says 7, the type octet plus six octets of digits.
void AppendAddress(std::vector<std::uint8_t>& out, const std::string& kept, bool international, bool lengthInDigits) {
  const std::vector<std::uint8_t> semi = EncodeSemiOctets(kept);
  out.push_back(static_cast<std::uint8_t>(lengthInDigits ? kept.size() : semi.size() + 1));
  out.push_back(international ? kTypeInternational : kTypeUnknown);
  out.insert(out.end(), semi.begin(), semi.end());
}

}  // namespace

// The first digit of a pair goes into the low nibble, and an odd last digit keeps 0xF above it:
// "123" gives 0x21 0xF3.
std::vector<std::uint8_t> EncodeSemiOctets(std::string_view digits) {
  std::vector<std::uint8_t> out;
  std::size_t count = 0;
  for (const char c : digits) {
    unsigned nibble = 0;
    if (c >= '0' && c <= '9') {
      nibble = static_cast<unsigned>(c - '0');
    } else if (c == '*') {
      nibble = 0x0A;
    } else if (c == '#') {
      nibble = 0x0B;
    } else {
      continue;
    }
    // `count` follows the digits kept, not the position in the text, so skipped characters do not
    // upset the pairing.
    if (count % 2 == 0) {
      out.push_back(static_cast<std::uint8_t>(0xF0 | nibble));
    } else {
      out.back() = static_cast<std::uint8_t>((out.back() & 0x0F) | (nibble << 4));
    }
    ++count;
  }
  return out;
}

// Reads two characters with the units first, "42" giving 24, and moves the cursor past them. A
// character that is no digit counts 0, and an empty cursor gives 0 and stays empty, so repeated
// calls on a short text are harmless.
int ReadSwappedDecimal(std::string_view& cursor) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  int value = 0;
  if (!cursor.empty()) {
    if (digit(cursor[0])) value = cursor[0] - '0';
    if (cursor.size() > 1 && digit(cursor[1])) value += 10 * (cursor[1] - '0');
  }
  cursor.remove_prefix(std::min<std::size_t>(2, cursor.size()));
  return value;
}

// Gives nothing when either number has more than kMaxAddressDigits dial characters. The payload's
// form depends on the branch: ready user data when prepared, ANSI text for Unicode, otherwise
// codes of the default alphabet.
std::optional<SubmitPdu> BuildSubmitPdu(const SubmitPduRequest& request) {
  const std::string destination = KeepDialChars(request.destination);
  const std::string centre = KeepDialChars(request.serviceCentre);
  if (destination.size() > kMaxAddressDigits || centre.size() > kMaxAddressDigits) return std::nullopt;

  std::vector<std::uint8_t> pdu;
  pdu.reserve(180);
  if (centre.empty()) {
    // A zero length leaves the choice of service centre to the phone.
    pdu.push_back(0);
  } else {
    AppendAddress(pdu, centre, IsInternational(request.serviceCentre), false);
  }
  // Marks where the TPDU starts, as the length reported at the end leaves out the service-centre
  // part.
  const std::size_t centrePart = pdu.size();
  // 0x11 is SMS-SUBMIT with a relative validity period, which promises the single validity octet
  // written below. 0x20 asks for a status report, and 0x40 announces a header, so a prepared
  // payload has to begin with one.
  pdu.push_back(static_cast<std::uint8_t>(0x11 | (request.reportRequested ? 0x20 : 0) | (request.prepared ? 0x40 : 0)));
  pdu.push_back(0);  // TP-MR: the phone assigns the reference
  AppendAddress(pdu, destination, IsInternational(request.destination), true);
  pdu.push_back(0);  // TP-PID
  std::uint8_t dcs = request.unicode ? 0x08 : 0x00;
  if (request.messageClass >= 0 && request.messageClass <= 3) {
    // Bit 0x10 marks the class bits as meaningful: class 1 in Unicode gives 0x19. A class outside
    // 0 to 3 leaves the coding without one.
    dcs = static_cast<std::uint8_t>(dcs | 0x10 | request.messageClass);
  }
  pdu.push_back(dcs);
  pdu.push_back(request.validity);

  const auto* payload = reinterpret_cast<const std::uint8_t*>(request.payload.data());
  if (request.prepared) {
    const std::size_t n = std::min(request.payload.size(), kMaxUserData);
    // Written as the caller computed it, since only the caller knows whether the payload counts in
    // septets or octets.
    pdu.push_back(request.preparedUdl);
    pdu.insert(pdu.end(), payload, payload + n);
  } else if (request.unicode) {
    const std::u16string wide = ansi::ToWide(request.payload);
    // Each unit takes two octets, so a maxOctets of 134 allows 67 units.
    std::size_t units = std::min(wide.size(), std::min(request.maxOctets, kMaxUserData) / 2);
    // When the text is cut right after a high surrogate, that half is dropped too, so no lone
    // surrogate is sent.
    if (units > 0 && units < wide.size() && wide[units - 1] >= 0xD800 && wide[units - 1] <= 0xDBFF) --units;
    pdu.push_back(static_cast<std::uint8_t>(units * 2));
    for (std::size_t i = 0; i < units; ++i) {
      pdu.push_back(static_cast<std::uint8_t>(wide[i] >> 8));
      pdu.push_back(static_cast<std::uint8_t>(wide[i] & 0xFF));
    }
  } else {
    std::vector<std::uint8_t> septets;
    septets.reserve(request.payload.size());
    for (std::size_t i = 0; i < request.payload.size(); ++i) {
      // 0xFF stands for code 0x00; left alone, packing would mask it to 0x7F, a different
      // character.
      septets.push_back(payload[i] == 0xFF ? std::uint8_t{0} : payload[i]);
    }
    std::size_t n = std::min(septets.size(), std::min<std::size_t>(request.maxSeptets, 160));
    if (n < septets.size()) {
      // Do not end the text between an escape and the code it escapes.
      std::size_t escapes = 0;
      // Only an odd run of escapes leaves the last one open. If the cut falls between 0x1B and
      // 0x65 the run is 1 and the escape goes; in a run of two, the second is the code escaped by
      // the first.
      for (std::size_t i = n; i > 0 && septets[i - 1] == gsm::kEscape; --i) ++escapes;
      if (escapes % 2 == 1) --n;
    }
    septets.resize(n);
    // The length counts septets although the body is packed: 160 septets fill 140 octets.
    pdu.push_back(static_cast<std::uint8_t>(n));
    std::vector<std::uint8_t> packed((n * 7 + 7) / 8);
    (void)Pack7Bit(septets, packed);
    pdu.insert(pdu.end(), packed.begin(), packed.end());
  }

  SubmitPdu out;
  out.tpduLength = static_cast<unsigned>(pdu.size() - centrePart);
  hex::AppendOctets(out.hex, pdu);
  return out;
}

// Fills the record as far as the PDU reaches and gives true only if the status octet was read.
// With `clear` false, fields that the report does not set keep their earlier values, which is how
// DecodePdu calls it.
bool DecodeStatusReport(std::string_view pduText, RawMessageRecord& record, bool clear) {
  if (clear) record = RawMessageRecord{};
  const std::size_t end = std::min(pduText.find_first_of(std::string_view("\r\n\0", 3)), pduText.size());
  // Four characters are two octets, the least that can hold a service-centre length and a first
  // octet.
  if (end < 4) return false;
  const std::vector<std::uint8_t> octets = PduOctets(pduText);
  Reader r(octets);
  std::uint8_t first = 0;
  if (!OpenTpdu(r, first) || (first & 0x03) != 0x02) return false;
  record.statusReport = true;
  record.hasHeader = false;

  bool complete = false;
  std::string args[5];
  if (r.Byte(record.messageReference) && ReadAddress(r, record.number)) {
    args[2] = record.number;
    // TimeStamp needs all seven octets. An invalid date is skipped over, leaving its arguments
    // empty, and reading goes on.
    if (r.Remaining() >= 7) {
      if (const auto t = TimeStamp(r.Take(7), false)) {
        record.time = *t;
        args[0] = FormatReportDate(*t);
        args[1] = FormatReportTime(*t);
      }
      if (r.Remaining() >= 7) {
        if (const auto t = TimeStamp(r.Take(7), false)) {
          record.dischargeTime = *t;
          args[3] = FormatReportDate(*t);
          args[4] = FormatReportTime(*t);
        }
        complete = r.Byte(record.reportStatus);
      }
    }
  }
  // Status values below 0x20 mean a completed transaction. A truncated report has no status to
  // judge, so it gets the sentence for undelivered messages.
  const bool delivered = complete && record.reportStatus < 0x20;
  record.text = FormatSentence(delivered ? kStatusReportReceived : kStatusReportNotDelivered, args);
  if (record.text.size() > RawMessageRecord::kMaxText) record.text.resize(RawMessageRecord::kMaxText);
  record.textLength = static_cast<std::uint16_t>(record.text.size());
  return complete;
}

// Does not reset the record, so a reused one keeps whatever this PDU does not set. The result
// alone does not tell whether an entry is usable: a sender address that overruns the PDU gives
// true with the status kDropped.
bool DecodePdu(std::string_view pduText, RawMessageRecord& record) {
  const std::vector<std::uint8_t> octets = PduOctets(pduText);
  Reader r(octets);
  std::uint8_t first = 0;
  if (!OpenTpdu(r, first)) return false;
  record.hasHeader = (first & 0x40) != 0;
  std::uint8_t dcs = 0;

  // Only bit 0 is tested, so both odd message types are read as SMS-SUBMIT.
  if ((first & 0x01) != 0) {  // SMS-SUBMIT, a stored message
    record.reportRequested = (first & 0x20) != 0;
    if (!r.Skip(1) || !ReadAddress(r, record.number)) return false;
    if (!r.Skip(1) || !r.Byte(dcs)) return false;
    // The validity format decides the size to skip: seven octets whenever bit 0x08 is set, one for
    // 0x10 alone, none when both are clear.
    const std::size_t validity = (first & 0x08) != 0 ? 7 : (first & 0x10) != 0 ? 1 : 0;
    if (!r.Skip(validity)) return false;
    // A stored SMS-SUBMIT carries no time stamp, so the time is the record's value for none.
    record.time = 0;
    return ReadUserData(r, dcs, record);
  }
  if ((first & 0x03) == 0x02) {
    if (!DecodeStatusReport(pduText, record, false)) {
      record.status = RawMessageRecord::kDropped;
      return false;
    }
    return true;
  }
  // SMS-DELIVER
  std::uint8_t digits = 0;
  if (!r.Byte(digits)) return false;
  if (r.Remaining() < 1u + (digits + 1u) / 2) {
    record.status = RawMessageRecord::kDropped;
    return true;
  }
  std::uint8_t type = 0;
  (void)r.Byte(type);
  record.number = DecodeAddressDigits(type, r.Take((digits + 1u) / 2), digits);
  // One, one, seven and one octets make the 10. Past this check the next reads cannot run short,
  // so their results are ignored and TimeStamp gets its full span.
  if (r.Remaining() < 10) return false;  // TP-PID, TP-DCS, TP-SCTS and TP-UDL
  (void)r.Skip(1);
  (void)r.Byte(dcs);
  // An invalid date does not reject the message; the current time takes its place.
  record.time = TimeStamp(r.Take(7), true).value_or(plat::FileTimeNow());
  return ReadUserData(r, dcs, record);
}

std::string FormatReportDate(plat::FileTime time) {
  // The user's long date form where the program has one, else the C form.
  if (const std::optional<plat::SystemTime> date = plat::ToSystemTime(time)) {
    // The formatted date comes as UTF-8, while the texts of a record are ANSI.
    if (const std::optional<std::string> own = plat::FormatUserDate(*date, plat::DateForm::Long)) return plat::Utf8ToAnsi(*own);
  }
  return FormatUtc(time, "%A, %B %d, %Y");
}
std::string FormatReportTime(plat::FileTime time) { return FormatUtc(time, "%H:%M:%S"); }

}  // namespace dravinsel
