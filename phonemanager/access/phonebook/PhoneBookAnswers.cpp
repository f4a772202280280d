/*
 * Turns phone-book answer text into storages, limits, entries and final results, and judges
 * whether a block read has arrived in full. A value is first split by info::SplitAnswerFields; the
 * readers then accept or refuse it by the kind and place of its fields. During a read,
 * IsEntryAnswerComplete may change the caller's buffer, because a name with inner quotes is meant
 * to parse only after RepairQuotes; run it before handing such a line to EntryFromValue.
 * ClassifyListingLine sorts single lines and leans on FinalResultOfLine for the closing one. No
 * state is kept between calls.
 */
#include "phonemanager/access/phonebook/PhoneBookAnswers.h"

#include <algorithm>
#include <cctype>

#include "phonemanager/access/info/AnswerFields.h"
#include "platform/text/Conversion.h"
#include "platform/text/StringUtil.h"

namespace dravinsel::phonebook {
namespace {

using info::AnswerField;
using info::AnswerFields;

constexpr std::string_view kPhoneBookAnswersLineEnd = "\r\n";

}  // namespace

// The position found is also the bit StoragesFromValue sets, so the order of a table is part of
// the mask format: "ME" in the standard table is position 1 and mask 2.
std::optional<int> StoragePosition(std::string_view name, StorageTable table) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (plat::AsciiEqualNoCase(name, table[i])) return static_cast<int>(i);
  }
  return std::nullopt;
}

// Shifts until only the highest bit is left: 512 takes nine shifts and gives 9, while 6, with two
// bits set, gives 2. A negative mask ends at 31, which the standard table does not have, so it
// gives 0.
int StoragePositionOfMask(int mask, std::size_t tableSize) noexcept {
  int position = 0;
  for (unsigned m = static_cast<unsigned>(mask); m > 1; m >>= 1) ++position;
  return static_cast<std::size_t>(position) < tableSize ? position : 0;
}

StorageList StoragesFromValue(std::string_view value, StorageTable table) {
  StorageList list;
  for (const AnswerField& field : info::SplitAnswerFields(value)) {
    // A group end only closes a bracket, so it must not count as a bad field.
    if (field.IsGroupEnd()) continue;
    if (!field.IsText()) {
      ++list.badFields;
      continue;
    }
    const std::optional<int> position = StoragePosition(field.text, table);
    if (position) {
      // A name listed twice sets the same bit again and changes nothing; "SM" and "ME" together
      // give 1 | 2 = 3.
      list.mask |= 1 << *position;
    } else {
      list.unknownNames.push_back(field.text);
    }
  }
  return list;
}

CurrentStorage CurrentStorageFromValue(std::string_view value, StorageTable table) {
  CurrentStorage current;
  const AnswerFields f = info::SplitAnswerFields(value);
  const AnswerField* name = info::TextAt(f, 0);
  if (!name) return current;
  current.name = name->text;
  current.position = StoragePosition(name->text, table);
  // Used and total are taken as a pair: when either is no number, both keep -1.
  if (info::NumberAt(f, 1) && info::NumberAt(f, 2)) {
    current.used = static_cast<int>(f[1].number);
    current.total = static_cast<int>(f[2].number);
  }
  return current;
}

// An early return keeps what was read so far and leaves the other members at their defaults, so
// hadRange is the way to tell a real range from the default one.
Limits LimitsFromValue(std::string_view value) {
  Limits limits;
  const AnswerFields f = info::SplitAnswerFields(value);
  if (f.empty() || !f[0].IsRange()) return limits;
  limits.hadRange = true;
  limits.first = static_cast<int>(f[0].number);
  limits.last = static_cast<int>(f[0].high);
  std::size_t i = 1;
  while (i < f.size() && f[i].IsGroupEnd()) ++i;
  // A number length of 0 counts as not given: the default stays, and no text length is looked for
  // either.
  if (i >= f.size() || !f[i].IsNumber() || f[i].number == 0) return limits;
  limits.numberLength = static_cast<int>(f[i].number);
  // Behind the number length: the list of number types, then the text length.
  const std::size_t numberAt = i;
  // Steps over the type list to the group end that closes it. With the fields range, group end,
  // 40, 145, group end, 18 it stops at the second group end, and the 18 behind that is the text
  // length. Without one it runs to the end, which is how the last test knows the short form.
  for (++i; i < f.size() && !f[i].IsGroupEnd(); ++i) {
  }
  if (i + 1 < f.size() && f[i + 1].IsNumber() && f[i + 1].number != 0) limits.textLength = static_cast<int>(f[i + 1].number);
  // The read test answer "(1-250),40,18" has no type list: the text length
  // follows the number length.
  if (i >= f.size() && numberAt + 1 < f.size() && f[numberAt + 1].IsNumber() && f[numberAt + 1].number != 0) {
    limits.textLength = static_cast<int>(f[numberAt + 1].number);
  }
  return limits;
}

namespace {

// index, number, type, text with the number at field `at`.
std::optional<EntryFields> EntryAt(const AnswerFields& f, std::size_t at, bool textMayBeNumber) {
  // The size test makes the three accesses below valid. Fields behind the text are not looked at,
  // so extra ones do not spoil an entry.
  if (f.size() < at + 3 || !f[0].IsNumber()) return std::nullopt;
  const AnswerField& number = f[at];
  const AnswerField& type = f[at + 1];
  const AnswerField& text = f[at + 2];
  // This is where a line shifted by one field fails, which lets EntryFromValue try the next
  // position.
  if (!(number.IsText() || number.IsEmpty()) || !(type.IsNumber() || type.IsEmpty())) return std::nullopt;
  EntryFields entry;
  entry.index = static_cast<int>(f[0].number);
  entry.number = number.text;
  if (type.IsNumber()) {
    entry.type = static_cast<int>(type.number);
  } else {
    entry.type = !entry.number.empty() && entry.number.front() == '+' ? kTypeInternational : kTypeNational;
  }
  if (text.IsText() || text.IsEmpty()) {
    entry.text = text.text;
  } else if (textMayBeNumber && text.IsNumber()) {
    entry.text = text.text;  // as written: a name "007" keeps its zeros
  } else {
    return std::nullopt;
  }
  return entry;
}

}  // namespace

std::optional<EntryFields> EntryFromValue(std::string_view value, bool textMayBeNumber) {
  const AnswerFields f = info::SplitAnswerFields(value);
  // An empty number or text is an entry with a name or a number only, an
  // empty type one the phone did not say. Some phones put an empty field
  // between the index and the number.
  if (std::optional<EntryFields> entry = EntryAt(f, 1, textMayBeNumber)) return entry;
  // For 5,,"123",129,"Bob" the first try fails, since "123" stands where the type belongs; the
  // second takes the number from field 2.
  if (f.size() > 1 && f[1].IsEmpty() && f.size() > 2 && f[2].quoted) return EntryAt(f, 2, textMayBeNumber);
  return std::nullopt;
}

namespace {

// The text in the ANSI page, or nullopt when a character has no place there.
std::optional<std::string> InAnsiPage(std::u16string_view wide) {
  bool usedDefault = false;
  plat::AnsiOptions options;
  options.usedDefault = &usedDefault;
  std::string ansi = plat::WideToAnsi(wide, plat::kCodePageAnsi, options);
  // The flag decides, not a '?' in the result, because a name may hold a real question mark.
  if (usedDefault) return std::nullopt;
  return ansi;
}

}  // namespace

// Tries the readings in turn: text HexDecode refuses, then UCS-2, then one byte per character.
// Good UCS-2 wins over the 8-bit reading, so "00410042" gives nullopt and is left to be decoded as
// "AB".
std::optional<std::string> EightBitNameOfHex(std::string_view hex) {
  if (hex.empty()) return std::nullopt;
  const std::optional<std::vector<std::uint8_t>> decoded = plat::HexDecode(hex);
  if (!decoded) {
    std::u16string latin1;
    // The step through std::uint8_t keeps the byte 0xE9 at U+00E9; a signed char would widen to
    // 0xFFE9.
    for (char c : hex) latin1 += static_cast<char16_t>(static_cast<std::uint8_t>(c));
    return InAnsiPage(latin1);
  }
  std::vector<std::uint8_t> bytes = *decoded;
  // Some phones end the 8-bit text with its terminating NUL, which makes an
  // even count of bytes that reads as UCS-2 too (CJK signs): printable ASCII
  // before the NUL is that text.
  std::size_t nuls = 0;
  while (nuls < bytes.size() && bytes[bytes.size() - 1 - nuls] == 0) ++nuls;
  // "416E6E00" has one NUL behind printable bytes, so the UCS-2 try is skipped and the name
  // becomes "Ann". Bytes that are all NUL do not qualify, as no text stands before them.
  const bool textBeforeNul = nuls > 0 && nuls < bytes.size() &&
                             std::all_of(bytes.begin(), bytes.end() - static_cast<std::ptrdiff_t>(nuls),
                                         [](std::uint8_t b) { return b >= 0x20 && b < 0x7F; });
  // The even count also keeps bytes[i + 1] inside the vector.
  if (bytes.size() % 2 == 0 && !textBeforeNul) {
    std::u16string units;
    for (std::size_t i = 0; i < bytes.size(); i += 2) units += static_cast<char16_t>(bytes[i] << 8 | bytes[i + 1]);
    // A character beyond the basic plane (an emoji) is a surrogate pair and
    // good UCS-2; a surrogate alone is not.
    bool text = true;
    for (std::size_t i = 0; i < units.size() && text; ++i) {
      const char16_t unit = units[i];
      if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
        ++i;
        continue;
      }
      // One bad unit rejects the whole UCS-2 reading. A surrogate that gets here stands alone,
      // since the test above has stepped over the pairs.
      text = unit >= 0x20 && !(unit >= 0x7F && unit < 0xA0) && !(unit >= 0xD800 && unit < 0xE000);
    }
    if (text && InAnsiPage(units)) return std::nullopt;  // good UCS-2
  }
  // The trailing NULs go first, because the control test below would refuse the text for them.
  bytes.resize(bytes.size() - nuls);
  if (bytes.empty()) return std::nullopt;
  std::u16string latin1;
  for (std::uint8_t b : bytes) {
    if (b < 0x20 || (b >= 0x7F && b < 0xA0)) return std::nullopt;
    latin1 += static_cast<char16_t>(b);
  }
  return InAnsiPage(latin1);
}

std::string KeptNumber(std::string_view number) {
  std::string kept;
  kept.reserve(number.size());
  for (const char c : number) {
    // Only what a number can dial: control bytes a phone left in its
    // record, and whatever they became in its character set, are not part
    // of the number.
    const bool dial = std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '*' || c == '#' ||
                      c == ',' || c == 'p' || c == 'P' || c == 'w' || c == 'W' || (c >= 'A' && c <= 'D');
    // "+49 (30) 12-34" is kept as "+49301234".
    if (dial) kept += c;
  }
  return kept;
}

// Other types, and numbers that already begin with "+", come back unchanged. With type 145,
// "49123" becomes "+49123" and "#31#49123" becomes "#31#+49123".
std::string DeliveredNumber(std::string_view number, int type) {
  if (type != kTypeInternational || (!number.empty() && number.front() == '+')) return std::string(number);
  static constexpr std::string_view kHidden = "#31#";
  if (number.size() > kHidden.size() && number.starts_with(kHidden)) {
    return std::string(kHidden) + "+" + std::string(number.substr(kHidden.size()));
  }
  return "+" + std::string(number);
}

int QuotesInLine(std::string_view buffer, std::size_t from) noexcept {
  int quotes = 0;
  const std::size_t end = info::LineEnd(buffer, from);
  for (std::size_t i = from; i < end; ++i) quotes += buffer[i] == '"' ? 1 : 0;
  return quotes;
}

// fieldStart holds from a comma, or the start of the line, until something other than a blank
// follows. In "Bob "the" Builder" the second quote closes the field and a letter follows instead
// of a comma, hence false. A line without quotes gives true.
bool QuotedFieldsAreWhole(std::string_view line) noexcept {
  std::size_t i = 0;
  bool fieldStart = true;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t') {
      ++i;
      continue;
    }
    if (c == ',') {
      fieldStart = true;
      ++i;
      continue;
    }
    if (c == '"') {
      if (!fieldStart) return false;
      const std::size_t close = line.find('"', i + 1);
      if (close == std::string_view::npos) return false;
      i = close + 1;
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
      if (i < line.size() && line[i] != ',') return false;
      fieldStart = false;
      continue;
    }
    fieldStart = false;
    ++i;
  }
  return true;
}

void RepairQuotes(std::string& buffer, std::size_t lineStart, std::size_t lineEnd) {
  int quotes = QuotesInLine(std::string_view(buffer).substr(0, lineEnd), lineStart);
  std::size_t i = lineEnd;
  while (i > lineStart && buffer[i - 1] != '"') --i;
  if (i == lineStart) return;
  --i;  // the line's last quote stays
  // Going backwards leaves the first three quotes and the last: 5,"123",129,"Bob "the" B" has six
  // and becomes 5,"123",129,"Bob 'the' B". One character replaces one, so offsets into the buffer
  // stay valid.
  while (i > lineStart && quotes > 4) {
    --i;
    if (buffer[i] == '"') {
      buffer[i] = '\'';
      --quotes;
    }
  }
}

int IsEntryAnswerComplete(std::string& buffer, std::string_view prefix, const EntryLineRule& rule) {
  const std::size_t lastEnd = buffer.rfind(kPhoneBookAnswersLineEnd);
  if (lastEnd == std::string::npos) return 0;
  const std::string_view tail = std::string_view(buffer).substr(lastEnd + kPhoneBookAnswersLineEnd.size());
  // A tail that holds the prefix is not refused here; the loop judges it as an entry line.
  if (!tail.empty() && tail.find(prefix) == std::string_view::npos) return 0;
  const auto wellFormed = [&](std::size_t at) {
    return EntryFromValue(info::AnswerValue(std::string_view(buffer).substr(at)), rule.textMayBeNumber) ? 1 : 0;
  };
  // Stays 1 when there is no entry line, so a bare OK with its line end is complete.
  int answer = 1;
  for (std::size_t at = buffer.find(prefix); at != std::string::npos; at = buffer.find(prefix, at + 1)) {
    const std::size_t behind = at + prefix.size();
    const std::size_t lineEnd = info::LineEnd(buffer, behind);
    const bool ended = lineEnd < buffer.size();
    if (behind >= buffer.size()) {
      answer = 0;
    } else if (!rule.countQuotes) {
      answer = ended ? wellFormed(at) : 0;
    } else if (const int quotes = QuotesInLine(buffer, behind); quotes == rule.quotes) {
      // The right count of quotes is not enough: the fields must parse as an entry too.
      answer = wellFormed(at);
    } else if (rule.wholeFields && ended && QuotedFieldsAreWhole(std::string_view(buffer).substr(behind, lineEnd - behind))) {
      // Whole quoted fields: empty ones, or fields behind the name (a call
      // time, a group, an address) that the name must not swallow.
      answer = wellFormed(at);
    } else if (quotes <= 4) {
      answer = 0;
    } else if (rule.repair) {
      RepairQuotes(buffer, behind, lineEnd);
    } else {
      answer = 0;
    }
  }
  return answer;
}

std::optional<int> FinalResultOfLine(std::string_view line) {
  const std::string text = plat::Trim(line);
  if (text == "OK") return 1;
  if (text == "ERROR") return 2;
  if (!text.starts_with("+CME ERROR:") && !text.starts_with("+CMS ERROR:")) return std::nullopt;
  // Both prefixes are 11 characters long, so one offset serves for the two.
  const std::string number = plat::Trim(text.substr(11));
  if (number.empty() || number.size() > 5) return 2;
  int n = 0;
  for (char c : number) {
    // An error given in words, such as "+CME ERROR: SIM busy", counts as a plain ERROR.
    if (!std::isdigit(static_cast<unsigned char>(c))) return 2;
    n = n * 10 + (c - '0');
  }
  return n == 0 ? 2 : (n << 16) + 2;
}

ListingLine ClassifyListingLine(std::string_view line, std::string_view prefix) {
  if (line.starts_with(prefix)) return ListingLine::Entry;
  if (FinalResultOfLine(line)) return ListingLine::Final;
  const std::string text = plat::Trim(line);
  if (text.empty()) return ListingLine::Ignored;
  // Control bytes are looked for before the echo and "RING" tests, so that a damaged line is not
  // passed over as harmless.
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 && c != '\t') || b == 0x7F || b == 0xFF) return ListingLine::Garbage;
  }
  // Has to stand before the "+NAME:" test, which would take an indented "+CPBR: 5,..." for an
  // unsolicited result and hide that an entry was lost.
  if (text.find(prefix) != std::string::npos) return ListingLine::Garbage;  // an entry behind noise
  if (text.size() >= 2 && plat::AsciiEqualNoCase(text.substr(0, 2), "AT")) return ListingLine::Ignored;
  if (text == "RING") return ListingLine::Ignored;
  // "+NAME: value" or "^NAME: value" of an unsolicited result.
  if (text.front() == '+' || text.front() == '^') {
    const std::size_t colon = text.find(':');
    if (colon != std::string::npos && colon > 1 &&
        std::all_of(text.begin() + 1, text.begin() + static_cast<std::ptrdiff_t>(colon),
                    [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; })) {
      return ListingLine::Ignored;
    }
  }
  return ListingLine::Garbage;
}

}  // namespace dravinsel::phonebook
