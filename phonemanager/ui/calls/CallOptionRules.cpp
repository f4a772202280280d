/*
 * Translates between combo box positions, phone values and result codes, and decides which
 * forwarding commands a change needs. The functions keep no state and send nothing themselves.
 */
#include "phonemanager/ui/calls/CallOptionRules.h"

#include <algorithm>

#include "phonemanager/access/channel/ATDialNumber.h"
#include "phonemanager/shell/dialogs/CodeKinds.h"
#include "platform/resources/ResourceTable.h"

namespace dravinsel::calloptions {
namespace {

// Indexed by combo box position: "Initial" is 0, "No" is 2 and "Yes" is 1.
constexpr std::array<int, 3> kClirValues = {0, 2, 1};
constexpr std::size_t kForwardingNumberMax = 31;
constexpr std::uint32_t kUnknownErrorText = 22026;

bool IsForwardingSeparator(char c) { return c == ' ' || c == '-' || c == '.' || c == '/' || c == '(' || c == ')'; }

}  // namespace

int ClirValueOfIndex(int index) {
  return index >= 0 && index < static_cast<int>(kClirValues.size()) ? kClirValues[static_cast<std::size_t>(index)] : 0;
}

int ClirIndexOfValue(int value) {
  const auto* it = std::find(kClirValues.begin(), kClirValues.end(), value);
  return it == kClirValues.end() ? -1 : static_cast<int>(it - kClirValues.begin());
}

// Rounds to the nearest 5 seconds: 18 gives (18 + 2) / 5 - 1 = 3, the 20 second entry, while 17
// gives 2.
int DelayIndexOfTime(int seconds) {
  if (seconds <= 0) return 3;
  return std::clamp((seconds + 2) / 5 - 1, 0, kDelayCount - 1);
}

int TimeOfDelayIndex(int index) {
  if (index < 0) return TimeOfDelayIndex(3);  // none chosen: the 20 seconds a phone takes by default
  return 5 * (std::min(index, kDelayCount - 1) + 1);
}

// Separators are dropped before the test for a leading plus, so "(+49) 30-1" gives "+49301", while
// "0+1" is refused.
std::optional<std::string> ForwardingDialNumber(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (IsForwardingSeparator(c)) continue;
    const bool dial = (c >= '0' && c <= '9') || c == '*' || c == '#' || (c == '+' && out.empty());
    if (!dial) return std::nullopt;
    out += c;
  }
  if (out.empty() || out.size() > kForwardingNumberMax) return std::nullopt;
  return out;
}

int NumberTypeOf(std::string_view number) { return atdial::IsInternational(number) ? 145 : 129; }

// A new number or delay needs a registration, followed by mode 0 when the box is unticked; an
// unchanged number needs only mode 1 or 0, an emptied one mode 4. For reason 2 with "555" held at
// 20 seconds, delay index 2 means 15, so "555" is registered again.
std::vector<ForwardingStep> PlanForwarding(int reason, const ForwardingRead& read, bool ticked,
                                           const std::string& number, int delayIndex) {
  const bool wasActive = read.status == 1;
  const int time = reason == 2 ? TimeOfDelayIndex(delayIndex) : 0;
  const bool delayChanged = reason == 2 && !number.empty() && time != read.time;
  const bool changed = ticked != wasActive || number != read.number || delayChanged;
  if (!changed) return {};
  std::vector<ForwardingStep> steps;
  if (!number.empty() && (number != read.number || delayChanged)) {
    ForwardingStep registration;
    registration.kind = ForwardingStep::Register;
    registration.number = number;
    registration.type = NumberTypeOf(number);
    registration.time = time;
    steps.push_back(registration);
    if (!ticked) steps.push_back({ForwardingStep::SetMode, 0, {}, 129, 0});
  } else if (!number.empty()) {
    steps.push_back({ForwardingStep::SetMode, ticked ? 1 : 0, {}, 129, 0});
  } else if (!read.number.empty()) {
    steps.push_back({ForwardingStep::SetMode, 4, {}, 129, 0});
  }
  return steps;
}

// The number sits above the low 16 bits, which must be 2: (16 << 16) + 2 gives 16. A plain 2 or a
// negative result gives -1.
int CmeNumberOf(int result) {
  if ((result & 0xFFFF) != 2 || result < (1 << 16)) return -1;
  return result >> 16;
}

bool IsCodeRefusal(int result) {
  const int n = CmeNumberOf(result);
  return n == 16 || n == 17 || n == 18;
}

std::string RefusalText(int result) {
  const std::uint32_t id =
      CmeNumberOf(result) < 0 ? kUnknownErrorText : GetCodeErrorMessageId(static_cast<std::uint32_t>(result));
  return plat::LoadResourceString(id).value_or("Unknown error");
}

}  // namespace dravinsel::calloptions
