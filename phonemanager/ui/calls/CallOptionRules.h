#pragma once
// The pure rules of the call options sheet: the CLIR items and their +CLIR
// values, the no-reply delays offered, which forwarding numbers may go to
// the phone, what one reason's forwarding sends when the sheet applies, and
// the text of a refusal.
//
// Forwarding numbers come from the edit or from the address book (imported
// contacts, pasted text); only dial characters reach the +CCFC command:
// digits, '*', '#' and one leading '+', with blanks, dashes, dots, slashes
// and brackets as separators that are dropped. Anything else (a letter, a
// ';', a quote, a control byte) refuses the number whole, as does a number
// longer than 31 dial characters: a number cut or reduced would forward the
// calls to someone else.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravinsel::calloptions {

// The combo's items "Initial", "No", "Yes" and their +CLIR values 0, 2, 1.
[[nodiscard]] int ClirValueOfIndex(int index);
// The item of a +CLIR value read from the phone; -1 for a value without one.
[[nodiscard]] int ClirIndexOfValue(int value);

// The no-reply delays offered: 5, 10, ... 30 seconds (indexes 0 to 5).
inline constexpr int kDelayCount = 6;
// The delay index of a time the phone reported: 3 (20 s) without a time,
// else the nearest delay offered (a time outside 5 to 30 takes the end).
[[nodiscard]] int DelayIndexOfTime(int seconds);
// The seconds of a delay index; 20 when none is chosen (-1).
[[nodiscard]] int TimeOfDelayIndex(int index);

// The number as it goes to the phone, or nullopt when it may not go.
// An empty text is nullopt too (the caller decides what no number means).
[[nodiscard]] std::optional<std::string> ForwardingDialNumber(std::string_view text);
// 145 for an international number, 129 otherwise.
[[nodiscard]] int NumberTypeOf(std::string_view number);

// What the phone holds for a reason (the last reading or successful apply).
struct ForwardingRead {
  int status = 0;  // 1 active
  std::string number;
  int type = 129;
  int time = 0;  // no-reply time in seconds (reason 2)
};

// One command of a forwarding apply.
struct ForwardingStep {
  enum Kind { Register, SetMode } kind = SetMode;
  int mode = 0;  // SetMode: 0 disable, 1 enable, 4 erase
  std::string number;  // Register: dial characters
  int type = 129;
  int time = 0;  // Register, reason 2
  friend bool operator==(const ForwardingStep&, const ForwardingStep&) = default;
};

// The commands one reason's apply sends, in order (empty: nothing changed,
// or nothing to send). `number` is already the dial form (empty: none
// entered). A change of the no-reply delay alone counts as a change of
// reason 2 and registers the number again with the new time.
[[nodiscard]] std::vector<ForwardingStep> PlanForwarding(int reason, const ForwardingRead& read, bool ticked,
                                                         const std::string& number, int delayIndex);

// The facilities of the barring choices: incoming "AI", "IR"; outgoing
// "AO", "OI", "OX" (index 1, 2, 3 of their combo box; 0 is "None").
inline constexpr std::array<const char*, 2> kIncomingFacilities = {"AI", "IR"};
inline constexpr std::array<const char*, 3> kOutgoingFacilities = {"AO", "OI", "OX"};

// The +CME number of a refusal's result code ((n << 16) + 2), -1 for a
// refusal that carries none.
[[nodiscard]] int CmeNumberOf(int result);
// True for the refusals that say the code was wrong or the SIM now wants
// another code (+CME 16, 17, 18): no further command may carry the code.
[[nodiscard]] bool IsCodeRefusal(int result);
// The text of a refusal ("Wrong password"; "Unknown error" without a number).
[[nodiscard]] std::string RefusalText(int result);

}  // namespace dravinsel::calloptions
