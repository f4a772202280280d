#pragma once
// CCallJournalRecord: one call of the call journal (received or dialled),
// as the document keeps it and as its line of the [DIAL] section of the
// export, profile and backup file stores it:
//
//   "<n>=<direction>;<state>;<time, 14 digits>;<number>;<name>"
//
// Number and name are escaped ("=XX", ExportText.h), so that no text can
// add fields, keys or sections to the file; a number written raw by an
// older file reads back the same, as numbers hold no "=".
//
// Times are Unix seconds (UTC), written as local time; 0 means no time.
//
// Failure modes: none. A line missing fields reads them as empty or 0; a
// time that is not 14 digits reads as the current time (the file's rule for
// "no date"), which the journal's age rule then judges.
#include <ctime>
#include <string>
#include <string_view>

namespace dravinsel {

class CCallJournalRecord {
 public:
  static constexpr int kReceived = 0;
  static constexpr int kDialled = 1;

  CCallJournalRecord() = default;
  CCallJournalRecord(int index, int direction, int state, std::time_t time, std::string_view number,
                     std::string_view name);

  // The value of the record's [DIAL] line (without "n=").
  [[nodiscard]] std::string FormatValue() const;
  // "n=value\r\n", the whole line.
  [[nodiscard]] std::string FormatLine(int n) const;
  // A record from the value of a [DIAL] line.
  [[nodiscard]] static CCallJournalRecord ParseValue(std::string_view value, int index);

  int direction = kReceived;  // 0 received, 1 dialled
  int state = 0;              // 0 or 1 (missed / answered, as the phone's list says)
  std::time_t time = 0;
  std::string number;
  std::string name;
  int index = 0;
  int position = -1;
};

[[nodiscard]] bool operator==(const CCallJournalRecord& a, const CCallJournalRecord& b);

}  // namespace dravinsel
