#pragma once
// Pure readers and writers of the device-information answers and commands:
// text in, values out, no I/O. CGSMInfo_Generic sends the commands and hands
// the answers' values (the text behind "+XXX:", as the AT channel's value
// query leaves it) to these functions; the tests feed them real answers.
//
// Conventions: a reader gives std::nullopt when the answer does not have the
// form it needs (the caller then answers 0 with its outputs preset); values
// are never read out of range. Texts from the phone are bounded by the
// caller's field widths.
//
// Failure modes: none beyond nullopt; nothing throws except std::bad_alloc.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock/SystemTime.h"

namespace dravinsel {

// Facilities whose password the phone can change (+CPWD=?). Filled by
// CGSMInfo_Generic::GetPasswordFacilities; the caller clears it.
struct PasswordFacilities {
  std::int32_t count = 0;
  std::int32_t reserved = 0;  // not touched by the reading
  std::string sc;             // "SC" when listed
  std::string p2;             // "P2" when listed
  std::string ps;             // "PS" when listed
};

// One network operator of +COPS=? (names without quotes, cut to their
// widths: 19, 11 and 11 characters).
struct OperatorEntry {
  static constexpr std::size_t kLongNameMax = 19;
  static constexpr std::size_t kShortNameMax = 11;
  static constexpr std::size_t kNumericMax = 11;
  static constexpr std::int32_t kAutomatic = -1;  // as a selection request

  std::int32_t status = 0;  // 0 unknown, 1 available, 2 current, 3 forbidden
  std::string longName;
  std::string shortName;
  std::string numeric;

  friend bool operator==(const OperatorEntry&, const OperatorEntry&) = default;
};

// The phone's clock as +CCLK? gives it.
struct ClockReading {
  plat::SystemTime time;  // day of the week filled in
  int zone = 0;           // quarter hours east of UTC
};

namespace info {

// SIM states of +CPIN?.
inline constexpr int kSimBlocked = 0;
inline constexpr int kSimReady = 1;
inline constexpr int kSimPin = 2;
inline constexpr int kSimPhonePin = 3;
inline constexpr int kSimPin2 = 4;
inline constexpr int kSimPuk = 5;
inline constexpr int kSimPuk2 = 6;
inline constexpr int kSimUnknown = 7;

// Character-set codes.
inline constexpr int kCharSetGsm = 0;
inline constexpr int kCharSetUcs2 = 1;
inline constexpr int kCharSetUtf8 = 2;
inline constexpr int kCharSetCdma = 3;

// +CPIN? value -> SIM state; the longer texts are looked for before the
// shorter ones they contain. An empty value is 7.
[[nodiscard]] int PinStateFromValue(std::string_view value);

// The value of a labelled line of the identity block some handsets give
// only to ATI ("Manufacturer: Velmoran", "Model: VX-C2", "Revision: 1.2"):
// the text behind the first label of `labels` found (compared without
// case), blanks trimmed; nullopt when no line has one or its value is empty.
[[nodiscard]] std::optional<std::string> InfoBlockValue(const std::vector<std::string>& lines,
                                                        std::string_view command);
// The labels of an identity command in such a block ("+CGMI":
// Manufacturer; "+CGMM": Model; "+CGMR": Revision; "+CGSN": IMEI, ESN,
// MEID); none for any other command.
[[nodiscard]] std::vector<std::string_view> InfoBlockLabels(std::string_view command);

// The code name +CPINR asks about for a SIM state ("SIM PIN", "SIM PUK",
// "SIM PIN2", "SIM PUK2", "PH-SIM PIN"); empty for a state without a code.
[[nodiscard]] std::string_view PinCounterName(int simState);
// The attempts left for `name` in a +CPINR answer ("+CPINR: SIM PIN,2,3";
// some phones quote the name, some leave out the default count); nullopt
// when no line names the code or its count is not a small number.
[[nodiscard]] std::optional<int> PinAttemptsFromAnswer(std::string_view answer, std::string_view name);

// +CSQ value -> signal level 0-5 (1 for rssi 0, 2 for 1, 3 for 2-15, 4 for
// 16-30, 5 for 31, 0 for anything else such as 99 "not known").
[[nodiscard]] std::optional<int> SignalLevelFromValue(std::string_view value);
// +CBC value -> charge in percent, -1 when the phone runs on external power.
[[nodiscard]] std::optional<int> BatteryChargeFromValue(std::string_view value);
// +CREG? value -> roaming (registration state 5).
[[nodiscard]] std::optional<bool> RoamingFromValue(std::string_view value);
// _OSBM? value -> the mode (its leading decimal digits).
[[nodiscard]] std::optional<int> BatteryModeFromValue(std::string_view value);
// +CFUN? value -> on (the first '1' before any '0').
[[nodiscard]] bool FunctionalityFromValue(std::string_view value);
// +CGATT? value -> attached (a number above 0).
[[nodiscard]] bool AttachedFromValue(std::string_view value);

// +IPR=? value: is the speed one of the listed numbers (ranges do not count);
// the highest listed speed not above 115200, 57600 when none qualifies.
[[nodiscard]] bool SpeedListed(std::string_view value, std::uint32_t speed);
[[nodiscard]] std::uint32_t MaxListedSpeed(std::string_view value);

// +CPWD=? value: the facilities "SC", "P2" and "PS" found at the opening
// parentheses, counted into the record.
void ReadPasswordFacilities(std::string_view value, PasswordFacilities& out);
// The "+CLCK:" lines of an answer: the last status (0 or 1) of a line that
// has a single field or a class of 1 or 7; nullopt when there is none.
[[nodiscard]] std::optional<int> FacilityStatusFromAnswer(std::string_view answer);
// A +CLCK answer read so far holds a "+CLCK:" whose last occurrence is
// followed by text (the completeness test besides a final result).
[[nodiscard]] bool HasLineWithText(std::string_view answer, std::string_view prefix);

// Character sets: "GSM" 0, "UCS2" 1, "UTF-8" 2, "CDMA" 3 (names compared
// without case; every other name is 0), and back (any other code "GSM").
[[nodiscard]] int CharSetCodeOf(std::string_view name);
[[nodiscard]] std::string_view CharSetNameOf(int code);
// +CSCS=? value: the leading texts of the list, unquoted.
[[nodiscard]] std::vector<std::string> CharSetNamesFromList(std::string_view value);
// +CSCS? value: the first field when it is a text.
[[nodiscard]] std::optional<std::string> CharSetFromValue(std::string_view value);
// The best character set of the names listed: with the Unicode preference
// "UTF-8", then "UCS2"; else (or when neither is listed) "GSM", then
// "PCCP437"; 0 when none is listed.
[[nodiscard]] int BestCharSet(const std::vector<std::string>& names, bool unicode);

// +COPS=? answer (everything read, from the "+COPS:" on): the operators of
// its groups, at most `capacity`; groups without any name are dropped (the
// trailing groups of modes and formats). nullopt when the answer has no
// colon or nothing behind it.
[[nodiscard]] std::optional<std::vector<OperatorEntry>> OperatorsFromList(std::string_view answer, std::size_t capacity);
// Groups written without commas between them, "(...)(...)", get one.
[[nodiscard]] std::string SeparateGroups(std::string_view text);
// +COPS? value: the operator's display name, from the answer's name or
// through the operator table for a numeric code; empty when neither gives one.
[[nodiscard]] std::string OperatorFromValue(std::string_view value);

// +CCLK? value "yy/MM/dd,hh:mm:ss+zz" (quoted or not): nullopt when a part
// is missing or the date is not a real one.
[[nodiscard]] std::optional<ClockReading> ClockFromValue(std::string_view value);
// The +CCLK= command for a local time, with or without the zone.
[[nodiscard]] std::string ClockCommand(const plat::SystemTime& time, int zone, bool withZone);
// Quarter hours east of UTC from a bias in minutes (UTC = local + bias),
// rounded to the nearest quarter hour.
[[nodiscard]] int ZoneFromBias(std::int32_t biasMinutes) noexcept;

// +CLVL level 0-4 of a volume in percent (negative values unchanged).
[[nodiscard]] int VolumeLevel(int percent) noexcept;

// Two characters at the cursor as one byte: "0"-"9" 0-9, letters 10-35 (so
// "G" is 16), others 0; stops early at the end of the text.
[[nodiscard]] int ParseHexByte(const char*& cursor) noexcept;
// Bytes 0x80 (the euro sign of the ANSI pages) among the first `length`.
[[nodiscard]] std::size_t CountEuroSigns(const char* bytes, std::size_t length) noexcept;

// A facility name ("SC", "P2", "AO", ...): 1 to 31 letters or digits.
[[nodiscard]] bool IsSendableFacility(std::string_view facility) noexcept;

}  // namespace info
}  // namespace dravinsel
