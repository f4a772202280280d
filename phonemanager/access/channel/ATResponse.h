#pragma once
// Pure reading of AT answers: text in, values out, no I/O. The AT command
// channel (ATChannel.h) frames and reads; everything it decides about what
// came back is decided here, so that the answers of real phones can be
// tested as tables.
//
// Every search and comparison is case-insensitive through the ANSI page's
// upper-case mapping (platform/text/CaseMapping.h).
//
// Final results. A final result is the last complete line of a response,
// matched as a whole line: line end, the OK (or ERROR) text, line end, with
// nothing but that behind it. An "OK" or "ERROR: 22" that stands inside an
// information line (a phone-book name, a message body) or before further
// lines is data, never a final result. Codes:
//   0               no final result (nothing, or no complete final line yet)
//   1               OK
//   2               ERROR; with an error prefix also "+CME ERROR: <not a number>"
//                   and the number 0
//   (n << 16) + 2   with an error prefix ("ERROR:"): the numbered form, as in
//                   "+CME ERROR: 10" or "+CMS ERROR: 304"
// The number counts only when it follows the prefix directly (blanks
// allowed): "+CME ERROR: SIM PIN2 required" is 2, not error 2.
//
// Failure modes: none; malformed text gives 0, empty values or a short list.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dravinsel::atresponse {

inline constexpr std::size_t kNoMatch = std::string_view::npos;

// The texts a response is judged by.
struct ResultTexts {
  std::string_view lineEnd = "\r\n";
  std::string_view okText = "OK";
  std::string_view errorText = "ERROR";
  std::string_view errorPrefix;  // empty: no numbered form (the modem channel)
};

// Position just behind the first case-insensitive match of pattern in text,
// or kNoMatch (also for an empty text or pattern).
[[nodiscard]] std::size_t FindAfter(std::string_view text, std::string_view pattern, std::size_t from = 0);
// Number of non-overlapping matches of pattern.
[[nodiscard]] std::size_t CountMatches(std::string_view text, std::string_view pattern);
[[nodiscard]] bool StartsWithNoCase(std::string_view text, std::string_view prefix);
[[nodiscard]] bool EndsWithNoCase(std::string_view text, std::string_view suffix);

// The final result code of a whole response (see the top of this file).
[[nodiscard]] int CheckFinal(std::string_view response, const ResultTexts& texts);
// CheckFinal of a response that grows at its end, one read after another,
// in work proportional to what each read added: the line ends already found
// are not searched again (a phone listing thousands of lines in small reads
// must not cost reads times size). Each Check is given the whole response so
// far, the same bytes as before with more behind them; after Reset, a new
// response. The texts' views must outlive the scan.
class FinalResultScan {
 public:
  explicit FinalResultScan(const ResultTexts& texts) : texts_(texts) {}
  // CheckFinal(response, texts).
  [[nodiscard]] int Check(std::string_view response);
  // The line ends found so far (CountMatches of the line end).
  [[nodiscard]] std::size_t LineEnds() const { return lineEnds_; }
  void Reset();

 private:
  ResultTexts texts_;
  std::size_t seen_ = 0;          // bytes of the response searched before
  std::size_t lineStart_ = 0;     // where the line not yet ended starts
  std::size_t lineEnds_ = 0;
  std::size_t lastStart_ = 0;     // the last complete non-empty line after the first line end
  std::size_t lastLength_ = 0;    // 0: none yet
};

// The code of one line taken alone (no line ends): 1, 2, (n<<16)+2 or 0.
[[nodiscard]] int ClassifyLine(std::string_view line, const ResultTexts& texts);

// A response cut into lines. Everything before the first line end is the
// echo of the command (or noise) and is skipped; every non-empty line after
// it up to the final result is an information line, whether lines are
// separated by one or two line ends. Unsolicited lines (RING, +CMTI: ...)
// are information lines here: the channel takes them out while it reads
// (UnsolicitedScan), before an answer reaches this.
struct CollectedLines {
  std::vector<std::string> lines;  // the information lines, in order
  int result = 0;                  // the final result code (0: none)
};
[[nodiscard]] CollectedLines CollectLines(std::string_view response, const ResultTexts& texts);

// Unsolicited result codes. A phone announces a new message, a ring, a
// registration change and the like whenever it happens, also between the
// lines of the answer to a command ("\r\n+CMTI: \"SM\",3\r\n" in the middle of
// the answer to +CIMI): such a line is not the answer and must never be read
// as its value. UnsolicitedScan takes them out of a response as it grows and
// keeps them, in order, for the caller to act on.
//
// Recognised by their name (the text before the colon, or the whole line):
// RING, +CRING, +CLIP, +CCWA, +CMTI, +CDSI, +CMT, +CBM, +CDS, +CREG, +CGREG,
// +CEREG, +CIEV, +CUSD, +CSSI, +CSSU, +CGEV, +WIND and the data cards'
// ^RSSI, ^MODE, ^BOOT, ^DSFLOWRPT, ^SRVST, ^SIMST. +CMT and +CBM carry one
// more line (the text or PDU); so does a +CDS that holds only a length (PDU
// mode). A code is taken only when all its lines are complete; a name that
// is the command's own ("+CREG: 0,1" answering AT+CREG?) is the answer, and
// so is a code the command waits for as part of its answer (+CDS behind
// +CMGS or +CMSS, the caller's +CLIP of a CDMA call list behind +CLCC).
// Each code is kept as its lines joined by the line end, without the line
// ends around it.
class UnsolicitedScan {
 public:
  // `command` as sent ("AT+CIMI\r", "+CREG?"); the views must outlive the scan.
  UnsolicitedScan(std::string_view command, std::string_view lineEnd);
  // Takes every complete code out of text[0, used), moving what follows
  // down, from the first line not judged before; gives the new length (a
  // zero is written behind it when it shrank). Work is proportional to
  // what was added since the last call.
  std::size_t Take(char* text, std::size_t used);
  [[nodiscard]] const std::vector<std::string>& taken() const noexcept { return taken_; }
  // The codes taken so far, handed over; the scan goes on where it was.
  [[nodiscard]] std::vector<std::string> TakeCodes() { return std::exchange(taken_, {}); }
  // The text was changed under the scan: it judges it again from its start
  // (the codes taken so far stay).
  void Restart() noexcept { next_ = searched_ = searchedSecond_ = 0; }

 private:
  std::string command_;
  std::string_view lineEnd_;
  std::size_t next_ = 0;            // start of the first line not judged yet
  std::size_t searched_ = 0;        // no line end before here behind next_
  std::size_t searchedSecond_ = 0;  // the same for the second line of a two-line code
  std::vector<std::string> taken_;
};
// The command's name as UnsolicitedScan compares it: behind the "AT"
// prefix, up to '=', '?', ';' or the line's end ("AT+CREG?\r" gives "+CREG").
[[nodiscard]] std::string_view CommandName(std::string_view command);
// The same on a whole text: the response without its unsolicited codes, and the codes.
struct WithoutUnsolicited {
  std::string response;
  std::vector<std::string> codes;
};
[[nodiscard]] WithoutUnsolicited TakeUnsolicited(std::string_view response, std::string_view command,
                                                 std::string_view lineEnd = "\r\n");

// The information lines in the form ExecuteCollect leaves in a caller's
// buffer: each zero-terminated, one behind the other, closed by an empty
// string. Lines that do not fit (with the closing zero) are left out whole.
// Returns the bytes used (at least 1 when size > 0).
std::size_t PackLines(const std::vector<std::string>& lines, char* buffer, std::size_t size);
// The reverse: the strings of such a buffer, up to the empty one or size.
[[nodiscard]] std::vector<std::string> UnpackLines(const char* buffer, std::size_t size);

// The value of an answer line: leading CR and LF skipped, then behind the
// first colon when what precedes it is a name ("+CSQ", "IMEI"; a text with
// blanks before its colon, such as a revision holding a time, is kept
// whole), leading blanks skipped, up to the first CR or LF. "+CSQ: 15,99"
// gives "15,99".
[[nodiscard]] std::string StripValue(std::string_view text);
// Removes one trailing and then one leading double quote.
[[nodiscard]] std::string Unquote(std::string_view text);

// An item of the answer to a test command ("=?").
struct ResponseListItem {
  enum Type : std::int32_t { kEnd = 0, kGroup = 1, kRange = 2, kNumber = 3, kText = 4 };
  std::int32_t type = kEnd;
  std::int32_t low = 0;   // kRange: low end; kNumber: the number
  std::int32_t high = 0;  // kRange: high end (never below low)
  std::string text;       // kText: at most 127 characters, quotes kept

  [[nodiscard]] bool IsNumber() const noexcept { return type == kNumber; }
  [[nodiscard]] std::int32_t number() const noexcept { return low; }
};
inline constexpr std::size_t kMaxListItems = 63;
inline constexpr std::size_t kMaxListText = 127;
// Parses "(0-1),(0,1,2)" or '("SM","ME"),(1-250)': ranges, numbers, quoted
// or bare texts, a group item between parenthesised groups; at most 63
// items, always closed by one kEnd item. Numbers beyond 32 bits saturate.
[[nodiscard]] std::vector<ResponseListItem> ParseList(std::string_view text);

}  // namespace dravinsel::atresponse
