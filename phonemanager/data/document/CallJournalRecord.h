#pragma once
// CCallJournalRecord: one call of the call journal (received or dialled),
// as the document keeps it and as its line of the [DIAL] section of the
// export, profile and backup file stores it:
//
//   "<n>=<type>;<status>;<time, 14 digits>;<number>;<comment>"
//
// Number and comment are escaped ("=XX", ExportText.h: every byte 0x01 to
// 0x20, ";" and "="), so that no text can add fields, keys or sections to
// the file; a number written raw by an older file reads back the same, as
// numbers hold no "=". Files written before the journal had comments kept
// the caller's name in the comment's place: it reads back as the comment.
//
// Times are Unix seconds (UTC), written as local time; 0 means no time.
// The comment may hold several lines (CR LF or LF); the lists show its
// summary (the first line, " [...]" when more follow).
//
// Failure modes: ParseValue gives nullopt for a line that is not a journal
// line (a type or status other than 0 and 1, a time that is not 14 digits,
// fewer than four fields); the reader leaves such a line out and says so.
// A time that cannot be shown in local time gives empty date and time texts.
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace dravinsel {

class CCallJournalRecord {
 public:
  static constexpr int kReceived = 0;
  static constexpr int kDialled = 1;
  static constexpr int kCompleted = 0;
  static constexpr int kNotCompleted = 1;

  CCallJournalRecord() = default;
  CCallJournalRecord(int index, int direction, int state, std::time_t time, std::string_view number,
                     std::string_view comment);

  // The value of the record's [DIAL] line (without "n=").
  [[nodiscard]] std::string FormatValue() const;
  // "n=value\r\n", the whole line (Write's text).
  [[nodiscard]] std::string FormatLine(int n) const;
  // Appends the record's line with running index n to an export text.
  void Write(int n, std::string& file) const { file += FormatLine(n); }
  // A record from the value of a [DIAL] line; nullopt when it is none.
  [[nodiscard]] static std::optional<CCallJournalRecord> ParseValue(std::string_view value, int index);

  // The number of line feeds of the comment.
  [[nodiscard]] int GetLineCount() const;
  // Line n (from 0) of the comment without its line end; empty when n is
  // negative or beyond the last line.
  [[nodiscard]] std::string GetLine(int n) const;
  // Line 0, with " [...]" when it is not empty and more lines follow.
  [[nodiscard]] std::string GetSummary() const;

  // Local time of day (CalendarTimeFlags); empty when not shown.
  [[nodiscard]] std::string GetTimeText(unsigned flags = 0) const;
  // "Today" (with todayCheck, when the local date is today's) or the local
  // date (CalendarDateFlags, short by default); empty when not shown.
  [[nodiscard]] std::string GetDateText(bool todayCheck, unsigned flags = 0) const;
  // Date, a blank, the time without seconds (the lists' and dialogs' form).
  [[nodiscard]] std::string GetDateTimeText(bool todayCheck) const;

  int direction = kReceived;  // 0 received, 1 dialled
  int state = kCompleted;     // 0 completed (connected), 1 not completed (missed or failed)
  std::time_t time = 0;
  std::string number;
  std::string comment;
  int index = 0;  // the line it was read from; not written back
  int position = -1;
};

[[nodiscard]] bool operator==(const CCallJournalRecord& a, const CCallJournalRecord& b);

}  // namespace dravinsel
