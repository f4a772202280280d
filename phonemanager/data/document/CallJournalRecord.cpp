/*
 * Converts a call between its record and its journal line, and prepares the texts the lists show
 * for it. FormatValue and ParseValue are counterparts and must keep the same field order and
 * escaping. The date and time getters all pass through LocalCallTime, so a time that is too early
 * or cannot be converted gives an empty text in each of them. The comment is stored as one string,
 * and its lines are searched for on request.
 */
#include "phonemanager/data/document/CallJournalRecord.h"

#include <algorithm>
#include <tuple>

#include "phonemanager/data/calendar/CalendarItem.h"
#include "phonemanager/data/text/DateText.h"
#include "phonemanager/data/text/ExportText.h"
#include "platform/clock/SystemTime.h"
#include "platform/clock/TimeZone.h"
#include "platform/text/Format.h"

namespace dravinsel {
namespace {

// The first date and time the lists show; earlier ones are "no time".
constexpr plat::SystemTime kFirstCallTimeShown{1970, 3, 0, 1, 1, 1, 0, 0};

// Each conversion runs only if the one before it succeeded; a failure at any step ends as nullopt.
std::optional<plat::SystemTime> LocalCallTime(std::time_t t) {
  const auto utc = plat::FileTimeFromUnix(static_cast<std::int64_t>(t));
  const auto local = utc ? plat::UtcToLocal(*utc) : std::nullopt;
  const auto record = local ? plat::ToSystemTime(*local) : std::nullopt;
  if (!record) return std::nullopt;
  // Compares from year down to second, the most significant field first; the other fields of the
  // record play no part.
  const auto key = [](const plat::SystemTime& s) { return std::tuple(s.year, s.month, s.day, s.hour, s.minute, s.second); };
  if (key(*record) < key(kFirstCallTimeShown)) return std::nullopt;
  return record;
}

// "0" or "1", nothing else: a journal line's type and status.
std::optional<int> CallFlagField(std::string_view text) {
  if (text == "0") return 0;
  if (text == "1") return 1;
  return std::nullopt;
}

// Checks the shape only, 14 ASCII digits; reading them as a date is left to ParseTime14.
bool IsTime14(std::string_view text) {
  return text.size() == 14 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

CCallJournalRecord::CCallJournalRecord(int index_, int direction_, int state_, std::time_t time_,
                                       std::string_view number_, std::string_view comment_)
    : direction(direction_), state(state_), time(time_), number(number_), comment(comment_), index(index_) {}

std::string CCallJournalRecord::FormatValue() const {
  // Only the two free texts need escaping, since the other fields are digits, and a blank in a
  // number is written as "=20". ParseValue splits at ";" first and decodes afterwards, so an
  // escaped ";" cannot shift the fields.
  return plat::Format("%d;%d;%s;%s;%s", direction, state, FormatDateTime14(time), EncodeQuotedPrintableLite(number),
                      EncodeQuotedPrintableLite(comment));
}

std::string CCallJournalRecord::FormatLine(int n) const { return plat::Format("%d=%s\r\n", n, FormatValue()); }

std::optional<CCallJournalRecord> CCallJournalRecord::ParseValue(std::string_view value, int index) {
  // Three separators make four fields, so a line such as "0;1;20240131120000;123", without a
  // comment field, is accepted.
  if (std::count(value.begin(), value.end(), ';') < 3) return std::nullopt;
  const std::optional<int> type = CallFlagField(GetField(value, 0));
  const std::optional<int> status = CallFlagField(GetField(value, 1));
  const std::string when = GetField(value, 2);
  if (!type || !status || !IsTime14(when)) return std::nullopt;
  return CCallJournalRecord(index, *type, *status, ParseTime14(when), GetFieldDecoded(value, 3),
                            GetFieldDecoded(value, 4));
}

int CCallJournalRecord::GetLineCount() const {
  // Counts line feeds, not lines: "a\nb" gives 1, and its lines are 0 and 1.
  return static_cast<int>(std::count(comment.begin(), comment.end(), '\n'));
}

std::string CCallJournalRecord::GetLine(int n) const {
  if (n < 0) return {};
  std::size_t start = 0;
  for (int i = 0; i < n; ++i) {
    // Skips n line feeds. For "ab\r\ncd" and n = 1 the feed is at 3, so the line starts at 4 and
    // gives "cd"; n = 2 finds no further feed and gives an empty text.
    const std::size_t feed = comment.find('\n', start);
    if (feed == std::string::npos) return {};
    start = feed + 1;
  }
  // A line ends at its own line end, whichever system's it is, never at
  // the carriage return of a later line.
  const std::size_t end = comment.find_first_of("\r\n", start);
  return comment.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string CCallJournalRecord::GetSummary() const {
  std::string first = GetLine(0);
  // An empty first line stays empty even when text follows it, so the mark never stands alone.
  if (!first.empty() && comment.find('\n') != std::string::npos) first += " [...]";
  return first;
}

std::string CCallJournalRecord::GetTimeText(unsigned flags) const {
  const auto t = LocalCallTime(time);
  return t ? CCalendarItem::FormatCalendarClock(*t, flags) : std::string();
}

std::string CCallJournalRecord::GetDateText(bool todayCheck, unsigned flags) const {
  const auto t = LocalCallTime(time);
  if (!t) return {};
  // Flags of 0 stand for the default here, so a caller cannot pass a plain 0 through to the
  // formatter.
  return CCalendarItem::FormatCalendarDate(*t, todayCheck, flags == 0 ? CalendarDateFlags::kShortDate : flags);
}

std::string CCallJournalRecord::GetDateTimeText(bool todayCheck) const {
  const auto t = LocalCallTime(time);
  return t ? CCalendarItem::FormatDateTimeText(*t, todayCheck) : std::string();
}

bool operator==(const CCallJournalRecord& a, const CCallJournalRecord& b) {
  // index and position are left out: the same call read from another line still compares equal.
  return a.direction == b.direction && a.state == b.state && a.time == b.time && a.number == b.number &&
         a.comment == b.comment;
}

}  // namespace dravinsel
