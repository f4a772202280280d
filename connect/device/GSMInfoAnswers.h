#pragma once
// Pure readers and formatters of the GSM information part (GSMInfoGeneric.h):
// one function per answer family, text in, values out, no I/O, so that what
// real phones, modems and cards answer is tested as tables. `value` is what
// CATChannel::QueryValue leaves: the answer after its "+XXX:" name, without
// the line end ("17,99" of "+CSQ: 17,99").
//
// Every reader gives the operation's default for an answer it cannot read
// (empty, truncated, unquoted, extra fields, text where a number belongs):
// never more than the caller's field holds, never a crash.
//
// Comparisons of names ignore the case of ASCII letters.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock/SystemTime.h"

namespace nuvgprs::gsminfo {

// --- SIM codes ---------------------------------------------------------------
// PIN state codes.
inline constexpr int kPinBlocked = 0;
inline constexpr int kPinReady = 1;
inline constexpr int kPinSim = 2;
inline constexpr int kPinPhoneSim = 3;
inline constexpr int kPinSim2 = 4;
inline constexpr int kPinPuk = 5;
inline constexpr int kPinPuk2 = 6;
inline constexpr int kPinUnknown = 7;
// The first of "READY", "SIM PIN2", "PH-SIM PIN", "SIM PIN", "SIM PUK2",
// "SIM PUK", "BLOCKED" found in the answer decides ("SIM PIN2" before "SIM
// PIN"); an empty answer or any other text gives kPinUnknown.
[[nodiscard]] int PinStateOf(std::string_view value);

// The counter +CPINR names for a PIN state ("SIM PIN", "SIM PUK", "SIM
// PIN2", "SIM PUK2", "PH-SIM PIN"); empty for the states without one.
[[nodiscard]] std::string_view PinCounterName(int state);
// The attempts left of the counter `name` in a +CPINR answer: one line per
// counter, with or without its "+CPINR:" tag and quotes ("SIM PIN,2,3",
// "+CPINR: \"SIM PIN\",1"); -1 when the answer does not name it or gives
// no count a user could be told (0 to 99).
[[nodiscard]] int PinAttemptsOf(std::string_view value, std::string_view name);

// A SIM code that may go into a command: 4 to 8 digits. A PUK is exactly 8
// digits. Anything else (a quote, a letter, a ninth digit) would change or
// break the command and is refused before a byte is written.
[[nodiscard]] bool IsPinCode(std::string_view code);
[[nodiscard]] bool IsPukCode(std::string_view code);
// A facility name of +CLCK and +CPWD: two letters or digits ("SC", "P2").
[[nodiscard]] bool IsFacilityName(std::string_view facility);

// The facilities a "+CPWD=?" answer lists: for every "(" the two characters
// after it (after a quote when one follows). "SC", "P2" and "PS" are kept.
struct PasswordFacilities {
  std::int32_t count = 0;   // increased for each facility found; the caller clears it
  std::int32_t reserved = 0;
  std::string sc;           // 12 characters at most, as the record holds them
  std::string p2;
  std::string ps;
};
void ReadPasswordFacilities(std::string_view value, PasswordFacilities& record);

// --- status --------------------------------------------------------------------
// "+CFUN:" answers: after "CFUN:" (or from the start) the first '1' gives 1,
// the first '0' gives 0; every other character is passed over; 0 at the end.
[[nodiscard]] int RadioOnOf(std::string_view answer);
// +CBC: the charge (0..100) when the first two items are numbers and the
// first (the connection status) is 0; -1 for another status; nullopt when
// the answer does not hold two numbers.
[[nodiscard]] std::optional<int> BatteryChargeOf(std::string_view value);
// +CSQ: 1 bar for rssi 0, 2 for 1, 3 for 2..15, 4 for 16..30, 5 for 31, 0
// for 99 and anything else; nullopt when the first item is not a number.
[[nodiscard]] std::optional<int> SignalBarsOf(std::string_view value);
// +CREG?: roaming when the first two items are numbers and the second is 5.
[[nodiscard]] bool IsRoamingValue(std::string_view value);
// +CREG?: registered (home 1 or roaming 5) on the same terms.
[[nodiscard]] bool IsRegisteredValue(std::string_view value);
// A decimal number at the start of a text (blanks skipped, sign allowed); 0
// for none, saturated at the 32-bit limits.
[[nodiscard]] std::int32_t DecimalOf(std::string_view text);

// --- speeds ------------------------------------------------------------------------
// +IPR=?: whether a number item of the list equals the speed (ranges are not
// expanded), and the largest number item of at most 115200 (57600 when none).
[[nodiscard]] bool SpeedListed(std::string_view value, std::uint32_t speed);
[[nodiscard]] std::uint32_t MaxSpeedOf(std::string_view value);
inline constexpr std::uint32_t kMaxUsefulSpeed = 115200;
inline constexpr std::uint32_t kFallbackSpeed = 57600;

// --- character sets ------------------------------------------------------------------
inline constexpr int kCharSetGsm = 0;
inline constexpr int kCharSetUcs2 = 1;
inline constexpr int kCharSetUtf8 = 2;
// "GSM" 0, "UCS2" 1, "UTF-8" 2; any other name 0.
[[nodiscard]] int CharSetCode(std::string_view name);
// 0 "GSM", 1 "UCS2", 2 "UTF-8"; any other code "GSM".
[[nodiscard]] std::string_view CharSetName(int code);
// The first item as text without its quotes (+CSCS?), or nullopt.
[[nodiscard]] std::optional<std::string> FirstTextItem(std::string_view value);
// The consecutive text items from the first (+CSCS=?), quotes removed.
[[nodiscard]] std::vector<std::string> TextItems(std::string_view value);
// SelectCharSet's choice among the listed names: with the preference "UTF-8",
// then "UCS2"; without it, or when neither is listed, "GSM", then "PCCP437";
// 0 when nothing matched. Only the first 100 names of up to 99 characters
// count.
[[nodiscard]] int ChooseCharSet(const std::vector<std::string>& listed, bool preferUnicode);
// The names a ListCharSets buffer holds (each followed by a zero, the list
// by a second zero).
[[nodiscard]] std::vector<std::string> NamesOfBuffer(const char* buffer, std::uint32_t size);
// Whether a text, in the process's ANSI page, needs Unicode on the phone: on
// page 1250 any byte of 0x80 or above; otherwise an empty text does not, and
// a text does when its UTF-16 form needs another number of bytes back in the
// page than it has units (a double-byte or UTF-8 page).
[[nodiscard]] bool NeedsUnicodeText(std::string_view text);

// --- operators --------------------------------------------------------------------------
struct OperatorRecord {
  static constexpr std::size_t kLongSize = 20;
  static constexpr std::size_t kShortSize = 12;
  static constexpr std::size_t kNumericSize = 12;
  std::int32_t status = 0;
  std::string longName;   // at most 19 characters
  std::string shortName;  // at most 11
  std::string numeric;    // at most 11
  friend bool operator==(const OperatorRecord&, const OperatorRecord&) = default;
};
// The groups of a "+COPS=?" answer (the whole text, name included): ")("
// counts as "),(", each group that starts with a number is an operator (the
// first that does not ends the list, so the trailing mode and format lists
// are left out), groups without any name are not kept, at most `limit`.
[[nodiscard]] std::vector<OperatorRecord> OperatorsOf(std::string_view answer, std::size_t limit);
// GetOperator's reading of "+COPS?": the numeric operator (format 2, the
// third item as text or number) looked up in the operator name table, else
// the third item's text for two numbers and a text. A name the table does
// not know keeps the text.
[[nodiscard]] std::string OperatorOf(std::string_view value);
// The text after the second ',' of a text, or the text itself.
[[nodiscard]] std::string ExtractThirdField(std::string_view text);
// The display name of the last table row whose code equals the key exactly.
[[nodiscard]] std::optional<std::string> LookupOperatorName(std::string_view code);
// A name that may stand in +COPS="...": printable, no quote.
[[nodiscard]] bool IsQuotableName(std::string_view name);

// --- clock --------------------------------------------------------------------------
struct ClockReading {
  plat::SystemTime time;  // normalised: day of the week filled
  int zone = 0;           // quarter hours
};
// "yy/MM/dd,hh:mm:ss±zz" with or without quotes (the zone may be missing,
// then 0); the year gets 2000 added. nullopt for a text that is not a real
// date and time.
[[nodiscard]] std::optional<ClockReading> ClockOf(std::string_view value);
// The zone in quarter hours for a bias in minutes (UTC = local + bias):
// rounded to whole quarter hours, sign reversed (-60 gives +4, 300 gives -20).
[[nodiscard]] int ZoneFromBias(int biasMinutes);
// "+CCLK=\"yy/MM/dd,hh:mm:ss+zz\"" (a negative zone keeps its sign in three
// places, "-20"), or without the zone.
[[nodiscard]] std::string ClockCommand(const plat::SystemTime& local, int zone, bool withZone);

// --- calls ---------------------------------------------------------------------------------
struct CallRecord {
  static constexpr std::size_t kNumberSize = 32;
  std::int32_t direction = 0;  // 1 for a mobile-terminated call
  std::int32_t state = 0;
  std::int32_t mode = 0;
  std::string number;          // at most 31 characters, without quotes
  std::int32_t index = 0;
  std::int32_t multiparty = 0;
  friend bool operator==(const CallRecord&, const CallRecord&) = default;
};
struct ForwardingRecord {
  static constexpr std::size_t kNumberSize = 32;
  std::int32_t reason = 0;
  std::int32_t status = 0;
  std::int32_t classes = 0;
  std::string number;  // at most 31 characters
  std::int32_t type = 0;
  std::int32_t time = 0;
  friend bool operator==(const ForwardingRecord&, const ForwardingRecord&) = default;
};
// Each occurrence of the prefix in an answer, with the text that follows it
// up to its line end.
[[nodiscard]] std::vector<std::string> AnswerLinesAfter(std::string_view answer, std::string_view prefix);
// One "+CLCK:" line: the status for a single item, or for two numbers with
// the class 1 or 7.
[[nodiscard]] std::optional<int> FacilityStatusOf(std::string_view line);
// One "+CLCC:" line whose first five items are numbers. The number is the
// quoted sixth item, or an unquoted one followed by its type (as some cards
// write it), its leading zeros kept.
[[nodiscard]] std::optional<CallRecord> CallOf(std::string_view line);
// One "+CCWA:" line: the status when the first two items are numbers and the
// class is 7 or the one asked for.
[[nodiscard]] std::optional<int> CallWaitingStatusOf(std::string_view line, int classes);
// One "+CCFC:" line, with the reason asked for.
[[nodiscard]] std::optional<ForwardingRecord> ForwardingOf(std::string_view line, int reason, int classes);
// One "+CLIR:" line: setting and status.
[[nodiscard]] std::optional<std::pair<int, int>> ClirOf(std::string_view line);
// The caller's number of a "CLIP: " line (up to its ',', quotes removed), or
// nullopt without one.
[[nodiscard]] std::optional<std::string> CallerIdOf(std::string_view answer);
// How a call-progress read is classified. kNothing: no result yet.
enum class CallProgress : int { kNothing = 0, kOk = 1, kError = 2, kConnect = 3, kNoCarrier = 4, kBusy = 5 };
[[nodiscard]] CallProgress CallProgressOf(std::string_view answer, int baseResult);
// +CLVL level of a volume percentage: 0 stays 0, 1..25 gives 1, 26..50 2,
// 51..75 3, above 75 4; a negative value is kept.
[[nodiscard]] int VolumeLevel(int percent);
// A number that may stand in "D...;" or in +CCFC="...": digits, '*', '#',
// '+', 'p', 'w', ',' and A-D only, not empty.
[[nodiscard]] bool IsDialText(std::string_view number);

// --- the rest ------------------------------------------------------------------------------
// Answer-complete tests: the result already final, or text after the last
// occurrence of the prefix.
[[nodiscard]] bool AnswerComplete(std::string_view text, std::string_view prefix, int result);
// Up to two hexadecimal digits; a character that is not one counts as 0;
// the pointer moves past each character read, never past the end.
int ParseHexByte(const char*& text);
[[nodiscard]] std::size_t CountEscapeBytes(const void* bytes, std::size_t length);

}  // namespace nuvgprs::gsminfo
