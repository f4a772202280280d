#include "phonemanager/data/calendar/CalendarDuration.h"

#include <array>
#include <cctype>

namespace dravinsel {
namespace {

constexpr std::int64_t kMaxSeconds = 0x7FFFFFFF;

void Append(std::string& out, int value, char designator) {
  if (value == 0) return;
  out += std::to_string(value);
  out += designator;
}

struct Unit {
  char letter;
  std::int64_t seconds;
};

// Designators in the order they may appear. The ISO date part knows weeks
// and days; its time part, after T, hours, minutes and seconds. A text
// without T runs weeks, days, hours, minutes, seconds: ISO texts of whole
// weeks or days, and the older form.
constexpr std::array<Unit, 2> kIsoDate = {{{'W', 7 * 86400}, {'D', 86400}}};
constexpr std::array<Unit, 3> kIsoTime = {{{'H', 3600}, {'M', 60}, {'S', 1}}};
constexpr std::array<Unit, 5> kOldForm = {{{'W', 7 * 86400}, {'D', 86400}, {'H', 3600}, {'M', 60}, {'S', 1}}};

// Reads "n<letter>" groups of `units`, in order, from `text` at `pos` up to
// `stop`; adds them to `total`. False on a group that does not belong.
template <std::size_t N>
bool ReadGroups(std::string_view text, std::size_t& pos, std::size_t stop, const std::array<Unit, N>& units,
                std::int64_t& total, int& groups) {
  std::size_t next = 0;  // first unit still allowed
  while (pos < stop) {
    std::int64_t value = 0;
    const std::size_t digitsAt = pos;
    while (pos < stop && std::isdigit(static_cast<unsigned char>(text[pos]))) {
      value = value * 10 + (text[pos] - '0');
      if (value > kMaxSeconds) return false;
      ++pos;
    }
    if (pos == digitsAt || pos == stop) return false;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[pos])));
    while (next < N && units[next].letter != letter) ++next;
    if (next == N) return false;
    total += value * units[next].seconds;
    if (total > kMaxSeconds) return false;
    ++next;
    ++pos;
    ++groups;
  }
  return true;
}

}  // namespace

std::string FormatIsoDuration(const CalendarDuration& d) {
  std::string out;
  Append(out, d.years, 'Y');
  Append(out, d.months, 'M');
  Append(out, d.days, 'D');
  std::string time;
  Append(time, d.hours, 'H');
  Append(time, d.minutes, 'M');
  Append(time, d.seconds, 'S');
  if (!time.empty()) out += 'T' + time;
  return out.empty() ? out : 'P' + out;
}

std::optional<std::int64_t> ParseDurationSeconds(std::string_view text) {
  if (text.empty() || (text[0] != 'P' && text[0] != 'p')) return std::nullopt;
  std::size_t t = text.find_first_of("Tt");
  std::int64_t total = 0;
  int groups = 0;
  std::size_t pos = 1;
  if (t == std::string_view::npos) {
    if (!ReadGroups(text, pos, text.size(), kOldForm, total, groups)) return std::nullopt;
  } else {
    if (!ReadGroups(text, pos, t, kIsoDate, total, groups)) return std::nullopt;
    pos = t + 1;
    const int dateGroups = groups;
    if (!ReadGroups(text, pos, text.size(), kIsoTime, total, groups)) return std::nullopt;
    if (groups == dateGroups) return std::nullopt;  // a T with nothing after it
  }
  if (groups == 0) return std::nullopt;
  return total;
}

}  // namespace dravinsel
