/*
 * Turns the phone's call answers into records and values, and builds the command that registers a
 * forwarding. MarkerValues cuts a whole answer into complete lines; the readers split a value with
 * SplitAnswerFields, and where leading items must be numbers, LeadingNumbers checks them before a
 * record is filled. A line that fails this check gives nullopt or false, not a partly filled
 * record. No state is kept between calls.
 */
#include "phonemanager/access/info/CallAnswers.h"

#include <cctype>
#include <climits>

#include "phonemanager/access/channel/ATCommandText.h"
#include "phonemanager/access/channel/ATResponse.h"
#include "phonemanager/access/info/AnswerFields.h"

namespace dravinsel::info {
namespace {

std::string CutNumber(std::string_view text) { return std::string(text.substr(0, CallEntry::kNumberMax)); }

bool CallAnswersIsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view SkipBlanks(std::string_view text) {
  while (!text.empty() && CallAnswersIsBlank(text.front())) text.remove_prefix(1);
  return text;
}

// The first `count` fields as numbers, or nullopt.
std::optional<std::vector<int>> LeadingNumbers(const AnswerFields& fields, std::size_t count) {
  std::vector<int> numbers;
  for (std::size_t i = 0; i < count; ++i) {
    const AnswerField* field = NumberAt(fields, i);
    // One missing, empty, range or text field among the first `count` fails the whole read. The
    // limits make the cast to int keep the value.
    if (field == nullptr || field->number < INT_MIN || field->number > INT_MAX) return std::nullopt;
    numbers.push_back(static_cast<int>(field->number));
  }
  return numbers;
}

std::optional<CallEntry> CallFromFields(const AnswerFields& fields, bool anyNumberForm) {
  const std::optional<std::vector<int>> n = LeadingNumbers(fields, 5);
  if (!n) return std::nullopt;
  CallEntry entry;
  entry.index = (*n)[0];
  entry.incoming = (*n)[1] != 0 ? 1 : 0;
  entry.state = (*n)[2];
  entry.mode = (*n)[3];
  entry.multiparty = (*n)[4] != 0 ? 1 : 0;
  // Five numbers are enough for a call; without a sixth field the number stays empty.
  if (fields.size() > 5) {
    const AnswerField& number = fields[5];
    // Unquoted digits are classed as Number, but an unquoted "+4930123" is Text because of its
    // '+'. That is why `anyNumberForm` is tested in both branches. Copying `text` instead of the
    // numeric value keeps leading zeros.
    if (number.IsText() && (number.quoted || anyNumberForm)) {
      entry.number = CutNumber(number.text);
    } else if (anyNumberForm && number.IsNumber()) {
      entry.number = CutNumber(number.text);
    }
  }
  return entry;
}

}  // namespace

// The values are views into `answer`, so the caller must keep its buffer alive and unchanged while
// using them.
std::vector<std::string_view> MarkerValues(std::string_view answer, std::string_view marker) {
  std::vector<std::string_view> values;
  std::size_t at = 0;
  while (at < answer.size()) {
    const std::size_t end = LineEnd(answer, at);
    // LineEnd gives the size when it finds no line end, so a last line still being received is
    // left out.
    if (end >= answer.size()) break;  // still arriving
    const std::string_view line = SkipBlanks(answer.substr(at, end - at));
    if (line.size() >= marker.size() && atresponse::StartsWithNoCase(line, marker)) {
      values.push_back(SkipBlanks(line.substr(marker.size())));
    }
    // After "\r\n" the next pass starts at the '\n' and sees an empty line, which is too short to
    // match a marker.
    at = end + 1;
  }
  return values;
}

bool ListAnswerComplete(std::string_view answer, std::string_view marker, int finalResult) {
  if (finalResult != 0) return true;
  std::size_t last = std::string_view::npos;
  // The walk goes on to the last occurrence because only that one may still lack its value: an
  // answer ending in a bare second "+CLCC:" is not complete, though the first has its text.
  for (std::size_t from = 0;;) {
    const std::size_t found = atresponse::FindAfter(answer, marker, from);
    if (found == atresponse::kNoMatch) break;
    last = found;  // just behind the marker
    from = found;
  }
  return last != std::string_view::npos && last < answer.size();
}

std::optional<CallEntry> CallFromClccValue(std::string_view value) {
  return CallFromFields(SplitAnswerFields(value), false);
}

std::optional<CallEntry> CallFromOlccValue(std::string_view value) {
  return CallFromFields(SplitAnswerFields(value), true);
}

std::optional<CallEntry> CallFromCdmaClccValue(std::string_view value) {
  // The third item must be a number for the line to be accepted, but its value is not used.
  const std::optional<std::vector<int>> n = LeadingNumbers(SplitAnswerFields(value), 3);
  if (!n) return std::nullopt;
  CallEntry entry;
  const int kind = (*n)[0];
  // "3,9,1" becomes an incoming call with state 4 and mode 0; "2,1,1" becomes an outgoing one with
  // state 2 and mode 1.
  entry.incoming = kind == 3 ? 1 : 0;
  entry.state = kind == 3 ? 4 : kind == 2 ? 2 : kind == 1 ? 0 : 6;
  entry.mode = (*n)[1] == 9 ? 0 : (*n)[1];
  return entry;
}

std::string FirstClipNumber(std::string_view answer) {
  const std::vector<std::string_view> values = MarkerValues(answer, "+CLIP:");
  if (values.empty()) return {};
  const AnswerFields fields = SplitAnswerFields(values.front());
  const AnswerField* number = TextAt(fields, 0);
  return number != nullptr && number->quoted ? CutNumber(number->text) : std::string();
}

std::optional<std::pair<int, int>> WaitingFromCcwaValue(std::string_view value) {
  const std::optional<std::vector<int>> n = LeadingNumbers(SplitAnswerFields(value), 2);
  if (!n) return std::nullopt;
  return std::pair{(*n)[0], (*n)[1]};
}

std::optional<int> WaitingStatus(std::string_view answer, int callClass) {
  std::optional<int> status;
  for (const std::string_view value : MarkerValues(answer, "+CCWA:")) {
    const auto line = WaitingFromCcwaValue(value);
    // Classes are compared as whole values, not as bits: a line of class 3 does not count for
    // callClass 1. A later match replaces an earlier one, so "1,1" followed by "0,7" gives 0 for
    // class 1.
    if (line && (line->second == 7 || line->second == callClass)) status = line->first;
  }
  return status;
}

bool ApplyForwardingValue(std::string_view value, int reason, int callClass, ForwardingEntry& entry) {
  const AnswerFields fields = SplitAnswerFields(value);
  const std::optional<std::vector<int>> n = LeadingNumbers(fields, 2);
  // This check stands before the first write, which is what leaves `entry` untouched on false.
  if (!n || ((*n)[1] != 7 && (*n)[1] != callClass)) return false;
  entry.reason = reason;
  entry.status = (*n)[0];
  entry.callClass = (*n)[1];
  // A number, type or time the line lacks keeps its former value in `entry`, so an entry used
  // again can carry over an older number.
  if (const AnswerField* number = TextAt(fields, 2)) {
    entry.number = CutNumber(number->text);
  } else if (const AnswerField* digits = NumberAt(fields, 2)) {
    entry.number = CutNumber(digits->text);  // an unquoted number
  }
  if (const AnswerField* type = NumberAt(fields, 3)) entry.type = static_cast<std::int32_t>(type->number);
  // In 1,1,"+4930123",145,,,20 the two empty fields put the time at index 6. In
  // 1,1,"+4930123",145,20 there is no index 6, and index 4 supplies the 20.
  if (const AnswerField* time = NumberAt(fields, 6)) {
    entry.time = static_cast<std::int32_t>(time->number);
  } else if (const AnswerField* shortForm = NumberAt(fields, 4)) {
    entry.time = static_cast<std::int32_t>(shortForm->number);
  }
  return true;
}

std::optional<std::pair<int, int>> ClirFromValue(std::string_view value) {
  const std::optional<std::vector<int>> n = LeadingNumbers(SplitAnswerFields(value), 2);
  if (!n) return std::nullopt;
  return std::pair{(*n)[0], (*n)[1]};
}

std::optional<std::string> CallerNumberFromClip(std::string_view text) {
  const std::size_t behind = atresponse::FindAfter(text, "CLIP: ");
  if (behind == std::string_view::npos) return std::nullopt;
  std::string_view rest = text.substr(behind);
  // Unlike in MarkerValues, a line without its line end is accepted here and read to the end of
  // the text.
  rest = rest.substr(0, LineEnd(rest));
  if (rest.empty()) return std::nullopt;
  // Without a comma the number may not be whole, so "+49301" alone gives an empty string, not
  // those digits. Callers must tell this from nullopt, which means there was no text to read.
  if (rest.find(',') == std::string_view::npos) return std::string();
  const AnswerFields fields = SplitAnswerFields(rest);
  if (fields.empty()) return std::string();
  return CutNumber(fields.front().IsText() || fields.front().IsNumber() ? fields.front().text : std::string());
}

int LeadingNumber(std::string_view text) noexcept {
  std::size_t i = 0;
  while (i < text.size() && (CallAnswersIsBlank(text[i]) || text[i] == '\r' || text[i] == '\n')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0; ++i) {
    value = value * 10 + (text[i] - '0');
    // Stopping at the first value above INT_MAX keeps long digit runs from overflowing `value`:
    // "99999999999" gives INT_MAX. "-2147483648" also leaves here, with INT_MIN, its exact value.
    if (value > INT_MAX) return negative ? INT_MIN : INT_MAX;
  }
  return static_cast<int>(negative ? -value : value);
}

std::optional<std::string> ForwardingRegistrationCommand(const ForwardingEntry& entry, bool timeSixth) {
  const std::string number = atcommand::DialNumber(entry.number);
  // The length is tested after the reduction, so characters that DialNumber drops do not count. A
  // number that is too long is refused, not cut, since a shortened one would forward calls
  // elsewhere.
  if (number.empty() || number.size() > ForwardingEntry::kNumberMax) return std::nullopt;
  std::string command = "+CCFC=" + std::to_string(entry.reason) + ",3,\"" + number + "\"," +
                        std::to_string(entry.type) + "," + std::to_string(entry.callClass);
  // With reason 2, number +4930123, type 145, class 1 and time 20, the command is
  // +CCFC=2,3,"+4930123",145,1,,,20, or ends in 145,1,20 with `timeSixth`. For other reasons
  // `time` is not sent, even when it is set.
  if (entry.reason == 2) command += (timeSixth ? "," : ",,,") + std::to_string(entry.time);
  return command;
}

}  // namespace dravinsel::info
