/*
 * Keeps count of AT command lines whose final results have not been read yet, so that a late
 * answer is not taken for that of the next command. Written text is cut into ended command lines,
 * and each one noted adds a send time to a queue. Draining reads from the device, takes one time
 * off the queue for each final result, and gives up after a wait based on the slowest answer so
 * far. Text that ends in the middle of a line is carried over in both directions.
 */
#include "platform/serial/AnswersDue.h"

#include <algorithm>

#include "platform/clock/Clock.h"
#include "platform/text/StringUtil.h"

namespace plat {
namespace {

std::string_view DueLineTrimmed(std::string_view line) {
  while (!line.empty() && (line.front() == '\r' || line.front() == '\n' || line.front() == ' ')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) line.remove_suffix(1);
  return line;
}

// Without a configured line end, CR LF is used, since an empty one would be found at position 0
// again and again.
std::string_view DueLineEndOf(const AtLineTexts& texts) {
  return texts.lineEnd.empty() ? std::string_view("\r\n") : texts.lineEnd;
}

}  // namespace

void AnswersDue::Answered(std::uint32_t finals, std::uint64_t now) {
  for (; finals > 0 && !sentAt.empty(); --finals) {
    // The wait counts from the later of sending and the previous answer, as commands are answered
    // in turn. Sent at 100 and 110 and answered at 400 and 450, they took 300 and 50, not 340.
    // Results beyond the queued commands are ignored.
    const std::uint64_t from = std::max(sentAt.front(), lastAnswerAt);
    slowestMs = std::max(slowestMs, now > from ? now - from : 0);
    lastAnswerAt = now;
    sentAt.pop_front();
  }
}

bool IsFinalAtLine(std::string_view line, const AtLineTexts& texts, bool callResults) {
  line = DueLineTrimmed(line);
  if (line.empty()) return false;
  // OK must be the whole line, while an error text may go on after a colon.
  if (AsciiEqualNoCase(line, texts.okText) || AsciiEqualNoCase(line, texts.errorText) ||
      AsciiStartsWithNoCase(line, "+CME ERROR") || AsciiStartsWithNoCase(line, "+CMS ERROR") ||
      (AsciiStartsWithNoCase(line, texts.errorText) && line.size() > texts.errorText.size() &&
       line[texts.errorText.size()] == ':')) {
    return true;
  }
  if (!callResults) return false;
  // Matched by their beginning, so "CONNECT 9600" counts as well.
  static constexpr std::string_view kCallResults[] = {"CONNECT", "NO CARRIER", "BUSY", "NO ANSWER", "NO DIALTONE"};
  return std::any_of(std::begin(kCallResults), std::end(kCallResults),
                     [line](std::string_view result) { return AsciiStartsWithNoCase(line, result); });
}

// Counts the last piece even without a line end, unlike TakeEndingLines, and leaves call results
// out. With no line end configured the whole text is one line.
std::uint32_t CountFinalAtLines(std::string_view text, const AtLineTexts& texts) {
  std::uint32_t finals = 0;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = texts.lineEnd.empty() ? std::string_view::npos : text.find(texts.lineEnd, at);
    if (end == std::string_view::npos) end = text.size();
    if (IsFinalAtLine(text.substr(at, end - at), texts, false)) ++finals;
    if (end == text.size()) break;
    at = end + texts.lineEnd.size();
  }
  return finals;
}

// Removes complete lines from held and leaves the rest for the next read: "O" followed by "K\r\n"
// is counted once, when the line end arrives.
std::uint32_t TakeEndingLines(std::string& held, const AtLineTexts& texts) {
  std::uint32_t endings = 0;
  const std::string_view end = DueLineEndOf(texts);
  for (std::size_t at = held.find(end); at != std::string::npos; at = held.find(end)) {
    if (IsFinalAtLine(std::string_view(held).substr(0, at), texts, true)) ++endings;
    held.erase(0, at + end.size());
  }
  return endings;
}

std::vector<std::string> EndedCommandLines(std::string_view written, std::string* typed, const AtLineTexts& texts) {
  std::vector<std::string> lines;
  std::string_view start = written;
  while (!start.empty() && (start.front() == '\r' || start.front() == '\n')) start.remove_prefix(1);
  // Text that begins with the command prefix, or follows a Ctrl-Z or ESC, starts anew; other text
  // continues what was typed. With prefix "AT" and terminator "\r", "AT+C" and then "SQ\r" give
  // the line "AT+CSQ" and leave typed empty.
  const bool fresh = (!start.empty() && AsciiStartsWithNoCase(start, texts.prefix)) ||
                     typed->find_first_of("\x1a\x1b") != std::string::npos;
  std::string text = (fresh ? std::string() : *typed) + std::string(written);
  if (!texts.terminator.empty()) {
    for (std::size_t at = text.find(texts.terminator); at != std::string::npos; at = text.find(texts.terminator)) {
      std::string line = text.substr(0, at);
      text.erase(0, at + texts.terminator.size());
      while (!line.empty() && (line.front() == '\r' || line.front() == '\n')) line.erase(0, 1);
      // An empty line, an escape or the text entered after a prompt brings
      // no final result of its own.
      if (!line.empty() && AsciiStartsWithNoCase(line, texts.prefix)) lines.push_back(std::move(line));
    }
  }
  *typed = std::move(text);
  return lines;
}

// Repeating the line that is still due needs no draining, since its answers are interchangeable
// for the count.
bool MustDrainBefore(const AnswersDue& due, const std::vector<std::string>& ended) {
  if (due.count() == 0) return false;
  return std::any_of(ended.begin(), ended.end(), [&due](const std::string& next) { return !AsciiEqualNoCase(next, due.line); });
}

void NoteWritten(AnswersDue& due, const std::vector<std::string>& ended, std::string typed, std::uint64_t now) {
  due.typed = std::move(typed);
  ++due.writes;
  for (const std::string& next : ended) {
    // The queue belongs to a single command line. A different one drops the older send times and
    // forgets that anything was heard; the same one adds another time.
    if (due.count() == 0 || !AsciiEqualNoCase(next, due.line)) {
      due.line = next;
      due.sentAt.clear();
      due.heard = false;
    }
    due.sentAt.push_back(now);
  }
}

void DrainAnswersDue(AnswersDue& due, const AtLineTexts& texts, std::uint16_t reads,
                     const std::function<std::string()>& readOnce, const std::function<bool()>& stop) {
  // Continues with the unfinished line that a stopped drain left behind.
  std::string held = std::move(due.partial);
  due.partial.clear();
  std::uint16_t made = 0;
  while (due.count() > 0) {
    if (stop && stop()) {
      due.partial = std::move(held);
      return;
    }
    const std::uint64_t waited = TickCount64() - std::max(due.sentAt.front(), due.lastAnswerAt);
    // Until something has been heard, one read is the budget; after that it is the caller's
    // number, at least 1.
    const std::uint16_t budget = due.heard ? std::max<std::uint16_t>(reads, 1) : 1;
    // Both limits must be reached. With a slowest answer of 300 ms, reading goes on until 600 ms
    // have passed, even if the reads are used up.
    if (made >= budget && waited >= 2 * due.slowestMs) break;
    ++made;
    const std::string got = readOnce();
    if (got.empty()) continue;
    due.heard = true;
    held += got;
    if (const std::uint32_t ended = TakeEndingLines(held, texts); ended != 0) {
      due.Answered(ended, TickCount64());
      // An answer came, so the next one gets a full budget again.
      made = 0;
    }
  }
  // Answers still missing are given up here, whereas a stop keeps them due for a later drain.
  due.sentAt.clear();
}

}  // namespace plat
