/*
 * Turns SMS messages into hexadecimal PDUs and back, and converts the time stamps used in AT text.
 * Encoding builds the service-centre part and the TPDU separately as raw octets, and any part that
 * cannot be expressed makes the whole result empty. Decoding runs one Reader through the fields in
 * their fixed order, so each step depends on the earlier ones having taken exactly their octets.
 * The data coding must be known before the user data, because it decides whether the length there
 * counts septets or octets. SplitLongMessage prepares parts that EncodePdu can then encode one at
 * a time.
 */
#include "testing/phonesim/SmsPdu.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "testing/phonesim/PhoneText.h"

namespace nuvtest {
namespace {

// Both limits describe the same space: 160 septets of 7 bits are 1120 bits, which is 140 octets.
constexpr std::size_t kMaxSeptets = 160;
constexpr std::size_t kMaxOctets = 140;
constexpr std::size_t kMaxAddressDigits = 20;
constexpr unsigned char kTypeInternational = 0x91;
constexpr unsigned char kTypeUnknown = 0x81;
constexpr unsigned char kTypeAlphanumeric = 0xD0;

// The letters a, b and c are left out because they are dialling digits in BCD. So "12a" is a
// number, while "Bank" is a name; an upper-case "A" also makes a name.
bool IsAlphanumericAddress(std::string_view address) {
  for (char c : address) {
    if (std::isalpha(static_cast<unsigned char>(c)) && c != 'a' && c != 'b' && c != 'c') return true;
  }
  return false;
}

// Gives 0 to 14, or -1 for a character that has no semi-octet. 15 is left free as the filler after
// an odd number of digits.
int BcdOf(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  switch (c) {
    case '*': return 0xA;
    case '#': return 0xB;
    case 'a': return 0xC;
    case 'b': return 0xD;
    case 'c': return 0xE;
    default: return -1;
  }
}

// The value must be 0 to 14; DecodeBcd stops at the filler 15 before it gets here.
char DigitOf(int semiOctet) {
  static constexpr char kDigits[] = "0123456789*#abc";
  return kDigits[semiOctet];
}

// Septets (one per byte) packed from bit `firstBit` on into `out`, which
// must already hold the octets before them.
void PackSeptets(std::string_view septets, std::size_t firstBit, std::string& out) {
  const std::size_t totalBits = firstBit + septets.size() * 7;
  // New octets must start as zero, because the loop ORs bits into them. For 0x68, 0x65 from bit 0,
  // the first fills octet 0; the second starts at bit 7, puts its lowest bit there (0xE8) and the
  // other six into octet 1 (0x32).
  out.resize((totalBits + 7) / 8, '\0');
  for (std::size_t i = 0; i < septets.size(); ++i) {
    const unsigned value = static_cast<unsigned char>(septets[i]) & 0x7F;
    const std::size_t bit = firstBit + i * 7;
    const std::size_t at = bit / 8;
    const unsigned shift = bit % 8;
    out[at] = static_cast<char>(static_cast<unsigned char>(out[at]) | ((value << shift) & 0xFF));
    // A septet that starts at bit 0 or 1 fits in its octet. Writing the next one then could go
    // past the end, for example after the eighth septet, which ends exactly with octet 6.
    if (shift > 1) out[at + 1] = static_cast<char>(static_cast<unsigned char>(out[at + 1]) | (value >> (8 - shift)));
  }
}

// The caller must make sure that the octets cover firstBit + count * 7 bits, as nothing is checked
// here. The next octet is read just when the septet runs into it, so a septet ending with the last
// octet stays in bounds.
std::string UnpackSeptets(std::string_view octets, std::size_t firstBit, std::size_t count) {
  std::string septets;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t bit = firstBit + i * 7;
    const std::size_t at = bit / 8;
    const unsigned shift = bit % 8;
    unsigned value = static_cast<unsigned char>(octets[at]) >> shift;
    if (shift > 1) value |= static_cast<unsigned>(static_cast<unsigned char>(octets[at + 1])) << (8 - shift);
    septets.push_back(static_cast<char>(value & 0x7F));
  }
  return septets;
}

// The first digit of a pair goes into the low half. "12345" becomes 0x21, 0x43, 0xF5, with 0xF
// filling the odd place. One unknown character fails the whole string.
std::optional<std::string> BcdDigits(std::string_view digits) {
  std::string out;
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const int lo = BcdOf(digits[i]);
    const int hi = i + 1 < digits.size() ? BcdOf(digits[i + 1]) : 0xF;
    if (lo < 0 || hi < 0) return std::nullopt;
    out.push_back(static_cast<char>((hi << 4) | lo));
  }
  return out;
}

// The address field of the TPDU (length in digits or semi-octets).
std::optional<std::string> EncodeAddress(std::string_view address) {
  std::string out;
  if (IsAlphanumericAddress(address)) {
    const std::optional<std::string> septets = Utf8ToGsm(address);
    if (!septets || septets->size() > 11) return std::nullopt;
    std::string packed;
    PackSeptets(*septets, 0, packed);
    // For a name the length counts the semi-octets in use, rounded up from the bits. Eleven
    // septets are 77 bits, which gives 20; DecodeAddress turns that back with 20 * 4 / 7 = 11.
    out.push_back(static_cast<char>((septets->size() * 7 + 3) / 4));
    out.push_back(static_cast<char>(kTypeAlphanumeric));
    return out + packed;
  }
  const bool international = !address.empty() && address.front() == '+';
  const std::string_view digits = international ? address.substr(1) : address;
  if (digits.size() > kMaxAddressDigits) return std::nullopt;
  const std::optional<std::string> bcd = BcdDigits(digits);
  if (!bcd) return std::nullopt;
  out.push_back(static_cast<char>(digits.size()));
  out.push_back(static_cast<char>(international ? kTypeInternational : kTypeUnknown));
  return out + *bcd;
}

// The service-centre part (length in octets; "00" for none).
std::optional<std::string> EncodeSmsc(std::string_view smsc) {
  if (smsc.empty()) return std::string(1, '\0');
  const std::optional<std::string> field = EncodeAddress(smsc);
  if (!field || IsAlphanumericAddress(smsc)) return std::nullopt;
  // Here the length counts octets, including the type, and not digits, so the first octet of the
  // address field is replaced. "+12345" has a field of 5 octets: length, type and three of digits.
  // The new length is 4.
  std::string out(1, static_cast<char>(field->size() - 1));
  return out + field->substr(1);
}

// The tens go into the low half and the units into the high half: 24 becomes 0x42. Values must be
// 0 to 99.
char SwappedBcd(int value) {
  return static_cast<char>(((value % 10) << 4) | ((value / 10) % 10));
}

std::optional<std::string> EncodeTime(const SmsTime& t) {
  if (t.year < 2000 || t.year > 2099 || t.zoneQuarters < -79 || t.zoneQuarters > 79) return std::nullopt;
  std::string out;
  for (int v : {t.year - 2000, t.month, t.day, t.hour, t.minute, t.second}) out.push_back(SwappedBcd(v));
  // The zone is sent as a size in quarter hours plus a sign bit, 0x08, which takes the top bit of
  // the tens digit. That leaves tens up to 7, hence the limit of 79. Minus 5 quarters gives 0x50
  // and then 0x58.
  const int q = t.zoneQuarters < 0 ? -t.zoneQuarters : t.zoneQuarters;
  char zone = SwappedBcd(q);
  if (t.zoneQuarters < 0) zone = static_cast<char>(zone | 0x08);
  out.push_back(zone);
  return out;
}

// A negative messageClass means no class, and then the bit 0x10 must stay clear or the receiver
// would read class 0. UCS-2 with class 0 gives 0x18.
unsigned char DataCoding(const SmsMessage& m) {
  const unsigned char alphabet = m.coding == SmsCoding::Gsm7 ? 0x00 : m.coding == SmsCoding::EightBit ? 0x04 : 0x08;
  if (m.messageClass < 0) return alphabet;
  return static_cast<unsigned char>(0x10 | alphabet | (m.messageClass & 3));
}

// The leading octet counts the octets after it and not itself. A one-octet reference gives 05 00
// 03, then reference, total and sequence: six octets in all. otherHeader must already hold
// complete elements with their own id and length, as it is appended unchanged.
std::string UserDataHeader(const SmsMessage& m) {
  std::string elements;
  if (m.concat) {
    const SmsConcat& c = *m.concat;
    if (c.wideReference) {
      elements += {'\x08', '\x04', static_cast<char>(c.reference >> 8), static_cast<char>(c.reference & 0xFF)};
    } else {
      elements += {'\x00', '\x03', static_cast<char>(c.reference & 0xFF)};
    }
    elements += {static_cast<char>(c.total), static_cast<char>(c.sequence)};
  }
  elements += m.otherHeader;
  if (elements.empty()) return {};
  return std::string(1, static_cast<char>(elements.size())) + elements;
}

// TP-UDL followed by TP-UD.
std::optional<std::string> EncodeUserData(const SmsMessage& m) {
  const std::string header = UserDataHeader(m);
  std::string ud = header;
  std::size_t udl = 0;
  if (m.coding == SmsCoding::Gsm7) {
    const std::optional<std::string> septets = Utf8ToGsm(m.text);
    if (!septets) return std::nullopt;
    const std::size_t headerBits = header.size() * 8;
    // The text must start on a septet boundary, so the header is rounded up to whole septets, and
    // the length counts those too. A six-octet header has 48 bits and takes 7 septets; the text
    // starts at bit 49 and has 153 septets left.
    const std::size_t headerSeptets = (headerBits + 6) / 7;
    udl = headerSeptets + septets->size();
    if (udl > kMaxSeptets) return std::nullopt;
    PackSeptets(*septets, headerSeptets * 7, ud);
  } else {
    ud += m.coding == SmsCoding::Ucs2 ? Utf8ToUtf16Be(m.text) : m.data;
    udl = ud.size();
    if (udl > kMaxOctets) return std::nullopt;
  }
  return std::string(1, static_cast<char>(udl)) + ud;
}

// All fields that can fail are encoded before the first octet is written. The first octet holds
// the message type in its two lowest bits and flags above them, and it must announce a header
// exactly when EncodeUserData writes one.
std::optional<std::string> EncodeTpdu(const SmsMessage& m) {
  const bool hasHeader = m.concat.has_value() || !m.otherHeader.empty();
  std::string out;
  switch (m.type) {
    case SmsType::Deliver: {
      const auto address = EncodeAddress(m.address);
      const auto time = EncodeTime(m.timestamp);
      const auto ud = EncodeUserData(m);
      if (!address || !time || !ud) return std::nullopt;
      // The bit 0x04 means that no more messages are waiting, so it is set when moreMessages is
      // false.
      out.push_back(static_cast<char>((m.moreMessages ? 0 : 0x04) | (m.reportRequest ? 0x20 : 0) | (hasHeader ? 0x40 : 0) |
                                      (m.replyPath ? 0x80 : 0)));
      out += *address;
      out.push_back(static_cast<char>(m.protocolId));
      out.push_back(static_cast<char>(DataCoding(m)));
      return out + *time + *ud;
    }
    case SmsType::Submit: {
      const auto address = EncodeAddress(m.address);
      const auto ud = EncodeUserData(m);
      // The validity is sent as one octet, so 255 is the largest value. A negative one means none:
      // the flag 0x10 stays clear and the octet is left out, and the two must agree for a reader
      // to find the user data.
      if (!address || !ud || m.validity > 255) return std::nullopt;
      out.push_back(static_cast<char>(0x01 | (m.validity >= 0 ? 0x10 : 0) | (m.reportRequest ? 0x20 : 0) | (hasHeader ? 0x40 : 0) |
                                      (m.replyPath ? 0x80 : 0)));
      out.push_back(static_cast<char>(m.reference & 0xFF));
      out += *address;
      out.push_back(static_cast<char>(m.protocolId));
      out.push_back(static_cast<char>(DataCoding(m)));
      if (m.validity >= 0) out.push_back(static_cast<char>(m.validity));
      return out + *ud;
    }
    case SmsType::StatusReport: {
      const auto address = EncodeAddress(m.address);
      const auto time = EncodeTime(m.timestamp);
      const auto discharge = EncodeTime(m.discharge);
      if (!address || !time || !discharge) return std::nullopt;
      out.push_back(static_cast<char>(0x02 | (m.moreMessages ? 0 : 0x04) | (m.reportRequest ? 0x20 : 0)));
      out.push_back(static_cast<char>(m.reference & 0xFF));
      return out + *address + *time + *discharge + static_cast<char>(m.reportStatus);
    }
  }
  return std::nullopt;
}

// Reads octets with bounds; every read past the end fails the decoding.
class Reader {
 public:
  explicit Reader(std::string_view octets) : octets_(octets) {}

  [[nodiscard]] bool Byte(unsigned& out) {
    if (pos_ >= octets_.size()) return false;
    out = static_cast<unsigned char>(octets_[pos_++]);
    return true;
  }
  [[nodiscard]] bool Take(std::size_t n, std::string_view& out) {
    // pos_ never passes the size, so the subtraction cannot wrap, while pos_ + n could for a huge
    // n. The view handed out points into the caller's octets, which must outlive it.
    if (n > octets_.size() - pos_) return false;
    out = octets_.substr(pos_, n);
    pos_ += n;
    return true;
  }
  [[nodiscard]] std::size_t left() const { return octets_.size() - pos_; }

 private:
  std::string_view octets_;
  std::size_t pos_ = 0;
};

// Records why decoding failed, if the caller wants to know. The call operator suits functions that
// return an optional, and no() those that return bool. A caller of a function that was given the
// Failure returns at once without a reason of its own, so the more exact one is kept.
struct Failure {
  std::string* error;
  std::nullopt_t operator()(const char* why) const {
    if (error) *error = why;
    return std::nullopt;
  }
  bool no(const char* why) const {
    (*this)(why);
    return false;
  }
};

// The caller must supply at least (digits + 1) / 2 octets. A filler ends the number early, so
// DecodeSmsc can ask for two digits per octet without knowing whether the last one is used.
std::optional<std::string> DecodeBcd(std::string_view bcd, std::size_t digits) {
  std::string out;
  for (std::size_t i = 0; i < digits; ++i) {
    const auto b = static_cast<unsigned char>(bcd[i / 2]);
    const int d = i % 2 == 0 ? (b & 0x0F) : (b >> 4);
    if (d == 0xF) break;
    out.push_back(DigitOf(d));
  }
  return out;
}

// An address field whose length counts digits (TP addresses).
std::optional<std::string> DecodeAddress(Reader& r) {
  unsigned length = 0;
  unsigned type = 0;
  if (!r.Byte(length) || !r.Byte(type) || length > 22) return std::nullopt;
  std::string_view field;
  // Digits come two to an octet, rounded up: 11 digits take 6 octets. The whole field must be
  // taken, or the next field would be read from the wrong place.
  if (!r.Take((length + 1) / 2, field)) return std::nullopt;
  // These three bits are the type of number: 0xD0 gives 0x50, a name in packed septets, and 0x91
  // gives 0x10, an international number that gets its "+" back.
  if ((type & 0x70) == 0x50) {
    const std::string septets = UnpackSeptets(field, 0, length * 4 / 7);
    return GsmToUtf8(septets);
  }
  std::optional<std::string> digits = DecodeBcd(field, length);
  if (!digits) return std::nullopt;
  return ((type & 0x70) == 0x10 ? "+" : "") + *digits;
}

std::optional<std::string> DecodeSmsc(Reader& r) {
  unsigned length = 0;
  if (!r.Byte(length)) return std::nullopt;
  if (length == 0) return std::string();
  unsigned type = 0;
  std::string_view field;
  // The length includes the type octet just read, so one less remains. Eleven octets are the type
  // and ten of digits, or 20 digits. A length of zero has returned before this, so the subtraction
  // cannot wrap.
  if (length > 11 || !r.Byte(type) || !r.Take(length - 1, field)) return std::nullopt;
  std::optional<std::string> digits = DecodeBcd(field, field.size() * 2);
  if (!digits) return std::nullopt;
  return ((type & 0x70) == 0x10 ? "+" : "") + *digits;
}

std::optional<SmsTime> DecodeTime(Reader& r) {
  std::string_view f;
  if (!r.Take(7, f)) return std::nullopt;
  int v[6];
  for (int i = 0; i < 6; ++i) {
    const auto b = static_cast<unsigned char>(f[static_cast<std::size_t>(i)]);
    if ((b & 0x0F) > 9 || (b >> 4) > 9) return std::nullopt;
    // The low half holds the tens: 0x42 is 24. Halves above 9 have been refused, so the value is
    // at most 99.
    v[i] = (b & 0x0F) * 10 + (b >> 4);
  }
  const auto z = static_cast<unsigned char>(f[6]);
  if ((z & 0x07) > 9 || (z >> 4) > 9) return std::nullopt;
  // The bit 0x08 is the sign and is masked out of the tens. 0x58 gives 0 tens and 5 units, so
  // minus 5 quarters.
  const int quarters = (z & 0x07) * 10 + (z >> 4);
  return SmsTime{2000 + v[0], v[1], v[2], v[3], v[4], v[5], (z & 0x08) ? -quarters : quarters};
}

// Sets the alphabet that DecodeUserData relies on, and the class where the octet carries one. For
// 0x18 the group is 1, the alphabet bits give 2, which is UCS-2, and the class is 0. Groups
// without a branch here, and alphabet value 3, are read as 7-bit text.
bool ApplyDataCoding(unsigned dcs, SmsMessage& m) {
  const unsigned group = dcs >> 4;
  unsigned alphabet = 0;
  if (group <= 0x7) {
    if (dcs & 0x20) return false;  // compressed text
    alphabet = (dcs >> 2) & 3;
    if (dcs & 0x10) m.messageClass = static_cast<int>(dcs & 3);
  } else if (group == 0xE) {
    alphabet = 2;
  } else if (group == 0xF) {
    alphabet = (dcs & 0x04) ? 1 : 0;
    m.messageClass = static_cast<int>(dcs & 3);
  }
  m.coding = alphabet == 1 ? SmsCoding::EightBit : alphabet == 2 ? SmsCoding::Ucs2 : SmsCoding::Gsm7;
  return true;
}

// Takes the header without its leading length octet. Each element is an id, a length and a value,
// and both checks come before the value is touched. A concatenation element is unpacked into
// concat, a later one replacing an earlier; others are kept whole, ready for UserDataHeader to
// write again.
bool ReadHeader(std::string_view header, SmsMessage& m) {
  std::size_t i = 0;
  while (i < header.size()) {
    if (i + 2 > header.size()) return false;
    const auto id = static_cast<unsigned char>(header[i]);
    const auto len = static_cast<unsigned char>(header[i + 1]);
    if (i + 2 + len > header.size()) return false;
    const std::string_view value = header.substr(i + 2, len);
    if (id == 0x00 && len == 3) {
      m.concat = SmsConcat{static_cast<unsigned char>(value[0]), static_cast<unsigned char>(value[1]),
                           static_cast<unsigned char>(value[2]), false};
    } else if (id == 0x08 && len == 4) {
      m.concat = SmsConcat{(static_cast<unsigned>(static_cast<unsigned char>(value[0])) << 8) | static_cast<unsigned char>(value[1]),
                           static_cast<unsigned char>(value[2]), static_cast<unsigned char>(value[3]), true};
    } else {
      m.otherHeader += header.substr(i, 2 + len);
    }
    i += 2 + len;
  }
  return true;
}

bool DecodeUserData(Reader& r, bool hasHeader, SmsMessage& m, const Failure& fail, PduFields* fields) {
  unsigned udl = 0;
  if (!r.Byte(udl)) return fail.no("user data length missing");
  // Septets are rounded up to whole octets: 160 need 140, and 7 need 7.
  const std::size_t octetCount = m.coding == SmsCoding::Gsm7 ? (udl * 7 + 7) / 8 : udl;
  std::string_view ud;
  if (m.coding == SmsCoding::Gsm7 ? udl > kMaxSeptets : udl > kMaxOctets) return fail.no("user data length too large");
  if (!r.Take(octetCount, ud)) return fail.no("user data shorter than its length");
  if (r.left() != 0) return fail.no("octets after the user data");
  // Filled before the header and text are looked at, so a caller can see the raw user data even if
  // their decoding fails afterwards.
  if (fields) {
    fields->userDataLength = udl;
    fields->userData = std::string(ud);
  }
  std::size_t headerOctets = 0;
  if (hasHeader) {
    if (ud.empty() || static_cast<unsigned char>(ud[0]) + 1u > ud.size()) return fail.no("user data header longer than the user data");
    headerOctets = static_cast<unsigned char>(ud[0]) + 1u;
    if (!ReadHeader(ud.substr(1, headerOctets - 1), m)) return fail.no("malformed user data header");
  }
  if (m.coding == SmsCoding::Gsm7) {
    const std::size_t headerSeptets = (headerOctets * 8 + 6) / 7;
    // A header can fit in the octets and still need more septets than the length allows. With a
    // length of 7 there are 7 octets; a header filling them needs 8 septets, and the subtraction
    // below would wrap.
    if (headerSeptets > udl) return fail.no("user data header longer than the user data");
    const std::optional<std::string> text = GsmToUtf8(UnpackSeptets(ud, headerSeptets * 7, udl - headerSeptets));
    if (!text) return fail.no("bad septets");
    m.text = *text;
    return true;
  }
  const std::string_view body = ud.substr(headerOctets);
  if (m.coding == SmsCoding::EightBit) {
    m.data = std::string(body);
    return true;
  }
  const std::optional<std::string> text = Utf16BeToUtf8(body);
  if (!text) return fail.no("odd number of UCS-2 octets");
  m.text = *text;
  return true;
}

// TP-OA or TP-DA, TP-PID and TP-DCS, the same in a DELIVER and a SUBMIT.
bool DecodeAddressAndCoding(Reader& r, SmsMessage& m, const Failure& fail, PduFields* fields) {
  const auto address = DecodeAddress(r);
  if (!address) return fail.no("bad address");
  m.address = *address;
  unsigned pid = 0;
  unsigned dcs = 0;
  if (!r.Byte(pid) || !r.Byte(dcs)) return fail.no("PDU ends in its header");
  m.protocolId = static_cast<int>(pid);
  if (fields) fields->dataCoding = dcs;
  if (!ApplyDataCoding(dcs, m)) return fail.no("unsupported data coding");
  return true;
}

std::optional<SmsMessage> DecodeTpdu(Reader& r, SmsMessage m, const Failure& fail, PduFields* fields) {
  unsigned fo = 0;
  if (!r.Byte(fo)) return fail("empty TPDU");
  if (fields) fields->firstOctet = fo;
  const bool hasHeader = (fo & 0x40) != 0;
  unsigned value = 0;
  switch (fo & 3) {
    case 0: {
      m.type = SmsType::Deliver;
      m.moreMessages = (fo & 0x04) == 0;
      m.reportRequest = (fo & 0x20) != 0;
      m.replyPath = (fo & 0x80) != 0;
      if (!DecodeAddressAndCoding(r, m, fail, fields)) return std::nullopt;
      const auto time = DecodeTime(r);
      if (!time) return fail("bad service-centre time stamp");
      m.timestamp = *time;
      if (!DecodeUserData(r, hasHeader, m, fail, fields)) return std::nullopt;
      return m;
    }
    case 1: {
      m.type = SmsType::Submit;
      m.reportRequest = (fo & 0x20) != 0;
      m.replyPath = (fo & 0x80) != 0;
      if (!r.Byte(value)) return fail("PDU ends in its header");
      m.reference = static_cast<int>(value);
      if (!DecodeAddressAndCoding(r, m, fail, fields)) return std::nullopt;
      // Format 2 is a single octet and is kept. Formats 1 and 3 take seven octets, which are
      // stepped over so that the user data is read from the right place; validity then keeps its
      // initial value.
      const unsigned vpf = (fo >> 3) & 3;
      std::string_view skipped;
      if (vpf == 2) {
        if (!r.Byte(value)) return fail("validity period missing");
        m.validity = static_cast<int>(value);
      } else if (vpf != 0 && !r.Take(7, skipped)) {
        return fail("validity period missing");
      }
      if (!DecodeUserData(r, hasHeader, m, fail, fields)) return std::nullopt;
      return m;
    }
    case 2: {
      m.type = SmsType::StatusReport;
      m.moreMessages = (fo & 0x04) == 0;
      m.reportRequest = (fo & 0x20) != 0;
      if (!r.Byte(value)) return fail("PDU ends in its header");
      m.reference = static_cast<int>(value);
      const auto address = DecodeAddress(r);
      if (!address) return fail("bad recipient address");
      m.address = *address;
      // Both stamps are read from the same Reader, so the order of these two lines decides which
      // is which: first the service centre's time, then the discharge.
      const auto time = DecodeTime(r);
      const auto discharge = DecodeTime(r);
      if (!time || !discharge) return fail("bad time stamp");
      m.timestamp = *time;
      m.discharge = *discharge;
      if (!r.Byte(value)) return fail("status missing");
      m.reportStatus = static_cast<int>(value);
      return m;  // optional parameters after the status are not kept
    }
    default: return fail("reserved message type");
  }
}

}  // namespace

// Gives text such as "24/03/09,07:05:00-05". The zone stays in quarter hours and its sign is
// printed apart, so the number after it must be made positive.
std::string FormatAtTime(const SmsTime& t) {
  char text[32];
  const int q = t.zoneQuarters < 0 ? -t.zoneQuarters : t.zoneQuarters;
  std::snprintf(text, sizeof text, "%02d/%02d/%02d,%02d:%02d:%02d%c%02d", t.year % 100, t.month, t.day, t.hour, t.minute,
                t.second, t.zoneQuarters < 0 ? '-' : '+', q);
  return text;
}

std::optional<SmsTime> ParseAtTime(std::string_view text, bool* hadZone) {
  // yy/MM/dd,hh:mm:ss and an optional zone of a sign and one or two digits
  if (text.size() != 17 && (text.size() < 19 || text.size() > 20)) return std::nullopt;
  static constexpr std::string_view kShape = "99/99/99,99:99:99";
  int fields[6] = {};
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const char c = text[i];
    if (kShape[i] != '9') {
      if (c != kShape[i]) return std::nullopt;
      continue;
    }
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    // Each field has two digits and one separator, so i / 3 is the field's index: positions 9 and
    // 10 both give 3, the hour.
    fields[i / 3] = fields[i / 3] * 10 + (c - '0');
  }
  SmsTime t{2000 + fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], 0};
  // hadZone may be null. It tells a missing zone from a written "+00", which both give
  // zoneQuarters 0.
  if (hadZone) *hadZone = text.size() > 17;
  if (text.size() > 17) {
    const char sign = text[17];
    int q = 0;
    for (char c : text.substr(18)) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
      q = q * 10 + (c - '0');
    }
    if ((sign != '+' && sign != '-') || q > 79) return std::nullopt;
    t.zoneQuarters = sign == '-' ? -q : q;
  }
  // Years run from 2000 to 2099 here, and 2000 is itself a leap year, so the rule for centuries is
  // not needed.
  const bool leap = t.year % 4 == 0;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is tested first because it is the index into kDays.
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > kDays[t.month - 1] + (t.month == 2 && leap ? 1 : 0) ||
      t.hour > 23 || t.minute > 59 || t.second > 59) {
    return std::nullopt;
  }
  return t;
}

// The decimal forms of the type octets that EncodeAddress writes: 208 is 0xD0, 145 is 0x91 and 129
// is 0x81.
int AddressType(std::string_view address) noexcept {
  if (IsAlphanumericAddress(address)) return 208;
  return !address.empty() && address.front() == '+' ? 145 : 129;
}

std::optional<EncodedPdu> EncodePdu(const SmsMessage& message) {
  const std::optional<std::string> smsc = EncodeSmsc(message.smsc);
  const std::optional<std::string> tpdu = EncodeTpdu(message);
  if (!smsc || !tpdu) return std::nullopt;
  // The length counts the TPDU's octets alone, as AT commands in PDU mode give it. Without a
  // service centre the text starts with "00", which is not counted.
  return EncodedPdu{ToHex(*smsc + *tpdu), tpdu->size()};
}

// withSmsc must match the input, as a TPDU alone would have its first octet taken for the service
// centre's length. error and fields may be null. Values are put into fields as they are read, so
// after a failure it may be partly filled.
std::optional<SmsMessage> DecodePdu(std::string_view hex, bool withSmsc, std::string* error, PduFields* fields) {
  const Failure fail{error};
  const std::optional<std::string> octets = FromHex(hex);
  if (!octets) return fail("not hexadecimal octets");
  Reader r(*octets);
  SmsMessage m;
  if (withSmsc) {
    const std::optional<std::string> smsc = DecodeSmsc(r);
    if (!smsc) return fail("bad service-centre address");
    m.smsc = *smsc;
  }
  return DecodeTpdu(r, std::move(m), fail, fields);
}

// Steps over the service-centre part by its length octet without checking what is in it. If
// nothing follows that part, the result is an empty string and not nullopt.
std::optional<std::string> TpduOctets(std::string_view hex) {
  const std::optional<std::string> octets = FromHex(hex);
  if (!octets || octets->empty()) return std::nullopt;
  const std::size_t smscLength = static_cast<unsigned char>((*octets)[0]);
  if (smscLength + 1 > octets->size()) return std::nullopt;
  return octets->substr(smscLength + 1);
}

// Text that fits in one message, or that has no GSM form, comes back as a single unchanged
// message. Longer text is cut in its encoded form, where the limits apply, and each piece is
// turned back for EncodePdu to encode again. 161 septets give pieces of 153 and 8.
std::vector<SmsMessage> SplitLongMessage(const SmsMessage& message, unsigned reference) {
  std::vector<std::string> pieces;
  if (message.coding == SmsCoding::Gsm7) {
    const std::optional<std::string> septets = Utf8ToGsm(message.text);
    if (!septets || septets->size() <= kMaxSeptets) return {message};
    for (std::size_t at = 0; at < septets->size();) {
      std::size_t n = std::min<std::size_t>(153, septets->size() - at);
      // 0x1B announces a character from the extension table and means nothing without the septet
      // after it. If it would end a piece, it moves to the next one, and this piece has 152.
      if (at + n < septets->size() && static_cast<unsigned char>((*septets)[at + n - 1]) == 0x1B) --n;
      pieces.push_back(GsmToUtf8(septets->substr(at, n)).value_or(""));
      at += n;
    }
  } else {
    const std::string octets = message.coding == SmsCoding::Ucs2 ? Utf8ToUtf16Be(message.text) : message.data;
    if (octets.size() <= kMaxOctets) return {message};
    for (std::size_t at = 0; at < octets.size();) {
      // 140 octets less the six-octet header leave 134. This is even, so a UCS-2 unit is never cut
      // in half, and octets[at + n - 2] is the high octet of the last unit.
      std::size_t n = std::min<std::size_t>(134, octets.size() - at);
      if (message.coding == SmsCoding::Ucs2 && at + n < octets.size()) {
        const auto lastHigh = static_cast<unsigned char>(octets[at + n - 2]);
        if (lastHigh >= 0xD8 && lastHigh <= 0xDB) n -= 2;  // keep a surrogate pair together
      }
      const std::string piece = octets.substr(at, n);
      pieces.push_back(message.coding == SmsCoding::Ucs2 ? Utf16BeToUtf8(piece).value_or("") : piece);
      at += n;
    }
  }
  std::vector<SmsMessage> parts;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    SmsMessage part = message;
    (message.coding == SmsCoding::EightBit ? part.data : part.text) = pieces[i];
    // Each part carries the total, so the parts are built after all the cutting is done. Sequence
    // numbers start at 1. The reference is cut to one octet, which keeps the header at the six
    // octets that 153 and 134 allow for.
    part.concat = SmsConcat{reference & 0xFF, static_cast<unsigned>(pieces.size()), static_cast<unsigned>(i + 1), false};
    parts.push_back(std::move(part));
  }
  return parts;
}

}  // namespace nuvtest
