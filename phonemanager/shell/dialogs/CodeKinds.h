#pragma once
// The SIM and phone codes: their kinds, names and facilities, the check of a
// code text, the message for a failed code operation, and the code-state
// block the synchronisation manager fills from the phone (pure functions).
//
//   kind  state name     display name (string)              facility
//   0     "BLOCKED"      "SIM card blocked" (308)           -
//   1     "READY"        -                                  -
//   2     "SIM PIN"      "PIN code for SIM card" (309)      "SC"
//   3     "PH_SIM PIN"   "PIN code for telephone" (310)     "PS"
//   4     "SIM PIN2"     "PIN2 code for SIM card" (311)     "P2"
//   5     "SIM PUK"      "PUK code for SIM card" (312)      -
//   6     "SIM PUK2"     "PUK2 code for SIM card" (313)     -
//
// Any other kind has empty names and no string id (0).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace nuvedition {
class CEditionTexts;
}

namespace dravinsel {

inline constexpr int kCodeBlocked = 0;
inline constexpr int kCodeReady = 1;
inline constexpr int kCodeSimPin = 2;
inline constexpr int kCodePhonePin = 3;
inline constexpr int kCodeSimPin2 = 4;
inline constexpr int kCodeSimPuk = 5;
inline constexpr int kCodeSimPuk2 = 6;

inline constexpr std::size_t kMinCodeLength = 4;
inline constexpr std::size_t kMaxCodeLength = 8;

// The preset new PIN sent with a PUK, and its setting (section "Settings").
inline constexpr std::string_view kDefaultPresetNewPin = "7391";
inline constexpr std::string_view kPresetNewPinValue = "PresetNewPin";

[[nodiscard]] std::string_view GetPinStateName(int kind);
[[nodiscard]] std::uint32_t GetCodeKindNameId(int kind);
// The display name of the kind in the program's texts (edition tokens
// substituted); empty for a kind without one.
[[nodiscard]] std::string GetCodeKindName(int kind, const nuvedition::CEditionTexts& texts);
[[nodiscard]] std::string_view GetCodeFacility(int kind);
[[nodiscard]] bool IsPukKind(int kind);

// 4 to 8 decimal digits.
[[nodiscard]] bool IsValidCode(std::string_view code);
// A stored preset new PIN, or the default when it is not 4 decimal digits.
[[nodiscard]] std::string ValidPresetNewPin(std::string_view stored);

// The text of a code field after a change: every character that is not a
// decimal digit is taken out and the rest cut to 8 digits. The Win32 field
// took out only the last character, so a pasted "12a34" lost its "34" as
// well; removing the offending characters keeps what the user typed right.
[[nodiscard]] std::string FilterCodeText(std::string_view text);

// "%d attempt(s) left.": said under a refused code when the phone tells.
inline constexpr std::uint32_t kAttemptsLeftTextId = 22030;

// The string id of the message for a failed code operation: the device
// reports a "+CME ERROR: n" as n << 16 | 2.
[[nodiscard]] std::uint32_t GetCodeErrorMessageId(std::uint32_t deviceResult);

// One code of the code-state block: changeable and lockable when the phone
// listed them, and whether it is requested now.
struct CodeState {
  char changeable[3] = {};
  char lockable[5] = {};
  std::int32_t lockState = 0;
};

// SIM PIN, PIN2, phone code, PUK, PUK2.
struct CodeStateBlock {
  std::int32_t reserved1 = 0;
  std::int32_t reserved2 = 0;
  std::array<CodeState, 5> codes{};
};

void InitCodeStateBlock(CodeStateBlock& block);
// The lock state of kinds 2 to 6, 0 for any other kind.
[[nodiscard]] std::int32_t GetCodeLockState(const CodeStateBlock& block, int kind);

}  // namespace dravinsel
