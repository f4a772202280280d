#pragma once
// Pure reading of the answers of the connection manager's AT channel, and
// the dial-number forms: text in, values out, no I/O. CATChannel and
// CATPhoneChannel (ATChannel.h, ATPhoneChannel.h) frame, write and read;
// what they decide about an answer is decided here, so that the answers of
// real devices are tested as tables.
//
// Comparisons ignore the case of ASCII letters.
//
// Result codes:
//   0               nothing usable: no final result recognised
//   1               the answer holds line end, OK, line end
//   2               the answer holds line end, ERROR, line end
//   (n << 16) + 2   phone form only: an "ERROR:" line with the number n
//                   ("+CME ERROR: 10", "+CMS ERROR: 304"); 2 when no number
//                   follows. The number must follow the prefix (blanks
//                   allowed) and end its line: "+CME ERROR: SIM PIN2
//                   required" is 2, and a line still arriving ("+CME
//                   ERROR: 1" of "10") is no result yet. n is cut at 65535.
// OK and ERROR are found anywhere in the answer as whole lines, so an
// unsolicited line before or after them ("RING", "+CREG: 1") does not hide
// them; "OK" inside a longer line is data.
//
// Failure modes: none; malformed text gives 0, empty values or short lists.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nuvgprs::atanswer {

inline constexpr std::size_t kNoMatch = std::string_view::npos;

// The texts of the channel's syntax block that answers are judged by.
struct ResultTexts {
  std::string_view lineEnd = "\r\n";
  std::string_view okText = "OK";
  std::string_view errorText = "ERROR";
};

// Position just behind the first match of pattern in text, or kNoMatch
// (also for an empty pattern).
[[nodiscard]] std::size_t FindAfter(std::string_view text, std::string_view pattern, std::size_t from = 0);
[[nodiscard]] bool StartsWithNoCase(std::string_view text, std::string_view prefix);
[[nodiscard]] bool EndsWithNoCase(std::string_view text, std::string_view suffix);
[[nodiscard]] bool EqualsNoCase(std::string_view a, std::string_view b);
// Number of (non-overlapping) line ends.
[[nodiscard]] int CountLineEnds(std::string_view text, std::string_view lineEnd);

// The base channel's result: 1, 2 or 0.
[[nodiscard]] int CheckResult(std::string_view answer, const ResultTexts& texts);
// The phone channel's: the base result, else the "ERROR:" form.
[[nodiscard]] int CheckPhoneResult(std::string_view answer, const ResultTexts& texts,
                                   std::string_view errorPrefix = "ERROR:");

// An answer cut into lines as ExecuteCollect does: what stands before the
// first line end (an echoed command line, noise) is skipped; each further
// non-empty line is an information line, except a line that is exactly the
// OK or the ERROR text. An extended error line ("+CME ERROR: 10") is an
// information line. Unsolicited lines inside an answer are information lines.
struct CollectedLines {
  std::vector<std::string> lines;
  int result = 0;  // 1 when an OK line was met, else 2 for an ERROR line, else 0
};
[[nodiscard]] CollectedLines CollectLines(std::string_view answer, const ResultTexts& texts);

// The lines in the form ExecuteCollect leaves in a caller's buffer: each
// followed by a zero, the list ended by a second zero. Lines that do not fit
// (with the closing zero) are left out whole. Returns the bytes used.
std::size_t PackLines(const std::vector<std::string>& lines, char* buffer, std::size_t size);
// The packed buffer as text up to its closing zero (zeros inside kept), the
// form CheckPhoneResult reads an extended error line from.
[[nodiscard]] std::string_view PackedText(const char* buffer, std::size_t size);

// QueryLine's reading: the text up to and including the first line end is
// dropped; unless the OK text occurs in what is left, nothing; else the
// first line of what is left (up to its line end), or nothing when that line
// is not complete.
[[nodiscard]] std::optional<std::string> FirstAnswerLine(std::string_view answer, const ResultTexts& texts);

// What follows the first ':' (without one, leading CR and LF skipped), blanks
// skipped, up to the first CR or LF. "+CGMI: Maker" gives "Maker".
[[nodiscard]] std::string StripAnswer(std::string_view text);
// One trailing, then one leading double quote removed.
[[nodiscard]] std::string StripQuotes(std::string_view text);

// An item of a parsed list (the answer of a test command "=?").
struct ParsedItem {
  enum Type : std::int32_t { kEnd = 0, kGroupEnd = 1, kRange = 2, kNumber = 3, kText = 4 };
  std::int32_t type = kEnd;
  std::int32_t first = 0;   // kRange: the smaller number; kNumber: the number
  std::int32_t second = 0;  // kRange: the larger number
  std::string text;         // kText: at most 127 characters, quotes kept
  friend bool operator==(const ParsedItem&, const ParsedItem&) = default;
};
inline constexpr std::size_t kMaxListItems = 63;
inline constexpr std::size_t kMaxItemText = 127;
// "(1-5),(7)" gives range 1..5, group end, number 7, end. Numbers beyond
// 32 bits saturate. At most 63 items, always closed by one kEnd item; the
// text ends at a zero, CR or LF.
[[nodiscard]] std::vector<ParsedItem> ParseList(std::string_view text);

// --- dial numbers -------------------------------------------------------------
// "#31#" in front (caller identity withheld for this call) is set aside,
// the rest normalised and "#31#" put back.
inline constexpr std::string_view kHideIdentity = "#31#";
// Modem form: upper case; 0-9, A-D and "*#!@$&,;^" kept.
[[nodiscard]] std::string NormaliseModemDialString(std::string_view number);
// Phone form: digits, '*', '#' and a '+' before every other kept character.
[[nodiscard]] std::string NormalisePhoneDialString(std::string_view number);
// Digits, '*' and '#' only.
[[nodiscard]] std::string KeepDialChars(std::string_view number);
// True when the first of digit, '*', '#', '+' is '+', or the number starts
// with "#31#+".
[[nodiscard]] bool IsInternational(std::string_view number);
// True when, without a leading "#31#" and in the phone form, the number
// starts with "+336" or "06".
[[nodiscard]] bool IsNationalMobile(std::string_view number);

// --- commands ---------------------------------------------------------------
// True for a command line that must be written once only, even when no
// final result came back: a dial (D...) or an answer (A) places or takes a
// call again, +CHLD toggles a held call back, +CKPD and +VTS press keys
// again, and every resend of a SIM code or password (+CPIN=, +CPWD=,
// +CLCK=) costs one of the SIM's few attempts. `prefix` is the channel's
// command prefix, which may or may not stand in front.
[[nodiscard]] bool IsSentOnce(std::string_view command, std::string_view prefix = "AT");

}  // namespace nuvgprs::atanswer
