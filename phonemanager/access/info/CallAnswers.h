#pragma once
// The records, events and pure readers of the call operations: text in,
// values out, no I/O. CGSMInfo_Generic sends the call commands and hands
// the answers to these functions; the tests feed them real answers.
//
//   auto entry = info::CallFromClccValue("1,0,0,0,0,\"+4930123\",145");
//   entry->number == "+4930123"
//
// Answers are read line by line: a reader takes the value of one line (the
// text behind its marker, as info::AnswerValue gives it) or a whole answer
// and looks only at complete lines (closed by a line end), so a line that
// is still arriving is never taken half.
//
// Numbers from the phone are kept to CallEntry::kNumberMax characters. A
// number going to the phone (a forwarding's number) is reduced to dial
// characters first (atcommand::DialNumber) and refused when that leaves
// nothing or more than kNumberMax characters; nothing from outside ever
// reaches a command line as it stands.
//
// Failure modes: none beyond std::nullopt or false; nothing throws except
// std::bad_alloc.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dravinsel {

// One call of the call list ("+CLCC:").
struct CallEntry {
  static constexpr std::size_t kNumberMax = 31;

  std::int32_t incoming = 0;    // 1: a call from the network
  std::int32_t state = 0;       // 0 active, 1 held, 2 dialling, 3 alerting, 4 incoming, 5 waiting
  std::int32_t mode = 0;        // 0 voice, 1 data, 2 fax, 9 other
  std::string number;           // without quotes, at most kNumberMax characters
  std::int32_t index = 0;       // the call's index (the "x" of +CHLD=1x / 2x)
  std::int32_t multiparty = 0;  // 1: part of a conference

  friend bool operator==(const CallEntry&, const CallEntry&) = default;
};

// One call-forwarding setting ("+CCFC:").
struct ForwardingEntry {
  static constexpr std::size_t kNumberMax = 31;

  std::int32_t reason = 0;     // 0 unconditional, 1 busy, 2 no reply, 3 not reachable, 4 all, 5 all conditional
  std::int32_t status = 0;     // 1 active
  std::int32_t callClass = 0;  // bearer class sum: 1 voice, 2 data, 4 fax (7 the three)
  std::string number;          // forwarded-to number, at most kNumberMax characters
  std::int32_t type = 0;       // 129 national, 145 international
  std::int32_t time = 0;       // no-reply time in seconds (reason 2)

  friend bool operator==(const ForwardingEntry&, const ForwardingEntry&) = default;
};

// The events of the dial and answer loops and their callback: (event, text
// or null, the caller's data) -> for events 0, 1 and 3, 0 stops the loop.
namespace callevent {
inline constexpr int kPoll = 0;
inline constexpr int kDialling = 1;   // text: the number as dialled
inline constexpr int kError = 2;
inline constexpr int kConnected = 3;
inline constexpr int kEnded = 4;
inline constexpr int kBusy = 5;
inline constexpr int kWaitOver = 6;
inline constexpr int kRinging = 7;
inline constexpr int kCallWaiting = 8;
}  // namespace callevent
using CallEventCallback = int (*)(int event, const char* text, void* data);

// The hands-free bit of the flags of DialAndWait and AnswerAndWait.
inline constexpr int kCallHandsFree = 1;

namespace info {

// The complete lines of an answer that start with `marker` (blanks before it
// allowed), each as its value (the text behind the marker, leading blanks
// dropped). A last line without its line end is not yet complete.
[[nodiscard]] std::vector<std::string_view> MarkerValues(std::string_view answer, std::string_view marker);

// The answer-complete test of the list answers: true when `finalResult`
// (the channel's CheckResult of the answer) is not 0, or when text follows
// the last occurrence of `marker`; false when the marker does not occur.
[[nodiscard]] bool ListAnswerComplete(std::string_view answer, std::string_view marker, int finalResult);

// "+CLCC:" value: index, direction, state, mode, multiparty, then the
// number when the sixth item is a quoted text. nullopt with fewer than five
// leading numbers.
[[nodiscard]] std::optional<CallEntry> CallFromClccValue(std::string_view value);
// "_OLCC:" value: as +CLCC, the sixth item taken as the number whatever
// its form (quoted or not).
[[nodiscard]] std::optional<CallEntry> CallFromOlccValue(std::string_view value);
// "+CLCC:" value of the CDMA modules: state, mode and more; nullopt with
// fewer than three leading numbers. The first item 3 is an incoming call
// (state 4), 2 dialling, 1 active (0), any other value 6; mode 9 is voice.
// Index and multiparty are 0; the number comes from "+CLIP:".
[[nodiscard]] std::optional<CallEntry> CallFromCdmaClccValue(std::string_view value);
// The first item of the first complete "+CLIP:" line when it is a quoted
// text, cut to kNumberMax; empty otherwise.
[[nodiscard]] std::string FirstClipNumber(std::string_view answer);

// "+CCWA:" value of a query: (status, class) when the first two items are
// numbers.
[[nodiscard]] std::optional<std::pair<int, int>> WaitingFromCcwaValue(std::string_view value);
// The status of call waiting for `callClass` over a whole query answer:
// the status of the last line whose class is 7 or `callClass`.
[[nodiscard]] std::optional<int> WaitingStatus(std::string_view answer, int callClass);

// A "+CCFC:" query value applied to `entry` when its first two items are
// numbers and its class is 7 or `callClass`: reason, status, class, and
// the number, type and time when the line has them (the time is the
// seventh item of 27.007, behind the subaddress and its type; a phone that
// leaves those out may give it fifth). False (entry untouched) otherwise.
bool ApplyForwardingValue(std::string_view value, int reason, int callClass, ForwardingEntry& entry);

// "+CLIR:" value: (setting, provisioning status) when both are numbers.
[[nodiscard]] std::optional<std::pair<int, int>> ClirFromValue(std::string_view value);

// The caller's number of a pending unsolicited "+CLIP: <number>,<type>":
// nullopt when "CLIP: " is not in the text or nothing follows it; an
// empty number when no comma follows; else the first field without its
// quotes, cut to kNumberMax.
[[nodiscard]] std::optional<std::string> CallerNumberFromClip(std::string_view text);

// The decimal number a value text starts with (leading blanks and line ends
// skipped, a sign allowed); 0 when no digit follows.
[[nodiscard]] int LeadingNumber(std::string_view text) noexcept;

// The registration command of a forwarding: `+CCFC=<reason>,3,"<number>",
// <type>,<class>` and, for reason 2, the no-reply time as the eighth
// parameter (`,,,<time>`: subaddress and its type left empty) or, with
// timeSixth, as the sixth (`,<time>`, the dialect of some modules). The
// number is reduced to dial characters; nullopt when it holds a command
// separator, a quote or a control byte, when nothing dialable is left, or
// when more than kNumberMax characters are.
[[nodiscard]] std::optional<std::string> ForwardingRegistrationCommand(const ForwardingEntry& entry, bool timeSixth = false);

}  // namespace info
}  // namespace dravinsel
