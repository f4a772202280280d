/*
 * Turns the text a phone answers to short-message commands into plain values, and prepares message
 * bodies for the way out. The small readers shorten a string_view from the front, so each one
 * starts where the last stopped, while Fields cuts a whole line at its commas. A PDU listing takes
 * two steps: ParseEntryHeader finds the numbers and the hex line, then CaptureUserData decodes
 * that hex and locates the user data. Text-mode listings use ParseTextModeEntry and
 * TextModeEntrySize, which must agree on the layout of an entry. No state is kept between calls,
 * and the PDU results are views into the caller's text.
 */
#include "phonemanager/access/sms/SmsAnswers.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <vector>

#include "phonemanager/access/channel/ATResponse.h"
#include "phonemanager/access/text/HexText.h"

namespace dravinsel::sms {
namespace {

// The last index of a StorageTable, which has ten entries; it bounds the lookups by bit, so the
// two must change together.
constexpr int kMaxStorageBit = 9;
constexpr std::size_t kMaxTextModeNumber = 32;
constexpr std::size_t kMaxTextModeData = 320;

// toupper is undefined for negative values other than EOF, so the character passes through
// unsigned char first.
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

bool EqualNoCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because this form of std::equal reads as many characters from b
  // as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Upper(x) == Upper(y); });
}

using atresponse::FindAfter;

// The two ends are tested separately, so a quote on one side only is removed as well, and a lone
// quote gives an empty view.
std::string_view Unquoted(std::string_view text) {
  if (!text.empty() && text.back() == '"') text.remove_suffix(1);
  if (!text.empty() && text.front() == '"') text.remove_prefix(1);
  return text;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

void SmsAnswersSkipBlanks(std::string_view& text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
}

// A decimal number at the front (blanks skipped before it), bounded to int.
std::optional<int> SmsAnswersReadNumber(std::string_view& text) {
  // A sign is not a digit, so "-1" gives nothing. When no digit follows, the blanks are already
  // gone from the caller's view but nothing else is.
  SmsAnswersSkipBlanks(text);
  std::size_t n = 0;
  long value = 0;
  while (n < text.size() && std::isdigit(static_cast<unsigned char>(text[n])) != 0) {
    value = std::min<long>(value * 10 + (text[n] - '0'), std::numeric_limits<int>::max());
    ++n;
  }
  if (n == 0) return std::nullopt;
  text.remove_prefix(n);
  return static_cast<int>(value);
}

bool SkipComma(std::string_view& text) {
  SmsAnswersSkipBlanks(text);
  if (text.empty() || text.front() != ',') return false;
  text.remove_prefix(1);
  return true;
}

// The number must fill the field: " 24 " gives 24, while "24x" and an empty field give nothing.
// NumberAfter, by contrast, ignores whatever follows the digits.
std::optional<int> WholeNumber(std::string_view text) {
  text = Trimmed(text);
  std::optional<int> n = SmsAnswersReadNumber(text);
  if (!n || !Trimmed(text).empty()) return std::nullopt;
  return n;
}

// The end of the line at the front: the first CR or LF, or the end.
std::size_t LineEnd(std::string_view text) { return std::min(text.find_first_of("\r\n"), text.size()); }

// The comma-separated fields of one line; commas inside quotes do not count.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= line.size(); ++i) {
    if (i < line.size() && line[i] == '"') quoted = !quoted;
    // The loop runs one step past the last character so that the final field is stored too. An
    // empty line therefore gives one empty field, and the result has at least one entry, which
    // callers using back() rely on.
    if (i == line.size() || (line[i] == ',' && !quoted)) {
      fields.push_back(Trimmed(line.substr(start, i - start)));
      start = i + 1;
    }
  }
  return fields;
}

std::optional<int> NumberAfter(std::string_view response, std::string_view prefix) {
  const std::size_t at = FindAfter(response, prefix);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = response.substr(at);
  return SmsAnswersReadNumber(rest);
}

// Reads octets of a TPDU with every step checked against what is present.
class OctetCursor {
 public:
  // The cursor keeps a reference, so the vector must outlive it.
  explicit OctetCursor(const std::vector<std::uint8_t>& octets, std::size_t start) : octets_(octets), pos_(start) {}
  // The position is tested first because the unsigned subtraction would wrap to a huge count if
  // pos_ lay beyond the end.
  [[nodiscard]] bool Has(std::size_t n) const { return pos_ <= octets_.size() && octets_.size() - pos_ >= n; }
  [[nodiscard]] std::optional<std::uint8_t> At(std::size_t offset) const {
    if (!Has(offset + 1)) return std::nullopt;
    return octets_[pos_ + offset];
  }
  [[nodiscard]] std::size_t pos() const { return pos_; }

 private:
  const std::vector<std::uint8_t>& octets_;
  std::size_t pos_;
};

// The offset of TP-UDL from the first octet of a SUBMIT or DELIVER TPDU;
// nothing when an address runs past the octets.
std::optional<std::size_t> UserDataLengthOffset(const OctetCursor& tpdu, std::uint8_t first) {
  if ((first & 0x01) != 0) {  // SMS-SUBMIT: TP-MR, TP-DA, TP-PID, TP-DCS, TP-VP
    const std::optional<std::uint8_t> digits = tpdu.At(2);
    if (!digits) return std::nullopt;
    // Bit 3 means a seven-octet validity period whether or not bit 4 is set, so it is tested
    // first; bit 4 alone means one octet, neither means none.
    const std::size_t validity = (first & 0x08) != 0 ? 7 : (first & 0x10) != 0 ? 1 : 0;
    // The address length counts digits, packed two to an octet, hence the rounding up. The 5
    // covers TP-MR, the address length and type octets, TP-PID and TP-DCS: 11 digits and a
    // one-octet validity period give 1 + 6 + 5 + 1 = 13.
    return 1 + (*digits + 1u) / 2 + 5 + validity;
  }
  const std::optional<std::uint8_t> digits = tpdu.At(1);  // SMS-DELIVER: TP-OA, TP-PID, TP-DCS, TP-SCTS
  if (!digits) return std::nullopt;
  // The 11 covers the address length and type octets, TP-PID, TP-DCS and the seven octets of
  // TP-SCTS; 11 digits give 1 + 6 + 11 = 18. Whether that octet is present is left to the caller
  // to check.
  return 1 + (*digits + 1u) / 2 + 11;
}

}  // namespace

int StorageMask(std::string_view name, const StorageTable& table) {
  name = Unquoted(Trimmed(name));
  // Without this exit an empty name would match an empty table entry, such as the last one of
  // kStorageNamesNine.
  if (name.empty()) return 0;
  for (int bit = 0; bit <= kMaxStorageBit; ++bit) {
    if (EqualNoCase(table[static_cast<std::size_t>(bit)], name)) return 1 << bit;
  }
  return 0;
}

std::string_view StorageName(int mask, const StorageTable& table) {
  if (mask <= 0) return table[0];
  int bit = 0;
  // The last set bit found wins, so mask 6 gives bit 2. The scan goes beyond the table on purpose
  // of the check below: a mask with bit 10 set falls back to table[0] instead of using one of its
  // lower bits.
  for (int b = 0; b < 31; ++b) {
    if ((mask >> b) & 1) bit = b;
  }
  if (bit > kMaxStorageBit || table[static_cast<std::size_t>(bit)].empty()) return table[0];
  return table[static_cast<std::size_t>(bit)];
}

std::optional<EntryHeader> ParseEntryHeader(std::string_view text, bool withIndex) {
  EntryHeader header;
  const std::size_t end = LineEnd(text);
  std::string_view line = text.substr(0, end);
  if (withIndex) {
    const std::optional<int> index = SmsAnswersReadNumber(line);
    if (!index || !SkipComma(line)) return std::nullopt;
    header.index = *index;
  }
  // The status has to be a number, so a text-mode word such as "REC READ" ends the parse here.
  const std::optional<int> status = SmsAnswersReadNumber(line);
  if (!status) return std::nullopt;
  header.status = *status;
  const std::vector<std::string_view> rest = Fields(line);
  // The rest begins with the comma behind the status, so its first field is empty. "1,0,,24"
  // leaves ",,24", whose last field gives 24; taking the last one works with or without the alpha
  // field.
  if (rest.size() >= 2) header.length = WholeNumber(rest.back()).value_or(-1);

  // The PDU is the next line: behind CR LF (or a lone CR or LF).
  std::string_view after = text.substr(end);
  if (after.empty()) return std::nullopt;
  if (after.front() == '\r') after.remove_prefix(1);
  if (!after.empty() && after.front() == '\n') after.remove_prefix(1);
  // A PDU cut off by the end of the text is still returned; comparing its octets with the
  // announced length is left to CaptureUserData.
  header.pdu = after.substr(0, LineEnd(after));
  return header;
}

UserDataCapture CaptureUserData(const EntryHeader& entry, bool serviceCentrePart) {
  UserDataCapture capture;
  const std::vector<std::uint8_t> octets = hex::ToOctets(entry.pdu);
  if (octets.empty()) return capture;
  // The first octet counts the service-centre octets behind it, so a value of 7 puts the TPDU at
  // index 8.
  const std::size_t start = serviceCentrePart ? 1u + octets[0] : 0;
  if (start >= octets.size()) return capture;
  // The announced length leaves out the service-centre part: with 27 octets and start 8 it has to
  // be 19.
  capture.lengthMatches = entry.length >= 0 && octets.size() - start == static_cast<std::size_t>(entry.length);

  const OctetCursor tpdu(octets, start);
  const std::uint8_t first = *tpdu.At(0);
  capture.hasHeader = (first & 0x40) != 0;
  if ((first & 0x03) == 0x02) {  // a status report carries no user data
    capture.hasHeader = false;
    return capture;
  }
  const std::optional<std::size_t> udlAt = UserDataLengthOffset(tpdu, first);
  // The offset comes from lengths inside the PDU, so its octet must be shown to exist before it is
  // read. This also keeps dataAt within octets.size(), so the subtraction below cannot wrap.
  if (!udlAt || !tpdu.At(*udlAt)) return capture;
  capture.hasBlock = true;
  capture.block.udl = *tpdu.At(*udlAt);
  const std::size_t dataAt = start + *udlAt + 1;
  const std::size_t count = std::min(octets.size() - dataAt, kMaxUserData);
  std::copy_n(octets.begin() + static_cast<std::ptrdiff_t>(dataAt), count, capture.block.data.begin());
  // Only the copied octets are counted here. TP-UDL stays as sent, and for 7-bit text it counts
  // septets, so 160 can go with 140 octets.
  capture.block.octetsInUse = static_cast<std::uint8_t>(count);
  return capture;
}

std::optional<int> ParseSendReference(std::string_view response) {
  // Once "+CMGS:" is present it decides the result: if no number follows, "+CMSS:" is not tried.
  if (FindAfter(response, "+CMGS:") != std::string_view::npos) return NumberAfter(response, "+CMGS:");
  return NumberAfter(response, "+CMSS:");
}

std::optional<int> ParseWriteIndex(std::string_view response) { return NumberAfter(response, "+CMGW:"); }

std::optional<StoredIndication> ParseStoredIndication(std::string_view text) {
  StoredIndication out;
  // "+CMTI:" is looked for first, so it wins when the text holds both indications, whatever their
  // order.
  std::size_t at = FindAfter(text, "+CMTI:");
  if (at == std::string_view::npos) {
    at = FindAfter(text, "+CDSI:");
    if (at == std::string_view::npos) return std::nullopt;
    out.statusReport = true;
  }
  const std::string_view rest = text.substr(at);
  const std::vector<std::string_view> fields = Fields(rest.substr(0, LineEnd(rest)));
  // Exactly two fields are accepted: "SM",3 gives memory SM and index 3, while a third field
  // rejects the line.
  if (fields.size() != 2) return std::nullopt;
  const std::optional<int> index = WholeNumber(fields[1]);
  const std::string_view memory = Unquoted(fields[0]);
  if (!index || memory.empty()) return std::nullopt;
  out.memory = std::string(memory);
  out.index = *index;
  return out;
}

std::optional<std::string_view> StatusReportPdu(std::string_view response) {
  const std::size_t at = FindAfter(response, "+CDS:");
  if (at == std::string_view::npos) return std::nullopt;
  // Only CR LF ends the prefix line here, whereas the PDU line may end at a CR, an LF or the end
  // of the text.
  const std::size_t lineEnd = response.find("\r\n", at);
  if (lineEnd == std::string_view::npos) return std::nullopt;
  const std::string_view pdu = response.substr(lineEnd + 2);
  const std::string_view line = pdu.substr(0, LineEnd(pdu));
  if (line.empty()) return std::nullopt;
  return line;
}

std::optional<long> TextStatusReportStatus(std::string_view response) {
  const std::size_t at = FindAfter(response, "+CDS");
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = response.substr(at);
  if (!rest.empty() && rest.front() == ':') rest.remove_prefix(1);
  const std::size_t end = rest.find_first_of("\r\n");
  // Without a line end the last number may still be arriving, and its first digits would pass for
  // a complete status.
  if (end == std::string_view::npos) return std::nullopt;
  const std::vector<std::string_view> fields = Fields(rest.substr(0, end));
  return WholeNumber(fields.back());
}

int TextModeStatus(std::string_view word) {
  struct Word {
    std::string_view text;
    int status;
  };
  static constexpr Word kWords[] = {{"REC UNREAD", 0}, {"UREAD", 0},  {"UNREAD", 0}, {"REC READ", 1},
                                    {"READ", 1},       {"STO UNSENT", 2}, {"USENT", 2}, {"UNSENT", 2},
                                    {"STO SENT", 3},   {"SENT", 3},   {"ALL", 4}};
  word = Unquoted(Trimmed(word));
  // Whole words are compared, so "READ" does not match inside "UNREAD" and the order of the rows
  // does not matter.
  for (const Word& w : kWords) {
    if (EqualNoCase(w.text, word)) return w.status;
  }
  return -1;
}

std::optional<TextModeEntry> ParseTextModeEntry(std::string_view text) {
  const std::size_t end = LineEnd(text);
  const std::vector<std::string_view> fields = Fields(text.substr(0, end));
  if (fields.size() < 6) return std::nullopt;
  TextModeEntry entry;
  const std::optional<int> index = WholeNumber(fields[0]);
  const std::optional<int> coding = WholeNumber(fields[4]);
  const std::optional<int> length = WholeNumber(fields[5]);
  if (!index || !coding || !length) return std::nullopt;
  entry.index = *index;
  // An unknown status word gives -1 and keeps the entry, unlike a bad index, coding or length,
  // which rejects it.
  entry.status = TextModeStatus(fields[1]);
  entry.coding = *coding;
  entry.number = std::string(Unquoted(fields[2]).substr(0, kMaxTextModeNumber));

  std::string_view after = text.substr(end);
  if (after.empty()) return std::nullopt;
  if (after.front() == '\r') after.remove_prefix(1);
  if (!after.empty() && after.front() == '\n') after.remove_prefix(1);
  // The data is counted in bytes, not lines: binary UTF-16 may hold CR or LF.
  const std::size_t count = std::min({static_cast<std::size_t>(*length), after.size(), kMaxTextModeData});
  entry.data.assign(after.substr(0, count));
  std::replace(entry.data.begin(), entry.data.end(), '\xFF', '\0');
  return entry;
}

std::size_t TextModeEntrySize(std::string_view text) {
  const std::size_t end = LineEnd(text);
  const std::vector<std::string_view> fields = Fields(text.substr(0, end));
  if (fields.size() < 6 || end == text.size()) return std::string_view::npos;
  const std::optional<int> length = WholeNumber(fields[5]);
  std::size_t data = end + 1;
  if (text[end] == '\r' && data < text.size() && text[data] == '\n') ++data;
  // The full announced length is used, not the 320-byte cap of ParseTextModeEntry, so a caller can
  // step over a longer entry. A header of 30 bytes, CR LF and a length of 12 give 44; an
  // unreadable length counts as 0.
  const std::size_t size = data + static_cast<std::size_t>(std::max(length.value_or(0), 0));
  return size <= text.size() ? size : std::string_view::npos;
}

std::optional<plat::SystemTime> ParseTextModeTime(std::string_view text) {
  std::string_view line = text.substr(0, LineEnd(text));
  // Behind the second comma that is not inside quotes.
  bool quoted = false;
  int commas = 0;
  std::size_t at = 0;
  // On leaving the loop, at stands just behind the second counted comma, because it advances after
  // the comma is counted.
  while (at < line.size() && commas < 2) {
    if (line[at] == '"') quoted = !quoted;
    if (line[at] == ',' && !quoted) ++commas;
    ++at;
  }
  if (commas < 2) return std::nullopt;
  std::string_view s = line.substr(at);
  SmsAnswersSkipBlanks(s);
  if (!s.empty() && s.front() == '"') s.remove_prefix(1);
  // yy/MM/dd,hh:mm:ss: two digits each, tens first, at fixed places.
  static constexpr char kSeparators[6] = {'/', '/', ',', ':', ':', '\0'};
  int values[6] = {};
  for (std::size_t i = 0; i < 6; ++i) {
    // Each pair takes two digits and one separator, so the pairs start at 0, 3, 6, 9, 12 and 15.
    // Behind the seconds nothing is checked, so a closing quote or a zone does no harm.
    const std::size_t p = i * 3;
    if (s.size() < p + 2) return std::nullopt;
    const char hi = s[p];
    const char lo = s[p + 1];
    if (std::isdigit(static_cast<unsigned char>(hi)) == 0 || std::isdigit(static_cast<unsigned char>(lo)) == 0) return std::nullopt;
    values[i] = (hi - '0') * 10 + (lo - '0');
    if (i < 5 && (s.size() < p + 3 || s[p + 2] != kSeparators[i])) return std::nullopt;
  }
  plat::SystemTime t;
  t.year = static_cast<std::uint16_t>(values[0] < 38 ? 2000 + values[0] : 1900 + values[0]);
  t.month = static_cast<std::uint16_t>(values[1]);
  t.day = static_cast<std::uint16_t>(values[2]);
  t.hour = static_cast<std::uint16_t>(values[3]);
  t.minute = static_cast<std::uint16_t>(values[4]);
  t.second = static_cast<std::uint16_t>(values[5]);
  // The digit checks let a month of 13 through; this call is what turns such a date away.
  if (!plat::IsValidSystemTime(t)) return std::nullopt;
  return t;
}

std::uint32_t CmsErrorTextId(int n) noexcept {
  struct Row {
    int n;
    std::uint32_t id;
  };
  static constexpr Row kRows[] = {
      {300, 23001}, {301, 23002}, {302, 23003}, {303, 23004}, {304, 23005}, {305, 23006}, {310, 23007}, {311, 23008},
      {312, 23009}, {313, 23010}, {314, 23011}, {315, 23012}, {317, 23014}, {318, 23015}, {320, 23016}, {321, 23017},
      {322, 23016}, {330, 23018}, {331, 23019}, {332, 23020}, {340, 23021}, {500, 23022},
  };
  // The ids do not keep a fixed distance from the numbers (305 gives 23006, 310 gives 23007), so
  // they are looked up row by row.
  for (const Row& row : kRows) {
    if (row.n == n) return row.id;
  }
  return 0;
}

std::string NeutraliseTextBody(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  for (std::size_t i = 0; i < body.size(); ++i) {
    const auto c = static_cast<unsigned char>(body[i]);
    // ESC is tested ahead of the general control-character case, which would replace it but let
    // its follower through: "A", ESC, "e", "B" becomes "A?B".
    if (c == 0x1B) {
      out.push_back('?');
      if (i + 1 < body.size()) ++i;  // the escaped follower goes with it
    } else if (c == 0xFF) {
      out.push_back('\0');
    } else if (c < 0x20 && c != '\r' && c != '\n') {
      out.push_back('?');
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

std::string NeutraliseUtf16Body(std::string_view body) {
  std::string out(body);
  // Stepping by two keeps the test on whole units: 00 1A becomes 00 3F, while 04 1A is a letter
  // and stays. The size is unchanged, and an odd last byte is left alone.
  for (std::size_t i = 0; i + 1 < out.size(); i += 2) {
    if (out[i] == '\0' && (out[i + 1] == '\x1A' || out[i + 1] == '\x1B')) out[i + 1] = '?';
  }
  return out;
}

}  // namespace dravinsel::sms
