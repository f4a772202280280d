/*
 * Reads the text answers of a modem or phone and prepares the text sent to it. The readers share
 * one case-blind search, look for result words framed by the line end given in ResultTexts, and
 * report 0 for no result yet, 1 for ok and 2 for an error. Other functions gather answer lines,
 * pack them into a zero-separated buffer, and split a comma list into typed items. The last part
 * reduces dial numbers to the characters a rule keeps and picks out commands by their text. No
 * state is kept between calls, so an answer that arrives in pieces has to be passed again from its
 * start.
 */
#include "connect/device/ATAnswer.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "connect/app/tracelog/SecretMasker.h"

namespace nuvgprs::atanswer {
namespace {

// Folds ASCII letters alone, so comparisons don't depend on the locale and bytes above 127 stay as
// they are.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool EndsLine(char c) { return c == '\r' || c == '\n' || c == '\0'; }

// An empty pattern matches here, whereas Find refuses one; StartsWithNoCase therefore accepts an
// empty prefix.
bool SameAt(std::string_view text, std::size_t at, std::string_view pattern) {
  if (at + pattern.size() > text.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (Upper(text[at + i]) != Upper(pattern[i])) return false;
  }
  return true;
}

std::size_t Find(std::string_view text, std::string_view pattern, std::size_t from = 0) {
  if (pattern.empty() || pattern.size() > text.size()) return kNoMatch;
  for (std::size_t at = from; at + pattern.size() <= text.size(); ++at) {
    if (SameAt(text, at, pattern)) return at;
  }
  return kNoMatch;
}

// The word must have a line end on both sides, so "OK" inside a longer line is no result, nor is
// an "OK" whose closing line end has yet to arrive.
bool HoldsLine(std::string_view answer, std::string_view lineEnd, std::string_view word) {
  if (word.empty() || lineEnd.empty()) return false;
  std::string line;
  line.reserve(lineEnd.size() * 2 + word.size());
  line.append(lineEnd).append(word).append(lineEnd);
  return Find(answer, line) != kNoMatch;
}

// The decimal number at the start of text, saturated.
std::int64_t Decimal(std::string_view digits) {
  // Clamping after each digit keeps the 64-bit product far from overflow, however long the digit
  // run: "99999999999" gives 2147483647. The caller must pass digits only.
  std::int64_t value = 0;
  for (const char c : digits) {
    value = std::min<std::int64_t>(value * 10 + (c - '0'), std::numeric_limits<std::int32_t>::max());
  }
  return value;
}

std::int32_t ToInt32(std::string_view item) {
  // atoi's reading: blanks, a sign, digits; anything else ends it.
  std::size_t at = 0;
  bool negative = false;
  if (at < item.size() && (item[at] == '-' || item[at] == '+')) negative = item[at++] == '-';
  std::size_t end = at;
  while (end < item.size() && IsDigit(item[end])) ++end;
  // With no digits after the sign the value is 0. Saturation is symmetric, so the lowest result is
  // -2147483647 and the negation can't overflow.
  const std::int64_t value = Decimal(item.substr(at, end - at));
  return static_cast<std::int32_t>(negative ? -value : value);
}

}  // namespace

std::size_t FindAfter(std::string_view text, std::string_view pattern, std::size_t from) {
  const std::size_t at = Find(text, pattern, from);
  return at == kNoMatch ? kNoMatch : at + pattern.size();
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) { return SameAt(text, 0, prefix); }

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  // The size test has to come first, since the unsigned subtraction would wrap for a suffix longer
  // than the text.
  return suffix.size() <= text.size() && SameAt(text, text.size() - suffix.size(), suffix);
}

bool EqualsNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && SameAt(a, 0, b); }

int CountLineEnds(std::string_view text, std::string_view lineEnd) {
  int count = 0;
  // Goes on behind each match, so matches don't overlap. An empty lineEnd counts 0 because Find
  // rejects it; otherwise the loop would never advance.
  for (std::size_t at = Find(text, lineEnd); at != kNoMatch; at = Find(text, lineEnd, at + lineEnd.size())) ++count;
  return count;
}

int CheckResult(std::string_view answer, const ResultTexts& texts) {
  // Ok is tested first and wins when the answer holds both words.
  if (HoldsLine(answer, texts.lineEnd, texts.okText)) return 1;
  if (HoldsLine(answer, texts.lineEnd, texts.errorText)) return 2;
  return 0;
}

// Falls back on errorPrefix when CheckResult finds neither word. A numeric code goes into the
// upper 16 bits above the plain error value 2: code 30 gives 30 * 65536 + 2 = 1966082. An error
// with text or nothing behind the prefix gives plain 2.
int CheckPhoneResult(std::string_view answer, const ResultTexts& texts, std::string_view errorPrefix) {
  if (const int base = CheckResult(answer, texts); base != 0) return base;
  const std::size_t after = FindAfter(answer, errorPrefix);
  if (after == kNoMatch) return 0;
  std::size_t at = after;
  while (at < answer.size() && IsBlank(answer[at])) ++at;
  std::size_t end = at;
  while (end < answer.size() && !EndsLine(answer[end])) ++end;
  if (end == answer.size()) return 0;  // the line is still arriving
  std::size_t digits = at;
  while (digits < end && IsDigit(answer[digits])) ++digits;
  if (digits == at) return 2;
  std::size_t tail = digits;
  while (tail < end && IsBlank(answer[tail])) ++tail;
  if (tail != end) return 2;  // a text that starts with a digit is no number
  // The cap keeps the code within its 16 bits. The shift is done unsigned because codes from 32768
  // up reach the sign bit; those come back as negative ints, so test the low half and not the
  // sign.
  const auto n = static_cast<std::uint32_t>(std::min<std::int64_t>(Decimal(answer.substr(at, digits - at)), 0xFFFF));
  return static_cast<int>((n << 16) + 2);
}

// Splits the answer between line ends and takes the result words out of the list. With "\r\n" as
// line end, "\r\nA\r\n\r\nOK\r\n" yields the single line "A" and result 1. Text before the first
// line end is dropped.
CollectedLines CollectLines(std::string_view answer, const ResultTexts& texts) {
  CollectedLines out;
  if (texts.lineEnd.empty()) return out;
  std::size_t at = Find(answer, texts.lineEnd);
  bool ok = false;
  bool error = false;
  while (at != kNoMatch) {
    const std::size_t start = at + texts.lineEnd.size();
    const std::size_t next = Find(answer, texts.lineEnd, start);
    if (next == kNoMatch) break;  // a line without its line end is not complete
    const std::string_view line = answer.substr(start, next - start);
    if (EqualsNoCase(line, texts.okText)) {
      ok = true;
    } else if (EqualsNoCase(line, texts.errorText)) {
      error = true;
    } else if (!line.empty()) {
      out.lines.emplace_back(line);
    }
    // The line end that closes this line also opens the next one, so the search resumes at it and
    // not behind it.
    at = next;
  }
  out.result = ok ? 1 : (error ? 2 : 0);
  return out;
}

// Writes each line with its zero, then one more zero to close the list: "AB" and "C" take 6 bytes,
// which is the count returned. A line that doesn't fit is skipped whole, and shorter ones after it
// may still go in.
std::size_t PackLines(const std::vector<std::string>& lines, char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return 0;
  std::size_t used = 0;
  for (const std::string& line : lines) {
    // The line, its zero and the list's closing zero must fit.
    if (used + line.size() + 2 > size) continue;
    std::memcpy(buffer + used, line.data(), line.size());
    used += line.size();
    buffer[used++] = '\0';
  }
  // Always has room: the test in the loop leaves at least one byte free, and size 0 was turned
  // away above.
  buffer[used++] = '\0';
  if (used < size) buffer[used] = '\0';
  return used;
}

// Walks string by string to the first empty one, the list's end. The view keeps the zeros between
// lines but not the closing one, so the 6 bytes for "AB" and "C" give length 5. It points into the
// buffer and must not outlive it.
std::string_view PackedText(const char* buffer, std::size_t size) {
  if (buffer == nullptr) return {};
  std::size_t at = 0;
  while (at < size && buffer[at] != '\0') {
    at += strnlen(buffer + at, size - at);
    if (at < size) ++at;  // behind the line's zero
  }
  return std::string_view(buffer, std::min(at, size));
}

std::optional<std::string> FirstAnswerLine(std::string_view answer, const ResultTexts& texts) {
  const std::size_t start = FindAfter(answer, texts.lineEnd);
  if (start == kNoMatch) return std::nullopt;
  const std::string_view rest = answer.substr(start);
  // The ok text may stand anywhere behind the first line end, not just as a line of its own. Until
  // it is there the caller gets nullopt, even if the first line is complete.
  if (Find(rest, texts.okText) == kNoMatch) return std::nullopt;
  const std::size_t end = Find(rest, texts.lineEnd);
  if (end == kNoMatch) return std::nullopt;
  return std::string(rest.substr(0, end));
}

// Drops all up to the first colon, then blanks, and cuts at the line break: "+X: 12\r\nOK" becomes
// "12". Leading line breaks are skipped only when the text has no colon.
std::string StripAnswer(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon != std::string_view::npos) {
    text.remove_prefix(colon + 1);
  } else {
    while (!text.empty() && (text.front() == '\r' || text.front() == '\n')) text.remove_prefix(1);
  }
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  const std::size_t end = text.find_first_of("\r\n");
  return std::string(text.substr(0, end));
}

// Each end is handled by itself, so a one-sided quote goes too. The second empty test matters for
// a lone quote, which the first step has already used up.
std::string StripQuotes(std::string_view text) {
  if (!text.empty() && text.back() == '"') text.remove_suffix(1);
  if (!text.empty() && text.front() == '"') text.remove_prefix(1);
  return std::string(text);
}

// Turns "(0-3),(1)" into a range 0 to 3, a group end, the number 1 and a closing default item.
// Blanks separate items just as commas do, and empty fields leave no item, so an item's position
// need not equal its field number.
std::vector<ParsedItem> ParseList(std::string_view text) {
  std::vector<ParsedItem> items;
  std::size_t at = 0;
  while (at < text.size() && IsBlank(text[at])) ++at;
  int depth = 0;
  bool quoted = false;
  bool isText = false;
  std::string item;

  const auto full = [&] { return items.size() >= kMaxListItems; };
  const auto close = [&] {
    if (item.empty() || full()) {
      item.clear();
      isText = false;
      return;
    }
    ParsedItem parsed;
    // The search starts at 1 so that a leading minus counts as a sign: "-5" is a number, "-5-3" a
    // range from -5 to 3. Reversed bounds such as "7-2" are put in order.
    const std::size_t dash = item.find('-', 1);
    if (isText) {
      parsed.type = ParsedItem::kText;
      parsed.text = item.substr(0, kMaxItemText);
    } else if (dash != std::string::npos && IsDigit(item[dash - 1]) && dash + 1 < item.size() &&
               IsDigit(item[dash + 1])) {
      parsed.type = ParsedItem::kRange;
      const std::int32_t a = ToInt32(std::string_view(item).substr(0, dash));
      const std::int32_t b = ToInt32(std::string_view(item).substr(dash + 1));
      parsed.first = std::min(a, b);
      parsed.second = std::max(a, b);
    } else {
      parsed.type = ParsedItem::kNumber;
      parsed.first = ToInt32(item);
    }
    items.push_back(std::move(parsed));
    item.clear();
    isText = false;
  };

  while (at < text.size() && !full()) {
    const char c = text[at];
    // Tested before the quote handling, so a line end closes the list even inside an open quote.
    if (c == '\0' || c == '\r' || c == '\n') break;
    ++at;
    if (c == '"') {
      quoted = !quoted;
      isText = true;
      // The quotes stay in the item, so "" still gives a text item and close doesn't take it for
      // an empty field.
      item += c;
      continue;
    }
    if (quoted) {
      item += c;
      continue;
    }
    if (c == '(') {
      ++depth;
      // Whatever stood directly before the bracket is discarded, not stored as an item.
      item.clear();
      isText = false;
      continue;
    }
    const bool control = static_cast<unsigned char>(c) < 0x20;
    if (c == ')' || c == ',' || IsBlank(c) || control) {
      close();
      if (c != ')') continue;
      --depth;
      // Behind a group: on to the next ',' and the blanks after it.
      const std::size_t comma = text.find(',', at);
      // The explicit length 3 is needed, as the leading zero would otherwise make the set empty.
      const std::size_t stop = text.find_first_of(std::string_view("\0\r\n", 3), at);
      if (comma == std::string_view::npos || (stop != std::string_view::npos && stop < comma)) {
        at = text.size();
        break;
      }
      at = comma + 1;
      while (at < text.size() && IsBlank(text[at])) ++at;
      // A group end is added only when a comma follows on the same line, so the last group has
      // none. An unmatched ")" drives depth below zero and adds none either.
      if (depth >= 0 && !full()) {
        ParsedItem group;
        group.type = ParsedItem::kGroupEnd;
        items.push_back(std::move(group));
      }
      continue;
    }
    if (!IsDigit(c) && c != '-') isText = true;
    item += c;
  }
  close();
  // Added even when the list is full or empty, so the result holds at least one item and at most
  // kMaxListItems + 1.
  items.push_back(ParsedItem{});
  return items;
}

// --- dial numbers -------------------------------------------------------------

namespace {

// Applies the rule behind the prefix only and puts kHideIdentity back in its own spelling, so the
// rule can't alter it.
template <class Rule>
std::string KeepingIdentityPrefix(std::string_view number, const Rule& rule) {
  if (StartsWithNoCase(number, kHideIdentity)) {
    return std::string(kHideIdentity) + rule(number.substr(kHideIdentity.size()));
  }
  return rule(number);
}

}  // namespace

std::string NormaliseModemDialString(std::string_view number) {
  return KeepingIdentityPrefix(number, [](std::string_view rest) {
    static constexpr std::string_view kKept = "0123456789ABCD*#!@$&,;^";
    std::string out;
    for (const char c : rest) {
      const char u = Upper(c);
      if (kKept.find(u) != std::string_view::npos) out += u;
    }
    return out;
  });
}

std::string NormalisePhoneDialString(std::string_view number) {
  return KeepingIdentityPrefix(number, [](std::string_view rest) {
    std::string out;
    for (const char c : rest) {
      if (IsDigit(c) || c == '*' || c == '#') {
        // A plus is kept only before the first kept character: "(+33) 6" becomes "+336", while a
        // later plus is dropped.
        out += c;
      } else if (c == '+' && out.empty()) {
        out += c;
      }
    }
    return out;
  });
}

std::string KeepDialChars(std::string_view number) {
  std::string out;
  for (const char c : number) {
    if (IsDigit(c) || c == '*' || c == '#') out += c;
  }
  return out;
}

bool IsInternational(std::string_view number) {
  // Needs its own test, because the loop below would stop at the leading "#" and answer false.
  if (StartsWithNoCase(number, "#31#+")) return true;
  for (const char c : number) {
    if (c == '+') return true;
    if (IsDigit(c) || c == '*' || c == '#') return false;
  }
  return false;
}

bool IsNationalMobile(std::string_view number) {
  // Taken off first, since NormalisePhoneDialString would keep the prefix and the number would no
  // longer begin with "+336" or "06".
  if (StartsWithNoCase(number, kHideIdentity)) number.remove_prefix(kHideIdentity.size());
  const std::string normalised = NormalisePhoneDialString(number);
  return normalised.starts_with("+336") || normalised.starts_with("06");
}

// --- commands ---------------------------------------------------------------

bool IsSentOnce(std::string_view command, std::string_view prefix) {
  if (tracelog::FindSecret(command)) return true;
  std::string_view body = command;
  if (!prefix.empty() && StartsWithNoCase(body, prefix)) body.remove_prefix(prefix.size());
  while (!body.empty() && IsBlank(body.front())) body.remove_prefix(1);
  if (!body.empty() && Upper(body.front()) == 'D') return true;  // dial, whatever follows
  std::string_view word = body;
  while (!word.empty() && (word.back() == '\r' || word.back() == '\n' || IsBlank(word.back()))) word.remove_suffix(1);
  // Compared as a whole word, unlike the dial test, so other commands that merely begin with A
  // don't match.
  if (EqualsNoCase(word, "A")) return true;
  for (const std::string_view call : {"+CHLD", "+CKPD", "+VTS"}) {
    // Searched for anywhere in the body, so a command chained behind another one is found too.
    if (Find(body, call) != kNoMatch) return true;
  }
  return false;
}

}  // namespace nuvgprs::atanswer
