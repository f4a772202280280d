#include "phonemanager/access/channel/ATResponse.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>

#include "platform/text/CaseMapping.h"

namespace dravinsel::atresponse {
namespace {

bool ATResponseIsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// Decimal digits at the front of text, saturated to 32 bits; `used` gets
// how many characters were taken.
std::int32_t LeadingNumber(std::string_view text, std::size_t* used = nullptr) {
  std::int64_t value = 0;
  std::size_t i = 0;
  while (i < text.size() && ATResponseIsDigit(text[i])) {
    value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), std::numeric_limits<std::int32_t>::max());
    ++i;
  }
  if (used != nullptr) *used = i;
  return static_cast<std::int32_t>(value);
}

// The numbered error form of one whole line: "+CME ERROR: 10", "ERROR: 4".
// Anything but an optional "+XXX " family word may stand before the prefix;
// a line holding the prefix inside other text is data.
int ClassifyNumberedError(std::string_view line, std::string_view prefix) {
  if (prefix.empty()) return 0;
  const std::size_t at = plat::AnsiFindNoCase(line, prefix);
  if (at == std::string_view::npos) return 0;
  const std::string_view head = line.substr(0, at);
  if (!head.empty()) {
    if (head.front() != '+' || head.back() != ' ' || head.size() < 3) return 0;
    const std::string_view word = head.substr(1, head.size() - 2);
    if (!std::all_of(word.begin(), word.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
      return 0;
  }
  std::string_view rest = line.substr(at + prefix.size());
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  std::size_t used = 0;
  // Error numbers take the whole upper half: the maker's object store
  // answers 65511 (busy) and 65512 (no such object).
  const std::int32_t n = std::min<std::int32_t>(LeadingNumber(rest, &used), 0xFFFF);
  if (used == 0) return 2;
  return static_cast<int>((static_cast<std::uint32_t>(n) << 16) + 2u);
}

// The response cut at its line ends: the complete lines (each with its start
// offset), and whether text without a closing line end follows them.
struct Segments {
  std::vector<std::string_view> lines;  // lines[0] is whatever stands before the first line end
  bool trailing = false;                // the last entry has no closing line end
};

Segments Split(std::string_view text, std::string_view lineEnd) {
  Segments out;
  if (lineEnd.empty()) {
    out.lines.push_back(text);
    out.trailing = true;
    return out;
  }
  std::size_t at = 0;
  while (true) {
    const std::size_t end = plat::AnsiFindNoCase(text, lineEnd, at);
    if (end == std::string_view::npos) {
      if (at < text.size()) {
        out.lines.push_back(text.substr(at));
        out.trailing = true;
      }
      return out;
    }
    out.lines.push_back(text.substr(at, end - at));
    at = end + lineEnd.size();
  }
}

// Index of the last complete non-empty line, or 0 (the text before the first
// line end never counts).
std::size_t LastCompleteLine(const Segments& segments) {
  std::size_t count = segments.lines.size() - (segments.trailing ? 1 : 0);
  for (std::size_t i = count; i-- > 1;)
    if (!segments.lines[i].empty()) return i;
  return 0;
}

// How many lines an unsolicited code takes.
enum class CodeLines { One, Two, TwoWhenOnlyALength };

struct UnsolicitedKind {
  std::string_view name;
  CodeLines lines;
  std::string_view owners;  // commands that wait for it in their own answer, ' '-separated
};

constexpr UnsolicitedKind kUnsolicited[] = {
    {"RING", CodeLines::One, ""},          {"+CRING", CodeLines::One, ""},
    {"+CLIP", CodeLines::One, "+CLCC"},    {"+CCWA", CodeLines::One, ""},
    {"+CMTI", CodeLines::One, ""},         {"+CDSI", CodeLines::One, ""},
    {"+CMT", CodeLines::Two, ""},          {"+CBM", CodeLines::Two, ""},
    {"+CDS", CodeLines::TwoWhenOnlyALength, "+CMGS +CMSS"},
    {"+CREG", CodeLines::One, ""},         {"+CGREG", CodeLines::One, ""},
    {"+CEREG", CodeLines::One, ""},        {"+CIEV", CodeLines::One, ""},
    {"+CUSD", CodeLines::One, ""},         {"+CSSI", CodeLines::One, ""},
    {"+CSSU", CodeLines::One, ""},         {"+CGEV", CodeLines::One, ""},
    {"+WIND", CodeLines::One, ""},
    // Modems of the data-card families report signal, mode and flow unasked.
    {"^RSSI", CodeLines::One, ""},         {"^MODE", CodeLines::One, ""},
    {"^BOOT", CodeLines::One, ""},         {"^DSFLOWRPT", CodeLines::One, ""},
    {"^SRVST", CodeLines::One, ""},        {"^SIMST", CodeLines::One, ""},
};

bool ListHolds(std::string_view list, std::string_view word) {
  while (!list.empty()) {
    const std::size_t blank = list.find(' ');
    if (plat::AnsiEqualNoCase(list.substr(0, blank), word)) return true;
    if (blank == std::string_view::npos) break;
    list.remove_prefix(blank + 1);
  }
  return false;
}

// The kind of an unsolicited line that is not part of `command`'s answer.
const UnsolicitedKind* UnsolicitedKindOf(std::string_view line, std::string_view command) {
  const std::size_t colon = line.find(':');
  const std::string_view name = colon == std::string_view::npos ? line : line.substr(0, colon);
  for (const UnsolicitedKind& kind : kUnsolicited) {
    if (!plat::AnsiEqualNoCase(name, kind.name)) continue;
    // RING alone is a code; "RING" followed by text is not.
    if (colon == std::string_view::npos && kind.name.front() != 'R') return nullptr;
    if (plat::AnsiEqualNoCase(command, kind.name) || ListHolds(kind.owners, command)) return nullptr;
    return &kind;
  }
  return nullptr;
}

bool OnlyALength(std::string_view line) {
  std::string_view value = line.substr(line.find(':') + 1);
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  return !value.empty() && std::all_of(value.begin(), value.end(), ATResponseIsDigit);
}

}  // namespace

std::string_view CommandName(std::string_view command) {
  if (StartsWithNoCase(command, "AT")) command.remove_prefix(2);
  return command.substr(0, std::min(command.find_first_of("=?;\r\n"), command.size()));
}

UnsolicitedScan::UnsolicitedScan(std::string_view command, std::string_view lineEnd)
    : command_(CommandName(command)), lineEnd_(lineEnd) {}

std::size_t UnsolicitedScan::Take(char* text, std::size_t used) {
  if (text == nullptr || lineEnd_.empty()) return used;
  const std::size_t before = used;
  // Where a search that found no line end may go on: a long line arriving
  // in small reads is searched once, not again from its start each time.
  const auto searchedTo = [this](std::size_t length, std::size_t floor) {
    const std::size_t back = length >= lineEnd_.size() - 1 ? length - (lineEnd_.size() - 1) : 0;
    return std::max(back, floor);
  };
  while (next_ < used) {
    const std::string_view all(text, used);
    const std::size_t end = plat::AnsiFindNoCase(all, lineEnd_, std::max(next_, searched_));
    if (end == std::string_view::npos) {  // the line is not complete yet
      searched_ = searchedTo(used, next_);
      break;
    }
    const std::string_view line = all.substr(next_, end - next_);
    const UnsolicitedKind* kind = UnsolicitedKindOf(line, command_);
    if (kind == nullptr) {
      next_ = end + lineEnd_.size();
      searched_ = next_;
      continue;
    }
    std::size_t codeEnd = end;
    if (kind->lines == CodeLines::Two || (kind->lines == CodeLines::TwoWhenOnlyALength && OnlyALength(line))) {
      const std::size_t second = end + lineEnd_.size();
      codeEnd = plat::AnsiFindNoCase(all, lineEnd_, std::max(second, searchedSecond_));
      if (codeEnd == std::string_view::npos) {  // its second line is still coming
        searched_ = end;
        searchedSecond_ = searchedTo(used, second);
        break;
      }
    }
    taken_.emplace_back(all.substr(next_, codeEnd - next_));
    const std::size_t cut = codeEnd + lineEnd_.size() - next_;
    std::memmove(text + next_, text + next_ + cut, used - next_ - cut);
    used -= cut;
    searched_ = next_;
    searchedSecond_ = 0;
  }
  if (used != before) text[used] = '\0';
  return used;
}

WithoutUnsolicited TakeUnsolicited(std::string_view response, std::string_view command, std::string_view lineEnd) {
  WithoutUnsolicited out;
  std::string text(response);
  UnsolicitedScan scan(command, lineEnd);
  text.resize(scan.Take(text.data(), text.size()));
  out.response = std::move(text);
  out.codes = scan.TakeCodes();
  return out;
}

std::size_t FindAfter(std::string_view text, std::string_view pattern, std::size_t from) {
  if (text.empty() || pattern.empty() || from > text.size()) return kNoMatch;
  const std::size_t at = plat::AnsiFindNoCase(text, pattern, from);
  return at == std::string_view::npos ? kNoMatch : at + pattern.size();
}

std::size_t CountMatches(std::string_view text, std::string_view pattern) {
  std::size_t count = 0;
  for (std::size_t at = FindAfter(text, pattern); at != kNoMatch; at = FindAfter(text, pattern, at)) ++count;
  return count;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && plat::AnsiEqualNoCase(text.substr(0, prefix.size()), prefix);
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && plat::AnsiEqualNoCase(text.substr(text.size() - suffix.size()), suffix);
}

int ClassifyLine(std::string_view line, const ResultTexts& texts) {
  if (!texts.okText.empty() && plat::AnsiEqualNoCase(line, texts.okText)) return 1;
  if (!texts.errorText.empty() && plat::AnsiEqualNoCase(line, texts.errorText)) return 2;
  return ClassifyNumberedError(line, texts.errorPrefix);
}

int CheckFinal(std::string_view response, const ResultTexts& texts) {
  const Segments segments = Split(response, texts.lineEnd);
  if (segments.trailing) return 0;  // more is on its way: the last line is not complete
  const std::size_t last = LastCompleteLine(segments);
  if (last == 0) return 0;
  return ClassifyLine(segments.lines[last], texts);
}

int FinalResultScan::Check(std::string_view response) {
  const std::string_view lineEnd = texts_.lineEnd;
  if (lineEnd.empty()) return 0;  // one line that never ends
  if (response.size() < seen_) Reset();
  // A line end not found before ends inside what was added; it may begin
  // up to its length less one byte before that.
  std::size_t from = std::max(lineStart_, seen_ >= lineEnd.size() ? seen_ - lineEnd.size() + 1 : 0);
  for (std::size_t end; (end = plat::AnsiFindNoCase(response, lineEnd, from)) != std::string_view::npos;) {
    if (lineEnds_ > 0 && end > lineStart_) {
      lastStart_ = lineStart_;
      lastLength_ = end - lineStart_;
    }
    ++lineEnds_;
    lineStart_ = from = end + lineEnd.size();
  }
  seen_ = response.size();
  if (lineStart_ < response.size() || lastLength_ == 0) return 0;
  return ClassifyLine(response.substr(lastStart_, lastLength_), texts_);
}

void FinalResultScan::Reset() { seen_ = lineStart_ = lineEnds_ = lastStart_ = lastLength_ = 0; }

CollectedLines CollectLines(std::string_view response, const ResultTexts& texts) {
  CollectedLines out;
  const Segments segments = Split(response, texts.lineEnd);
  std::size_t end = segments.lines.size();
  if (!segments.trailing) {
    const std::size_t last = LastCompleteLine(segments);
    if (last != 0) {
      out.result = ClassifyLine(segments.lines[last], texts);
      if (out.result != 0) end = last;
    }
  }
  for (std::size_t i = 1; i < end; ++i)
    if (!segments.lines[i].empty()) out.lines.emplace_back(segments.lines[i]);
  return out;
}

std::size_t PackLines(const std::vector<std::string>& lines, char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return 0;
  std::size_t used = 0;
  for (const std::string& line : lines) {
    const std::size_t length = std::strlen(line.c_str());  // a line never holds a zero byte past here
    if (used + length + 2 > size) break;                   // its zero and the closing empty string
    std::memcpy(buffer + used, line.data(), length);
    used += length;
    buffer[used++] = '\0';
  }
  buffer[used++] = '\0';
  return used;
}

std::vector<std::string> UnpackLines(const char* buffer, std::size_t size) {
  std::vector<std::string> lines;
  if (buffer == nullptr) return lines;
  std::size_t at = 0;
  while (at < size && buffer[at] != '\0') {
    const char* start = buffer + at;
    const std::size_t length = strnlen(start, size - at);
    lines.emplace_back(start, length);
    at += length + 1;
  }
  return lines;
}

std::string StripValue(std::string_view text) {
  while (!text.empty() && IsLineBreak(text.front())) text.remove_prefix(1);
  // Only a name ("+CGMR:", "IMEI:") is the answer's prefix: a text such as
  // "641b09gg.Q2406B 1801876 081103 17:40" keeps its colon.
  const std::size_t colon = text.find(':');
  const auto isNameChar = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || (c != '\0' && std::strchr("+^$_*#", c) != nullptr);
  };
  if (colon != std::string_view::npos && colon > 0 &&
      std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon), isNameChar)) {
    text.remove_prefix(colon + 1);
  }
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  const std::size_t end = std::find_if(text.begin(), text.end(), IsLineBreak) - text.begin();
  return std::string(text.substr(0, end));
}

std::string Unquote(std::string_view text) {
  if (!text.empty() && text.back() == '"') text.remove_suffix(1);
  if (!text.empty() && text.front() == '"') text.remove_prefix(1);
  return std::string(text);
}

namespace {

// The state of ParseList while it walks a token.
class ListParser {
 public:
  explicit ListParser(std::string_view text) : text_(text) {}

  std::vector<ResponseListItem> Run() {
    SkipBlanks();
    start_ = pos_;
    while (items_.size() < kMaxListItems) {
      const char c = Peek();
      if (c == '"') {
        quoted_ = !quoted_;
        text_token_ = true;
        ++pos_;
        continue;
      }
      if (quoted_ && pos_ < text_.size()) {
        ++pos_;
        continue;
      }
      if (c == '(' && !quoted_) {
        ++depth_;
        start_ = ++pos_;
        continue;
      }
      if (quoted_ || c == ')' || c == ',' || static_cast<unsigned char>(c) <= ' ') {
        EndToken();
        if (!AfterToken(c)) break;
        continue;
      }
      if (c == '-' && !text_token_ && !range_) {
        range_ = true;
        low_ = LeadingNumber(Token());
        start_ = ++pos_;
        continue;
      }
      if (!ATResponseIsDigit(c)) text_token_ = true;
      ++pos_;
    }
    items_.push_back(ResponseListItem{});
    return std::move(items_);
  }

 private:
  [[nodiscard]] char Peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  [[nodiscard]] std::string_view Token() const { return text_.substr(start_, pos_ - start_); }
  void SkipBlanks() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  }

  void EndToken() {
    const std::string_view token = Token();
    ResponseListItem item;
    if (text_token_) {
      item.type = ResponseListItem::kText;
      item.text = std::string(token.substr(0, kMaxListText));
    } else if (range_) {
      item.type = ResponseListItem::kRange;
      item.low = low_;
      item.high = LeadingNumber(token);
      if (item.low > item.high) std::swap(item.low, item.high);
    } else if (!token.empty()) {
      item.type = ResponseListItem::kNumber;
      item.low = LeadingNumber(token);
    } else {
      return;  // nothing between two separators: no item
    }
    items_.push_back(std::move(item));
  }

  // Moves past the character that ended a token; false when the parse ends.
  bool AfterToken(char c) {
    text_token_ = range_ = quoted_ = false;
    if (pos_ >= text_.size() || IsLineBreak(c)) return false;
    if (c == ')') {
      const std::size_t comma = text_.find(',', pos_);
      if (comma == std::string_view::npos) return false;
      pos_ = comma + 1;
      SkipBlanks();
      const int before = depth_--;
      if (before >= 1 && items_.size() < kMaxListItems) {
        ResponseListItem group;
        group.type = ResponseListItem::kGroup;
        items_.push_back(std::move(group));
      }
    } else {
      ++pos_;
      SkipBlanks();
      if (c == ' ' && Peek() == ',') {  // "1 , 2": the comma belongs to the blank's separator
        ++pos_;
        SkipBlanks();
      }
    }
    start_ = pos_;
    return true;
  }

  std::string_view text_;
  std::vector<ResponseListItem> items_;
  std::size_t pos_ = 0;
  std::size_t start_ = 0;
  int depth_ = 0;
  bool quoted_ = false;
  bool text_token_ = false;
  bool range_ = false;
  std::int32_t low_ = 0;
};

}  // namespace

std::vector<ResponseListItem> ParseList(std::string_view text) { return ListParser(text).Run(); }

}  // namespace dravinsel::atresponse
