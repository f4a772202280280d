/*
 * Keeps one process-wide date formatter, swapped whole by the setter and called for each format
 * request; while it is empty, the request gets nullopt instead of text.
 */
#include "platform/clock/LocaleDates.h"

#include <utility>

namespace plat {
namespace {

LocaleDateFormatter& Installed() {
  static LocaleDateFormatter formatter;
  return formatter;
}

}  // namespace

LocaleDateFormatter SetLocaleDateFormatter(LocaleDateFormatter formatter) {
  return std::exchange(Installed(), std::move(formatter));
}

std::optional<std::string> FormatUserDate(const SystemTime& date, DateForm form) {
  const LocaleDateFormatter& formatter = Installed();
  if (!formatter) return std::nullopt;
  return formatter(date, form);
}

}  // namespace plat
