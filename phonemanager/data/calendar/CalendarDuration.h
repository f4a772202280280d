#pragma once
// Durations of the calendar's alarms (the snooze interval of AALARM) as
// ISO 8601 texts. Pure functions.
//
// Writing: "P", then the date part "nY", "nM", "nD", then, when hours,
// minutes or seconds are set, "T" and "nH", "nM", "nS"; each only when not 0;
// all zero gives "". The T keeps minutes apart from months: nine minutes is
// "PT9M", while "P9M" would be nine months.
//
// Reading (to seconds): "P[nW][nD][T[nH][nM][nS]]" in this order, each at
// most once, at least one present, letters in either case. Texts without a
// T are read with the designators W, D, H, M, S in this order, every M
// being minutes: ISO texts of whole weeks or days, and the older form
// written before ("P9M", "P1H30M"). Failure (nullopt):
// anything else, years or months (they have no fixed length), a total of
// 2^31 seconds or more.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dravinsel {

struct CalendarDuration {
  int years = 0;
  int months = 0;
  int days = 0;
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
};

[[nodiscard]] std::string FormatIsoDuration(const CalendarDuration& d);
[[nodiscard]] std::optional<std::int64_t> ParseDurationSeconds(std::string_view text);

}  // namespace dravinsel
