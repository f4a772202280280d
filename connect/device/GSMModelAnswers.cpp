/*
 * Turns the raw text of AT answers that differ by device family into items, numbers, PIN states
 * and operator records, keeping no state between calls. Comma values pass through ValueItems and
 * then NumberItem, whose nullopt for a missing or malformed item lets the indicator and voice-mail
 * readers fall back. The PIN readers look for names anywhere in the answer, so the order of their
 * tests decides the result. Operator lists are first rewritten or cut into texts that
 * gsminfo::OperatorsOf can read, then parsed one by one up to a common limit.
 */
#include "connect/device/GSMModelAnswers.h"

#include <array>

#include "connect/device/ATAnswer.h"

namespace nuvgprs::modelanswers {
namespace {

bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }
bool IsBlankChar(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool HoldsNoCase(std::string_view text, std::string_view what) {
  return atanswer::FindAfter(text, what) != atanswer::kNoMatch;
}

std::string_view TrimModelItem(std::string_view text) {
  while (!text.empty() && IsBlankChar(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlankChar(text.back())) text.remove_suffix(1);
  return text;
}

// Replaces every `from` outside quotes (all of them, or the first only).
std::string ReplaceOutsideQuotes(std::string_view text, std::string_view from, std::string_view to, bool all) {
  std::string out;
  bool quoted = false;
  bool done = false;
  for (std::size_t i = 0; i < text.size();) {
    // A match is skipped whole and its replacement is not scanned again, so one pass over ",,,"
    // still leaves ",,".
    if (!quoted && !done && text.substr(i, from.size()) == from) {
      out += to;
      i += from.size();
      done = !all;
      continue;
    }
    if (text[i] == '"') quoted = !quoted;
    out += text[i++];
  }
  return out;
}

// The texts after each separator (outside quotes): ':' alone, or "+COPS:".
std::vector<std::string_view> PartsAfter(std::string_view text, std::string_view separator, bool firstColon) {
  std::vector<std::string_view> parts;
  std::vector<std::size_t> starts;
  bool quoted = false;
  bool first = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') quoted = !quoted;
    if (quoted) continue;
    // With firstColon set, the first ':' opens the first part whatever stands before it; the
    // separator counts only from there on.
    if (first && firstColon && text[i] == ':') {
      starts.push_back(i + 1);
      first = false;
      continue;
    }
    if ((!firstColon || !first) && atanswer::StartsWithNoCase(text.substr(i), separator)) {
      starts.push_back(i + separator.size());
      first = false;
      // The loop's own ++i adds the last step, so scanning resumes right after the separator.
      i += separator.size() - 1;
    }
  }
  for (std::size_t k = 0; k < starts.size(); ++k) {
    // A part ends where the next one starts, which is behind the next separator, so it keeps that
    // separator at its tail: "+COPS: (a)\r\n+COPS: (b)" cut at ':' gives " (a)\r\n+COPS:" and "
    // (b)".
    const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : text.size();
    parts.push_back(text.substr(starts[k], end - starts[k]));
  }
  return parts;
}

}  // namespace

std::vector<std::string> ValueItems(std::string_view value) {
  std::vector<std::string> items;
  bool quoted = false;
  std::size_t start = 0;
  // Runs one step past the last character so that the end closes the last item as a comma would.
  // Empty items are kept, so later indexes stay in place: "3,,1" gives "3", "" and "1".
  for (std::size_t i = 0; i <= value.size(); ++i) {
    if (i < value.size() && value[i] == '"') quoted = !quoted;
    if (i == value.size() || (!quoted && value[i] == ',')) {
      items.emplace_back(TrimModelItem(value.substr(start, i - start)));
      start = i + 1;
    }
  }
  // Without this an empty or blank value would come back as one empty item.
  if (items.size() == 1 && items[0].empty()) items.clear();
  return items;
}

std::optional<int> NumberItem(const std::vector<std::string>& items, std::size_t i) {
  if (i >= items.size()) return std::nullopt;
  std::string_view text = items[i];
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  // Nine digits at most keep n inside a 32-bit int, and a lone '-' is refused because nothing is
  // left after it.
  if (text.empty() || text.size() > 9) return std::nullopt;
  int n = 0;
  for (char c : text) {
    if (!IsDigitChar(c)) return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return negative ? -n : n;
}

std::optional<int> IndicatorChargeOf(std::string_view value) {
  const std::optional<int> first = NumberItem(ValueItems(value), 0);
  if (!first || *first < 0) return std::nullopt;  // no indicator is negative
  // An item of 5 gives 100, while 6 gives 120 mod 101 = 19. The product is taken in long long
  // because nine digits times 20 can exceed a 32-bit int.
  return static_cast<int>((static_cast<long long>(*first) * 20) % 101);
}

std::optional<IndicatorSignal> IndicatorSignalOf(std::string_view value) {
  const std::vector<std::string> items = ValueItems(value);
  const std::optional<int> level = NumberItem(items, 1);
  if (!level || *level < 0) return std::nullopt;
  IndicatorSignal reading;
  reading.level = *level % 6;
  if (const std::optional<int> service = NumberItem(items, 2)) reading.service = *service != 0 ? 1 : 0;
  return reading;
}

int CollectedPinStateOf(std::string_view text, PinAnswerForm form) {
  if (text.empty()) return gsminfo::kPinUnknown;
  if (form == PinAnswerForm::kOkFirst && HoldsNoCase(text, "OK")) return gsminfo::kPinReady;
  if (HoldsNoCase(text, "READY")) return gsminfo::kPinReady;
  if (form == PinAnswerForm::kMenuReady && HoldsNoCase(text, "MENU")) return gsminfo::kPinReady;
  // The first hit wins, so a longer name must stand before the shorter one it contains: with "SIM
  // PIN" in front, "SIM PIN2" and "PH-SIM PIN" would both be read as kPinSim.
  static constexpr std::array<std::pair<std::string_view, int>, 6> kCollectedStates{{
      {"SIM PIN2", gsminfo::kPinSim2},
      {"PH-SIM PIN", gsminfo::kPinPhoneSim},
      {"SIM PIN", gsminfo::kPinSim},
      {"SIM PUK2", gsminfo::kPinPuk2},
      {"SIM PUK", gsminfo::kPinPuk},
      {"BLOCKED", gsminfo::kPinBlocked},
  }};
  for (const auto& [name, state] : kCollectedStates) {
    if (HoldsNoCase(text, name)) return state;
  }
  return gsminfo::kPinUnknown;  // "ERROR" and anything else
}

int UimPinStateOf(std::string_view text) {
  // Needs the same order as the SIM table, since "UIM PIN" is also part of "UIM PIN2" and "PH-UIM
  // PIN".
  static constexpr std::array<std::pair<std::string_view, int>, 7> kUimStates{{
      {"READY", gsminfo::kPinReady},
      {"UIM PIN2", gsminfo::kPinSim2},
      {"PH-UIM PIN", gsminfo::kPinPhoneSim},
      {"UIM PIN", gsminfo::kPinSim},
      {"UIM PUK2", gsminfo::kPinPuk2},
      {"UIM PUK", gsminfo::kPinPuk},
      {"BLOCKED", gsminfo::kPinBlocked},
  }};
  for (const auto& [name, state] : kUimStates) {
    if (HoldsNoCase(text, name)) return state;
  }
  return gsminfo::kPinUnknown;
}

// For "WISMOQ 24.3G" the scan moves to the '2', passes "24.3" and stops on the 'G', giving false.
// Without a digit after the name it runs to the end and gives true.
bool IsStandardFirmwareRevision(std::string_view revision) {
  std::size_t at = atanswer::FindAfter(revision, "WISMOQ");
  if (revision.empty() || at == atanswer::kNoMatch) return true;
  while (at < revision.size() && !IsDigitChar(revision[at])) ++at;
  while (at < revision.size() && (IsDigitChar(revision[at]) || revision[at] == '.')) ++at;
  return !(at < revision.size() && (revision[at] == 'G' || revision[at] == 'g'));
}

std::optional<std::string> RebrandedRevision(std::string_view revision, std::size_t size) {
  const std::size_t after = atanswer::FindAfter(revision, "MARVO");
  // A size of 0 has to be refused here, because size - 1 below would wrap to a huge value.
  if (after == atanswer::kNoMatch || size == 0) return std::nullopt;
  std::string text = "WONU" + std::string(revision.substr(after));
  // "MARVO M03 1.2" with size 8 becomes "WONU M03 1.2" and is cut to "WONU M0".
  if (text.size() > size - 1) text.resize(size - 1);
  return text;
}

int SevenStepVolume(int percent) {
  if (percent <= 0) return percent;
  if (percent > 84) return 7;
  // Adding 13 rounds the division up, so 1 to 14 give step 1, 15 gives 28 / 14 = 2 and 84 gives 6.
  return (percent + 13) / 14;
}

int ReceiveGainLevel(int percent) {
  if (percent <= 0 || percent > 100) return percent;
  if (percent == 100) return 4;
  // Rounds up as well: 33 gives 65 / 33 = 1 and 34 gives 66 / 33 = 2.
  return (percent + 32) / 33;
}

std::vector<gsminfo::OperatorRecord> OperatorsOfForm(std::string_view answer, OperatorListForm form, std::size_t limit,
                                                     bool tableNames) {
  std::vector<gsminfo::OperatorRecord> records;
  const std::size_t colon = answer.find(':');
  if (colon == std::string_view::npos) return records;
  std::vector<std::string> lists;
  switch (form) {
    case OperatorListForm::kGeneric: lists.emplace_back(answer.substr(colon + 1)); break;
    case OperatorListForm::kEmptyFieldsDropped: {
      std::string text(answer.substr(colon + 1));
      // Repeats until a pass changes nothing, because a run of commas shrinks only by about half
      // each time: ",,,," becomes ",," and then ",".
      for (std::string next = ReplaceOutsideQuotes(text, ",,", ",", true); next != text;
           next = ReplaceOutsideQuotes(text, ",,", ",", true)) {
        text = std::move(next);
      }
      lists.push_back(std::move(text));
      break;
    }
    case OperatorListForm::kEveryColon:
      for (std::string_view part : PartsAfter(answer, ":", false)) lists.emplace_back(part);
      break;
    case OperatorListForm::kEveryCopsLine:
      for (std::string_view part : PartsAfter(answer, "+COPS:", true)) lists.emplace_back(part);
      break;
    case OperatorListForm::kFirstLineJoined:
      // Only the line break between two groups is replaced, by as many blanks, so the groups then
      // stand on one line.
      lists.push_back(ReplaceOutsideQuotes(answer.substr(colon + 1), "),\r\n(", "),  (", false));
      break;
    case OperatorListForm::kEveryLineJoined:
      lists.push_back(ReplaceOutsideQuotes(answer.substr(colon + 1), "),\r\n(", "),  (", true));
      break;
  }
  for (const std::string& list : lists) {
    // Besides ending the work early, this keeps limit - records.size() below from wrapping.
    if (records.size() >= limit) break;
    // The reader takes the text after the first ':'.
    for (gsminfo::OperatorRecord& r : gsminfo::OperatorsOf(":" + list, limit - records.size())) {
      records.push_back(std::move(r));
    }
  }
  if (tableNames) {
    for (gsminfo::OperatorRecord& r : records) {
      if (std::optional<std::string> name = gsminfo::LookupOperatorName(r.numeric)) {
        r.longName = name->substr(0, gsminfo::OperatorRecord::kLongSize - 1);
      }
    }
  }
  return records;
}

std::pair<int, int> VoiceMailOf(std::string_view value) {
  const std::vector<std::string> items = ValueItems(value);
  const std::optional<int> first = NumberItem(items, 0);
  const std::optional<int> second = NumberItem(items, 1);
  // The first item must be a number although its value is not returned: "1,5,2" gives {5, 2},
  // "1,5" gives {5, 0} and "x,5,2" gives {0, 0}.
  if (!first || !second) return {0, 0};
  const std::optional<int> third = NumberItem(items, 2);
  return {*second, third.value_or(0)};
}

std::optional<std::string> SecondLineOf(std::string_view answer, std::size_t size) {
  const std::size_t first = answer.find("\r\n");
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = answer.find("\r\n", first + 2);
  if (second == std::string_view::npos) return std::nullopt;
  const std::string_view line = answer.substr(first + 2, second - first - 2);
  // The length tested is that of the line before StripAnswer, with one place kept free, so five
  // characters need a size of at least 6.
  if (size == 0 || line.size() >= size) return std::nullopt;
  return atanswer::StripAnswer(line);
}

}  // namespace nuvgprs::modelanswers
