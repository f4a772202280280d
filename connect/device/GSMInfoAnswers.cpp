/*
 * Turns the text a GSM modem answers to AT commands into numbers, state codes and small records,
 * and holds a few helpers for the opposite direction, such as checks on codes and names and the
 * building of a clock command. Most readers pass their text through Fields, which splits it into
 * typed items, and then test the kind of the item at a fixed position before using it. Operator
 * lists are first cut into parenthesised groups, and answers of several lines can be cut by
 * AnswerLinesAfter into pieces that line readers such as CallOf take. The functions keep no state
 * between calls, so they need no set order. Unreadable input is reported by an empty optional or a
 * fixed fallback value, depending on the function.
 */
#include "connect/device/GSMInfoAnswers.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "connect/app/operators/OperatorTable.h"
#include "connect/device/ATAnswer.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/CodePage.h"
#include "platform/text/Conversion.h"
#include "platform/text/Format.h"

namespace nuvgprs::gsminfo {
namespace {

bool GSMInfoAnswersIsDigit(char c) { return c >= '0' && c <= '9'; }

bool Contains(std::string_view text, std::string_view part) { return atanswer::FindAfter(text, part) != atanswer::kNoMatch; }

// Keeps at most fieldSize - 1 characters, so a size of 16 leaves 15. The size must be at least 1:
// for 0 the subtraction wraps to the largest value and nothing is cut.
std::string GSMInfoAnswersCut(std::string_view text, std::size_t fieldSize) { return std::string(text.substr(0, fieldSize - 1)); }

std::string Unquoted(std::string_view text) { return atanswer::StripQuotes(text); }

// One item of an answer: a quoted text (quotes kept), a decimal number, or
// anything else (a range, a bare word), which no reader takes for either.
struct Field {
  enum Kind { kNumber, kText, kOther };
  Kind kind = kOther;
  // Set only when kind is kNumber. It stays 0 for the other kinds, so a reader must test the kind
  // first or it takes a range for a real 0.
  std::int32_t number = 0;
  // Holds the item as it was written, for numbers too, so leading zeros and a plus sign can still
  // be recovered here.
  std::string text;
};

// One leading sign is allowed but digits must follow it, so "-" alone is no number. A range such
// as "0-4" fails at its inner dash and ends up as kOther.
bool IsNumberText(std::string_view t) {
  if (!t.empty() && (t.front() == '-' || t.front() == '+')) t.remove_prefix(1);
  return !t.empty() && std::all_of(t.begin(), t.end(), GSMInfoAnswersIsDigit);
}

// The items of an answer as the channel's list reading splits them: commas,
// blanks and parentheses separate, quotes keep a text whole, empty items are
// dropped, the line ends at CR, LF or a zero. At most 256 items.
std::vector<Field> Fields(std::string_view text) {
  constexpr std::size_t kMaxFields = 256;
  std::vector<Field> fields;
  std::string item;
  bool quoted = false;
  bool wasQuoted = false;
  // Ends the current item and files it by kind. Quotes win over digits, so "26201" in quotes is a
  // text while the bare digits are a number. An item past the limit is dropped, yet the buffer and
  // the flag are still reset for the next one.
  const auto close = [&] {
    if (!item.empty() && fields.size() < kMaxFields) {
      Field field;
      field.text = item;
      if (wasQuoted) {
        field.kind = Field::kText;
      } else if (IsNumberText(item)) {
        field.kind = Field::kNumber;
        field.number = DecimalOf(item);
      }
      fields.push_back(std::move(field));
    }
    item.clear();
    wasQuoted = false;
  };
  for (const char c : text) {
    // Line ends count only outside quotes. A quote that is never closed therefore takes in the
    // rest of the text, line breaks included.
    if (!quoted && (c == '\0' || c == '\r' || c == '\n')) break;
    if (c == '"') {
      quoted = !quoted;
      wasQuoted = true;
      // The quote itself goes into the item, so an empty quoted text is two characters long and is
      // not dropped as an empty item. The positions of the items behind it stay as they were.
      item += c;
      continue;
    }
    if (quoted) {
      item += c;
      continue;
    }
    if (c == ',' || c == ' ' || c == '\t' || c == '(' || c == ')') {
      close();
      continue;
    }
    item += c;
  }
  // The last item usually has no separator behind it and would be lost without this call.
  close();
  return fields;
}

bool NumberAt(const std::vector<Field>& f, std::size_t i) { return i < f.size() && f[i].kind == Field::kNumber; }
bool TextAt(const std::vector<Field>& f, std::size_t i) { return i < f.size() && f[i].kind == Field::kText; }
bool FirstTwoNumbers(const std::vector<Field>& f) { return NumberAt(f, 0) && NumberAt(f, 1); }
std::vector<Field> Items(std::string_view line) { return Fields(line); }

// The groups "( ... )" of a text, quotes respected; a group still open at
// the end is dropped (its answer was cut).
std::vector<std::string_view> Groups(std::string_view text) {
  std::vector<std::string_view> groups;
  bool quoted = false;
  std::size_t open = std::string_view::npos;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    // Storing i + 1 leaves the parenthesis out of the group. A second one inside an open group is
    // ignored, so the next closing one ends the group that was opened first.
    if (c == '(' && open == std::string_view::npos) open = i + 1;
    if (c == ')' && open != std::string_view::npos) {
      groups.push_back(text.substr(open, i - open));
      open = std::string_view::npos;
    }
  }
  return groups;
}

}  // namespace

// --- SIM codes -----------------------------------------------------------------

std::string_view PinCounterName(int state) {
  switch (state) {
    case kPinSim: return "SIM PIN";
    case kPinPhoneSim: return "PH-SIM PIN";
    case kPinSim2: return "SIM PIN2";
    case kPinPuk: return "SIM PUK";
    case kPinPuk2: return "SIM PUK2";
    default: return {};
  }
}

// Goes through the answer line by line until the name matches, and returns the number behind it or
// -1. The line +CPINR: SIM PIN,3,10 loses its tag, is split at the first comma into "SIM PIN" and
// "3,10", and gives 3.
int PinAttemptsOf(std::string_view value, std::string_view name) {
  constexpr std::string_view kTag = "+CPINR:";
  const auto trim = [](std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '"')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '"')) t.remove_suffix(1);
    return t;
  };
  if (name.empty()) return -1;
  while (!value.empty()) {
    const std::size_t end = value.find_first_of("\r\n");
    std::string_view line = value.substr(0, end);
    value = end == std::string_view::npos ? std::string_view() : value.substr(end + 1);
    line = trim(line);
    // The tag is optional, so a value whose tag was already taken off is read the same way.
    if (line.size() >= kTag.size() && plat::AnsiCompareNoCase(line.substr(0, kTag.size()), kTag) == 0) {
      line.remove_prefix(kTag.size());
    }
    const std::size_t comma = line.find(',');
    // The whole name is compared, not a part of it, so asking for SIM PIN does not pick up the
    // line of SIM PIN2.
    if (comma == std::string_view::npos || plat::AnsiCompareNoCase(trim(line.substr(0, comma)), name) != 0) continue;
    std::string_view count = trim(line.substr(comma + 1));
    // Drops a further number behind the count. Without a comma, find gives npos and substr keeps
    // the text whole.
    count = count.substr(0, count.find(','));
    count = trim(count);
    // A matching line with a bad count ends the search with -1; later lines are not tried. One or
    // two digits are accepted.
    if (count.empty() || count.size() > 2 || !std::all_of(count.begin(), count.end(), GSMInfoAnswersIsDigit)) return -1;
    return DecimalOf(count);
  }
  return -1;
}

int PinStateOf(std::string_view value) {
  if (value.empty()) return kPinUnknown;
  // The order matters because the texts are searched for inside the value. SIM PIN is part of both
  // SIM PIN2 and PH-SIM PIN, and SIM PUK is part of SIM PUK2, so the longer texts must be tried
  // first.
  static constexpr std::array<std::pair<std::string_view, int>, 7> kStates{{
      {"READY", kPinReady},
      {"SIM PIN2", kPinSim2},
      {"PH-SIM PIN", kPinPhoneSim},
      {"SIM PIN", kPinSim},
      {"SIM PUK2", kPinPuk2},
      {"SIM PUK", kPinPuk},
      {"BLOCKED", kPinBlocked},
  }};
  for (const auto& [text, state] : kStates) {
    if (Contains(value, text)) return state;
  }
  return kPinUnknown;
}

bool IsPinCode(std::string_view code) {
  return code.size() >= 4 && code.size() <= 8 && std::all_of(code.begin(), code.end(), GSMInfoAnswersIsDigit);
}

// A PUK has exactly eight digits, whereas IsPinCode takes four to eight.
bool IsPukCode(std::string_view code) { return code.size() == 8 && std::all_of(code.begin(), code.end(), GSMInfoAnswersIsDigit); }

bool IsFacilityName(std::string_view facility) {
  return facility.size() == 2 && std::all_of(facility.begin(), facility.end(), [](char c) {
           // The cast is needed because isalnum is undefined for negative values, which a signed
           // char gives for bytes from 0x80 up.
           return std::isalnum(static_cast<unsigned char>(c)) != 0;
         });
}

// Looks at the two characters behind each opening parenthesis, with or without a quote between.
// For ("SC",0,1),("AB",0,1) it sets sc, skips AB and adds 1 to the count. The record is not
// cleared first, so the count builds on what the caller passes in.
void ReadPasswordFacilities(std::string_view value, PasswordFacilities& record) {
  for (std::size_t at = value.find('('); at != std::string_view::npos; at = value.find('(', at + 1)) {
    std::size_t name = at + 1;
    if (name < value.size() && value[name] == '"') ++name;
    if (name + 2 > value.size()) break;
    const std::string_view facility = value.substr(name, 2);
    std::string* field = atanswer::EqualsNoCase(facility, "SC")   ? &record.sc
                         : atanswer::EqualsNoCase(facility, "P2") ? &record.p2
                         : atanswer::EqualsNoCase(facility, "PS") ? &record.ps
                                                                  : nullptr;
    if (field == nullptr) continue;
    *field = std::string(facility);
    ++record.count;
  }
}

// --- status ------------------------------------------------------------------------

int RadioOnOf(std::string_view answer) {
  const std::size_t after = atanswer::FindAfter(answer, "CFUN:");
  for (std::size_t i = after == atanswer::kNoMatch ? 0 : after; i < answer.size(); ++i) {
    if (answer[i] == '1') return 1;
    if (answer[i] == '0') return 0;
  }
  return 0;
}

// Empty means that the two numbers could not be read, while -1 means that they were read but give
// no charge: the first is not 0 or the second is negative.
std::optional<int> BatteryChargeOf(std::string_view value) {
  const std::vector<Field> items = Items(value);
  if (!FirstTwoNumbers(items)) return std::nullopt;
  if (items[0].number != 0) return -1;
  // The remainder keeps the result within 0 to 100, and 100 itself stays 100.
  return items[1].number < 0 ? -1 : items[1].number % 101;
}

// Maps the signal number to 0 to 5 bars. A reading of 0 still gives one bar and 17 gives four.
// Numbers outside 0 to 31, such as 99, give no bars, while an empty result means there was no
// number at all.
std::optional<int> SignalBarsOf(std::string_view value) {
  const std::vector<Field> items = Items(value);
  if (!NumberAt(items, 0)) return std::nullopt;
  const int rssi = items[0].number;
  if (rssi == 0) return 1;
  if (rssi == 1) return 2;
  if (rssi >= 2 && rssi <= 15) return 3;
  if (rssi >= 16 && rssi <= 30) return 4;
  if (rssi == 31) return 5;
  return 0;
}

// Needs both numbers, as in 0,5, where the second is the registration state and 5 means registered
// while roaming. IsRegisteredValue also takes 1, the home network.
bool IsRoamingValue(std::string_view value) {
  const std::vector<Field> items = Items(value);
  return FirstTwoNumbers(items) && items[1].number == 5;
}

bool IsRegisteredValue(std::string_view value) {
  const std::vector<Field> items = Items(value);
  return FirstTwoNumbers(items) && (items[1].number == 1 || items[1].number == 5);
}

// Skips blanks, takes one sign and reads up to the first character that is not a digit, so "12ab"
// gives 12 and a text without digits gives 0. Values out of range stop at the limits of int
// instead of wrapping.
std::int32_t DecimalOf(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && GSMInfoAnswersIsDigit(text[i]); ++i) {
    // Capping at INT_MAX + 1 in each round keeps the multiplication far from overflow however many
    // digits follow. The extra 1 lets a negative value reach INT_MIN exactly; the final clamp
    // takes it off a positive one.
    value = std::min<long long>(value * 10 + (text[i] - '0'), static_cast<long long>(INT_MAX) + 1);
  }
  if (negative) value = -value;
  return static_cast<std::int32_t>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// --- speeds ----------------------------------------------------------------------------

bool SpeedListed(std::string_view value, std::uint32_t speed) {
  for (const Field& item : Fields(value)) {
    if (item.kind == Field::kNumber && item.number >= 0 && static_cast<std::uint32_t>(item.number) == speed) return true;
  }
  return false;
}

// Speeds above kMaxUsefulSpeed are passed over rather than lowered to it. When nothing usable
// remains, kFallbackSpeed is returned, so the result is never 0 unless that constant is.
std::uint32_t MaxSpeedOf(std::string_view value) {
  std::uint32_t best = 0;
  for (const Field& item : Fields(value)) {
    if (item.kind != Field::kNumber || item.number <= 0) continue;
    const auto speed = static_cast<std::uint32_t>(item.number);
    if (speed <= kMaxUsefulSpeed) best = std::max(best, speed);
  }
  return best != 0 ? best : kFallbackSpeed;
}

// --- character sets -------------------------------------------------------------------------

int CharSetCode(std::string_view name) {
  if (atanswer::EqualsNoCase(name, "UCS2")) return kCharSetUcs2;
  if (atanswer::EqualsNoCase(name, "UTF-8")) return kCharSetUtf8;
  // Any other name counts as GSM, which ChooseCharSet relies on for PCCP437.
  return kCharSetGsm;
}

std::string_view CharSetName(int code) {
  if (code == kCharSetUcs2) return "UCS2";
  if (code == kCharSetUtf8) return "UTF-8";
  return "GSM";
}

std::optional<std::string> FirstTextItem(std::string_view value) {
  const std::vector<Field> items = Fields(value);
  if (!TextAt(items, 0)) return std::nullopt;
  return Unquoted(items[0].text);
}

// Stops at the first item that is not a quoted text, so ("GSM","UCS2"),0 gives two names and
// anything behind the 0 is left out.
std::vector<std::string> TextItems(std::string_view value) {
  std::vector<std::string> names;
  for (const Field& item : Fields(value)) {
    if (item.kind != Field::kText) break;
    names.push_back(Unquoted(item.text));
  }
  return names;
}

// The order of the names is the order of preference, not the order in the list. With preferUnicode
// and a list of GSM and UCS2 the result is UCS2; without it, GSM. If no wanted name is listed the
// result is 0.
int ChooseCharSet(const std::vector<std::string>& listed, bool preferUnicode) {
  constexpr std::size_t kMaxNames = 100;
  constexpr std::size_t kMaxName = 99;
  const auto isListed = [&](std::string_view wanted) {
    for (std::size_t i = 0; i < listed.size() && i < kMaxNames; ++i) {
      if (atanswer::EqualsNoCase(std::string_view(listed[i]).substr(0, kMaxName), wanted)) return true;
    }
    return false;
  };
  if (preferUnicode) {
    for (std::string_view name : {"UTF-8", "UCS2"}) {
      if (isListed(name)) return CharSetCode(name);
    }
  }
  for (std::string_view name : {"GSM", "PCCP437"}) {
    if (isListed(name)) return CharSetCode(name);
  }
  return 0;
}

// Reads names that lie one behind the other, each ended by a zero, until an empty name or the end
// of the buffer. A null buffer gives no names.
std::vector<std::string> NamesOfBuffer(const char* buffer, std::uint32_t size) {
  std::vector<std::string> names;
  std::size_t at = 0;
  while (buffer != nullptr && at < size && buffer[at] != '\0') {
    // The length is bounded by what is left of the buffer, so a last name without its zero is
    // still taken and nothing behind size is read.
    const std::size_t n = strnlen(buffer + at, size - at);
    names.emplace_back(buffer + at, n);
    at += n + 1;
  }
  return names;
}

// Tells whether the text holds characters that do not fit one byte each in the system code page.
// Page 1250 is decided by the high bit alone; other pages are decided by converting to wide text
// and back and comparing lengths. A failed conversion to wide text counts as yes.
bool NeedsUnicodeText(std::string_view text) {
  const plat::CodePageId page = plat::AnsiCodePage();
  if (page == 1250) {
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  }
  if (text.empty()) return false;
  // UTF-8 takes neither flag (as on the system whose calls these are).
  const bool utf8 = page == plat::kCodePageUtf8;
  const std::uint32_t toWide = utf8 ? 0 : plat::kToWidePrecomposed;
  const std::uint32_t fromWide = utf8 ? 0 : plat::kFromWideCompositeCheck;
  // The conversion gets -1 as length and so reads up to a zero, which a view need not have. The
  // copy supplies it.
  const std::string zeroEnded(text);
  const int units = plat::ConvertToWide(page, toWide, zeroEnded.c_str(), -1, nullptr, 0);
  if (units <= 0) return true;
  std::u16string wide(static_cast<std::size_t>(units), u'\0');
  if (plat::ConvertToWide(page, toWide, zeroEnded.c_str(), -1, wide.data(), units) != units) return true;
  const int bytes = plat::ConvertFromWide(page, fromWide, wide.data(), units, nullptr, 0, nullptr, nullptr);
  // In UTF-8 an é is one wide unit but two bytes, so the counts differ and the answer is true.
  // Plain ASCII gives equal counts.
  return bytes != units;
}

// --- operators ----------------------------------------------------------------------------------

std::vector<OperatorRecord> OperatorsOf(std::string_view answer, std::size_t limit) {
  std::vector<OperatorRecord> operators;
  const std::size_t colon = answer.find(':');
  if (colon == std::string_view::npos) return operators;
  for (std::string_view group : Groups(answer.substr(colon + 1))) {
    if (operators.size() >= limit) break;
    const std::vector<Field> items = Items(group);
    if (!NumberAt(items, 0)) break;  // the mode and format lists behind the operators
    OperatorRecord record;
    record.status = items[0].number;
    std::string* names[] = {&record.longName, &record.shortName, &record.numeric};
    const std::size_t sizes[] = {OperatorRecord::kLongSize, OperatorRecord::kShortSize, OperatorRecord::kNumericSize};
    for (std::size_t i = 1; i < items.size() && i <= 3; ++i) {
      if (items[i].kind == Field::kText) *names[i - 1] = GSMInfoAnswersCut(Unquoted(items[i].text), sizes[i - 1]);
      // Some modules send the numeric code without quotes.
      if (items[i].kind == Field::kNumber && i == 3) *names[2] = GSMInfoAnswersCut(std::to_string(items[i].number), sizes[2]);
    }
    // A group with a status but no name of any kind is skipped, and the groups behind it are still
    // read.
    if (record.longName.empty() && record.shortName.empty() && record.numeric.empty()) continue;
    operators.push_back(std::move(record));
  }
  return operators;
}

// Returns what follows the second comma, so 0,2,26201 gives 26201. With fewer than two commas, or
// nothing behind the second, the whole text comes back, which lets OperatorOf pass a bare code
// through it.
std::string ExtractThirdField(std::string_view text) {
  const std::size_t first = text.find(',');
  const std::size_t second = first == std::string_view::npos ? first : text.find(',', first + 1);
  if (second == std::string_view::npos || second + 1 >= text.size()) return std::string(text);
  return std::string(text.substr(second + 1));
}

std::optional<std::string> LookupOperatorName(std::string_view code) {
  const std::optional<std::string_view> name = nuvoperators::OperatorName(code);
  if (!name) return std::nullopt;
  return std::string(*name);
}

// The second number tells the format: 2 announces a numeric code, which is looked up in the
// operator table, and otherwise a quoted third item is taken as the name itself. So 0,0,"Name"
// gives Name, and 0,2,"26201" gives the table's name for that code, or an empty string if it has
// none.
std::string OperatorOf(std::string_view value) {
  const std::vector<Field> items = Items(value);
  std::string out;
  std::optional<std::string> numeric;
  if (NumberAt(items, 1) && items[1].number == 2 && items.size() > 2) {
    numeric = items[2].kind == Field::kText ? Unquoted(items[2].text) : std::to_string(items[2].number);
  } else if (FirstTwoNumbers(items) && TextAt(items, 2)) {
    out = Unquoted(items[2].text);
  }
  // A value that gave no name by its items is tried as a code as well, which covers an answer that
  // is just the code.
  if (numeric || (out.empty() && !value.empty())) {
    const std::string key = ExtractThirdField(Unquoted(numeric ? *numeric : std::string(value)));
    if (std::optional<std::string> name = LookupOperatorName(Unquoted(key))) out = std::move(*name);
  }
  return out;
}

// A quote would end a quoted argument early and a control character could end the command line, so
// both are refused. An empty name passes.
bool IsQuotableName(std::string_view name) {
  return std::none_of(name.begin(), name.end(), [](char c) { return c == '"' || static_cast<unsigned char>(c) < 0x20; });
}

// --- clock ----------------------------------------------------------------------------------------

std::optional<ClockReading> ClockOf(std::string_view value) {
  std::string text = Unquoted(value);
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  int zone = 0;
  const int read = std::sscanf(text.c_str(), "%2u/%2u/%2u,%2u:%2u:%2u%d", &year, &month, &day, &hour, &minute, &second, &zone);
  // Six values make a full date and time, and a seventh is the zone. A year of four digits fails
  // here: %2u takes its first two and the slash is then not found.
  if (read < 6) return std::nullopt;
  plat::SystemTime t;
  t.year = static_cast<std::uint16_t>(2000 + year);
  t.month = static_cast<std::uint16_t>(month);
  t.day = static_cast<std::uint16_t>(day);
  t.hour = static_cast<std::uint16_t>(hour);
  t.minute = static_cast<std::uint16_t>(minute);
  t.second = static_cast<std::uint16_t>(second);
  const std::optional<plat::FileTime> file = plat::ToFileTime(t);
  // The time goes to file time and back, so a date that either conversion refuses gives no reading
  // instead of a wrong one.
  const std::optional<plat::SystemTime> normal = file ? plat::ToSystemTime(*file) : std::nullopt;
  if (!normal) return std::nullopt;
  // A zone is at most +-14 hours: anything else is not one.
  if (read == 7 && (zone < -56 || zone > 56)) zone = 0;
  return ClockReading{*normal, read == 7 ? zone : 0};
}

// Turns a bias in minutes into quarter hours of opposite sign, rounded to the nearest. The 7 does
// the rounding: 52 gives 59 / 15 = 3 and so -3, while 53 gives 60 / 15 = 4 and so -4. A bias of
// -330 gives 22.
int ZoneFromBias(int biasMinutes) {
  // Truncation toward zero, as the division of the integers does.
  return biasMinutes >= 0 ? -((biasMinutes + 7) / 15) : -((biasMinutes - 7) / 15);
}

std::string ClockCommand(const plat::SystemTime& t, int zone, bool withZone) {
  const unsigned yy = t.year % 100u;
  const unsigned mo = t.month, d = t.day, h = t.hour, mi = t.minute, s = t.second;
  if (!withZone) return plat::Format("+CCLK=\"%02u/%02u/%02u,%02u:%02u:%02u\"", yy, mo, d, h, mi, s);
  if (zone >= 0) return plat::Format("+CCLK=\"%02u/%02u/%02u,%02u:%02u:%02u+%02d\"", yy, mo, d, h, mi, s, zone);
  // The width of 3 includes the minus sign, so -8 is written as -08, matching the +08 of the
  // branch above.
  return plat::Format("+CCLK=\"%02u/%02u/%02u,%02u:%02u:%02u%03d\"", yy, mo, d, h, mi, s, zone);
}

// --- calls -------------------------------------------------------------------------------------------

std::vector<std::string> AnswerLinesAfter(std::string_view answer, std::string_view prefix) {
  std::vector<std::string> lines;
  for (std::size_t at = atanswer::FindAfter(answer, prefix); at != atanswer::kNoMatch;
       at = atanswer::FindAfter(answer, prefix, at)) {
    const std::size_t end = answer.find_first_of("\r\n", at);
    lines.emplace_back(answer.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
  }
  return lines;
}

std::optional<int> FacilityStatusOf(std::string_view line) {
  const std::vector<Field> items = Items(line);
  if (items.size() == 1 && items[0].kind == Field::kNumber) return items[0].number;
  // With a class given, only voice (1) or the sum of voice, data and fax (7) counts, so 1,1 gives
  // 1 while 1,2 gives nothing. A lone status needs no class.
  if (FirstTwoNumbers(items) && (items[1].number == 1 || items[1].number == 7)) return items[0].number;
  return std::nullopt;
}

// The first five items must be numbers or the line is no call. The phone number is optional:
// 1,0,0,0,0 gives a call whose number is left unset.
std::optional<CallRecord> CallOf(std::string_view line) {
  const std::vector<Field> items = Items(line);
  for (std::size_t i = 0; i < 5; ++i) {
    if (!NumberAt(items, i)) return std::nullopt;
  }
  CallRecord call;
  call.index = items[0].number;
  // Direction and multiparty are brought to 0 or 1, whatever other number was sent.
  call.direction = items[1].number != 0 ? 1 : 0;
  call.state = items[2].number;
  call.mode = items[3].number;
  call.multiparty = items[4].number != 0 ? 1 : 0;
  if (TextAt(items, 5)) {
    // The text is used and not the parsed number, here and below, because parsing would lose
    // leading zeros and cap long numbers at INT_MAX.
    call.number = GSMInfoAnswersCut(Unquoted(items[5].text), CallRecord::kNumberSize);
  } else if (items.size() > 6 && items[5].kind != Field::kText && NumberAt(items, 6) && IsDialText(items[5].text)) {
    // An unquoted number, followed by its type: its digits as written.
    call.number = GSMInfoAnswersCut(items[5].text, CallRecord::kNumberSize);
  }
  return call;
}

// Accepts a line for the classes that were asked for or for 7, the sum that covers voice, data and
// fax. ForwardingOf applies the same test.
std::optional<int> CallWaitingStatusOf(std::string_view line, int classes) {
  const std::vector<Field> items = Items(line);
  if (!FirstTwoNumbers(items) || (items[1].number != 7 && items[1].number != classes)) return std::nullopt;
  return items[0].number;
}

std::optional<ForwardingRecord> ForwardingOf(std::string_view line, int reason, int classes) {
  const std::vector<Field> items = Items(line);
  if (!FirstTwoNumbers(items) || (items[1].number != 7 && items[1].number != classes)) return std::nullopt;
  ForwardingRecord record;
  record.reason = reason;
  record.status = items[0].number;
  record.classes = items[1].number;
  if (TextAt(items, 2)) record.number = GSMInfoAnswersCut(Unquoted(items[2].text), ForwardingRecord::kNumberSize);
  if (NumberAt(items, 3)) record.type = items[3].number;
  // The time stands at position 4 because Fields drops empty items: 1,1,"123",129,,,20 becomes 1,
  // 1, "123", 129 and 20.
  if (NumberAt(items, 4)) record.time = items[4].number;
  return record;
}

std::optional<std::pair<int, int>> ClirOf(std::string_view line) {
  const std::vector<Field> items = Items(line);
  if (!FirstTwoNumbers(items)) return std::nullopt;
  return std::make_pair(items[0].number, items[1].number);
}

// The blank is part of the tag that must be found. CLIP: "123",129 gives 123, as the text ends at
// the first comma or line end.
std::optional<std::string> CallerIdOf(std::string_view answer) {
  const std::size_t at = atanswer::FindAfter(answer, "CLIP: ");
  if (at == atanswer::kNoMatch) return std::nullopt;
  const std::size_t end = answer.find_first_of(",\r\n", at);
  return Unquoted(answer.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
}

CallProgress CallProgressOf(std::string_view answer, int baseResult) {
  // A final result already known by the caller wins over any text in the answer.
  if (baseResult == 1) return CallProgress::kOk;
  if (baseResult == 2) return CallProgress::kError;
  if (Contains(answer, "CONNECT")) return CallProgress::kConnect;
  if (Contains(answer, "NO CARRIER")) return CallProgress::kNoCarrier;
  if (Contains(answer, "BUSY")) return CallProgress::kBusy;
  return CallProgress::kNothing;
}

int VolumeLevel(int percent) {
  // Zero and negative values pass through unchanged, so the caller sees them as given. Above that,
  // 25 gives 1, 26 gives 2, and anything over 75 gives 4, values above 100 included.
  if (percent <= 0) return percent;
  if (percent <= 25) return 1;
  if (percent <= 50) return 2;
  if (percent <= 75) return 3;
  return 4;
}

bool IsDialText(std::string_view number) {
  static constexpr std::string_view kDial = "0123456789*#+pPwW,ABCDabcd";
  return !number.empty() && number.find_first_not_of(kDial) == std::string_view::npos;
}

// --- the rest ------------------------------------------------------------------------------------------

bool AnswerComplete(std::string_view text, std::string_view prefix, int result) {
  if (result != 0) return true;
  std::size_t last = atanswer::kNoMatch;
  for (std::size_t at = atanswer::FindAfter(text, prefix); at != atanswer::kNoMatch; at = atanswer::FindAfter(text, prefix, at)) {
    last = at;
  }
  return last != atanswer::kNoMatch && last < text.size();
}

// Moves the caller's pointer past the characters it reads, so repeated calls walk through a hex
// text: "4F" gives 4 * 16 + 15 = 79. A character that is no hex digit counts as 0 but is still
// consumed. At the ending zero the pointer stays put, and a single last digit counts as the low
// half.
int ParseHexByte(const char*& text) {
  int value = 0;
  for (int i = 0; i < 2 && text != nullptr && *text != '\0'; ++i, ++text) {
    const char c = *text;
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : 0;
    value = value * 16 + digit;
  }
  return value;
}

std::size_t CountEscapeBytes(const void* bytes, std::size_t length) {
  if (bytes == nullptr) return 0;
  // The bytes must be compared as unsigned, since a signed char never equals 0x80.
  const auto* b = static_cast<const unsigned char*>(bytes);
  return static_cast<std::size_t>(std::count(b, b + length, 0x80));
}

}  // namespace nuvgprs::gsminfo
