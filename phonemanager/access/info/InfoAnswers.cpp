/*
 * Turns the text of AT command answers into states, levels, names and records, and builds the line
 * that sets the phone's clock. The usual path splits the text into fields with SplitAnswerFields,
 * tests the kind of each needed field by position, and maps it to a result. Some readers take the
 * bare value behind the prefix, while others search a whole answer for their tag, so a caller has
 * to pass the right one. Unreadable input gives nullopt in some readers and a plain default in
 * others. Nothing is kept between calls; only a caller's struct or cursor is changed in place.
 */
#include "phonemanager/access/info/InfoAnswers.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <utility>

#include "phonemanager/access/info/AnswerFields.h"
#include "connect/app/operators/OperatorTable.h"
#include "platform/text/Format.h"
#include "platform/text/StringUtil.h"

namespace dravinsel::info {
namespace {

// The cast matters: a negative char passed to std::isdigit is undefined behaviour.
bool InfoAnswersIsDigit(char c) noexcept { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

std::string InfoAnswersCut(std::string_view text, std::size_t max) { return std::string(text.substr(0, max)); }

// Both of the first two fields numbers.
bool FirstTwoNumbers(const AnswerFields& f) { return NumberAt(f, 0) && NumberAt(f, 1); }

}  // namespace

// The texts are searched as substrings and the first hit wins, so the table's order is part of the
// rule. "SIM PIN2" and "PH-SIM PIN" both contain "SIM PIN" and must stand before it, as "SIM PUK2"
// must before "SIM PUK"; otherwise a phone asking for PIN2 would be reported as asking for the
// PIN.
int PinStateFromValue(std::string_view value) {
  static constexpr std::array<std::pair<std::string_view, int>, 7> kStates{{
      {"READY", kSimReady},
      {"SIM PIN2", kSimPin2},
      {"PH-SIM PIN", kSimPhonePin},
      {"SIM PIN", kSimPin},
      {"SIM PUK2", kSimPuk2},
      {"SIM PUK", kSimPuk},
      {"BLOCKED", kSimBlocked},
  }};
  if (value.empty()) return kSimUnknown;
  for (const auto& [text, state] : kStates) {
    if (plat::AsciiFindNoCase(value, text) != std::string_view::npos) return state;
  }
  return kSimUnknown;
}

// The order of the labels is their precedence in InfoBlockValue. A command without labels gives an
// empty list, which makes InfoBlockValue return nullopt.
std::vector<std::string_view> InfoBlockLabels(std::string_view command) {
  if (command == "+CGMI") return {"Manufacturer"};
  if (command == "+CGMM") return {"Model"};
  if (command == "+CGMR") return {"Revision"};
  if (command == "+CGSN") return {"IMEI", "ESN", "MEID"};
  return {};
}

// Labels form the outer loop, so an "IMEI" line wins over an "ESN" line even when the ESN comes
// first in the block. The label must equal the whole text before the first colon, apart from case
// and surrounding blanks.
std::optional<std::string> InfoBlockValue(const std::vector<std::string>& lines, std::string_view command) {
  for (const std::string_view label : InfoBlockLabels(command)) {
    for (const std::string& line : lines) {
      const std::size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      if (!plat::AsciiEqualNoCase(plat::Trim(std::string_view(line).substr(0, colon)), label)) continue;
      std::string value = plat::Trim(std::string_view(line).substr(colon + 1));
      // Some handsets put a short tag of their own before the value
      // ("Model: I: VX-200"): the value is what follows it.
      if (const std::size_t tag = value.find(": "); tag != std::string::npos && tag > 0 && tag <= 3 &&
          std::all_of(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(tag),
                      [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; })) {
        value = plat::Trim(std::string_view(value).substr(tag + 2));
      }
      // A matching line without a value does not end the search; a later line or the next label
      // may still supply one.
      if (!value.empty()) return value;
    }
  }
  return std::nullopt;
}

// These names are compared with the first field of a "+CPINR:" line, so they must match the
// phone's spelling. States without a code give an empty name, for which PinAttemptsFromAnswer
// returns nullopt at once.
std::string_view PinCounterName(int simState) {
  switch (simState) {
    case kSimPin: return "SIM PIN";
    case kSimPuk: return "SIM PUK";
    case kSimPin2: return "SIM PIN2";
    case kSimPuk2: return "SIM PUK2";
    case kSimPhonePin: return "PH-SIM PIN";
    default: return {};
  }
}

std::optional<int> PinAttemptsFromAnswer(std::string_view answer, std::string_view name) {
  static constexpr std::string_view kTag = "+CPINR:";
  if (name.empty()) return std::nullopt;
  for (std::size_t at = answer.find(kTag); at != std::string_view::npos; at = answer.find(kTag, at + 1)) {
    // Cutting at the line end keeps a short line from borrowing its count from the line after it.
    const std::string_view line = answer.substr(at, LineEnd(answer, at) - at);
    const AnswerFields f = SplitAnswerFields(AnswerValue(line));
    const AnswerField* code = TextAt(f, 0);
    const AnswerField* left = NumberAt(f, 1);
    // The whole name is compared, not a part of it, so a question about "SIM PIN" passes over the
    // "SIM PIN2" line.
    if (code == nullptr || !plat::AsciiEqualNoCase(code->text, name)) continue;
    // A counter is a handful of tries (3 for a PIN, 10 for a PUK); anything
    // else is not a count a user could be told.
    if (left == nullptr || left->number < 0 || left->number > 99) return std::nullopt;
    return static_cast<int>(left->number);
  }
  return std::nullopt;
}

// Maps the +CSQ strength to a level of 0 to 5: 17 gives 4, 31 gives 5. Values outside 0 to 31,
// such as 99 for "not known", give 0, while nullopt means that no number could be read.
std::optional<int> SignalLevelFromValue(std::string_view value) {
  const AnswerFields f = SplitAnswerFields(value);
  const AnswerField* rssi = NumberAt(f, 0);
  if (!rssi) return std::nullopt;
  const std::int64_t r = rssi->number;
  if (r == 0) return 1;
  if (r == 1) return 2;
  if (r >= 2 && r <= 15) return 3;
  if (r >= 16 && r <= 30) return 4;
  if (r == 31) return 5;
  return 0;
}

std::optional<int> BatteryChargeFromValue(std::string_view value) {
  const AnswerFields f = SplitAnswerFields(value);
  if (!FirstTwoNumbers(f)) return std::nullopt;
  // The second field counts as a charge only when the first, the power status, is 0. Any other
  // status gives -1, which is a successful reading without a level and differs from nullopt.
  if (f[0].number != 0) return -1;
  return static_cast<int>(f[1].number % 101);
}

// Expects the answer to the query, mode first and registration second: "0,5" is roaming, "0,1" is
// not. A lone status field gives nullopt.
std::optional<bool> RoamingFromValue(std::string_view value) {
  const AnswerFields f = SplitAnswerFields(value);
  if (!FirstTwoNumbers(f)) return std::nullopt;
  return f[1].number == 5;
}

std::optional<int> BatteryModeFromValue(std::string_view value) {
  if (value.empty()) return std::nullopt;
  int mode = 0;
  // Nine digits at most, so the sum stays within a 32-bit int. Text that starts with something
  // other than a digit gives 0, not nullopt.
  for (std::size_t i = 0; i < value.size() && i < 9 && InfoAnswersIsDigit(value[i]); ++i) mode = mode * 10 + (value[i] - '0');
  return mode;
}

// The first '0' or '1' character decides, so "+CFUN: 1,0" is true. Other characters are skipped,
// and a value holding neither digit counts as off.
bool FunctionalityFromValue(std::string_view value) {
  const std::size_t tag = plat::AsciiFindNoCase(value, "CFUN:");
  if (tag != std::string_view::npos) value.remove_prefix(tag + 5);
  for (char c : value) {
    if (c == '1') return true;
    if (c == '0') return false;
  }
  return false;
}

bool AttachedFromValue(std::string_view value) {
  const AnswerFields f = SplitAnswerFields(value);
  const AnswerField* n = NumberAt(f, 0);
  return n && n->number > 0;
}

bool SpeedListed(std::string_view value, std::uint32_t speed) {
  for (const AnswerField& field : SplitAnswerFields(value)) {
    if (field.IsNumber() && field.number == static_cast<std::int64_t>(speed)) return true;
  }
  return false;
}

// Speeds above 115200 are passed over, not lowered: 9600, 115200 and 230400 give 115200. When
// nothing usable is listed, a list of 0 alone included, the result is 57600.
std::uint32_t MaxListedSpeed(std::string_view value) {
  std::int64_t best = 0;
  for (const AnswerField& field : SplitAnswerFields(value)) {
    if (field.IsNumber() && field.number <= 115200 && field.number > best) best = field.number;
  }
  return best > 0 ? static_cast<std::uint32_t>(best) : 57600;
}

// Each '(' is taken as the start of a group, and the two characters behind it, after an optional
// quote, name the facility: ("SC",8) fills out.sc. The count is added to what `out` already holds,
// and a facility listed twice counts twice.
void ReadPasswordFacilities(std::string_view value, PasswordFacilities& out) {
  for (std::size_t at = value.find('('); at != std::string_view::npos; at = value.find('(', at + 1)) {
    std::string_view name = value.substr(at + 1);
    if (!name.empty() && name.front() == '"') name.remove_prefix(1);
    name = name.substr(0, 2);
    std::string* slot = name == "PS" ? &out.ps : name == "SC" ? &out.sc : name == "P2" ? &out.p2 : nullptr;
    if (!slot) continue;
    ++out.count;
    *slot = std::string(name);
  }
}

std::optional<int> FacilityStatusFromAnswer(std::string_view answer) {
  std::optional<int> status;
  static constexpr std::string_view kTag = "+CLCK:";
  for (std::size_t at = answer.find(kTag); at != std::string_view::npos; at = answer.find(kTag, at + 1)) {
    const AnswerFields f = SplitAnswerFields(AnswerValue(answer.substr(at)));
    if (!NumberAt(f, 0)) continue;
    const bool single = f.size() == 1;
    const bool voiceOrAll = NumberAt(f, 1) && (f[1].number == 1 || f[1].number == 7);
    // A status without a class speaks for the whole facility; with a class, only 1 (voice) or 7
    // (voice, data and fax together) is taken. A later match replaces an earlier one.
    if (single || voiceOrAll) status = static_cast<int>(f[0].number);
  }
  return status;
}

bool HasLineWithText(std::string_view answer, std::string_view prefix) {
  // Looks at the last occurrence only, and one character behind it is enough; the line need not be
  // complete.
  const std::size_t last = answer.rfind(prefix);
  return last != std::string_view::npos && last + prefix.size() < answer.size();
}

int CharSetCodeOf(std::string_view name) {
  if (plat::AsciiEqualNoCase(name, "UCS2")) return kCharSetUcs2;
  if (plat::AsciiEqualNoCase(name, "UTF-8")) return kCharSetUtf8;
  if (plat::AsciiEqualNoCase(name, "CDMA")) return kCharSetCdma;
  // Any other name, an empty one included, becomes the GSM code, so turning a name into a code and
  // back does not always return the same name.
  return kCharSetGsm;
}

std::string_view CharSetNameOf(int code) {
  switch (code) {
    case kCharSetUcs2: return "UCS2";
    case kCharSetUtf8: return "UTF-8";
    case kCharSetCdma: return "CDMA";
    default: return "GSM";
  }
}

std::vector<std::string> CharSetNamesFromList(std::string_view value) {
  std::vector<std::string> names;
  for (const AnswerField& field : SplitAnswerFields(value)) {
    // The first field that is not text ends the list, so names behind it are not collected.
    if (!field.IsText()) break;
    names.push_back(field.text);
  }
  return names;
}

std::optional<std::string> CharSetFromValue(std::string_view value) {
  const AnswerFields f = SplitAnswerFields(value);
  if (const AnswerField* name = TextAt(f, 0)) return name->text;
  return std::nullopt;
}

// UTF-8 is preferred to UCS2. Asking for Unicode is no promise: with neither listed, the GSM code
// comes back, and the caller has to check for it.
int BestCharSet(const std::vector<std::string>& names, bool unicode) {
  const auto listed = [&names](std::string_view wanted) {
    for (const std::string& name : names) {
      if (plat::AsciiEqualNoCase(name, wanted)) return true;
    }
    return false;
  };
  if (unicode) {
    if (listed("UTF-8")) return kCharSetUtf8;
    if (listed("UCS2")) return kCharSetUcs2;
  }
  // "PCCP437" travels as code 0 too: both mean the phone's plain alphabet.
  return kCharSetGsm;
}

// Some answers set their groups side by side; (2,"A")(1,"B") becomes (2,"A"),(1,"B"), so that the
// field splitter finds a separator between them.
std::string SeparateGroups(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == ')' && i + 1 < text.size() && text[i + 1] == '(') out += ',';
  }
  return out;
}

// Returns nullopt only when there is no colon or nothing behind it; a readable answer without
// operators gives an empty list. `capacity` limits the records kept, not the fields read.
std::optional<std::vector<OperatorEntry>> OperatorsFromList(std::string_view answer, std::size_t capacity) {
  const std::size_t colon = answer.find(':');
  if (colon == std::string_view::npos || colon + 1 >= answer.size()) return std::nullopt;
  const AnswerFields f = SplitAnswerFields(SeparateGroups(answer.substr(colon + 1)));
  std::vector<OperatorEntry> operators;
  std::size_t i = 0;
  while (i < f.size() && operators.size() < capacity) {
    // A record starts at a number, its status. This also steps over the group end at which the
    // inner loop stopped.
    if (!f[i].IsNumber()) {
      ++i;
      continue;
    }
    OperatorEntry entry;
    entry.status = static_cast<std::int32_t>(f[i++].number);
    // The group's next three fields are the names; an empty one keeps its
    // place, and what follows them (an access technology) is not ours.
    std::string* names[] = {&entry.longName, &entry.shortName, &entry.numeric};
    const std::size_t widths[] = {OperatorEntry::kLongNameMax, OperatorEntry::kShortNameMax, OperatorEntry::kNumericMax};
    for (std::size_t n = 0; i < f.size() && !f[i].IsGroupEnd(); ++i, ++n) {
      // Surplus fields are still walked through up to the group end; leaving the loop here would
      // let a trailing technology number pass for the status of a new record.
      if (n >= 3) continue;
      if (f[i].IsText()) *names[n] = InfoAnswersCut(f[i].text, widths[n]);
      if (f[i].IsNumber() && n == 2) *names[n] = InfoAnswersCut(std::to_string(f[i].number), widths[n]);
    }
    // A group that filled no name is dropped and uses none of the capacity: (0,1,2) gives status 0
    // and numbers only in the first two name places, where numbers are not stored.
    if (!entry.longName.empty() || !entry.shortName.empty() || !entry.numeric.empty()) operators.push_back(std::move(entry));
  }
  return operators;
}

std::string OperatorFromValue(std::string_view value) {
  const AnswerFields f = SplitAnswerFields(value);
  std::string code;
  // Format 2 means the third field is a numeric code, which needs the operator table. This test
  // must come before the next one, which would also accept a quoted code and return its digits as
  // the name. A code the table lacks gives an empty text.
  if (NumberAt(f, 1) && f[1].number == 2 && f.size() > 2) {
    code = f[2].IsNumber() ? std::to_string(f[2].number) : f[2].text;
  } else if (FirstTwoNumbers(f) && TextAt(f, 2)) {
    return f[2].text;
  } else if (f.size() == 1 && f[0].IsText()) {
    code = f[0].text;  // some phones give the code alone
  }
  if (code.empty()) return {};
  const std::optional<std::string_view> name = nuvoperators::OperatorName(code);
  return name ? std::string(*name) : std::string();
}

std::optional<ClockReading> ClockFromValue(std::string_view value) {
  std::string text = plat::Trim(value);
  // The opening quote has to go, or the first number of the sscanf pattern would fail to match.
  if (!text.empty() && text.front() == '"') text.erase(0, 1);
  if (!text.empty() && text.back() == '"') text.pop_back();
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  int zone = 0;
  // The zone is optional: six numbers are enough, and a seventh is the signed offset in quarter
  // hours. "24/05/06,07:08:09+08" reads seven and gives zone 8, two hours ahead of UTC.
  const int read = std::sscanf(text.c_str(), "%2u/%2u/%2u,%2u:%2u:%2u%d", &year, &month, &day, &hour, &minute, &second, &zone);
  if (read < 6) return std::nullopt;
  plat::SystemTime t;
  t.year = static_cast<std::uint16_t>(2000 + year);
  t.month = static_cast<std::uint16_t>(month);
  t.day = static_cast<std::uint16_t>(day);
  t.hour = static_cast<std::uint16_t>(hour);
  t.minute = static_cast<std::uint16_t>(minute);
  t.second = static_cast<std::uint16_t>(second);
  // The fields are still unchecked here. Converting to file time and back drops a date the
  // conversion refuses, and the caller gets the converted time rather than the raw fields.
  const std::optional<plat::FileTime> ft = plat::ToFileTime(t);
  if (!ft) return std::nullopt;
  const std::optional<plat::SystemTime> normal = plat::ToSystemTime(*ft);
  if (!normal) return std::nullopt;
  return ClockReading{*normal, read == 7 ? zone : 0};
}

std::string ClockCommand(const plat::SystemTime& t, int zone, bool withZone) {
  const unsigned yy = t.year % 100u;
  if (!withZone) {
    return plat::Format("+CCLK=\"%02u/%02u/%02u,%02u:%02u:%02u\"", yy, unsigned{t.month}, unsigned{t.day},
                        unsigned{t.hour}, unsigned{t.minute}, unsigned{t.second});
  }
  // The sign is handled by two patterns because the width in %03d includes the minus: -8 prints as
  // "-08", while 8 needs the written plus to give "+08".
  const char* form = zone < 0 ? "+CCLK=\"%02u/%02u/%02u,%02u:%02u:%02u%03d\"" : "+CCLK=\"%02u/%02u/%02u,%02u:%02u:%02u+%02d\"";
  return plat::Format(form, yy, unsigned{t.month}, unsigned{t.day}, unsigned{t.hour}, unsigned{t.minute},
                      unsigned{t.second}, zone);
}

// Converts a bias in minutes (UTC minus local time) to quarter hours with the opposite sign: -60
// gives -67 / -15 = 4, and 300 gives 307 / -15 = -20. Division cuts towards zero, so 7 is added
// away from zero first to round to the nearest quarter.
int ZoneFromBias(std::int32_t bias) noexcept { return bias >= 0 ? (bias + 7) / -15 : (bias - 7) / -15; }

int VolumeLevel(int percent) noexcept {
  // Zero and negative values pass through unchanged; anything above 75, even beyond 100, gives
  // level 4.
  if (percent <= 0) return percent;
  if (percent <= 25) return 1;
  if (percent <= 50) return 2;
  if (percent <= 75) return 3;
  return 4;
}

// Reads up to two characters and moves the caller's cursor past them: "7A" gives 0x7A. A lone last
// digit lands in the high half, so "7" gives 0x70. At the terminator the cursor stays put and the
// result is 0, the same as for "00", so a loop must test for the end itself.
int ParseHexByte(const char*& cursor) noexcept {
  const auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    return 0;
  };
  if (*cursor == '\0') return 0;
  int value = digit(*cursor++) << 4;
  if (*cursor != '\0') value |= digit(*cursor++);
  return value;
}

std::size_t CountEuroSigns(const char* bytes, std::size_t length) noexcept {
  std::size_t n = 0;
  // 0x80 is the euro sign in Windows-1252. Without the cast, a signed char would hold -128 and
  // never compare equal.
  for (std::size_t i = 0; i < length; ++i) n += static_cast<unsigned char>(bytes[i]) == 0x80 ? 1 : 0;
  return n;
}

// The name goes between quotes in a command line, so letters and digits alone are accepted; a
// quote, comma or control character could end the argument early.
bool IsSendableFacility(std::string_view facility) noexcept {
  if (facility.empty() || facility.size() > 31) return false;
  for (char c : facility) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace dravinsel::info
