/*
 * Turns byte counts, bit rates and milliseconds into display text. Volumes and rates pick a unit
 * by size, are worked out in integers and go into a pattern looked up by id, while the duration
 * pattern is fixed.
 */
#include "connect/network/stats/StatsFormat.h"

#include "connect/network/stats/StatsTexts.h"
#include "platform/resources/ResourceTable.h"
#include "platform/text/Format.h"

namespace nuvgprs {
namespace {

// A loaded string replaces the whole pattern, so it must take the same unsigned long arguments, in
// the same order, as its fallback.
std::string StatsFormatString(std::uint32_t id, const char* fallback) {
  return plat::LoadResourceString(id).value_or(fallback);
}

}  // namespace

std::string FormatVolume(std::uint64_t bytes) {
  const auto count = static_cast<unsigned long long>(bytes);
  if (bytes < 8192) return plat::Format(StatsFormatString(statstext::kBytes, "%lu bytes."), static_cast<unsigned long>(count));
  if (bytes < 0xD0000) {
    return plat::Format(StatsFormatString(statstext::kKiloBytes, "%lu Kb."), static_cast<unsigned long>((count + 512) / 1024));
  }
  constexpr std::uint64_t kMiB = 1u << 20;
  std::uint64_t whole = bytes / kMiB;
  std::uint64_t thousandths = ((bytes % kMiB) * 1000 + kMiB / 2 - 1) / kMiB;
  // 2097151 bytes give whole 1 and thousandths 1000; the carry makes that 2.000 instead of 1.1000.
  if (thousandths == 1000) {
    ++whole;
    thousandths = 0;
  }
  return plat::Format(StatsFormatString(statstext::kMegaBytes, "%lu.%03lu Mb."), static_cast<unsigned long>(whole),
                      static_cast<unsigned long>(thousandths));
}

std::string FormatRate(std::uint32_t bitsPerSecond) {
  const auto rate = static_cast<unsigned long>(bitsPerSecond);
  if (bitsPerSecond < 1024) return plat::Format(StatsFormatString(statstext::kBits, "%lu bits/s"), rate);
  // The remainder is at most 1023, so the tenth never exceeds 9 and needs no carry: 2047 gives
  // 1.9.
  return plat::Format(StatsFormatString(statstext::kKiloBits, "%lu.%lu Kbits/s"), rate / 1024,
                      ((rate % 1024) * 10) / 1024);
}

std::string FormatDuration(std::uint64_t milliseconds) {
  const std::uint64_t ms = milliseconds;
  // Hours do not wrap at 24: 90000000 gives 25:00:00.
  return plat::Format("%lu:%02lu:%02lu", static_cast<unsigned long>(ms / 3600000),
                      static_cast<unsigned long>((ms / 60000) % 60), static_cast<unsigned long>((ms / 1000) % 60));
}

}  // namespace nuvgprs
